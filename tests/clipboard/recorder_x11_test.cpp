// The hot-key recorder on a real X server with a window manager: while it
// records, the window holds the keyboard, so desktop-bound combinations and
// the current hot key itself reach it instead of their owners.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardHotKeyRecorder.h"
#include "clipboard/ClipboardHotKeyRecorderView.h"
#include "platform/linux/X11GlobalHotKeyGrabber.h"
#include "platform/x11_test_support.h"

namespace {

void runXdotool(const QStringList &arguments)
{
    x11test::run(QStringLiteral("xdotool"), arguments);
}

struct RecorderX11 : ::testing::Test {
    void SetUp() override
    {
        manager = std::make_unique<ClipboardHotKeyManager>(&grabber);
        manager->configure(true, hotKey, [this] { ++triggers; });
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        view = new ClipboardHotKeyRecorderView(
            *manager, [this] { return hotKey; },
            [this](const ClipboardHotKey &key) {
                hotKey = key;
                manager->setCurrentHotKey(key.validatedOrDefault());
                manager->applyRegistration();
            },
            true, window.get());
        layout->addWidget(field);
        layout->addWidget(view);
        window->resize(360, 140);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(x11test::waitFor([&] { return window->isActiveWindow(); }));
        field->setFocus();
    }
    void TearDown() override
    {
        window.reset();
        manager->stop();
    }
    void startRecording()
    {
        QTest::mouseClick(view->recorderButton(), Qt::LeftButton);
        ASSERT_TRUE(view->recorder().isRecording());
        x11test::roundTrip();
    }

    // Keys typed by xdotool arrive once however busy the machine.
    x11test::NoKeyRepeat noKeyRepeat;
    X11GlobalHotKeyGrabber grabber;
    std::unique_ptr<ClipboardHotKeyManager> manager;
    ClipboardHotKey hotKey = ClipboardHotKey::defaultValue();
    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    ClipboardHotKeyRecorderView *view = nullptr;
    int triggers = 0;
};

TEST_F(RecorderX11, SuperKIsRecordedRegisteredAndThenOpensThePopup)
{
    ASSERT_TRUE(manager->isRegistered());
    startRecording();
    EXPECT_FALSE(manager->isRegistered()) << "the hot key is released while recording";

    // A bare K shows the hint and types nothing.
    runXdotool({"key", "k"});
    ASSERT_TRUE(x11test::waitFor([&] { return view->recorder().validationHint().has_value(); }));
    EXPECT_TRUE(view->recorder().isRecording());
    EXPECT_EQ(field->text(), QString());

    runXdotool({"key", "super+k"});
    ASSERT_TRUE(x11test::waitFor([&] { return !view->recorder().isRecording(); }));
    EXPECT_EQ(hotKey, (ClipboardHotKey{40, ClipboardHotKey::controlKey}));
    EXPECT_TRUE(manager->isRegistered());
    EXPECT_EQ(field->text(), QString());

    // Let the recorded press's releases arrive before pressing again.
    ASSERT_TRUE(x11test::handledSentEvents());
    runXdotool({"key", "super+k"});
    EXPECT_TRUE(x11test::waitFor([&] { return triggers == 1; }))
        << manager->isRegistered() << " " << manager->registrationError().value_or(QString()).toStdString();
}

TEST_F(RecorderX11, EscapeCancelsAndTheCurrentHotKeyIsRecordedNotTriggered)
{
    startRecording();
    runXdotool({"key", "Escape"});
    ASSERT_TRUE(x11test::waitFor([&] { return !view->recorder().isRecording(); }));
    EXPECT_EQ(hotKey, ClipboardHotKey::defaultValue());
    EXPECT_TRUE(manager->isRegistered());

    startRecording();
    runXdotool({"key", "super+v"});
    ASSERT_TRUE(x11test::waitFor([&] { return !view->recorder().isRecording(); }));
    EXPECT_EQ(hotKey, ClipboardHotKey::defaultValue());
    // The press was the recorder's (the hot key was let go while recording);
    // its release and whatever followed have been handled.
    ASSERT_TRUE(x11test::handledSentEvents());
    EXPECT_EQ(triggers, 0);
    EXPECT_EQ(field->text(), QString());
}

// On Dvorak the key that types "v" is recorded as V (Super+V), not as the
// QWERTY key at its place (".").
TEST_F(RecorderX11, OnADvorakLayoutTheKeyIsRecordedByWhatItTypes)
{
    struct LayoutGuard {
        ~LayoutGuard() { x11test::run(QStringLiteral("setxkbmap"), {"-layout", "us"}); }
    } restore;
    x11test::run(QStringLiteral("setxkbmap"), {"-layout", "us", "-variant", "dvorak"});
    ASSERT_TRUE(x11test::run(QStringLiteral("setxkbmap"), {"-query"}).contains(QLatin1String("dvorak")));
    // The application has taken in the new keymap before the key comes.
    ASSERT_TRUE(x11test::handledSentEvents());
    hotKey = {40, ClipboardHotKey::controlKey}; // Super+K before
    manager->setCurrentHotKey(hotKey);
    manager->applyRegistration();
    startRecording();
    runXdotool({"key", "super+v"});
    ASSERT_TRUE(x11test::waitFor([&] { return !view->recorder().isRecording(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(hotKey, ClipboardHotKey::defaultValue());
}

// Dvorak's "]" is the key right of "0" (QWERTY's "="), and Shift makes it
// "}", which no key has as its legend: Super+Shift+] is recorded as what the
// key types, "]", and the combination then opens the popup from that key.
TEST_F(RecorderX11, OnADvorakLayoutAShiftedPunctuationKeyIsRecordedByItsUnshiftedSymbol)
{
    const x11test::KeyboardLayout dvorak({"-layout", "us", "-variant", "dvorak"});
    if (!dvorak.isSet())
        GTEST_SKIP() << "not on the test run's own X server";
    ASSERT_TRUE(x11test::run(QStringLiteral("setxkbmap"), {"-query"}).contains(QLatin1String("dvorak")));
    ASSERT_TRUE(x11test::handledSentEvents());
    startRecording();
    runXdotool({"key", "super+shift+bracketright"});
    ASSERT_TRUE(x11test::waitFor([&] { return !view->recorder().isRecording(); }, TestSupport::eventBoundMs));
    const std::optional<quint32> bracket = ClipboardHotKey::keyCodeForKeySymbol(0x5d);
    ASSERT_TRUE(bracket);
    EXPECT_EQ(hotKey, (ClipboardHotKey{*bracket, ClipboardHotKey::controlKey | ClipboardHotKey::shiftKey}))
        << hotKey.displayString().toStdString();
    ASSERT_TRUE(manager->isRegistered());

    ASSERT_TRUE(x11test::handledSentEvents());
    runXdotool({"key", "super+shift+bracketright"});
    EXPECT_TRUE(x11test::waitFor([&] { return triggers == 1; }, TestSupport::eventBoundMs));
    EXPECT_EQ(field->text(), QString());
}
} // namespace
