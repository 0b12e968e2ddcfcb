/*
 * Tests the state behind the clipboard page without any widgets: what a copy, an error, a search,
 * a filter or a clear request does to the values the page shows. The fixture joins a store, a fake
 * paste service and the auto paster, and the page state works on these shared objects, so a change
 * made directly in the store reaches the page too. Feedback and errors end on the fixture's
 * scheduler, which moves only when a test advances it; the answer about the focused input comes
 * from another thread and is waited for in real time.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "clipboard/store_support.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "support/TestSupport.h"

namespace {

struct IslandPageFixture {
    IslandPageFixture() { store = f.make(); }

    // Finds the new record again by its text, so texts within a test should differ: with
    // duplicates the last match wins. The copy is taken before togglePin, so the returned item
    // still says it is not pinned; read the store for the current state.
    ClipboardItem add(const QString &text, bool pinned = false)
    {
        store->recordText(text, {}, {}, QStringLiteral("Editor"), std::nullopt, QDateTime::currentDateTimeUtc());
        ClipboardItem item;
        for (const ClipboardItem &candidate : store->items())
            if (candidate.textContent == text)
                item = candidate;
        if (pinned && !item.isPinned)
            store->togglePin(item.id);
        return item;
    }

    // Puts an editor window in front with the keyboard focus in a text input. The argument changes
    // the two editable flags but leaves the role at "text", so a test that needs an input which
    // takes no text has to change the role as well.
    void focusEditor(bool editable = true)
    {
        InputTargetWindow window;
        window.window = 77;
        window.processId = 4242;
        window.windowClass = QStringLiteral("Gedit");
        paster.active = window;
        FocusedAccessible focused;
        focused.element.isEditable = editable;
        focused.element.hasEditableText = editable;
        focused.element.role = QStringLiteral("text");
        paster.focused = focused;
        paster.knownWindows = {window};
    }

    // The order matters: autoPaster is built from paster, so paster has to come first, and store
    // is made in the constructor's body, when the other members exist. Destruction runs the other
    // way, so the store goes before the fixture that made it.
    ClipboardStoreFixture f;
    FakeAutoPasteService paster;
    ClipboardAutoPaster autoPaster{paster};
    std::unique_ptr<ClipboardStore> store;
};

} // namespace

TEST(ClipboardIslandPage, FeedbackMovesToTheLatestCopyAndEndsAfterItsOwnPeriod)
{
    IslandPageFixture fx;
    const ClipboardItem a = fx.add("a");
    const ClipboardItem b = fx.add("b");
    ClipboardIslandPageState page(*fx.store, fx.autoPaster, false, true);

    page.copyItem(a, false);
    EXPECT_EQ(page.copiedItemID(), a.id);
    // The feedback lasts 1.1 s. The copy of a at 0 would end at 1.1, that of b at 0.5 ends at 1.6:
    // at 1.5 the mark must still be on b, and at 1.6 it is gone.
    fx.f.scheduler.advance(0.5);
    page.copyItem(b, true);
    EXPECT_EQ(page.copiedItemID(), b.id);
    EXPECT_TRUE(page.copiedAsPlainText());
    fx.f.scheduler.advance(1.0);
    EXPECT_EQ(page.copiedItemID(), b.id) << "the first copy's timer must not end the second";
    fx.f.scheduler.advance(0.1);
    EXPECT_EQ(page.copiedItemID(), std::nullopt);
    EXPECT_FALSE(page.copiedAsPlainText());
}

TEST(ClipboardIslandPage, ErrorsLastFourSecondsFromTheLatestAndSuccessHidesThem)
{
    IslandPageFixture fx;
    const ClipboardItem a = fx.add("a");
    ClipboardIslandPageState page(*fx.store, fx.autoPaster, false, true);

    fx.f.clipboard.refuseWrites = true;
    page.copyItem(a, false);
    ASSERT_TRUE(page.statusErrorMessage().has_value());
    EXPECT_EQ(page.copiedItemID(), std::nullopt) << "a failed copy shows no feedback";
    // The failed copy's error started at 0 and would end at 4. The second one starts at 3, so it
    // must still show at 6.9 and be gone at 7.0; an old timer left running would hide it too
    // early.
    fx.f.scheduler.advance(3);
    page.showStatusError(QStringLiteral("second"));
    fx.f.scheduler.advance(3.9);
    EXPECT_EQ(page.statusErrorMessage(), QStringLiteral("second"));
    fx.f.scheduler.advance(0.1);
    EXPECT_EQ(page.statusErrorMessage(), std::nullopt);

    page.showStatusError(QStringLiteral("again"));
    fx.f.clipboard.refuseWrites = false;
    page.copyItem(a, false);
    EXPECT_EQ(page.statusErrorMessage(), std::nullopt);
}

TEST(ClipboardIslandPage, ClickPastesIntoTheEditorUnlessTheSearchFieldHasFocus)
{
    IslandPageFixture fx;
    const ClipboardItem a = fx.add("a");
    fx.focusEditor();
    ClipboardIslandPageState page(*fx.store, fx.autoPaster, false, true);
    QList<bool> captures;
    page.onKeyboardCapture = [&](bool capture) { captures << capture; };

    // The answer about the editor's input comes from the thread pool: the
    // feedback says "pasted" once it came and the paste is scheduled.
    page.copyItem(a, false);
    // The paste counts as pending from the click on, before the answer about the input has come.
    // That is why the refusal further down is awaited through this same value.
    EXPECT_TRUE(fx.autoPaster.hasPendingPaste());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.copiedDidAutoPaste(); }, TestSupport::eventBoundMs));
    // The accepted paste is itself delayed on the scheduler: nothing is posted until this time has
    // passed.
    fx.f.scheduler.advance(0.05);
    EXPECT_EQ(fx.paster.posted.size(), 1);

    // The search field takes the keyboard: the island is now in front and
    // the record is only copied.
    page.setSearchFocused(true);
    EXPECT_EQ(captures, QList<bool>({true}));
    page.copyItem(a, false);
    EXPECT_FALSE(page.copiedDidAutoPaste());
    EXPECT_FALSE(fx.autoPaster.hasPendingPaste());

    // Focus given back while the island's own window stays active: the
    // editor in front before is still the target.
    page.setSearchFocused(false);
    EXPECT_EQ(captures, QList<bool>({true, false}));
    // With no active window to ask about, the paste can find its target only if the page or the
    // paster still remembers the editor from before.
    fx.paster.active.reset();
    page.copyItem(a, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.copiedDidAutoPaste(); }, TestSupport::eventBoundMs));

    // An input that does not take text: copied only, and the feedback
    // never says "pasted".
    fx.f.scheduler.advance(1);
    fx.focusEditor(false);
    fx.paster.focused->element.role = QStringLiteral("push button");
    page.copyItem(a, false);
    // Wait for the answer before looking at the feedback: right after the click copiedDidAutoPaste
    // is false in the accepted case too, so checking it at once would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fx.autoPaster.hasPendingPaste(); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(page.copiedDidAutoPaste());

    // Paste on select off: copied only.
    fx.f.scheduler.advance(1);
    ClipboardPreferences preferences = fx.store->preferences();
    preferences.autoPasteOnSelect = false;
    fx.store->setPreferences(preferences);
    if (!fx.store->preferences().autoPasteOnSelect) {
        page.copyItem(a, false);
        EXPECT_FALSE(page.copiedDidAutoPaste());
    }
}

TEST(ClipboardIslandPage, ClearConfirmationOpensOnlyWithHistoryAndClosesOnEveryWayOut)
{
    IslandPageFixture fx;
    ClipboardIslandPageState page(*fx.store, fx.autoPaster, false, true);
    QList<bool> captures;
    page.onKeyboardCapture = [&](bool capture) { captures << capture; };
    EXPECT_FALSE(page.isClearButtonClickable());
    EXPECT_EQ(page.clearButtonHelpText(), QStringLiteral("暂无可清空的剪贴板记录"));
    page.requestClear();
    EXPECT_FALSE(page.isShowingClearConfirmation());

    fx.add("one", true);
    fx.add("two", true);
    fx.add("three");
    fx.add("four");
    fx.add("five");
    EXPECT_EQ(page.clearButtonHelpText(), QStringLiteral("清空剪贴板记录（可选保留 2 条已置顶）"));
    // The focus is set before the question opens, so that the test can see it taken away by
    // requestClear and given back once the question is closed.
    page.setSearchFocused(true);
    page.requestClear();
    EXPECT_TRUE(page.isShowingClearConfirmation());
    EXPECT_FALSE(page.isSearchFocused());
    page.confirmClearUnpinned();
    EXPECT_FALSE(page.isShowingClearConfirmation());
    // Sorted because this test is about which records survive, not about their order.
    QStringList kept = texts(fx.store->items());
    kept.sort();
    EXPECT_EQ(kept, QStringList({"one", "two"}));
    // The search typed into before the question has the keyboard again.
    EXPECT_TRUE(page.isSearchFocused());
    EXPECT_EQ(captures.last(), true);
    page.requestClear();
    page.dismissClearConfirmation();
    EXPECT_TRUE(page.isSearchFocused());
    EXPECT_EQ(captures.last(), true);
    // Giving up the search ends the keyboard capture, so the closings below have no focus to give
    // back and the last capture stays false.
    page.setSearchFocused(false);
    EXPECT_EQ(captures.last(), false);

    // Leaving the tab closes it; so does the history becoming empty.
    page.requestClear();
    page.setActive(false);
    EXPECT_FALSE(page.isShowingClearConfirmation());
    page.setActive(true);
    page.requestClear();
    // Cleared in the store, not through the page: the page has to notice the empty history and
    // close its own question.
    fx.store->clearAll();
    EXPECT_FALSE(page.isShowingClearConfirmation());
    EXPECT_EQ(captures.last(), false);
}

TEST(ClipboardIslandPage, FilterChangesScrollToTopButSearchDoesNot)
{
    IslandPageFixture fx;
    fx.add("alpha");
    fx.add("beta");
    // The page starts inactive here, so that becoming active can be counted as the first scroll.
    ClipboardIslandPageState page(*fx.store, fx.autoPaster, false, false);
    int scrolls = 0;
    QObject::connect(&page, &ClipboardIslandPageState::scrollToTopRequested, [&] { ++scrolls; });
    page.setActive(true);
    EXPECT_EQ(scrolls, 1);
    page.setSearchText(QStringLiteral("al"));
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(texts(page.displayedItems()), QStringList({"alpha"}));
    // Search and filter apply together: "al" is still set, and the one record it matches is a
    // text, so the image filter leaves nothing.
    page.setFilterMode(ClipboardFilterMode::image);
    EXPECT_EQ(scrolls, 2);
    EXPECT_TRUE(page.displayedItems().isEmpty());
    page.clearFilters();
    EXPECT_EQ(page.searchText(), QString());
    EXPECT_EQ(page.filterMode(), ClipboardFilterMode::all);
    EXPECT_EQ(page.displayedItems().size(), 2);
}

TEST(ClipboardIslandPage, DisappearingEndsTheCopyMarkWithItsTimer)
{
    IslandPageFixture fx;
    const ClipboardItem a = fx.add("a");
    ClipboardIslandPageState page(*fx.store, fx.autoPaster, false, true);
    page.copyItem(a, false);
    page.showStatusError(QStringLiteral("x"));
    page.disappeared();
    EXPECT_EQ(page.copiedItemID(), std::nullopt);
    EXPECT_EQ(page.statusErrorMessage(), std::nullopt);
    // Five seconds is past both the 1.1 s of the copy mark and the 4 s of an error, so a timer
    // that survived would have fired by now.
    fx.f.scheduler.advance(5);
    EXPECT_EQ(page.copiedItemID(), std::nullopt);
}

TEST(ClipboardIslandPage, PreviewShowsSamplesAndEveryActionDoesNothing)
{
    IslandPageFixture fx;
    ClipboardIslandPageState page(*fx.store, fx.autoPaster, true, true);
    int popups = 0;
    page.onOpenPopup = [&] { ++popups; };
    // The store is empty, so these three are the samples. They are taken before any filter is set,
    // because the actions below need all of them.
    QList<ClipboardItem> shown = page.displayedItems();
    ASSERT_EQ(shown.size(), 3);
    page.setFilterMode(ClipboardFilterMode::pinned);
    EXPECT_EQ(page.displayedItems().size(), 1);
    page.setFilterMode(ClipboardFilterMode::all);
    page.setSearchText(QStringLiteral("截屏"));
    ASSERT_EQ(page.displayedItems().size(), 1);
    EXPECT_EQ(page.displayedItems().first().kind, ClipboardItemKind::image);
    page.setSearchText(QStringLiteral("xlsx"));
    ASSERT_EQ(page.displayedItems().size(), 1);
    EXPECT_EQ(page.displayedItems().first().kind, ClipboardItemKind::file);
    page.setSearchText(QString());

    page.copyItem(shown[0], false);
    page.copyItem(shown[0], true);
    page.togglePin(shown[1]);
    page.deleteItem(shown[2]);
    page.openPopup();
    EXPECT_EQ(page.copiedItemID(), std::nullopt);
    EXPECT_EQ(popups, 0);
    // No write reached the clipboard, so the copies were stopped before it and not merely left
    // without feedback.
    EXPECT_EQ(fx.f.clipboard.changeCount(), 0);
    EXPECT_TRUE(page.isClearButtonLookingEnabled());
    EXPECT_FALSE(page.isClearButtonClickable());
    page.requestClear();
    EXPECT_FALSE(page.isShowingClearConfirmation());
    EXPECT_FALSE(page.isActiveOnPasteboard(shown[0]));

    // A real history replaces the samples, and still nothing acts.
    const ClipboardItem real = fx.add("real");
    ASSERT_EQ(texts(page.displayedItems()), QStringList({"real"}));
    // The record is real and in the store, but the page is still a preview, so even here the pin
    // must not get through.
    page.togglePin(real);
    EXPECT_FALSE(fx.store->items().first().isPinned);
}
