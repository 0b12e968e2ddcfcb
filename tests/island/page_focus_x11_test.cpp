#include "clipboard_tab_x11_support.h"

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardStore.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandTopBarButtons.h"
#include "platform/testing/FakeSystemClipboard.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

using Tab = IslandTopTab;

// Counts the keys Qt hands the window it watches.
class KeyCount : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// The expanded island's pages on the X server: a page whose search field
// has the keyboard goes when another tab is clicked, and the island lives on.
class PageFocusX11Test : public ClipboardTabX11Fixture {
protected:
    void SetUp() override
    {
        ClipboardTabX11Fixture::SetUp();
        useClipboardTab({"alpha record"});
    }

    void clickTab(Tab tab)
    {
        // Clicked where the screen shows the button.
        ASSERT_TRUE(waitForPanelAt(globalCentre(expanded()->tabButton(tab))));
        moveMouseTo(globalCentre(expanded()->tabButton(tab)), 2);
        click();
        ASSERT_TRUE(playUntil([&] { return expanded()->page() && expanded()->pageTab() == tab; }));
        play(0.6);
    }
};

TEST_F(PageFocusX11Test, APageWhoseSearchFieldHasTheKeyboardGoesWhenAnotherTabIsClicked)
{
    start();
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    play(0.5);
    ASSERT_NE(expanded(), nullptr);

    // Every page with a search field, left for the home tab and for another page.
    struct Case {
        Tab tab;
        Tab next;
    };
    for (const Case &c : {Case{Tab::clipboard, Tab::home}, Case{Tab::applications, Tab::clipboard},
                          Case{Tab::clipboard, Tab::files}, Case{Tab::clipboard, Tab::applications},
                          Case{Tab::applications, Tab::home}}) {
        SCOPED_TRACE(testing::Message() << int(c.tab) << " then " << int(c.next));
        clickTab(c.tab);
        QLineEdit *field = expanded()->page()->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        moveMouseTo(globalCentre(field), 2);
        click();
        ASSERT_TRUE(playUntil([&] { return field->hasFocus(); }));
        ASSERT_TRUE(waitForKeyboardFocus(field));
        // Where typed keys went, should they not arrive.
        KeyCount keys;
        field->window()->windowHandle()->installEventFilter(&keys);
        xdotool({"type", "--delay", "20", "alp"});
        const bool typed = playUntil([&] { return field->text() == QLatin1String("alp"); });
        field->window()->windowHandle()->removeEventFilter(&keys);
        ASSERT_TRUE(typed) << "the field holds \"" << field->text().toStdString() << "\"; the panel's window had "
                           << keys.presses << " key presses; the X focus is on 0x" << std::hex << inputFocus()
                           << " (the panel is 0x" << field->window()->winId() << "); the field has "
                           << (field->hasFocus() ? "the focus" : "no focus");

        clickTab(c.next);
        EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
        EXPECT_EQ(expanded()->pageTab(), c.next);
    }

    // The island still works: the clipboard page shows its record.
    clickTab(Tab::clipboard);
    auto *page = qobject_cast<ClipboardIslandPageView *>(expanded()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cards().size(), 1);
    EXPECT_FALSE(page->state().isSearchFocused());
}

} // namespace
