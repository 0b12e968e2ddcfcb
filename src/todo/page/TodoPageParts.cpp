/*
 * Paints the rounded frame and the symbol tile, and assembles the cards, captions, rows and
 * dividers of the to-do sheets. Colours are kept as DynamicColor and resolved against the widget
 * at each paint, not when they are set. The builder functions hold no state and return new
 * widgets; captions, rows and dividers come without a parent, so the caller must put them into a
 * layout or own them.
 */
#include "todo/page/TodoPageParts.h"

#include "kit/AppSurface.h"
#include "kit/AppTypography.h"
#include "kit/SymbolRegistry.h"
#include "kit/settings/KitTextLabel.h"
#include "todo/TodoTask.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

TodoRoundedFrame::TodoRoundedFrame(double radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

void TodoRoundedFrame::setLook(const std::optional<DynamicColor> &fill, const std::optional<DynamicColor> &border,
                               double borderWidth)
{
    m_fill = fill;
    m_border = border;
    m_borderWidth = borderWidth;
    // Only schedules a repaint, so several changes in a row can be painted together.
    update();
}

void TodoRoundedFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (m_fill) {
        QPainterPath path;
        path.addRoundedRect(r, m_radius, m_radius);
        painter.fillPath(path, m_fill->resolve(this));
    }
    if (m_border && m_borderWidth > 0) {
        // A pen is centred on its path, so the rectangle moves in by half the width to keep the
        // stroke inside the widget. With width 2 and radius 13, the path is inset by 1 with radius
        // 12, and the stroke's outer edge follows radius 13 like the fill.
        const double half = m_borderWidth / 2;
        painter.setPen(QPen(m_border->resolve(this), m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r.adjusted(half, half, -half, -half), m_radius - half, m_radius - half);
    }
}

namespace {
// The orange symbol tile of a sheet row.
class SheetRowTile final : public QWidget {
public:
    explicit SheetRowTile(const QString &symbol) : m_symbol(symbol) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Resolved once for both uses: faint behind the symbol and at full strength for the symbol
        // itself.
        const QColor orange = TodoStyle::orange().resolve(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7.5, 7.5);
        painter.fillPath(path, withOpacity(orange, 0.14));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(13.5, QRectF(rect()).center()), m_symbol,
                              orange);
    }

private:
    QString m_symbol;
};
} // namespace

namespace TodoSheetParts {

AppSurfaceWidget *card(QVBoxLayout **layout, QWidget *parent)
{
    auto *surface = new AppSurfaceWidget(AppSurfaceKind::elevated, 13, parent);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    // A caller that does not need the column may pass null.
    if (layout)
        *layout = column;
    return surface;
}

KitTextLabel *caption(const QString &text)
{
    return new KitTextLabel(text, {11.5, QFont::DemiBold}, AppColor::textTertiary());
}

QWidget *row(const QString &symbol, const QString &title, const QString &subtitle, QWidget *accessory)
{
    auto *rowWidget = new QWidget;
    rowWidget->setMinimumHeight(40);
    auto *line = new QHBoxLayout(rowWidget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new SheetRowTile(symbol), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new KitTextLabel(title, {13.5, QFont::Medium}, TodoStyle::primaryText());
    texts->addWidget(titleLabel);
    // An empty subtitle adds no label at all, so the title is centred alone without a blank line
    // beneath it.
    if (!subtitle.isEmpty())
        texts->addWidget(new KitTextLabel(subtitle, {12, QFont::Normal}, TodoStyle::secondaryText()));
    line->addLayout(texts);
    // The stretch takes the spare width and pushes the accessory to the trailing edge; this fixed
    // space remains when there is none to spare.
    line->addSpacing(12);
    line->addStretch(1);
    // The accessory is optional. Adding it to the layout makes it a child of the row, which then
    // deletes it.
    if (accessory)
        line->addWidget(accessory, 0, Qt::AlignVCenter);
    return rowWidget;
}

QWidget *divider()
{
    // 38 is the tile's width of 28 plus the row's spacing of 10, so the line begins where the
    // texts do; change them together.
    return new InsetDivider(38, 0);
}

} // namespace TodoSheetParts
