/*
 * Checks how a stored hot key becomes a grab, using a grabber that records what it is asked for
 * and answers with a chosen status. A key code and modifier bits go into the manager and come out
 * as a key name, a symbol and Qt modifiers; the answer comes back as a registered flag or an error
 * text, and presses come back as calls of the trigger. After setCurrentHotKey or setEnabled the
 * tests call applyRegistration before they look at the result.
 */
#include <gtest/gtest.h>

#include "clipboard/ClipboardHotKeyManager.h"
#include "foundation/Scheduler.h"
#include "platform/testing/FakeGlobalHotKeyGrabber.h"

using Status = GlobalHotKeyGrabber::Status;

TEST(ClipboardHotKeyManager, InvalidKeysFallBackToSuperVAndPressesReachTheTrigger)
{
    FakeGlobalHotKeyGrabber grabber;
    ClipboardHotKeyManager manager(&grabber);
    int triggers = 0;
    // Shift alone is no valid modifier, so configure falls back to Super+V. Key 9 is V already, so
    // what changes here is Shift into Super. setCurrentHotKey makes no such replacement: the same
    // pair given there ends in an error.
    manager.configure(true, {9, ClipboardHotKey::shiftKey}, [&] { ++triggers; });
    ASSERT_EQ(grabber.grabs.size(), 1);
    EXPECT_EQ(grabber.grabs.first().keyName, QString("AB04"));
    EXPECT_EQ(grabber.grabs.first().symbol, 0x76u); // "v", wherever the layout puts it
    EXPECT_EQ(grabber.grabs.first().modifiers, Qt::KeyboardModifiers(Qt::MetaModifier));
    EXPECT_TRUE(manager.isRegistered());
    EXPECT_EQ(manager.registrationError(), std::nullopt);

    grabber.press(1234);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(manager.lastPressTimestamp(), 1234u);

    // Command → Ctrl, Option → Alt, Shift → Shift, Control → Super.
    manager.setCurrentHotKey({0, ClipboardHotKey::commandKey | ClipboardHotKey::optionKey | ClipboardHotKey::shiftKey});
    manager.applyRegistration();
    // Key code 0 is the A key, so zero cannot be used to mean that no key is set.
    EXPECT_EQ(grabber.grabs.last().keyName, QString("AC01"));
    EXPECT_EQ(grabber.grabs.last().symbol, 0x61u);
    EXPECT_EQ(grabber.grabs.last().modifiers, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);

    manager.stop();
    EXPECT_FALSE(grabber.isGrabbed);
    grabber.press();
    EXPECT_EQ(triggers, 1);
}

// The symbol each stored key stands for is the X keysym of its legend.
TEST(ClipboardHotKeyManager, StoredKeysStandForTheSymbolsOfTheirLegends)
{
    // Both loops below read this table, so a row must hold in both directions and no two rows may
    // share a symbol.
    const struct {
        quint32 keyCode;
        quint32 symbol;
    } cases[] = {
        {9, 0x76},      // V: "v"
        {0, 0x61},      // A: "a"
        {29, 0x30},     // 0
        {47, 0x2e},     // .
        {42, 0x5c},     // backslash
        {49, 0x20},     // Space
        {122, 0xffbe},  // F1
        {111, 0xffc9},  // F12
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClipboardHotKey::keySymbol(c.keyCode), c.symbol) << c.keyCode;
    EXPECT_EQ(ClipboardHotKey::keySymbol(36), std::nullopt); // Return has no legend
    // And back: a typed symbol names its key, a capital letter too.
    for (const auto &c : cases)
        EXPECT_EQ(ClipboardHotKey::keyCodeForKeySymbol(c.symbol), c.keyCode) << c.keyCode;
    // 0x56 and 0x76 both lead to key 9, while keySymbol(9) gives the small letter: the way back
    // accepts more than the way there produces.
    EXPECT_EQ(ClipboardHotKey::keyCodeForKeySymbol(0x56), 9u);           // "V"
    EXPECT_EQ(ClipboardHotKey::keyCodeForKeySymbol(0x21), std::nullopt); // "!"
}

TEST(ClipboardHotKeyManager, SuspendingReleasesTheKeyOncePerChange)
{
    FakeGlobalHotKeyGrabber grabber;
    ClipboardHotKeyManager manager(&grabber);
    manager.configure(true, ClipboardHotKey::defaultValue(), [] {});
    manager.setSuspended(true);
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_FALSE(grabber.isGrabbed);
    manager.setSuspended(true);
    manager.setSuspended(false);
    // One grab comes from configure and one from the end of the suspension; the repeated
    // setSuspended(true) adds none.
    EXPECT_EQ(grabber.grabs.size(), 2);
    EXPECT_TRUE(manager.isRegistered());
}

TEST(ClipboardHotKeyManager, PublishesWhyTheKeyDoesNotWork)
{
    FakeGlobalHotKeyGrabber grabber;
    ClipboardHotKeyManager manager(&grabber);
    int triggers = 0;
    grabber.nextStatus = Status::occupied;
    manager.configure(true, ClipboardHotKey::defaultValue(), [&] { ++triggers; });
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_EQ(manager.registrationError(), QString("快捷键 Super+V 已被其他应用占用，请更换组合键。"));

    grabber.nextStatus = Status::unavailable;
    grabber.code = 7;
    manager.applyRegistration();
    EXPECT_EQ(manager.registrationError(), QString("无法安装快捷键监听（状态码 7）。"));

    // An invalid key reaching the manager directly (a guard).
    grabber.nextStatus = Status::grabbed;
    // The grabber would accept by now, so this error can come only from the manager's own check of
    // the key.
    manager.setCurrentHotKey({9, ClipboardHotKey::shiftKey});
    manager.applyRegistration();
    EXPECT_EQ(manager.registrationError(), QString("快捷键无效，请包含 Super / Alt / Ctrl 修饰键。"));

    // Off: nothing held, no error; a stray press does nothing.
    manager.setEnabled(false);
    manager.applyRegistration();
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_EQ(manager.registrationError(), std::nullopt);
    manager.handleHotKeyPressed();
    EXPECT_EQ(triggers, 0);
}
