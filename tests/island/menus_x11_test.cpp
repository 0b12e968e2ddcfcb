#include "desktop_entries_support.h"
#include "pointer_x11_support.h"

#include "core/filedata/FileDataAccess.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootView.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "platform/x11_test_support.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>

namespace {

using Tab = IslandTopTab;

// The island's menus on the X server, opened with the real right button.
class IslandMenusX11Test : public IslandX11Fixture {
protected:
    void TearDown() override
    {
        for (QMenu *menu : shownMenus())
            menu->close();
        QDir(FileDataLocation::documentsDirectory() + "/Tarrowin").removeRecursively();
        IslandX11Fixture::TearDown();
    }


    static QList<QMenu *> shownMenus()
    {
        QList<QMenu *> menus;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
                menus.append(menu);
        return menus;
    }
    static QStringList titles(QMenu *menu)
    {
        QStringList list;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                list.append(action->text());
        return list;
    }

    void openTab(Tab tab)
    {
        moveMouseTo(globalCentre(expanded()->tabButton(tab)), 2);
        click();
        ASSERT_TRUE(playUntil([this, tab] { return vm().selectedTopTab() == tab && expanded()->page(); }));
        play(0.6);
    }
    void closeMenus()
    {
        for (QMenu *menu : shownMenus())
            menu->close();
        ASSERT_TRUE(playUntil([] { return shownMenus().isEmpty(); }));
    }
    // A right click as a hand gives it: press, a moment, release.
    void rightClickAt(QPointF p)
    {
        moveMouseTo(p, 2);
        press("3");
        playUntil([] { return !shownMenus().isEmpty(); }, 0.5);
        const qsizetype onPress = shownMenus().size();
        release("3");
        play(0.3);
        EXPECT_EQ(shownMenus().size(), onPress) << "the release keeps what the press opened";
    }

    void writeEntry(const QString &fileName, const QByteArray &body) { entries.write(fileName, body); }
    WrittenDesktopEntries entries;
};

// A right click on an application tile or a shelf file opens that item's
// menu, and only that: the island's own menu does not open over it.
TEST_F(IslandMenusX11Test, ARightClickOnAnItemShowsThatItemsMenuOnly)
{
    writeEntry(QStringLiteral("org.example.MenuProbe.desktop"),
               "[Desktop Entry]\nType=Application\nName=Menu Probe\nExec=true\n");
    const QString documents = FileDataLocation::documentsDirectory();
    QDir().mkpath(documents);
    FileDataError error;
    const auto authorised = FileDataAccess::authorizedSelection(documents, true, &error);
    ASSERT_TRUE(authorised);
    TestSupport::writeFile(documents + "/Tarrowin/FileData/shelved.txt", "x");

    start();
    settings().home().setFileDataLocation(*authorised);
    openIsland();

    openTab(Tab::applications);
    auto *apps = qobject_cast<ApplicationsGridView *>(expanded()->page());
    ASSERT_NE(apps, nullptr);
    ASSERT_TRUE(playUntil([apps] { return !apps->provider().isLoading() && !apps->visibleItems().isEmpty(); }));
    play(0.6);
    const std::optional<QRectF> tile = apps->layout().cellFrame(0);
    ASSERT_TRUE(tile);
    rightClickAt(QPointF(apps->gridArea()->viewport()->mapToGlobal(tile->center().toPoint())));
    QList<QMenu *> menus = shownMenus();
    ASSERT_EQ(menus.size(), 1) << "menus open: " << menus.size();
    EXPECT_EQ(titles(menus.first()), (QStringList{"置顶", "隐藏此应用"}));
    EXPECT_EQ(QApplication::activePopupWidget(), menus.first());
    closeMenus();

    openTab(Tab::files);
    auto *files = qobject_cast<FilesGridView *>(expanded()->page());
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(playUntil([files] { return !files->provider().isLoading() && !files->provider().filteredFiles().isEmpty(); }));
    play(0.6);
    const std::optional<QRectF> cell = files->fileFrame(files->provider().filteredFiles().first());
    ASSERT_TRUE(cell);
    rightClickAt(QPointF(files->gridArea()->viewport()->mapToGlobal(cell->center().toPoint())));
    menus = shownMenus();
    ASSERT_EQ(menus.size(), 1) << "menus open: " << menus.size();
    EXPECT_EQ(titles(menus.first()), (QStringList{"从列表移除", "移到回收站…"}));
    EXPECT_EQ(QApplication::activePopupWidget(), menus.first());
}

// The island's menu hangs below the island when opened near its lower
// edge: moving onto it keeps the island open, and pinning from it pins the
// island with its content.
TEST_F(IslandMenusX11Test, AnOpenMenuKeepsTheIslandOpenAndPinningShowsTheContent)
{
    start();
    openIsland();
    const QRectF island = shell();
    // Just above the shell's lower edge, on the home page's free space.
    const QPointF at(island.center().x(), island.bottom() - 10);
    // The drawn shell has settled where the pointer layer puts the island.
    ASSERT_TRUE(playUntil([this, at] {
        return root().currentFrame().hitShape.contains(QPointF(root().mapFromGlobal(at.toPoint())));
    }));
    play(0.5);
    rightClickAt(at);
    QList<QMenu *> menus = shownMenus();
    ASSERT_EQ(menus.size(), 1);
    QMenu *menu = menus.first();
    QAction *pin = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("固定展开"))
            pin = action;
    ASSERT_NE(pin, nullptr);
    const QRect item = menu->actionGeometry(pin);
    const QPointF onPin = QPointF(menu->mapToGlobal(item.center()));
    ASSERT_GT(onPin.y(), island.bottom()) << "the item hangs below the island";

    // Onto the menu item, off the island: the island stays open.
    moveMouseTo(onPin, 3);
    play(1.5);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
    ASSERT_NE(expanded(), nullptr);

    click();
    ASSERT_TRUE(playUntil([] { return shownMenus().isEmpty(); }));
    EXPECT_TRUE(vm().hoverPin().isPinned());
    play(1.0);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
    ASSERT_NE(expanded(), nullptr);
    EXPECT_TRUE(expanded()->isVisible());
    EXPECT_NE(expanded()->tabButton(Tab::home), nullptr);
    EXPECT_TRUE(expanded()->tabButton(Tab::home)->isVisible());
    screenshot(QStringLiteral("menus_pinned_from_menu.png"));

    // Unpinned with the pointer away, the island closes as usual.
    moveMouseTo(QPointF(300, 700), 2);
    vm().hoverPin().togglePin();
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::collapsed; }));
}

} // namespace
