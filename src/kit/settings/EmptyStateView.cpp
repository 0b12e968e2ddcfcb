/*
 * Builds a row of icon tile, text column and optional actions, all centred vertically. The
 * constructor does the whole setup; afterwards the layouts handle sizing, and the tile paints
 * itself from the style current at each repaint.
 */
#include "kit/settings/EmptyStateView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"

namespace {

// A fixed 40 × 40 square that layers a rounded fill, a faint border and the symbol, in that order,
// so that the fill does not cover the others.
class EmptyStateIconTile final : public QWidget {
public:
    EmptyStateIconTile(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(rect());
        Painting::fillRounded(painter, tile, 10, AppColor::controlFill().resolve(style));
        Painting::strokeInside(painter, tile, 10, withOpacity(AppColor::border().resolve(style), 0.65), 0.5);
        // Centred on the tile, so the symbol stays in the middle if the fixed size changes.
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(18, tile.center()), m_symbol,
                              AppColor::textSecondary().resolve(style));
    }

private:
    QString m_symbol;
};

} // namespace

EmptyStateView::EmptyStateView(const QString &icon, const QString &title, const QString &message, QWidget *actions,
                               QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 22, 18, 22);
    row->setSpacing(12);
    m_tile = new EmptyStateIconTile(icon, this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    // A widget, so that centring it keeps the height the wrapped message needs.
    auto *textBox = new QWidget(this);
    auto *texts = new QVBoxLayout(textBox);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    m_title = new KitTextLabel(title, {13.5, QFont::Medium, true}, AppColor::textPrimary(), textBox);
    m_title->setWraps(true);
    m_message = new KitTextLabel(message, {12, QFont::Normal, true}, AppColor::textSecondary(), textBox);
    m_message->setWraps(true);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    // The only stretch in the row: the text takes the width left over by the tile and the actions,
    // and wraps within it.
    row->addWidget(textBox, 1, Qt::AlignVCenter);

    // Added with or without actions, so the text keeps this extra room at its trailing end in both
    // cases.
    row->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    if (actions) {
        // The view becomes the parent, so the actions widget is deleted along with it.
        actions->setParent(this);
        row->addWidget(actions, 0, Qt::AlignVCenter);
    }
}
