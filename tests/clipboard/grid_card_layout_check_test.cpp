// The layout check on the island clipboard page's grid card, which paints
// its texts itself: the card as drawn passes, and the card with its footer
// drawn over its preview fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>

#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/store_support.h"
#include "support/LayoutCheck.h"

namespace {

ClipboardItem gridCardTextItem()
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.textContent = QStringLiteral("第一行 first line\nsecond line of the note\nthird line");
    item.contentHash = QStringLiteral("txt:") + item.id.toString();
    return item;
}

// Paints `card` as the card paints itself, and then its footer strip again
// `lift` points higher: the footer moved up over the preview text.
class GridCardWithLiftedFooter : public QWidget
{
public:
    GridCardWithLiftedFooter(ClipboardIslandGridCard &card, int lift) : m_card(card), m_lift(lift)
    {
        resize(card.size());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_card.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        // The footer: 14 points high above the card's lower padding of 10.
        const QRect footer(0, height() - 10 - 14, width(), 14);
        m_card.render(&painter, footer.topLeft() - QPoint(0, m_lift), QRegion(footer), QWidget::DrawChildren);
    }

private:
    ClipboardIslandGridCard &m_card;
    int m_lift;
};

} // namespace

TEST(ClipboardGridCardLayoutCheck, TheCardPassesAndItsFooterOverItsPreviewFails)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    ClipboardIslandGridCard card(*store);
    card.resize(220, int(ClipboardIslandGridCard::height));
    card.setItem(gridCardTextItem(), {});
    EXPECT_TRUE(LayoutCheck::clean(&card));

    // The footer drawn again in its own place changes nothing.
    GridCardWithLiftedFooter inPlace(card, 0);
    EXPECT_TRUE(LayoutCheck::clean(&inPlace));

    GridCardWithLiftedFooter lifted(card, 30);
    const QString found = LayoutCheck::problems(&lifted).join(QLatin1Char('\n'));
    EXPECT_THAT(found.toStdString(), ::testing::HasSubstr("two texts overlap"));
    // The footer's size text over a line of the preview.
    EXPECT_THAT(found.toStdString(), ::testing::HasSubstr("字\" ("));
}
