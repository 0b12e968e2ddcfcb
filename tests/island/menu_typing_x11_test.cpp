#include "typing_x11_support.h"

#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/ApplicationsToolbar.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"
#include "shelf/page/FilesToolbar.h"

#include <QApplication>
#include <QMenu>

// Every menu opened from an island page with a search field, on the X
// server: the user types into the field, opens the menu (a window of its
// own), leaves it with Escape or picks an entry with the pointer, and types
// on: the keys reach the field.
namespace {

class MenuTypingX11Test : public TypingX11Fixture {
protected:
    // Opens a menu with `open`, leaves it with Escape (`pick` empty) or
    // picks the entry titled `pick` with the pointer, then types on.
    void typeAfterMenu(QLineEdit *field, const std::function<void()> &open, const QString &pick)
    {
        SCOPED_TRACE(pick.isEmpty() ? std::string("Escape") : pick.toStdString());
        open();
        QMenu *menu = openMenu();
        ASSERT_TRUE(menu);
        if (pick.isEmpty())
            xdotool({"key", "Escape"});
        else
            this->pick(*menu, pick);
        ASSERT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); })) << "the menu stayed";
        ASSERT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
        typeOn(field);
    }
};

TEST_F(MenuTypingX11Test, TheApplicationsTabsMenusLeaveTheKeyboardWithTheSearch)
{
    QLineEdit *field = searchApplications(QStringLiteral("org.example.MarkerPad.desktop"),
                                          "[Desktop Entry]\nType=Application\nName=Marker Pad\nExec=true\n", "Marker");
    ASSERT_TRUE(field);
    auto *page = qobject_cast<ApplicationsGridView *>(expanded()->page());
    ASSERT_TRUE(page);
    play(0.6);
    const auto tile = [&] {
        const std::optional<QRectF> frame = page->itemFrame(page->visibleItems().first());
        EXPECT_TRUE(frame);
        return QPointF(page->gridArea()->viewport()->mapToGlobal(frame.value_or(QRectF()).center().toPoint()));
    };
    auto *sort = page->findChild<ApplicationsSortMenuButton *>();
    ASSERT_NE(sort, nullptr);
    const auto tileMenu = [&] { rightClickAt(tile()); };
    const auto sortMenu = [&] { clickAt(globalCentre(sort)); };
    // The sort menu stands inside the open island: a pick never leaves the
    // pointer off it.
    sortMenu();
    QMenu *menu = openMenu();
    ASSERT_TRUE(menu);
    const QRect menuFrame(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    EXPECT_TRUE(shell().toAlignedRect().contains(menuFrame))
        << "the menu spans x " << menuFrame.left() << " to " << menuFrame.right() << ", the island "
        << shell().left() << " to " << shell().right();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }));
    typeAfterMenu(field, tileMenu, {});
    typeAfterMenu(field, tileMenu, QString::fromUtf8("置顶"));
    typeAfterMenu(field, sortMenu, {});
    typeAfterMenu(field, sortMenu, QString::fromUtf8("名称"));
    typeAfterMenu(field, sortMenu, QString::fromUtf8("最近"));
    // Off the tiles, the island's own menu.
    const auto islandMenu = [&] {
        QWidget *viewport = page->gridArea()->viewport();
        rightClickAt(QPointF(viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 30))));
    };
    typeAfterMenu(field, islandMenu, {});
    typeAfterMenu(field, islandMenu, QStringLiteral("固定展开"));
    vm().hoverPin().togglePin();
}

TEST_F(MenuTypingX11Test, TheFilesTabsMenusLeaveTheKeyboardWithTheSearch)
{
    FilesGridView *page = openFilesTab({{"report.txt", "report body"}, {"notes.txt", "notes body"}}, 2);
    ASSERT_TRUE(page);
    QLineEdit *field = typeIntoSearch("Rep");
    ASSERT_TRUE(field);
    ASSERT_TRUE(playUntil([&] { return page->provider().filteredFiles().size() == 1; }));
    play(0.6);
    const auto cell = [&] { return firstCell(*page); };
    auto *toolbar = page->findChild<FilesToolbar *>();
    ASSERT_NE(toolbar, nullptr);
    const auto cellMenu = [&] { rightClickAt(cell()); };
    const auto categoryMenu = [&] { clickAt(globalCentre(toolbar->categoryButton())); };
    const auto sortMenu = [&] { clickAt(globalCentre(toolbar->sortButton())); };
    typeAfterMenu(field, cellMenu, {});
    typeAfterMenu(field, categoryMenu, {});
    typeAfterMenu(field, sortMenu, {});
    typeAfterMenu(field, sortMenu, QString::fromUtf8("名称"));
    typeAfterMenu(field, cellMenu, QString::fromUtf8("从列表移除"));
}

TEST_F(MenuTypingX11Test, TheClipboardTabsCardMenuLeavesTheKeyboardWithTheSearch)
{
    useClipboardTab({"first record", "second record"});
    start();
    openIsland();
    clickTab(Tab::clipboard);
    auto *page = qobject_cast<ClipboardIslandPageView *>(expanded()->page());
    ASSERT_TRUE(page);
    QLineEdit *field = typeIntoSearch("rec");
    ASSERT_TRUE(field);
    ASSERT_TRUE(playUntil([&] { return page->cards().size() == 2; }));
    play(0.6);
    const auto cardMenu = [&] { rightClickAt(globalCentre(page->cards().first())); };
    typeAfterMenu(field, cardMenu, {});
    typeAfterMenu(field, cardMenu, QStringLiteral("置顶"));
}

} // namespace
