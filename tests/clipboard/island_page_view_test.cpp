/*
 * Tests the clipboard page as widgets: records go into a store, the page builds its cards from
 * them, and clicks and keys sent to the widgets are checked in the page state and back in the
 * store. Fades and the copy feedback run on the fixture's scheduler, so a test has to advance it
 * before it looks at a later moment. Several tests also draw the page into a picture, check its
 * layout at two widths, or count how often something was drawn or laid out, since needless
 * repainting counts as a failure here.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include "clipboard/ClipboardIslandButtons.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/store_support.h"
#include "kit/AppColor.h"
#include "kit/ScaleFadeEffect.h"
#include "core/text/TextNormalization.h"
#include "support/LayoutCheck.h"
#include "support/PaintedText.h"
#include "support/TestSupport.h"

namespace {

// The page on the island's dark surface, as a picture.
QImage render(QWidget &page)
{
    // Two pixels per point: painting still uses the page's own coordinates, but whoever reads a
    // pixel from the picture has to double the position first.
    QImage image(page.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(12, 12, 14));
    QPainter painter(&image);
    // DrawChildren without DrawWindowBackground keeps the dark fill from above; with the default
    // flags the page's own window background could be painted over it.
    page.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Saves the page and checks its layout as shown and at the narrowest island.
void save(QWidget &page, const QString &name)
{
    render(page).save(TestSupport::outputDirectory(QStringLiteral("clipboard-island")) + QLatin1Char('/') + name
                      + QStringLiteral(".png"));
    EXPECT_TRUE(LayoutCheck::clean(&page, {page.size(), QSize(560, page.height())})) << name.toStdString();
}

// Returns the stored record with this text, or a default item if the store did not keep it. The
// result is a copy, so a later pin or removal does not show in it.
ClipboardItem textRecord(ClipboardStore &store, const QString &text)
{
    store.recordText(text, {}, {}, QStringLiteral("Editor"), std::nullopt, QDateTime::currentDateTimeUtc());
    for (const ClipboardItem &item : store.items())
        if (item.textContent == text)
            return item;
    return {};
}

} // namespace

TEST(ClipboardIslandPageView, EmptyHistoryNamesTheHotKeyAndDisablesClearing)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    ClipboardIslandPageView page(*store, f.autoPaster, 700, false, true);
    page.resize(700, 300);
    page.show();
    EXPECT_DOUBLE_EQ(page.leadingInset(), 49.5);
    EXPECT_EQ(page.emptySymbol(), QStringLiteral("doc.on.clipboard"));
    EXPECT_EQ(page.emptyTitle(), QStringLiteral("暂无剪贴板记录"));
    EXPECT_EQ(page.emptyHint(), QStringLiteral("复制文本、富文本、图片或文件后会自动记录，也可按 Super+V 呼出浮窗"));
    // isVisibleTo asks whether the button would show once the page does, so the answer does not
    // depend on the page itself being on screen.
    EXPECT_FALSE(page.clearFiltersButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.clearButton()->isEnabled());
    EXPECT_FALSE(page.clearButton()->looksEnabled());
    EXPECT_EQ(page.clearButton()->toolTip(), QStringLiteral("暂无可清空的剪贴板记录"));
    EXPECT_EQ(page.popupButton()->toolTip(), QStringLiteral("打开可拖动剪贴板浮窗 (Super+V)"));
    save(page, QStringLiteral("empty-history"));
}

TEST(ClipboardIslandPageView, CardsFollowTheHistoryAndClicksCopy)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    const ClipboardItem a = textRecord(*store, QStringLiteral("first record"));
    textRecord(*store, QStringLiteral("second record with a much longer text that wraps onto more than one line"));
    store->recordFiles({QStringLiteral("/home/demo/a.txt"), QStringLiteral("/home/demo/b.txt")}, QStringLiteral("文件管理器"),
                       std::nullopt, QDateTime::currentDateTimeUtc());
    ClipboardIslandPageView page(*store, f.autoPaster, 700, false, true);
    page.resize(700, 420);
    page.show();
    ASSERT_EQ(page.cards().size(), 3);
    ClipboardIslandGridCard *card = page.cardFor(a.id);
    ASSERT_NE(card, nullptr);
    // Two cards of 308 take 616 of the 626.5 points and leave 10.5 for the space between them and
    // for rounding.
    EXPECT_EQ(card->width(), 308) << "two columns in 626.5 points";
    EXPECT_TRUE(page.clearButton()->isEnabled());

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(page.state().copiedItemID(), a.id);
    EXPECT_TRUE(card->flags().isCopied);
    EXPECT_TRUE(card->flags().isActiveOnPasteboard);
    save(page, QStringLiteral("cards-copied"));

    // Hover shows the toolbar; its pin button pins. The pointer is there
    // too: cards that move take their hover from it.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    // Cards run from the newest record to the oldest: the files are at 0, the long text at 1 and
    // the copied record at 2. The hovered card is therefore a plain text without the copy mark.
    ClipboardIslandGridCard *hovered = page.cards().at(1);
    QCursor::setPos(hovered->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(hovered, &enter);
    EXPECT_TRUE(hovered->showsQuickActions());
    // A plain text has nothing to strip: pin and delete only.
    EXPECT_EQ(hovered->quickActionToolTips(), QStringList({"置顶", "删除"}));
    save(page, QStringLiteral("hover-toolbar"));
    // Taken before the click, because pinning moves the record to the front and a position would
    // then name another one.
    const QUuid hoveredId = hovered->item().id;
    // The rectangles stand in the order of the tool tips, so 0 is the pin button.
    QTest::mouseClick(hovered, Qt::LeftButton, {}, hovered->quickActionRects().at(0).center().toPoint());
    EXPECT_TRUE(store->items().first().isPinned);
    EXPECT_EQ(store->items().first().id, hoveredId);

    // A copied card shows the pill instead of the toolbar.
    ClipboardIslandGridCard *copied = page.cardFor(a.id);
    ASSERT_NE(copied, nullptr);
    QApplication::sendEvent(copied, &enter);
    EXPECT_FALSE(copied->showsQuickActions());

    // The feedback ends 1.1 s later.
    f.scheduler.advance(1.1);
    // The clock has not moved since the click on this card, so 1.1 s is the whole life of its
    // feedback.
    EXPECT_FALSE(page.cardFor(a.id)->flags().isCopied);

    // The context menu holds the same actions.
    EXPECT_EQ(page.cardFor(a.id)->contextMenuTitles(), QStringList({"复制原格式", QString(), "置顶", "删除"}));
}

TEST(ClipboardIslandPageView, FilterWithoutMatchesOffersToClearIt)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    textRecord(*store, QStringLiteral("hello"));
    ClipboardIslandPageView page(*store, f.autoPaster, 700, false, true);
    page.resize(700, 300);
    page.show();
    // Typed into the widget and not set on the state, so this also covers the way from the field
    // to the filter. The click on the clear button below covers the way back: the field empties
    // and the card returns.
    page.searchField()->lineEdit()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(page.emptySymbol(), QStringLiteral("magnifyingglass"));
    EXPECT_EQ(page.emptyTitle(), QStringLiteral("没有匹配的剪贴板记录"));
    EXPECT_EQ(page.emptyHint(), QStringLiteral("尝试更换搜索词或切换上方筛选分类"));
    EXPECT_TRUE(page.clearFiltersButton()->isVisibleTo(&page));
    save(page, QStringLiteral("no-match"));
    QTest::mouseClick(page.clearFiltersButton(), Qt::LeftButton);
    EXPECT_EQ(page.searchField()->lineEdit()->text(), QString());
    EXPECT_EQ(page.cards().size(), 1);
}

TEST(ClipboardIslandPageView, ClearConfirmationOverlayOffersTheRightChoices)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    for (int i = 0; i < 5; ++i)
        textRecord(*store, QStringLiteral("record %1").arg(i));
    store->togglePin(store->items().at(0).id);
    store->togglePin(store->items().at(1).id);
    ClipboardIslandPageView page(*store, f.autoPaster, 700, false, true);
    page.resize(700, 420);
    page.show();
    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    ASSERT_TRUE(page.state().isShowingClearConfirmation());
    ClipboardClearConfirmationOverlay *overlay = page.clearConfirmation();
    EXPECT_TRUE(overlay->isVisibleTo(&page));
    // Three choices appear because the history holds both pinned and other records. The last
    // button clears the records that are not pinned, and the click further down relies on that
    // position.
    EXPECT_EQ(overlay->buttonTitles(), QStringList({"取消", "清空全部", "清空未置顶"}));
    f.scheduler.advance(0.2);
    save(page, QStringLiteral("clear-confirmation"));

    // Escape closes it without clearing.
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_FALSE(page.state().isShowingClearConfirmation());
    EXPECT_EQ(store->items().size(), 5);

    // The overlay taken from the first opening is used again here, so it must outlive being
    // closed.
    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    overlay->refresh();
    QTest::mouseClick(overlay->buttons().last(), Qt::LeftButton);
    EXPECT_EQ(store->items().size(), 2);
}

TEST(ClipboardIslandPageView, ClearConfirmationFadesInWithItsButtonsAndNoGraphicsEffect)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    textRecord(*store, QStringLiteral("record"));
    ClipboardIslandPageView page(*store, f.autoPaster, 700, false, true);
    page.resize(700, 420);
    page.show();
    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    ClipboardClearConfirmationOverlay *overlay = page.clearConfirmation();
    ASSERT_TRUE(overlay->isVisibleTo(&page));
    // The page lies inside the island's reveal effect: nothing in it draws
    // through an effect of its own.
    for (const QWidget *w : page.findChildren<QWidget *>())
        EXPECT_EQ(w->graphicsEffect(), nullptr) << w->metaObject()->className();

    ClipboardDialogActionButton *primary = overlay->buttons().last();
    // The sampled point lies 9 points below the middle of the button, in the page's coordinates;
    // redAt doubles it because the picture has two pixels per point.
    const QPoint centre = primary->mapTo(&page, primary->rect().center() + QPoint(0, 9));
    const auto redAt = [&] { return qRed(render(page).pixel(centre * 2)); };
    f.scheduler.advance(0.04);
    const double midway = overlay->fadeOpacity();
    // Makes sure the fade is really under way. At either end the comparison of the two pictures
    // would say nothing about fading.
    ASSERT_GT(midway, 0.05);
    ASSERT_LT(midway, 0.95);
    const int fading = redAt();
    f.scheduler.advance(0.3);
    EXPECT_EQ(overlay->fadeOpacity(), 1);
    const int shown = redAt();
    EXPECT_GT(shown, 150) << "the red button, drawn whole";
    EXPECT_LT(fading, shown - 30) << "the button fades with the confirmation";
    // The surface behind has a red value of 12. With a full red of 200, the fading button has to
    // lie between 23 and 169: clearly above the surface, clearly below the finished button. A
    // button that ignored the fade fails the upper bound, one left out until the end fails this
    // lower one.
    EXPECT_GT(fading, 12 + 10) << "and is drawn while it does";
}

// The island reveals the page through an effect that keeps the page's
// picture while nothing in it changes. The page is refreshed and laid out
// again as the island becomes active: with nothing new to show, the picture
// stays.
TEST(ClipboardIslandPageView, ARefreshThatChangesNothingKeepsTheRevealsPicture)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    for (int i = 0; i < 8; ++i)
        textRecord(*store, QStringLiteral("record %1").arg(i));
    QWidget window;
    // The window goes through show and paint as usual without appearing on the screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(760, 460);
    QWidget host(&window);
    host.setGeometry(20, 20, 700, 420);
    // Starts inactive, so that setActive below is a real change and sets off the refresh under
    // test.
    ClipboardIslandPageView page(*store, f.autoPaster, 700, false, false);
    // The page lives on the stack under a parent that also does. It is declared after host, so it
    // is destroyed first and leaves the parent's list of children; in the other order host would
    // delete an object it does not own.
    page.setParent(&host);
    page.setGeometry(host.rect());
    auto *effect = new ScaleFadeEffect;
    effect->setSourceWidget(&host);
    // The host takes ownership of the effect, which is why it is made with new and never deleted
    // here.
    host.setGraphicsEffect(effect);
    effect->setLook(0.5, 0.98, 2);
    window.show();
    QCoreApplication::processEvents();
    window.repaint();
    // Showing and repainting may draw the source more than once, so the test compares with this
    // count and not with a fixed number.
    const int drawn = effect->sourceRenderCount();
    ASSERT_GE(drawn, 1);

    page.setActive(true);
    // A new look needs another paint but not another drawing of the page: the effect can apply it
    // to the picture it holds.
    effect->setLook(0.6, 0.99, 1);
    window.repaint();
    EXPECT_EQ(effect->sourceRenderCount(), drawn);

    // What does change still reaches the picture.
    textRecord(*store, QStringLiteral("a new record"));
    window.repaint();
    EXPECT_GT(effect->sourceRenderCount(), drawn);
}

// A card is drawn again on every opening of the island (and on each frame
// of a reveal it is not drawn aside for): its text is laid out once, and
// again only when the text changes.
TEST(ClipboardIslandPageView, ACardLaysItsTextOutOnceAcrossPaints)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    textRecord(*store, QStringLiteral("a record long enough to wrap onto a second line of the card's preview, and on"));
    ClipboardIslandPageView page(*store, f.autoPaster, 700, false, true);
    page.resize(700, 420);
    page.show();
    ASSERT_EQ(page.cards().size(), 1);
    ClipboardIslandGridCard *card = page.cards().at(0);
    const QImage first = render(page);
    // Read after the first drawing, because the claim is about paints: one layout for the first,
    // none for the two that follow.
    const int layouts = card->previewLayoutCount();
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(render(page), first);
    EXPECT_EQ(render(page), first);
    EXPECT_EQ(card->previewLayoutCount(), layouts);

    // The new record gets a card of its own, while the old card stays the same object and may
    // change its place. Neither the move nor the new neighbour is a reason to lay its text out
    // again.
    textRecord(*store, QStringLiteral("another"));
    ASSERT_EQ(page.cards().size(), 2);
    render(page);
    EXPECT_EQ(card->previewLayoutCount(), layouts);
}

TEST(ClipboardIslandPageView, PreviewShowsTheSamples)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    ClipboardIslandPageView page(*store, f.autoPaster, 700, true, true);
    page.resize(700, 300);
    page.show();
    ASSERT_EQ(page.cards().size(), 3);
    // The preview is the one case here where the two differ: the button looks usable for the
    // sample picture, yet takes no clicks.
    EXPECT_TRUE(page.clearButton()->looksEnabled());
    EXPECT_FALSE(page.clearButton()->isEnabled());
    EXPECT_TRUE(page.cards().at(0)->contextMenuTitles().isEmpty());
    QTest::mouseClick(page.cards().at(0), Qt::LeftButton);
    EXPECT_EQ(page.state().copiedItemID(), std::nullopt);
    save(page, QStringLiteral("preview-samples"));
}

TEST(ClipboardIslandButtons, ColoursFollowStateAndHover)
{
    using Clear = ClipboardToolbarClearButton;
    // The first argument is whether the button is enabled, the second whether the pointer is over
    // it. A disabled button keeps its content colour under the pointer, an enabled one changes its
    // fill.
    EXPECT_EQ(Clear::colors(false, true).content, Clear::colors(false, false).content);
    EXPECT_EQ(Clear::colors(false, true).content, whiteColor(0.34));
    EXPECT_NE(Clear::colors(true, true).fill, Clear::colors(true, false).fill);
    using Dialog = ClipboardDialogActionButton;
    // For these two styles hovering must leave the border of one and the text of the other as they
    // are.
    EXPECT_EQ(Dialog::colors(Dialog::Style::destructivePrimary, true).border,
              Dialog::colors(Dialog::Style::destructivePrimary, false).border);
    EXPECT_EQ(Dialog::colors(Dialog::Style::destructivePrimary, true).fill.alphaF(), 1.0);
    EXPECT_EQ(Dialog::colors(Dialog::Style::destructiveSecondary, true).text,
              Dialog::colors(Dialog::Style::destructiveSecondary, false).text);

    // A longer hot key widens the popup button, never its height.
    ClipboardToolbarPopupButton shortKey(QStringLiteral("Super+V"), 34);
    ClipboardToolbarPopupButton longKey(QStringLiteral("Ctrl+Alt+Shift+Super+F12"), 34);
    EXPECT_GT(longKey.sizeHint().width(), shortKey.sizeHint().width());
    EXPECT_EQ(longKey.sizeHint().height(), 34);
}

// The confirmation's message wraps between words only ("恢复" is never cut
// into "恢" / "复。"), whatever counts it names, and is drawn whole.
TEST(ClipboardIslandPageView, ClearConfirmationMessageBreaksBetweenWords)
{
    // The counts are part of the message, so one and two digits move the places where lines break.
    // The rows also cover a history with nothing pinned, partly pinned and wholly pinned.
    const struct {
        int total;
        int pinned;
    } cases[] = {{1, 0}, {9, 0}, {10, 0}, {50, 0}, {2, 1}, {12, 3}, {50, 10}, {3, 3}, {10, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " records, " << c.pinned << " pinned");
        ClipboardStoreFixture f;
        auto store = f.make();
        for (int i = 0; i < c.total; ++i)
            textRecord(*store, QStringLiteral("record %1").arg(i));
        // Pinned records stand at the front. After i pins the first i places are taken by them, so
        // place i holds the first record not yet pinned, and no record is toggled twice. With 3 of
        // 12, places 0, 1 and 2 are toggled in turn.
        for (int i = 0; i < c.pinned; ++i)
            store->togglePin(store->items().at(i).id);
        ClipboardIslandPageView page(*store, f.autoPaster, 700, false, true);
        page.resize(700, 420);
        page.show();
        QTest::mouseClick(page.clearButton(), Qt::LeftButton);
        ClipboardClearConfirmationOverlay *overlay = page.clearConfirmation();
        ASSERT_TRUE(overlay->isVisibleTo(&page));
        // The fade has to be over before the text is recorded, so that the lines are taken from
        // the finished confirmation.
        f.scheduler.advance(0.3);
        const QString message = overlay->message();
        // The runs of the message's text (the card's, under its title), top
        // to bottom.
        QStringList lines;
        QList<QRectF> inks;
        for (const PaintedTextRun &run : PaintedText::record(overlay).runs) {
            // Keeps what the overlay paints itself and drops the title. The buttons are widgets of
            // their own, so their labels fall out by the first condition.
            if (run.widget == overlay && run.text != QStringLiteral("清空剪贴板记录？")) {
                lines.append(run.text.trimmed());
                inks.append(run.ink);
            }
        }
        ASSERT_GE(lines.size(), 1);
        // Compared without spaces, because a wrap swallows the space at the end of a line and the
        // runs were trimmed. The copy is needed: remove changes the string in place, and the
        // message is used with its spaces below.
        EXPECT_EQ(lines.join(QString()).remove(u' '), QString(message).remove(u' ')) << "the message is not drawn whole";
        const QList<int> words = wordBoundaries(message);
        int at = 0;
        // Stops before the last line, since no break follows it; a message on one line has nothing
        // to check.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            // Finds where the next line starts in the message: the position after this line, moved
            // past any spaces. For "ab cd" drawn as "ab" and "cd", 0 + 2 gives 2, and the space
            // moves it to 3. The search starts from the last position, so a text that occurs twice
            // is not found too early.
            at = int(message.indexOf(lines.at(i), at) + lines.at(i).size());
            while (at < message.size() && message.at(at) == u' ')
                ++at;
            // A break is right if the next line starts at a word boundary of the whole message.
            EXPECT_TRUE(words.contains(at)) << "a word broken after \"" << lines.at(i).toStdString() << "\"";
            EXPECT_GT(inks.at(i + 1).top(), inks.at(i).top()) << "lines drawn out of order";
        }
        for (const QRectF &ink : inks)
            EXPECT_TRUE(overlay->cardRect().contains(ink)) << "a line outside the card";
    }
}
