// The clipboard popup on a real X server with a window manager: the global
// hot key (a key grab), the popup it opens, and automatic pasting into other
// applications' windows (a Qt text field found through AT-SPI, an xterm).

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardPopupSessionState.h"
#include "clipboard/ClipboardPopupWindowController.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/UserDefaults.h"
#include "platform/PointerMonitor.h"
#include "platform/SystemClipboard.h"
#include "platform/linux/AtSpiFocusReader.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/linux/X11FrontApplicationSource.h"
#include "platform/linux/X11GlobalHotKeyGrabber.h"
#include "platform/x11_test_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// xkb.h names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

namespace {

void xdotool(const QStringList &arguments)
{
    x11test::run(QStringLiteral("xdotool"), arguments);
}

// Brings up the session's accessibility bus (org.a11y.Bus starts it on the
// first GetAddress) before an application that joins it starts. Toolkits
// look for the bus on the root window (AT_SPI_BUS) first: a bus that went
// without removing its address there (one of an earlier test program's
// session, stopped by force) leaves a dead address that an application
// started now connects to, and it never joins the live bus. The launcher
// puts its own bus's address there when it starts the bus.
// Returns what is wrong, or nothing.
std::optional<QString> bringUpAccessibilityBus()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, TestSupport::eventBoundMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("no accessibility bus: ") + reply.errorMessage();
    const QString address = reply.arguments().first().toString();
    xcb_connection_t *c = X11::connection();
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        c, xcb_get_property(c, 0, X11::rootWindow(), X11::atom("AT_SPI_BUS"), XCB_ATOM_STRING, 0, 1024), nullptr);
    const QString onRoot = property ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(property)),
                                                        xcb_get_property_value_length(property))
                                    : QString();
    std::free(property);
    if (!onRoot.isEmpty() && onRoot != address)
        return QStringLiteral("the root window names the accessibility bus %1, the session's is %2").arg(onRoot, address);
    return std::nullopt;
}

// Another application's window, started and waited for.
struct TargetWindow {
    QProcess process;
    QByteArray output;
    quint32 window = 0;

    bool start(const QString &kind, const QString &program = QStringLiteral(TARROWIN_CLIPBOARD_PASTE_TARGET_HELPER))
    {
        if (const std::optional<QString> problem = bringUpAccessibilityBus()) {
            output = problem->toUtf8();
            return false;
        }
        process.start(program, {kind});
        if (!x11test::waitFor([&] { return readLines().contains("ready "); }, TestSupport::eventBoundMs))
            return false;
        const int at = output.indexOf("ready ");
        window = output.mid(at + 6, output.indexOf('\n', at) - at - 6).toUInt();
        return window != 0;
    }
    QByteArray readLines()
    {
        output += process.readAllStandardOutput();
        return output;
    }
    // What it wrote to its error output so far (Qt's warnings among it).
    QByteArray errors()
    {
        errorOutput += process.readAllStandardError();
        return errorOutput;
    }
    QByteArray errorOutput;
    ~TargetWindow()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(TestSupport::eventBoundMs))
            process.kill();
    }
};

struct PopupX11 : ::testing::Test {
    void SetUp() override
    {
        store = std::make_unique<ClipboardStore>(dir.filePath(QStringLiteral("ClipboardHistory")), defaults,
                                                 ClipboardStore::Services{clipboard.get(), &front, nullptr, nullptr});
        store->start();
        controller = std::make_unique<ClipboardPopupWindowController>(
            *store, defaults,
            ClipboardPopupWindowController::Services{&screens, nullptr, [] { return PointerMonitor::create(); },
                                                     &autoPaster});
        manager = std::make_unique<ClipboardHotKeyManager>(&grabber);
        controller->userTimestamp = [this] { return manager->lastPressTimestamp(); };
        manager->configure(true, ClipboardHotKey::defaultValue(), [this] {
            ++triggers;
            if (controller->isPanelVisible())
                controller->hide();
            else
                controller->show();
        });
    }
    void TearDown() override
    {
        manager->stop();
        controller->hide();
        store->shutdown();
    }

    // xclip copies a text; waits until the history has it.
    void copy(const QString &text)
    {
        const QString path = dir.filePath(QStringLiteral("copy.txt"));
        TestSupport::writeFile(path, text.toUtf8());
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i", path});
        xclip.waitForFinished(TestSupport::eventBoundMs);
        store->syncNow();
        ASSERT_TRUE(x11test::waitFor([&] {
            store->syncNow();
            return !store->items().isEmpty() && store->items().first().textContent == text;
        }));
    }
    bool popupShown() { return x11test::waitFor([&] { return controller->isPanelVisible(); }); }
    bool popupHidden() { return x11test::waitFor([&] { return !controller->isPanelVisible(); }); }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<SystemClipboard> clipboard = SystemClipboard::create();
    X11FrontApplicationSource front;
    X11GlobalHotKeyGrabber grabber;
    std::unique_ptr<ClipboardStore> store;
    QtScreenSource screens;
    // The desktop's automatic pasting, as the application has it.
    std::unique_ptr<AutoPasteService> desktop = AutoPasteService::create();
    ClipboardAutoPaster autoPaster{*desktop};
    std::unique_ptr<ClipboardPopupWindowController> controller;
    std::unique_ptr<ClipboardHotKeyManager> manager;
    int triggers = 0;
};

TEST_F(PopupX11, SuperVOpensAndClosesThePopupOncePerPress)
{
    ASSERT_TRUE(manager->isRegistered()) << manager->registrationError().value_or(QString()).toStdString();
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    EXPECT_TRUE(x11test::waitFor([&] { return controller->panel()->isActiveWindow(); }));
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupHidden());
    EXPECT_EQ(triggers, 2);

    // Held: the key repeats, the popup toggles once.
    xdotool({"keydown", "super+v"});
    QTest::qWait(900);
    xdotool({"keyup", "super+v"});
    EXPECT_TRUE(popupShown());
    EXPECT_TRUE(x11test::waitFor([&] { return triggers >= 3; }));
    EXPECT_EQ(triggers, 3);

    // With Num Lock on the combination still works.
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "super+v"});
    EXPECT_TRUE(popupHidden());
    xdotool({"key", "Num_Lock"});
    EXPECT_EQ(triggers, 4);
}

namespace {

// Locks the keyboard's layout group (the second layout of a two-layout
// keymap is group 1), as a desktop's layout switcher does.
void lockLayoutGroup(quint8 group)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
    std::free(xcb_request_check(c, xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0,
                                                                     0, 0)));
    xcb_disconnect(c);
}

struct LayoutGuard {
    ~LayoutGuard() { x11test::run(QStringLiteral("setxkbmap"), {"-layout", "us"}); }
};

} // namespace

// A shortcut is the key that types its letter: on Dvorak, Super+V is the
// key QWERTY calls "." and the key at QWERTY's V (Dvorak's K) is left alone;
// the grab follows a new keymap and a switch between two layouts.
TEST_F(PopupX11, TheHotKeyIsTheKeyThatTypesItsLetterOnADvorakLayout)
{
    ASSERT_TRUE(manager->isRegistered());
    const xcb_keycode_t qwertyV = grabber.grabbedKeycode();
    ASSERT_NE(qwertyV, 0);
    LayoutGuard restore;
    x11test::run(QStringLiteral("setxkbmap"), {"-layout", "us", "-variant", "dvorak"});
    ASSERT_TRUE(x11test::run(QStringLiteral("setxkbmap"), {"-query"}).contains(QLatin1String("dvorak")));
    ASSERT_TRUE(x11test::waitFor([&] { return grabber.grabbedKeycode() != 0 && grabber.grabbedKeycode() != qwertyV; },
                                 TestSupport::eventBoundMs));
    const xcb_keycode_t dvorakV = grabber.grabbedKeycode();
    xdotool({"key", "super+v"});
    ASSERT_TRUE(x11test::waitFor([&] { return controller->isPanelVisible(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(triggers, 1);
    // Super+K (QWERTY's V place) first, then Super+V: only the second toggles.
    xdotool({"key", "super+k"});
    xdotool({"key", "super+v"});
    ASSERT_TRUE(x11test::waitFor([&] { return !controller->isPanelVisible(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(triggers, 2);

    // Two layouts, QWERTY current: V's QWERTY key; Dvorak locked: its own.
    x11test::run(QStringLiteral("setxkbmap"), {"-layout", "us,us", "-variant", ",dvorak"});
    ASSERT_TRUE(x11test::waitFor([&] { return grabber.grabbedKeycode() == qwertyV; }, TestSupport::eventBoundMs));
    lockLayoutGroup(1);
    EXPECT_TRUE(x11test::waitFor([&] { return grabber.grabbedKeycode() == dvorakV; }, TestSupport::eventBoundMs));
    lockLayoutGroup(0);
    EXPECT_TRUE(x11test::waitFor([&] { return grabber.grabbedKeycode() == qwertyV; }, TestSupport::eventBoundMs));
}

TEST_F(PopupX11, ACombinationHeldByAnotherClientIsReportedOccupied)
{
    manager->stop();
    X11GlobalHotKeyGrabber other;
    ASSERT_EQ(other.grab({0x76, QStringLiteral("AB04")}, Qt::MetaModifier), GlobalHotKeyGrabber::Status::grabbed);
    manager->configure(true, ClipboardHotKey::defaultValue(), [] {});
    EXPECT_FALSE(manager->isRegistered());
    EXPECT_EQ(manager->registrationError(), QString("快捷键 Super+V 已被其他应用占用，请更换组合键。"));
    // Once the other client lets go, the next registration holds it.
    other.ungrab();
    manager->applyRegistration();
    EXPECT_TRUE(manager->isRegistered());
}

TEST_F(PopupX11, ChoosingARecordPastesIntoTheTextFieldThatHadTheKeyboard)
{
    copy(QStringLiteral("older record"));
    copy(QStringLiteral("newest record"));
    TargetWindow target;
    ASSERT_TRUE(target.start(QStringLiteral("edit"))) << target.output.toStdString();
    // The field is reachable on the accessibility bus (the helper registers
    // after it started).
    FocusSearchResult found;
    ASSERT_TRUE(x11test::waitFor(
        [&] {
            std::atomic<bool> stop = false;
            found = AtSpiFocusReader().read(target.process.processId(), FocusSearchBounds{1.0, 5.0}, stop);
            return found.focused && ClipboardAutoPaster::isEditable(*found.focused);
        }, TestSupport::eventBoundMs))
        << "the last search: "
        << (found.outcome == FocusSearchResult::Outcome::found       ? "found "
            : found.outcome == FocusSearchResult::Outcome::noFocus ? "no focus"
                                                                     : "unreadable")
        << (found.focused ? found.focused->element.role.toStdString() : std::string())
        << "; the editor's errors: " << target.errors().toStdString();

    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(controller->pendingPasteTarget());
    EXPECT_EQ(controller->pendingPasteTarget()->window.window, target.window);
    EXPECT_TRUE(x11test::waitFor([&] { return controller->pendingPasteTarget()->isEditableInputFocused(); }));
    ASSERT_TRUE(x11test::waitFor([&] { return controller->panel()->isActiveWindow(); }));
    // The keys typed next go to the popup only once the server has given it
    // the keyboard.
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(controller->panel()->winId()); }));
    // The list has its first record selected before the key moves it, and
    // the older record is selected before Return chooses it.
    ASSERT_GE(store->items().size(), 2);
    const QUuid newest = store->items().at(0).id;
    const QUuid older = store->items().at(1).id;
    ASSERT_EQ(store->items().at(1).textContent, QStringLiteral("older record"));
    ASSERT_TRUE(x11test::waitFor([&] { return controller->sessionState().selectedItemID() == newest; }));
    xdotool({"key", "Down"});
    ASSERT_TRUE(x11test::waitFor([&] { return controller->sessionState().selectedItemID() == older; }));
    xdotool({"key", "Return"});
    EXPECT_TRUE(popupHidden());
    EXPECT_TRUE(x11test::waitFor([&] { return target.readLines().contains("text:older record"); }, TestSupport::eventBoundMs))
        << target.output.toStdString();
}

namespace {

// The session bus's assistive-technology switch (org.a11y.Status IsEnabled),
// set for the guard's life and given back after.
class AccessibilitySwitch {
public:
    explicit AccessibilitySwitch(bool enabled)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, TestSupport::eventBoundMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_before = reply.arguments().first().value<QDBusVariant>().variant().toBool();
        m_isSet = set(enabled);
    }
    ~AccessibilitySwitch()
    {
        if (m_before)
            set(*m_before);
    }
    bool isSet() const { return m_isSet; }

private:
    static bool set(bool enabled)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
             << QVariant::fromValue(QDBusVariant(enabled));
        return QDBusConnection::sessionBus().call(call, QDBus::Block, TestSupport::eventBoundMs).type()
               == QDBusMessage::ReplyMessage;
    }
    std::optional<bool> m_before;
    bool m_isSet = false;
};

} // namespace

// An editor whose accessible tree is deep and slow, as a GTK editor's is
// under load: finding its text field takes more than 75 questions of about
// 2 ms each. Super+V, then Return, pastes into it all the same.
TEST_F(PopupX11, ChoosingARecordPastesIntoAnEditorWithADeepSlowAccessibleTree)
{
    copy(QStringLiteral("slow tree record"));
    // Qt's own bridge in the editor stays away: only its slow tree is on
    // the accessibility bus.
    const AccessibilitySwitch off(false);
    ASSERT_TRUE(off.isSet());
    TargetWindow target;
    ASSERT_TRUE(target.start(QStringLiteral("40"), QStringLiteral(TARROWIN_CLIPBOARD_SLOW_ACCESSIBLE_HELPER)))
        << target.output.toStdString();

    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(controller->pendingPasteTarget());
    EXPECT_EQ(controller->pendingPasteTarget()->window.window, target.window);
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(controller->panel()->winId()); }));
    xdotool({"key", "Return"});
    EXPECT_TRUE(popupHidden());
    EXPECT_TRUE(x11test::waitFor([&] { return target.readLines().contains("text:slow tree record"); },
                                 TestSupport::eventBoundMs))
        << target.output.toStdString();
    // The search asked the editor (its tree takes 89 questions to the field;
    // on a machine busy enough, the search's time runs out first and the
    // paste goes ahead all the same).
    EXPECT_TRUE(target.readLines().contains("questions "));
}

// A stock xterm (no resources of the test's) pastes the record with
// Shift+Insert from the primary selection; the key typed next arrives as
// typed.
TEST_F(PopupX11, TerminalsPasteWithShiftInsertAndButtonsGetNothing)
{
    copy(QStringLiteral("terminal paste"));
    // Requests for the primary selection this process answers.
    struct SelectionRequests final : QAbstractNativeEventFilter {
        int count = 0;
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            if (type == "xcb_generic_event_t" && (event->response_type & ~0x80) == XCB_SELECTION_REQUEST
                && static_cast<const xcb_selection_request_event_t *>(message)->selection == XCB_ATOM_PRIMARY)
                ++count;
            return false;
        }
    } selectionRequests;
    QCoreApplication::instance()->installNativeEventFilter(&selectionRequests);
    const auto stopCounting = qScopeGuard(
        [&] { QCoreApplication::instance()->removeNativeEventFilter(&selectionRequests); });
    const QString out = dir.filePath(QStringLiteral("terminal.txt"));
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {"-e", "sh", "-c", QStringLiteral("cat > '%1'").arg(out)});
    ASSERT_TRUE(x11test::waitFor(
        [&] {
            const auto active = autoPaster.service().activeWindow();
            return active && active->windowClass == QLatin1String("XTerm");
        }, TestSupport::eventBoundMs));
    const auto target = autoPaster.captureFrontmostInputTarget();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->window.isTerminal);
    EXPECT_TRUE(target->isEditableInputFocused());

    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(x11test::waitFor([&] { return controller->panel()->isActiveWindow(); }));
    xdotool({"key", "Return"});
    ASSERT_TRUE(popupHidden());
    ASSERT_TRUE(x11test::waitFor([&] { return autoPaster.service().activeWindow()->window == target->window.window; }));
    // The terminal has asked for the primary selection and been answered
    // (its answer reaches it ahead of the keys typed next).
    ASSERT_TRUE(x11test::waitFor([&] { return selectionRequests.count > 0; }));
    x11test::roundTrip();
    xdotool({"type", "!"});
    xdotool({"key", "Return", "ctrl+d"});
    EXPECT_TRUE(xterm.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(TestSupport::readFile(out), QByteArray("terminal paste!\n"));

    // A focused button does not take text: no paste target with an input.
    TargetWindow button;
    ASSERT_TRUE(button.start(QStringLiteral("button")));
    ASSERT_TRUE(x11test::waitFor([&] {
        const auto active = autoPaster.service().activeWindow();
        return active && active->window == button.window;
    }, TestSupport::eventBoundMs));
    // Its accessibility tree answers (until then a paste would go ahead,
    // as into any window whose tree cannot be read).
    ASSERT_TRUE(x11test::waitFor([&] {
        std::atomic<bool> stop = false;
        return AtSpiFocusReader().read(button.process.processId(), FocusSearchBounds{1.0, 5.0}, stop).outcome
               == FocusSearchResult::Outcome::found;
    }, TestSupport::eventBoundMs));
    const auto buttonTarget = autoPaster.captureFrontmostInputTarget();
    ASSERT_TRUE(buttonTarget);
    ASSERT_TRUE(x11test::waitFor(
        [&] { return buttonTarget->inputFocus() != ClipboardAutoPaster::InputFocus::searching; }));
    EXPECT_FALSE(buttonTarget->isEditableInputFocused());
}

// Another keyboard layout: the paste keys are found by what they type, so
// Dvorak's V (the QWERTY position of ".") pastes, not Ctrl+K.
TEST_F(PopupX11, ThePasteKeyIsFoundByItsKeysymOnADvorakLayout)
{
    LayoutGuard restore;
    x11test::run(QStringLiteral("setxkbmap"), {"-layout", "us", "-variant", "dvorak"});
    ASSERT_TRUE(x11test::run(QStringLiteral("setxkbmap"), {"-query"}).contains(QLatin1String("dvorak")));
    copy(QStringLiteral("dvorak record"));
    TargetWindow target;
    ASSERT_TRUE(target.start(QStringLiteral("edit")));
    ASSERT_TRUE(x11test::waitFor(
        [&] {
            std::atomic<bool> stop = false;
            const FocusSearchResult found =
                AtSpiFocusReader().read(target.process.processId(), FocusSearchBounds{1.0, 5.0}, stop);
            return found.focused && ClipboardAutoPaster::isEditable(*found.focused);
        }, TestSupport::eventBoundMs));
    // Text already in the field: Ctrl+K would cut it, Ctrl+V adds to it.
    xdotool({"type", "ab"});
    ASSERT_TRUE(x11test::waitFor([&] { return target.readLines().contains("text:ab"); }));
    xdotool({"key", "Home"});
    const auto pasteTarget = autoPaster.captureFrontmostInputTarget();
    ASSERT_TRUE(pasteTarget);
    ASSERT_TRUE(x11test::waitFor([&] { return pasteTarget->isEditableInputFocused(); }));
    ASSERT_TRUE(store->copyToClipboard(store->items().first()).success);
    ASSERT_TRUE(autoPaster.pasteInto(*pasteTarget, 70));
    EXPECT_TRUE(x11test::waitFor([&] { return target.readLines().contains("text:dvorak recordab"); }, TestSupport::eventBoundMs))
        << target.output.toStdString();
}

// Typing into the popup's search goes on after a right click on a card or
// on the list below the cards: the press leaves the keyboard with the
// search (the list took it, and typed nothing).
TEST_F(PopupX11, TypingGoesOnInTheSearchAfterARightClickInTheList)
{
    copy(QStringLiteral("alpha one"));
    copy(QStringLiteral("alpha two"));
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(controller->panel()->winId()); }));
    QLineEdit *search = controller->view()->searchField();
    ASSERT_TRUE(x11test::waitFor([&] { return search->hasFocus(); }));
    xdotool({"type", "--delay", "20", "alp"});
    ASSERT_TRUE(x11test::waitFor([&] { return search->text() == QLatin1String("alp"); }));
    ASSERT_TRUE(x11test::waitFor([&] { return controller->view()->cards().size() == 2; }));
    const auto card = [&] { return controller->view()->cards().first(); };
    const auto belowTheCards = [&] {
        QWidget *last = controller->view()->cards().last();
        return last->mapToGlobal(QPoint(last->width() / 2, last->height() + 24));
    };
    struct Case {
        const char *what;
        std::function<QPoint()> where;
    };
    const QList<Case> cases = {
        {"a card", [&] { return card()->mapToGlobal(card()->rect().center()); }},
        {"the list below the cards", belowTheCards},
    };
    QString expected = QStringLiteral("alp");
    char letter = 'h';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = c.where();
        ASSERT_TRUE(controller->panel()->frameGeometry().contains(at));
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "3"});
        ASSERT_TRUE(x11test::handledSentEvents());
        ASSERT_TRUE(controller->isPanelVisible());
        xdotool({"type", "--delay", "20", QString(QChar(letter))});
        expected += QChar(letter++);
        EXPECT_TRUE(x11test::waitFor([&] { return search->text() == expected; }))
            << "the search holds \"" << search->text().toStdString() << "\"; the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

TEST_F(PopupX11, AClickInAnotherWindowHidesThePopupAndLandsThere)
{
    TargetWindow target;
    ASSERT_TRUE(target.start(QStringLiteral("edit")));

    // A press on the empty desktop (no window to take the keyboard) closes
    // it while the button is still down.
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(x11test::waitFor([&] { return controller->panel()->isActiveWindow(); }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint desktop = screen.bottomRight() - QPoint(20, 20);
    ASSERT_FALSE(controller->panel()->frameGeometry().contains(desktop));
    xdotool({"mousemove", QString::number(desktop.x()), QString::number(desktop.y()), "mousedown", "1"});
    const bool hiddenAtPress = popupHidden();
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(hiddenAtPress);

    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    // (Qt may not count it active again: its focus window never changed.)
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(controller->panel()->winId()); }));
    // No pointer grab: the press is seen by the pointer monitor and still
    // reaches the window under it.
    xdotool({"mousemove", "100", "120", "click", "1"});
    EXPECT_TRUE(popupHidden());
    EXPECT_TRUE(x11test::waitFor([&] { return target.readLines().contains("pressed"); }));
}

// The popup appearing under a pointer that rests there is no choice:
// Super+V then Return chooses the first record; the pointer moving over a
// card selects it.
TEST_F(PopupX11, ReturnChoosesTheFirstRecordWhenThePopupAppearsUnderTheRestingPointer)
{
    for (const char *text : {"first copy", "second copy", "third copy", "fourth copy"})
        copy(QString::fromUtf8(text));
    ASSERT_GE(store->items().size(), 4);
    const QUuid newest = store->items().at(0).id;
    const QUuid second = store->items().at(1).id;
    const auto secondCard = [&]() -> ClipboardPopupItemCard * {
        const QList<ClipboardPopupItemCard *> cards = controller->view()->cards();
        return cards.size() >= 2 && cards.at(1)->item().id == second ? cards.at(1) : nullptr;
    };

    // Where the second record's card shows.
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(x11test::waitFor([&] { return secondCard() && secondCard()->isVisible(); }));
    const QPoint at = secondCard()->mapToGlobal(secondCard()->rect().center());
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupHidden());

    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    ASSERT_TRUE(x11test::waitFor([&] { return QCursor::pos() == at; }));
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(controller->panel()->winId()); }));
    // The card under the pointer has been entered.
    ASSERT_TRUE(x11test::waitFor([&] { return secondCard() && secondCard()->isQuickActionBarVisible()
                                               && secondCard()->isHovering(); }));
    EXPECT_EQ(controller->sessionState().selectedItemID(), newest);
    xdotool({"key", "Return"});
    ASSERT_TRUE(popupHidden());
    EXPECT_EQ(store->activeClipboardItemID(), newest);

    // Moved over the card, the pointer selects it.
    xdotool({"key", "super+v"});
    ASSERT_TRUE(popupShown());
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(controller->panel()->winId()); }));
    ASSERT_TRUE(x11test::waitFor([&] { return secondCard() && secondCard()->isVisible(); }));
    EXPECT_EQ(controller->sessionState().selectedItemID(), newest);
    xdotool({"mousemove_relative", "--", "3", "2"});
    EXPECT_TRUE(x11test::waitFor([&] { return controller->sessionState().selectedItemID() == second; }))
        << "the pointer at " << QCursor::pos().x() << "," << QCursor::pos().y() << ", the card at "
        << secondCard()->mapToGlobal(QPoint(0, 0)).x() << "," << secondCard()->mapToGlobal(QPoint(0, 0)).y();
    xdotool({"key", "super+v"});
    EXPECT_TRUE(popupHidden());
}

// The island's clipboard tab: a click on a card leaves the other
// application in front, so the paste reaches its text field.
TEST_F(PopupX11, AClickOnAnIslandCardPastesIntoTheTextFieldInFront)
{
    copy(QStringLiteral("island record"));
    TargetWindow target;
    ASSERT_TRUE(target.start(QStringLiteral("edit")));
    ASSERT_TRUE(x11test::waitFor(
        [&] {
            std::atomic<bool> stop = false;
            const FocusSearchResult found =
                AtSpiFocusReader().read(target.process.processId(), FocusSearchBounds{1.0, 5.0}, stop);
            return found.focused && ClipboardAutoPaster::isEditable(*found.focused);
        }, TestSupport::eventBoundMs));

    // A panel that never takes the keyboard, as the island's.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowDoesNotAcceptFocus);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    auto *page = new ClipboardIslandPageView(*store, autoPaster, 700, false, true, &panel);
    panel.resize(700, 300);
    page->resize(700, 300);
    panel.move(600, 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, TestSupport::eventBoundMs));
    ASSERT_FALSE(page->cards().isEmpty());
    ClipboardIslandGridCard *card = page->cards().first();
    const QUuid id = card->item().id;
    const QPoint at = card->mapToGlobal(QPoint(30, 70));
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    xdotool({"click", "1"});
    ASSERT_TRUE(x11test::waitFor([&] { return page->state().copiedItemID() == id; }));
    // "Pasted" once the answer about the field came and the paste is on.
    EXPECT_TRUE(x11test::waitFor([&] { return page->state().copiedDidAutoPaste(); }));
    EXPECT_TRUE(x11test::waitFor([&] { return page->cardFor(id)->flags().didAutoPaste; }));
    EXPECT_TRUE(x11test::waitFor([&] { return target.readLines().contains("text:island record"); }, TestSupport::eventBoundMs))
        << target.output.toStdString();
    panel.grab().save(TestSupport::outputDirectory(QStringLiteral("clipboard-island")) + "/x11-pasted.png");
    EXPECT_TRUE(LayoutCheck::clean(page, {page->size()}));
}

namespace {

// Where the server has window `id` (a window manager that moves it tells
// Qt when the move ends).
QPoint serverPosition(quintptr id)
{
    xcb_connection_t *c = X11::connection();
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(id), X11::rootWindow(), 0, 0), nullptr);
    const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return at;
}

} // namespace

// The header and the footer move the popup, even in a drag too quick for the
// pointer monitor; it stays open, keeps the keyboard and opens there next
// time.
TEST_F(PopupX11, DraggingTheHeaderOrFooterMovesThePopupWhichReopensThere)
{
    const struct {
        const char *part;
        QPoint press; // in the panel
        QPoint by;
    } drags[] = {
        {"header", QPoint(ClipboardPopupWindowController::panelWidth / 2, 9), QPoint(-230, 140)},
        {"footer", QPoint(24, ClipboardPopupWindowController::panelHeight - 8), QPoint(160, -90)},
    };
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.part);
        xdotool({"key", "super+v"});
        ASSERT_TRUE(popupShown());
        ClipboardFloatingPanel *panel = controller->panel();
        ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(panel->winId()); }));
        const QPoint before = panel->geometry().topLeft();
        const QPoint start = panel->mapToGlobal(drag.press);
        const QPoint end = start + drag.by;
        // One quick gesture: the pointer is already out of the panel's old
        // place when the press is read.
        xdotool({"mousemove", QString::number(start.x()), QString::number(start.y()), "mousedown", "1", "mousemove",
                 QString::number(end.x()), QString::number(end.y())});
        // The panel follows the pointer's moves: the pointer goes on moving
        // until the panel is where it should be.
        int step = 0;
        const bool followed = x11test::waitFor([&] {
            const QPoint at = end + QPoint(0, ++step % 2);
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
            x11test::roundTrip();
            return (serverPosition(panel->winId()) - (before + drag.by)).manhattanLength() <= 2;
        });
        xdotool({"mousemove", QString::number(end.x()), QString::number(end.y()), "mouseup", "1"});
        ASSERT_TRUE(followed) << "shown " << controller->isPanelVisible();
        // The panel ends where the pointer let go of it.
        const QPoint moved = before + drag.by;
        ASSERT_TRUE(x11test::waitFor([&] {
            return panel->geometry().topLeft() == moved && serverPosition(panel->winId()) == moved;
        }));
        // Still open, with the keyboard.
        ASSERT_TRUE(controller->isPanelVisible());
        // Escape reaches the panel and closes it; Super+V opens it there.
        ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(panel->winId()); }));
        xdotool({"key", "Escape"});
        ASSERT_TRUE(popupHidden());
        ASSERT_TRUE(controller->savedPlacement());
        xdotool({"key", "super+v"});
        ASSERT_TRUE(popupShown());
        EXPECT_EQ(panel->geometry().topLeft(), moved);
        xdotool({"key", "super+v"});
        ASSERT_TRUE(popupHidden());
    }
}

namespace {

// An editor as installed, on a file of its own, in front with its text area
// focused; the accessibility bus tells where its focus is once its tree is
// built.
struct Editor {
    QProcess process;
    QString file;

    bool start(const QString &program, QStringList arguments, const QString &folder)
    {
        if (const std::optional<QString> problem = bringUpAccessibilityBus()) {
            ADD_FAILURE() << problem->toStdString();
            return false;
        }
        file = folder + QStringLiteral("/notes.txt");
        TestSupport::writeFile(file, QByteArray());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Settings, sessions and recent files of its own.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(path);
            environment.insert(QLatin1String(name), path);
        }
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        arguments << file;
        process.start(program, arguments);
        return process.waitForStarted(TestSupport::eventBoundMs);
    }
    // Its window is active and its focused input answers on the bus.
    bool ready(ClipboardAutoPaster &paster)
    {
        return x11test::waitFor(
                   [&] {
                       const auto active = paster.service().activeWindow();
                       return active && active->processId == process.processId();
                   },
                   TestSupport::eventBoundMs)
               && x11test::waitFor(
                   [&] {
                       std::atomic<bool> stop = false;
                       const FocusSearchResult found =
                           AtSpiFocusReader().read(process.processId(), FocusSearchBounds{1.0, 5.0}, stop);
                       return found.focused && ClipboardAutoPaster::isEditable(*found.focused);
                   },
                   TestSupport::eventBoundMs);
    }
    ~Editor()
    {
        process.terminate();
        if (!process.waitForFinished(TestSupport::eventBoundMs))
            process.kill();
    }
};

} // namespace

// Super+V, then Return, pastes into GTK 3 and GTK 4 editors as installed,
// each time: they drop their focus once the popup has the keyboard, so the
// popup takes it only after the focus was read.
TEST_F(PopupX11, SuperVPastesIntoGtkEditorsEveryTime)
{
    const struct {
        const char *program;
        QStringList arguments;
    } editors[] = {
        {"mousepad", {}},
        {"gnome-text-editor", {QStringLiteral("--standalone")}},
    };
    int n = 0;
    for (const auto &e : editors) {
        SCOPED_TRACE(e.program);
        if (QStandardPaths::findExecutable(QLatin1String(e.program)).isEmpty())
            FAIL() << e.program << " is not installed (scripts/packages.txt)";
        const QString record = QStringLiteral("pasted by the popup ");
        copy(record);
        const QString folder = dir.filePath(QStringLiteral("editor%1").arg(++n));
        QDir().mkpath(folder);
        Editor editor;
        ASSERT_TRUE(editor.start(QLatin1String(e.program), e.arguments, folder));
        // Saved until the file has the pastes so far: an editor asks for the
        // clipboard's content when the paste key comes and inserts it when
        // the answer arrives, so a save may come before the last one.
        const auto savedHolds = [&](int pastes) {
            const QString expected = record.repeated(pastes).trimmed();
            return x11test::waitFor(
                [&] {
                    xdotool({"key", "ctrl+s"});
                    return x11test::waitFor(
                        [&] { return QString::fromUtf8(TestSupport::readFile(editor.file)).trimmed() == expected; },
                        500);
                },
                TestSupport::eventBoundMs);
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(editor.ready(autoPaster));
            xdotool({"key", "super+v"});
            ASSERT_TRUE(popupShown());
            ASSERT_TRUE(controller->pendingPasteTarget());
            const ClipboardAutoPaster::PasteTarget target = *controller->pendingPasteTarget();
            EXPECT_EQ(target.window.processId, editor.process.processId());
            ASSERT_TRUE(x11test::waitFor([&] { return !target.isSearching(); }));
            EXPECT_TRUE(target.isEditableInputFocused());
            ASSERT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(controller->panel()->winId()); }));
            xdotool({"key", "Return"});
            ASSERT_TRUE(popupHidden());
            EXPECT_TRUE(autoPaster.hasPendingPaste());
            // The paste was posted: nothing pending, the editor in front.
            ASSERT_TRUE(x11test::waitFor([&] { return !autoPaster.hasPendingPaste(); }));
            ASSERT_TRUE(editor.ready(autoPaster));
            EXPECT_TRUE(savedHolds(i + 1)) << TestSupport::readFile(editor.file).toStdString();
        }
    }
}

} // namespace
