// The settings page's accessibility row against the session bus's real
// assistive-technology switch (org.a11y.Status) and the X server's XTest.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardSettingsPageState.h"
#include "clipboard/ClipboardSettingsView.h"
#include "clipboard/store_support.h"
#include "kit/AppButton.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/AccessibilityBusStatus.h"
#include "platform/testing/FakeGlobalHotKeyGrabber.h"
#include "support/TestSupport.h"

namespace {

// Sets IsEnabled through the standard D-Bus Properties interface. Only a method reply counts as
// success, so an error or a timeout gives false.
bool setBusEnabled(bool enabled)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Set"));
    // Properties.Set expects its value as a D-Bus variant, so the bool is wrapped in QDBusVariant
    // instead of being sent as a plain boolean.
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(call, QDBus::Block, TestSupport::eventBoundMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

TEST(ClipboardSettingsAccessibilityX11, TheButtonTurnsTheAssistiveTechnologySwitchOn)
{
    // Starting from off means that only the click can produce the granted state, even if an
    // earlier run left the switch on. The same call tells whether the service is there at all.
    if (!setBusEnabled(false))
        GTEST_SKIP() << "no accessibility bus on this session bus";
    std::unique_ptr<AccessibilityBusStatus> status = AccessibilityBusStatus::create();
    ASSERT_FALSE(status->isEnabled());

    ClipboardStoreFixture f;
    auto store = f.make();
    FakeGlobalHotKeyGrabber grabber;
    ClipboardHotKeyManager manager(&grabber);
    // The page and the test share one status object, so the last check reads the switch through
    // the object the page was given.
    ClipboardSettingsView page(*store, manager, *status, *f.desktop);
    page.resize(760, 900);
    page.show();
    using State = ClipboardSettingsPageState::AccessibilityState;
    ASSERT_EQ(page.state().accessibilityState(), State::notGranted);
    ASSERT_NE(page.accessibilityButton(), nullptr);
    QTest::mouseClick(page.accessibilityButton(), Qt::LeftButton);
    EXPECT_EQ(page.state().accessibilityState(), State::granted);
    EXPECT_TRUE(status->isEnabled());
    // Leave the switch on for the paste tests.
    setBusEnabled(true);
}
