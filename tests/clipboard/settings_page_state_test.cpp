/*
 * Drives the settings page's state object and the hot key recorder without any widgets, over a
 * fixture store and fakes for the accessibility bus, the paster and the key grabber. The page
 * tests act on the state and read the result from the page or from the store. Copy marks and
 * errors expire on the fixture's scheduler, which a test advances by hand, so their periods are
 * checked exactly and without waiting. The recorder test joins recorder, manager and grabber
 * through callbacks, because the order of releasing, storing and grabbing the key matters.
 */
#include <gtest/gtest.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardHotKeyRecorder.h"
#include "clipboard/ClipboardSettingsPageState.h"
#include "clipboard/store_support.h"
#include "platform/testing/FakeAccessibilityBusStatus.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "platform/testing/FakeGlobalHotKeyGrabber.h"

namespace {

// Records the text, then looks it up by its exact content, since callers need the item as the
// store holds it, with its id.
ClipboardItem record(ClipboardStore &store, const QString &text)
{
    store.recordText(text, {}, {}, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    for (const ClipboardItem &item : store.items())
        if (item.textContent == text)
            return item;
    // An empty item stands for a text the store did not keep.
    return {};
}

} // namespace

TEST(ClipboardSettingsPage, CopyMarksLastOnTheRightButtonForTheirOwnPeriod)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    const ClipboardItem a = record(*store, "a");
    const ClipboardItem b = record(*store, "b");
    FakeAccessibilityBusStatus bus;
    FakeAutoPasteService paster;
    ClipboardSettingsPageState page(*store, bus, paster);

    page.copyItem(a, true);
    // The key joins the item's id and the kind of copy, so the two copy buttons of one row are
    // marked separately.
    EXPECT_EQ(page.copiedFeedbackKey(), ClipboardItem::idText(a.id) + ":plain");
    EXPECT_TRUE(page.isCopied(a.id, true));
    EXPECT_FALSE(page.isCopied(a.id, false));
    f.scheduler.advance(0.6);
    // Copying b takes the mark from a after 0.6 s and starts a period of its own.
    page.copyItem(b, false);
    EXPECT_TRUE(page.isCopied(b.id, false));
    EXPECT_FALSE(page.isCopied(a.id, true));
    // This is 1.7 s after a was copied but only 1.1 s after b. A timer left over from a would have
    // ended at 1.2 s and taken b's mark with it.
    f.scheduler.advance(1.1);
    EXPECT_TRUE(page.isCopied(b.id, false));
    // 1.1 + 0.1 reaches the full 1.2 s of b's mark.
    f.scheduler.advance(0.1);
    EXPECT_EQ(page.copiedFeedbackKey(), std::nullopt);

    // A page that goes away drops the mark with its timer.
    page.copyItem(a, false);
    // The scheduler is not advanced here, so leaving the page has to clear the mark by itself.
    page.disappeared();
    EXPECT_EQ(page.copiedFeedbackKey(), std::nullopt);
}

TEST(ClipboardSettingsPage, ErrorsLastFourSecondsAndASuccessfulCopyHidesThem)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    const ClipboardItem a = record(*store, "a");
    FakeAccessibilityBusStatus bus;
    FakeAutoPasteService paster;
    ClipboardSettingsPageState page(*store, bus, paster);
    // The fake clipboard now refuses the write, so the copy must end in an error and leave no
    // copied mark.
    f.clipboard.refuseWrites = true;
    page.copyItem(a, false);
    ASSERT_TRUE(page.actionErrorMessage().has_value());
    EXPECT_EQ(page.copiedFeedbackKey(), std::nullopt);
    f.scheduler.advance(3);
    // The second error replaces the first at 3 s and gets four seconds of its own. The check after
    // 3.9 more seconds is at 6.9 s, well past the first error's end at 4 s.
    page.showActionError(QStringLiteral("second"));
    f.scheduler.advance(3.9);
    EXPECT_EQ(page.actionErrorMessage(), QStringLiteral("second"));
    f.scheduler.advance(0.1);
    EXPECT_EQ(page.actionErrorMessage(), std::nullopt);

    page.showActionError(QStringLiteral("x"));
    f.clipboard.refuseWrites = false;
    // No time passes before the check, so it is the successful copy that removes the error, not
    // its timer.
    page.copyItem(a, false);
    EXPECT_EQ(page.actionErrorMessage(), std::nullopt);
}

TEST(ClipboardSettingsPage, PreferenceWritesGoThroughTheStore)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    FakeAccessibilityBusStatus bus;
    FakeAutoPasteService paster;
    ClipboardSettingsPageState page(*store, bus, paster);
    // Slider values are rounded to the nearest whole number: 29.5 gives 30, 9.6 gives 10 and 50.4
    // gives 50. Cutting off the fraction would store 29 and 9 for the first two.
    page.writeMaxHistory(29.5);
    EXPECT_EQ(store->preferences().maxHistoryCount, 30);
    page.writeMaxHistory(9.6);
    EXPECT_EQ(store->preferences().maxHistoryCount, 10);
    page.writeMaxHistory(50.4);
    EXPECT_EQ(store->preferences().maxHistoryCount, 50);
    page.setIgnoreConcealedContent(false);
    EXPECT_FALSE(store->preferences().ignoreConcealedContent);
    page.setEnabled(false);
    EXPECT_FALSE(store->preferences().isEnabled);
    const ClipboardHotKey superK{40, ClipboardHotKey::controlKey};
    page.setHotKey(superK);
    EXPECT_EQ(store->preferences().hotKey, superK);
}

TEST(ClipboardSettingsPage, CountsFollowTheHistory)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    FakeAccessibilityBusStatus bus;
    FakeAutoPasteService paster;
    ClipboardSettingsPageState page(*store, bus, paster);
    EXPECT_FALSE(page.hasUnpinnedItems());
    const ClipboardItem a = record(*store, "a");
    record(*store, "b");
    store->recordFiles({QStringLiteral("/tmp/x")}, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    // Pinned items still count under their kind, so text stays at 2 with a pinned. The text b and
    // the file remain unpinned.
    page.togglePin(a);
    EXPECT_EQ(page.count(ClipboardItemKind::text), 2);
    EXPECT_EQ(page.count(ClipboardItemKind::file), 1);
    EXPECT_EQ(page.count(ClipboardItemKind::image), 0);
    EXPECT_EQ(page.pinnedItemCount(), 1);
    EXPECT_TRUE(page.hasUnpinnedItems());
    page.setSearchQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(page.visibleItems().isEmpty());
    // The pinned filter is set on top of the search, so clearFilters must reset both. With the
    // search left there would be no items and with the filter left only a; all 3 show that both
    // are gone.
    page.setFilterMode(ClipboardFilterMode::pinned);
    page.clearFilters();
    EXPECT_EQ(page.visibleItems().size(), 3);
}

TEST(ClipboardSettingsPage, AccessibilityRowHasThreeStatesAndTheButtonTurnsTheBusOn)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    FakeAutoPasteService paster;
    FakeAccessibilityBusStatus bus;
    using State = ClipboardSettingsPageState::AccessibilityState;
    {
        ClipboardSettingsPageState page(*store, bus, paster);
        page.appeared();
        EXPECT_EQ(page.accessibilityState(), State::notGranted);
        EXPECT_EQ(ClipboardSettingsPageState::accessibilityBadgeTitle(page.accessibilityState()), QStringLiteral("未授权"));
        page.requestAccessibility();
        EXPECT_EQ(bus.enableCalls, 1);
        EXPECT_EQ(page.accessibilityState(), State::granted);
        // Missing keystrokes outrank the bus switch: the state was granted a moment ago and
        // becomes unavailable although nothing turned the bus off.
        paster.keystrokesAvailable = false;
        page.refreshAccessibility();
        EXPECT_EQ(page.accessibilityState(), State::unavailable);
        EXPECT_EQ(ClipboardSettingsPageState::accessibilityBadgeTitle(State::unavailable), QStringLiteral("不可用"));
    }
}

TEST(ClipboardHotKeyRecorder, RecordsAllowedCombinationsWhileTheHotKeyIsReleased)
{
    FakeGlobalHotKeyGrabber grabber;
    ClipboardHotKeyManager manager(&grabber);
    manager.configure(true, ClipboardHotKey::defaultValue(), [] {});
    ClipboardHotKey stored = ClipboardHotKey::defaultValue();
    std::optional<bool> suspendedWhenWritten;
    // The write callback notes whether the manager is still suspended before it changes anything,
    // then passes the key on to the manager. It captures the locals above by reference, so they
    // are declared before the recorder and outlive it.
    ClipboardHotKeyRecorder recorder(manager, [&] { return stored; }, [&](const ClipboardHotKey &key) {
        suspendedWhenWritten = manager.isSuspended();
        stored = key;
        manager.setCurrentHotKey(key);
        manager.applyRegistration();
    });
    constexpr quint32 k = 40;
    constexpr quint32 v = 9;

    // The stored key equals the default here, so there is nothing to reset.
    EXPECT_FALSE(recorder.showsResetButton());
    EXPECT_EQ(recorder.toolTip(), QStringLiteral("点击录制新的全局快捷键"));
    recorder.toggle();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(manager.isSuspended());
    // The grab has to go while recording, or pressing the current shortcut would trigger it
    // instead of reaching the recorder.
    EXPECT_FALSE(grabber.isGrabbed);
    EXPECT_EQ(recorder.toolTip(), QStringLiteral("按下新的组合键，或按 Esc 取消"));

    // K alone and Shift+K are refused; recording goes on.
    EXPECT_TRUE(recorder.handleKeyPress(k, false, Qt::NoModifier));
    EXPECT_EQ(recorder.validationHint(), QStringLiteral("需包含 Super、Alt 或 Ctrl 修饰键及常规按键"));
    EXPECT_TRUE(recorder.handleKeyPress(k, false, Qt::ShiftModifier));
    // No key code means that there is only a modifier so far. Super alone is not a combination
    // yet, so recording waits for more.
    EXPECT_TRUE(recorder.handleKeyPress(std::nullopt, false, Qt::MetaModifier));
    EXPECT_TRUE(recorder.isRecording());

    // Escape ends recording and keeps the hint and the key.
    EXPECT_TRUE(recorder.handleKeyPress(std::nullopt, true, Qt::NoModifier));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(manager.isSuspended());
    EXPECT_TRUE(recorder.validationHint().has_value());
    EXPECT_EQ(stored, ClipboardHotKey::defaultValue());

    // Super+K is stored while the key is still released, then registered.
    recorder.toggle();
    // A new recording starts without the hint left by the last one.
    EXPECT_EQ(recorder.validationHint(), std::nullopt);
    EXPECT_TRUE(recorder.handleKeyPress(k, false, Qt::MetaModifier));
    // Qt reports Super as MetaModifier, and the recorder stores it as controlKey.
    EXPECT_EQ(stored, (ClipboardHotKey{k, ClipboardHotKey::controlKey}));
    // The optional stays empty if the callback never runs, so this also proves that the key was
    // written through it.
    EXPECT_EQ(suspendedWhenWritten, true);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(grabber.isGrabbed);
    EXPECT_EQ(grabber.grabs.last().keyName, QStringLiteral("AC08"));
    EXPECT_EQ(recorder.handleKeyPress(v, false, Qt::MetaModifier), false) << "idle presses are not consumed";

    // The reset button shows away from Super+V and brings it back.
    EXPECT_TRUE(recorder.showsResetButton());
    EXPECT_EQ(ClipboardHotKeyRecorder::resetTitle(), QStringLiteral("恢复 Super+V"));
    // The reset goes through the same write callback, which is why stored changes.
    recorder.resetToDefault();
    EXPECT_EQ(stored, ClipboardHotKey::defaultValue());

    // Super+V while recording is recorded, not triggered.
    recorder.toggle();
    EXPECT_TRUE(recorder.handleKeyPress(v, false, Qt::MetaModifier));
    EXPECT_EQ(stored, ClipboardHotKey::defaultValue());

    // Switching the history off stops recording and resumes the hot key.
    recorder.toggle();
    recorder.setEnabled(false);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(manager.isSuspended());
    // Toggling a disabled recorder must not start a recording, which would suspend the hot key
    // again.
    recorder.toggle();
    EXPECT_FALSE(recorder.isRecording());
}
