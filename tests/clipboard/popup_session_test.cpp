/*
 * Drives the popup's session state without any window: the selection, the search and filter, and
 * the error banner. The session is handed the listed records with each call that needs them, so a
 * test can change the list between calls as a filter would. Two counters tell what happened: one
 * rises with each presentation, the other with keyboard moves that ask the list to scroll. The
 * banner's lifetime is measured on a virtual clock.
 */
#include <gtest/gtest.h>

#include "clipboard/ClipboardPopupSessionState.h"
#include "foundation/Scheduler.h"

namespace {

// Each record gets a fresh id, so the tests can tell records apart by id alone; the text is just
// the index.
QList<ClipboardItem> records(int count)
{
    QList<ClipboardItem> items;
    for (int i = 0; i < count; ++i) {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.textContent = QString::number(i);
        items.append(item);
    }
    return items;
}

} // namespace

TEST(ClipboardPopupSession, PresentationPreselectsTheActiveRecordNearTheTop)
{
    ClipboardPopupSessionState session;
    const QList<ClipboardItem> items = records(8);
    // A search and a filter are left over on purpose, to show that presenting the popup clears
    // both.
    session.setSearchQuery("x");
    session.setFilterMode(ClipboardFilterMode::image);
    session.resetForPresentation(items, items.at(2).id);
    EXPECT_TRUE(session.isPresented());
    EXPECT_EQ(session.presentationToken(), 1u);
    EXPECT_EQ(session.searchQuery(), QString());
    EXPECT_EQ(session.filterMode(), ClipboardFilterMode::all);
    EXPECT_EQ(session.selectedItemID(), items.at(2).id);
    // The active record at index 2 was preselected; at index 6 it is too far down and the first
    // record is taken instead.
    session.resetForPresentation(items, items.at(6).id);
    EXPECT_EQ(session.selectedItemID(), items.at(0).id);
    EXPECT_EQ(session.presentationToken(), 2u);
    session.resetForPresentation({}, std::nullopt);
    EXPECT_EQ(session.selectedItemID(), std::nullopt);
    // With no rows, moving either way must neither fail nor invent a selection.
    session.moveSelection(1, {});
    session.moveSelection(-1, {});
    EXPECT_EQ(session.selectedItemID(), std::nullopt);
}

TEST(ClipboardPopupSession, MovesWithoutWrappingAndKeepsValidSelections)
{
    ClipboardPopupSessionState session;
    const QList<ClipboardItem> items = records(3);
    session.resetForPresentation(items, std::nullopt);
    // Already on the first row: the selection stays, yet the scroll counter goes to 1.
    session.moveSelection(-1, items);
    EXPECT_EQ(session.selectedItemID(), items.at(0).id);
    EXPECT_EQ(session.keyboardSelectionScrollToken(), 1u);
    session.moveSelection(1, items);
    session.moveSelection(1, items);
    EXPECT_EQ(session.selectedItemID(), items.at(2).id);
    // Down on the last row stays but still asks the list to scroll.
    session.moveSelection(1, items);
    EXPECT_EQ(session.selectedItemID(), items.at(2).id);
    // One move up and three down, the blocked ones included, make four.
    EXPECT_EQ(session.keyboardSelectionScrollToken(), 4u);

    // A filter that hides the selection moves it to the first match.
    session.syncSelection({items.at(1)});
    EXPECT_EQ(session.selectedItemID(), items.at(1).id);
    // The full list is back, but the selection is still in it and so stays on the second record
    // instead of returning to the first.
    session.syncSelection(items);
    EXPECT_EQ(session.selectedItemID(), items.at(1).id);
    // An unknown selection: the first record, without a scroll.
    session.setSelectedItemID(QUuid::createUuid());
    session.moveSelection(1, items);
    EXPECT_EQ(session.selectedItemID(), items.at(0).id);
    EXPECT_EQ(session.keyboardSelectionScrollToken(), 4u);
}

TEST(ClipboardPopupSession, ErrorBannersLastFourSecondsFromTheLastMessage)
{
    // The session is not handed this clock, though its banner follows it, so the clock is set up
    // before the session and outlives it.
    VirtualScheduler clock;
    {
        ClipboardPopupSessionState session;
        session.showErrorBanner("first");
        clock.advance(2);
        // The second message starts the four seconds anew. It comes at 2 s, so it is still there
        // at 5.9 s and gone at 6 s; on the first message's time it would have gone at 4 s.
        session.showErrorBanner("second");
        clock.advance(3.9);
        EXPECT_EQ(session.errorBannerMessage(), QString("second"));
        clock.advance(0.1);
        EXPECT_EQ(session.errorBannerMessage(), std::nullopt);

        session.showErrorBanner("third");
        session.clearErrorBanner();
        EXPECT_EQ(session.errorBannerMessage(), std::nullopt);
        session.showErrorBanner("fourth");
        session.resetForPresentation({}, std::nullopt);
        EXPECT_EQ(session.errorBannerMessage(), std::nullopt);
        // Ten more seconds let any timer left from the cleared banners fire while the session
        // still exists.
        clock.advance(10);
    }
}
