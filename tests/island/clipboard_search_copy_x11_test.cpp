#include "clipboard_tab_x11_support.h"

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardStore.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandTopBarButtons.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "platform/testing/FakeSystemClipboard.h"

#include <QLineEdit>
#include <QMimeData>

namespace {

using Tab = IslandTopTab;

// The island's clipboard tab on the X server, clicked and typed into as a
// user does, with an editor in front whose text field takes pastes.
class ClipboardSearchCopyX11Test : public ClipboardTabX11Fixture {
protected:
    void SetUp() override
    {
        ClipboardTabX11Fixture::SetUp();
        InputTargetWindow editor;
        editor.window = 77;
        editor.processId = 4242;
        editor.windowClass = QStringLiteral("Gedit");
        desktop.active = editor;
        desktop.knownWindows = {editor};
        FocusedAccessible input;
        input.element.isEditable = true;
        input.element.hasEditableText = true;
        input.element.role = QStringLiteral("text");
        desktop.focused = input;
        useClipboardTab({"first record", "second record"}, &desktop);
        ASSERT_TRUE(store->preferences().autoPasteOnSelect);
    }

    FakeAutoPasteService desktop;
};

// A card clicked while the search field has the keyboard is copied and
// never pasted, with pasting on select turned on.
TEST_F(ClipboardSearchCopyX11Test, ACardClickedWhileSearchingIsCopiedNotPasted)
{
    start();
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    play(0.5);
    ASSERT_NE(expanded(), nullptr);
    QWidget *tab = expanded()->tabButton(Tab::clipboard);
    ASSERT_TRUE(waitForPanelAt(globalCentre(tab)));
    moveMouseTo(globalCentre(tab), 2);
    click();
    ASSERT_TRUE(playUntil([&] { return expanded()->page() && expanded()->pageTab() == Tab::clipboard; }));
    ASSERT_TRUE(waitForOpenIslandOnScreen());
    auto *page = qobject_cast<ClipboardIslandPageView *>(expanded()->page());
    ASSERT_NE(page, nullptr);

    // Into the search field: clicked, then typed into.
    QLineEdit *field = page->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    moveMouseTo(globalCentre(field), 2);
    click();
    ASSERT_TRUE(playUntil([&] { return field->hasFocus(); }));
    ASSERT_TRUE(waitForKeyboardFocus(field));
    xdotool({"type", "--delay", "20", "rec"});
    ASSERT_TRUE(playUntil([&] { return field->text() == QLatin1String("rec"); }));
    ASSERT_TRUE(playUntil([&] { return page->cards().size() == 2; }));

    // The second card, clicked with the mouse.
    ClipboardIslandGridCard *card = page->cards().at(1);
    const ClipboardItem item = card->item();
    ASSERT_TRUE(waitForPanelAt(globalCentre(card)));
    moveMouseTo(globalCentre(card), 2);
    click();
    ASSERT_TRUE(playUntil([&] { return page->state().copiedItemID() == item.id; }));
    ASSERT_NE(clipboard.ownContent(), nullptr);
    EXPECT_EQ(clipboard.ownContent()->text(), *item.textContent);
    // Past the paste's delay and the copy's feedback: nothing was pasted.
    ASSERT_TRUE(playUntil([&] { return !page->state().copiedItemID(); }));
    EXPECT_FALSE(autoPaster->hasPendingPaste());
    EXPECT_TRUE(desktop.posted.isEmpty()) << desktop.posted.size() << " paste keystrokes sent";
    EXPECT_TRUE(desktop.activated.isEmpty()) << "the editor was brought back to be pasted into";
    // The search field still has the keyboard and its text.
    EXPECT_TRUE(page->state().isSearchFocused());
    EXPECT_EQ(field->text(), QStringLiteral("rec"));
}

} // namespace
