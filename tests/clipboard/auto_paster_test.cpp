#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "foundation/Scheduler.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "support/TestSupport.h"

namespace {

InputTargetWindow window(quint32 id, qint64 pid, bool terminal = false)
{
    InputTargetWindow w;
    w.window = id;
    w.processId = pid;
    w.isTerminal = terminal;
    return w;
}

FocusedAccessible focusedElement(const QString &role, bool enabled = true, bool editable = false)
{
    FocusedAccessible focused;
    focused.element.role = role;
    focused.element.isEnabled = enabled;
    focused.element.isEditable = editable;
    return focused;
}

// Waits until the search's answer reached the main thread.
bool answered(const ClipboardAutoPaster::PasteTarget &target)
{
    return QTest::qWaitFor([&] { return target.inputFocus() != ClipboardAutoPaster::InputFocus::searching; },
                           TestSupport::eventBoundMs);
}

struct AutoPasterTest : ::testing::Test {
    VirtualScheduler clock;
    FakeAutoPasteService desktop;
    ClipboardAutoPaster paster{desktop};
};

TEST_F(AutoPasterTest, EditabilityOfTheFocusedElement)
{
    struct Case {
        const char *name;
        FocusedAccessible focused;
        bool editable;
    };
    FocusedAccessible labelInEntry = focusedElement("label");
    labelInEntry.parent = focusedElement("text").element;
    FocusedAccessible labelInPanel = focusedElement("label");
    labelInPanel.parent = focusedElement("panel").element;
    FocusedAccessible editableText = focusedElement("document web");
    editableText.element.hasEditableText = true;
    const Case cases[] = {
        {"entry", focusedElement("entry"), true},
        {"password", focusedElement("password text"), true},
        {"combo box", focusedElement("combo box"), true},
        {"disabled entry", focusedElement("entry", false), false},
        {"editable state", focusedElement("paragraph", true, true), true},
        {"push button", focusedElement("push button"), false},
        {"label inside a text", labelInEntry, true},
        {"label inside a panel", labelInPanel, false},
        {"editable text interface", editableText, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipboardAutoPaster::isEditable(c.focused), c.editable) << c.name;
}

TEST_F(AutoPasterTest, CapturesTheActiveWindowButNeverOurOwn)
{
    desktop.active = window(0x400001, 4242);
    desktop.focused = focusedElement("entry");
    const auto target = paster.captureFrontmostInputTarget();
    ASSERT_TRUE(target);
    ASSERT_TRUE(answered(*target));
    EXPECT_TRUE(target->isEditableInputFocused());
    EXPECT_EQ(desktop.reader->askedProcessIds(), QList<qint64>{4242});
    // Each question has its short bound, the whole search a generous one.
    EXPECT_DOUBLE_EQ(desktop.reader->lastBounds().messageSeconds, 0.15);
    EXPECT_GE(desktop.reader->lastBounds().searchSeconds, 1.0);
    // The search waits on another application: never on the main thread.
    ASSERT_EQ(desktop.reader->threads().size(), 1);
    EXPECT_NE(desktop.reader->threads().first(), QCoreApplication::instance()->thread());

    desktop.active = window(0x500001, QCoreApplication::applicationPid());
    EXPECT_FALSE(paster.captureFrontmostInputTarget());
    desktop.active.reset();
    EXPECT_FALSE(paster.captureFrontmostInputTarget());

    // Terminals take text without asking the accessibility bus, but only
    // when keystrokes can be posted at all.
    desktop.focused = focusedElement("terminal");
    desktop.active = window(0x600001, 77, true);
    EXPECT_TRUE(paster.captureFrontmostInputTarget()->isEditableInputFocused());
    desktop.keystrokesAvailable = false;
    EXPECT_FALSE(paster.captureFrontmostInputTarget()->isEditableInputFocused());
    EXPECT_EQ(desktop.reader->askedProcessIds().size(), 1);
}

// The answer about the input may come after the record was chosen: the
// paste waits for it, keeps its delay from the choice, and goes ahead when
// the focus could not be read (a slow application, a deep tree); it is
// dropped only when the focus is known not to take text.
TEST_F(AutoPasterTest, APasteChosenBeforeTheAnswerWaitsForIt)
{
    const InputTargetWindow editor = window(0x400001, 4242);
    desktop.active = editor;
    desktop.knownWindows = {editor};
    FocusSearchResult unreadable;
    unreadable.outcome = FocusSearchResult::Outcome::unreadable;
    FocusSearchResult button;
    button.outcome = FocusSearchResult::Outcome::found;
    button.focused = focusedElement("push button");
    FocusSearchResult entry;
    entry.outcome = FocusSearchResult::Outcome::found;
    entry.focused = focusedElement("entry");
    const struct {
        const char *name;
        FocusSearchResult result;
        bool pastes;
    } cases[] = {
        {"focus unreadable", unreadable, true},
        {"an entry", entry, true},
        {"a button", button, false},
        {"nothing focused", FocusSearchResult{}, false},
    };
    for (const auto &c : cases) {
        desktop.posted.clear();
        desktop.searchResult = c.result;
        desktop.reader->hold();
        const auto target = paster.captureFrontmostInputTarget();
        ASSERT_TRUE(target) << c.name;
        EXPECT_EQ(target->inputFocus(), ClipboardAutoPaster::InputFocus::searching) << c.name;
        std::optional<bool> decided;
        ASSERT_TRUE(paster.pasteInto(*target, 70, [&](bool scheduled) { decided = scheduled; })) << c.name;
        EXPECT_TRUE(paster.hasPendingPaste()) << c.name;
        clock.advance(0.03);
        desktop.reader->release();
        ASSERT_TRUE(answered(*target)) << c.name;
        ASSERT_TRUE(decided) << c.name;
        EXPECT_EQ(*decided, c.pastes) << c.name;
        EXPECT_EQ(paster.hasPendingPaste(), c.pastes) << c.name;
        clock.advance(0.039);
        EXPECT_TRUE(desktop.posted.isEmpty()) << c.name;
        clock.advance(0.001);
        EXPECT_EQ(desktop.posted.size(), c.pastes ? 1 : 0) << c.name;
    }

    // An answer that comes after the delay pastes on the next turn.
    desktop.posted.clear();
    desktop.searchResult = unreadable;
    desktop.reader->hold();
    const auto late = paster.captureFrontmostInputTarget();
    ASSERT_TRUE(paster.pasteInto(*late, 70));
    clock.advance(0.5);
    desktop.reader->release();
    ASSERT_TRUE(answered(*late));
    clock.runPending();
    EXPECT_EQ(desktop.posted.size(), 1);

    // A newer choice replaces a waiting one.
    desktop.posted.clear();
    desktop.reader->hold();
    const auto first = paster.captureFrontmostInputTarget();
    ASSERT_TRUE(paster.pasteInto(*first, 70));
    const auto second = paster.captureFrontmostInputTarget();
    ASSERT_TRUE(paster.pasteInto(*second, 70));
    desktop.reader->release();
    ASSERT_TRUE(answered(*first) && answered(*second));
    clock.advance(0.1);
    EXPECT_EQ(desktop.posted.size(), 1);
}

// The paster goes while its search still runs: the search is told to stop
// and waited for, and its answer is dropped.
TEST(AutoPasterLifetime, APasterThatGoesStopsAndWaitsForItsSearch)
{
    VirtualScheduler clock;
    FakeAutoPasteService desktop;
    desktop.active = window(0x400001, 4242);
    desktop.knownWindows = {*desktop.active};
    desktop.focused = focusedElement("entry");
    desktop.reader->hold();
    std::optional<ClipboardAutoPaster::PasteTarget> target;
    {
        ClipboardAutoPaster paster(desktop);
        target = paster.captureFrontmostInputTarget();
        ASSERT_TRUE(target);
        ASSERT_TRUE(paster.pasteInto(*target, 70));
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.reader->askedProcessIds().size() == 1; },
                                    TestSupport::eventBoundMs));
    }
    EXPECT_EQ(desktop.reader->answered(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(target->inputFocus(), ClipboardAutoPaster::InputFocus::searching);
    clock.advance(1);
    EXPECT_TRUE(desktop.posted.isEmpty());
}

TEST_F(AutoPasterTest, PastesAfterTheDelayOnlyIntoTheTargetWindow)
{
    const InputTargetWindow editor = window(0x400001, 4242);
    const auto target = ClipboardAutoPaster::PasteTarget::decided(editor, true);
    desktop.active = window(0x700001, 1); // something else came to the front
    desktop.knownWindows = {editor};

    // A delay of 0 waits 15 ms.
    ASSERT_TRUE(paster.pasteInto(target, 0));
    EXPECT_EQ(desktop.activated, QList<quint32>{0x400001});
    clock.advance(0.014);
    EXPECT_TRUE(desktop.posted.isEmpty());
    clock.advance(0.001);
    EXPECT_EQ(desktop.posted, QList<bool>{false});

    // Two quick choices: only the second posts.
    desktop.posted.clear();
    paster.pasteInto(target, 70);
    clock.advance(0.03);
    paster.pasteInto(target, 70);
    clock.advance(0.069);
    EXPECT_TRUE(desktop.posted.isEmpty());
    clock.advance(0.001);
    EXPECT_EQ(desktop.posted.size(), 1);

    // Terminals paste the primary selection, which takes the record's
    // text, with Shift+Insert; a record without text is not pasted there.
    desktop.posted.clear();
    const InputTargetWindow terminal = window(0x800001, 99, true);
    desktop.knownWindows.append(terminal);
    EXPECT_EQ(desktop.selectionOffers, 0);
    ASSERT_TRUE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(terminal, true), 70));
    EXPECT_EQ(desktop.selectionOffers, 1);
    clock.advance(0.07);
    EXPECT_EQ(desktop.posted, QList<bool>{true});
    desktop.posted.clear();
    desktop.clipboardHasText = false;
    EXPECT_FALSE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(terminal, true), 70));
    clock.advance(0.1);
    EXPECT_TRUE(desktop.posted.isEmpty());
}

TEST_F(AutoPasterTest, PostsNothingWhenAnotherWindowIsActiveAtPostingTime)
{
    const InputTargetWindow editor = window(0x400001, 4242);
    desktop.active = editor;
    ASSERT_TRUE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(editor, true), 70));
    EXPECT_TRUE(desktop.activated.isEmpty()); // already in front
    // The user switched to another window and stays there.
    desktop.active = window(0x900001, 5);
    clock.advance(0.07 + ClipboardAutoPaster::activationWaitSeconds + 0.1);
    EXPECT_TRUE(desktop.posted.isEmpty());
    EXPECT_FALSE(paster.hasPendingPaste());

    // Refusals up front: no editable input, no XTest, a closed window.
    EXPECT_FALSE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(editor, false), 70));
    desktop.closedWindows = {0x400001};
    EXPECT_FALSE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(editor, true), 70));
    desktop.closedWindows.clear();
    desktop.keystrokesAvailable = false;
    EXPECT_FALSE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(editor, true), 70));

    // The target quits during the delay.
    desktop.keystrokesAvailable = true;
    desktop.active = editor;
    ASSERT_TRUE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(editor, true), 70));
    desktop.closedWindows = {0x400001};
    clock.advance(0.1);
    EXPECT_TRUE(desktop.posted.isEmpty());
}

TEST_F(AutoPasterTest, AnActivationStillOnItsWayIsWaitedForUpToASecond)
{
    const InputTargetWindow editor = window(0x400001, 4242);
    const InputTargetWindow other = window(0x900001, 5);
    desktop.knownWindows = {editor};
    // A busy window manager: the activation asked for lands later.
    desktop.activationMovesFocus = false;
    for (const double landsAfter : {0.3, 0.9}) {
        SCOPED_TRACE(landsAfter);
        desktop.active = other;
        desktop.posted.clear();
        ASSERT_TRUE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(editor, true), 70));
        clock.advance(0.07 + landsAfter);
        EXPECT_TRUE(desktop.posted.isEmpty()) << "never into the window in front meanwhile";
        desktop.active = editor;
        clock.advance(ClipboardAutoPaster::activationPollSeconds);
        EXPECT_EQ(desktop.posted, QList<bool>{false});
        EXPECT_FALSE(paster.hasPendingPaste());
    }

    // One that never lands: nothing is posted, and the paste ends.
    desktop.active = other;
    desktop.posted.clear();
    ASSERT_TRUE(paster.pasteInto(ClipboardAutoPaster::PasteTarget::decided(editor, true), 70));
    clock.advance(0.07 + ClipboardAutoPaster::activationWaitSeconds);
    EXPECT_FALSE(paster.hasPendingPaste());
    desktop.active = editor;
    clock.advance(1);
    EXPECT_TRUE(desktop.posted.isEmpty());
}

} // namespace
