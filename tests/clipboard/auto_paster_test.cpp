#include <QCoreApplication>

#include <gtest/gtest.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "foundation/Scheduler.h"
#include "platform/testing/FakeAutoPasteService.h"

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
    EXPECT_TRUE(target->isEditableInputFocused);
    EXPECT_EQ(desktop.askedProcessIds, QList<qint64>{4242});
    EXPECT_DOUBLE_EQ(desktop.lastTimeout, 0.15);

    desktop.active = window(0x500001, QCoreApplication::applicationPid());
    EXPECT_FALSE(paster.captureFrontmostInputTarget());
    desktop.active.reset();
    EXPECT_FALSE(paster.captureFrontmostInputTarget());

    // Terminals take text without asking the accessibility bus, but only
    // when keystrokes can be posted at all.
    desktop.focused = focusedElement("terminal");
    desktop.active = window(0x600001, 77, true);
    EXPECT_TRUE(paster.captureFrontmostInputTarget()->isEditableInputFocused);
    desktop.keystrokesAvailable = false;
    EXPECT_FALSE(paster.captureFrontmostInputTarget()->isEditableInputFocused);
}

TEST_F(AutoPasterTest, PastesAfterTheDelayOnlyIntoTheTargetWindow)
{
    const InputTargetWindow editor = window(0x400001, 4242);
    const ClipboardAutoPaster::PasteTarget target{editor, true};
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
    ASSERT_TRUE(paster.pasteInto({terminal, true}, 70));
    EXPECT_EQ(desktop.selectionOffers, 1);
    clock.advance(0.07);
    EXPECT_EQ(desktop.posted, QList<bool>{true});
    desktop.posted.clear();
    desktop.clipboardHasText = false;
    EXPECT_FALSE(paster.pasteInto({terminal, true}, 70));
    clock.advance(0.1);
    EXPECT_TRUE(desktop.posted.isEmpty());
}

TEST_F(AutoPasterTest, PostsNothingWhenAnotherWindowIsActiveAtPostingTime)
{
    const InputTargetWindow editor = window(0x400001, 4242);
    desktop.active = editor;
    // The window manager reports another window as active when it is time
    // to post (a refused activation or a quick switch).
    desktop.activeWindowSequence = {editor, window(0x900001, 5)};
    ASSERT_TRUE(paster.pasteInto({editor, true}, 70));
    EXPECT_TRUE(desktop.activated.isEmpty()); // already in front
    clock.advance(0.07);
    EXPECT_TRUE(desktop.posted.isEmpty());

    // Refusals up front: no editable input, no XTest, a closed window.
    EXPECT_FALSE(paster.pasteInto({editor, false}, 70));
    desktop.closedWindows = {0x400001};
    EXPECT_FALSE(paster.pasteInto({editor, true}, 70));
    desktop.closedWindows.clear();
    desktop.keystrokesAvailable = false;
    EXPECT_FALSE(paster.pasteInto({editor, true}, 70));

    // The target quits during the delay.
    desktop.keystrokesAvailable = true;
    desktop.activeWindowSequence.clear();
    ASSERT_TRUE(paster.pasteInto({editor, true}, 70));
    desktop.closedWindows = {0x400001};
    clock.advance(0.1);
    EXPECT_TRUE(desktop.posted.isEmpty());
}

} // namespace
