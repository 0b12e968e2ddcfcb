/*
 * Paints a rounded search box and lays out a text edit and a clear button inside it. Text changes
 * drive the control: each one shows or hides the button and runs the layout again. Clicking the
 * button empties the edit, and that change comes back through the same path and hides the button.
 * Presses that land on the widget itself are reported and may move the focus to the edit.
 */
#include "kit/IslandSearchField.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

namespace {
class ClearButton final : public QAbstractButton {
public:
    ClearButton(int side, QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(side, side);
        // A click here must not take the focus, so the user can go on typing after emptying the
        // text.
        setFocusPolicy(Qt::NoFocus);
        HandCursor::install(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(12, QRectF(rect()).center()),
                              QStringLiteral("xmark.circle.fill"), whiteColor(0.38));
    }
};
} // namespace

IslandSearchField::IslandSearchField(const QString &accessibleName, const QString &placeholder, const Look &look,
                                     QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_edit(new QLineEdit(this))
    , m_clear(new ClearButton(look.clearSide, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(accessibleName);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(AppFonts::font(look.textSize, QFont::Medium, look.design));
    QPalette palette = m_edit->palette();
    // The edit has no ground of its own, so the fill drawn by paintEvent shows through it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, whiteColor());
    palette.setColor(QPalette::PlaceholderText, whiteColor(0.42));
    m_edit->setPalette(palette);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_clear->hide();
    connect(m_clear, &QAbstractButton::clicked, m_edit, &QLineEdit::clear);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        // Showing or hiding the button changes the room for the text but not this widget's size,
        // so Qt sends no resize event. The handler is called directly; null is fine because it
        // ignores its argument.
        resizeEvent(nullptr);
    });
}

QSize IslandSearchField::sizeHint() const
{
    // A default QSize is invalid, so a look that sets none falls back to QWidget's own hint.
    return m_look.sizeHint.isValid() ? m_look.sizeHint : QWidget::sizeHint();
}

void IslandSearchField::resizeEvent(QResizeEvent *)
{
    // With the default look the text starts at 12 + 13 + 8 = 33. In a field 200 wide it ends at
    // 188, or at 188 - 24 = 164 while the button shows, which leaves 155 or 131 for the text.
    const double left = m_look.inset + m_look.symbolSize + 8;
    const double right = width() - m_look.inset - (m_clear->isVisible() ? m_look.clearSide + 8 : 0);
    const int textHeight = m_look.textHeight > 0 ? m_look.textHeight : height();
    // A field narrower than its margins would give a negative width; it is held at 0.
    m_edit->setGeometry(int(left), (height() - textHeight) / 2, std::max(0, int(right - left)), textHeight);
    m_clear->move(width() - int(m_look.inset) - m_look.clearSide, (height() - m_look.clearSide) / 2);
}

void IslandSearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_look.continuousCorners) {
        painter.fillPath(Painting::continuousRoundedRect(box, 8), whiteColor(0.1));
    } else {
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        painter.fillPath(path, whiteColor(0.1));
    }
    SymbolRegistry::paint(painter,
                          SymbolRegistry::boxForPointSize(m_look.symbolSize,
                                                          QPointF(m_look.inset + m_look.symbolSize / 2, height() / 2.0)),
                          QStringLiteral("magnifyingglass"), whiteColor(m_look.symbolOpacity));
}

void IslandSearchField::mousePressEvent(QMouseEvent *event)
{
    // Emitted before the focus moves, so directly connected slots still see the old focus.
    emit pressed();
    if (m_look.focusesOnPress)
        m_edit->setFocus(Qt::MouseFocusReason);
    // An accepted press does not travel on to the parent widgets.
    event->accept();
}
