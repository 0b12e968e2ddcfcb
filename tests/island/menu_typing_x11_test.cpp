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
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitFor([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        })) << "no menu opened; under the pointer: "
             << (QApplication::widgetAt(mouseLocation()) ? QApplication::widgetAt(mouseLocation())->metaObject()->className()
                                                          : "nothing");
        ASSERT_TRUE(waitForWindowPlaced(*menu));
        if (pick.isEmpty()) {
            xdotool({"key", "Escape"});
        } else {
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions())
                if (action->text() == pick)
                    chosen = action;
            ASSERT_NE(chosen, nullptr) << "the menu has no " << pick.toStdString();
            moveMouseTo(menu->mapToGlobal(menu->actionGeometry(chosen).center()), 2);
            click();
        }
        ASSERT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); })) << "the menu stayed";
        ASSERT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
        typeOn(field);
    }
};

TEST_F(MenuTypingX11Test, TheApplicationsTabsMenusLeaveTheKeyboardWithTheSearch)
{
    writeEntry(QStringLiteral("org.example.MarkerPad.desktop"),
               "[Desktop Entry]\nType=Application\nName=Marker Pad\nExec=true\n");
    start();
    openIsland();
    clickTab(Tab::applications);
    auto *page = qobject_cast<ApplicationsGridView *>(expanded()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(playUntil([&] { return !page->provider().isLoading() && !page->visibleItems().isEmpty(); }, 8));
    QLineEdit *field = typeIntoSearch("Marker");
    ASSERT_TRUE(field);
    ASSERT_TRUE(playUntil([&] { return page->visibleItems().size() == 1; }));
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
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    ASSERT_TRUE(waitForWindowPlaced(*menu));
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
    useShelf({{"report.txt", "report body"}, {"notes.txt", "notes body"}});
    start();
    showShelf();
    openIsland();
    clickTab(Tab::files);
    auto *page = qobject_cast<FilesGridView *>(expanded()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(playUntil([&] { return !page->provider().isLoading() && !page->provider().filteredFiles().isEmpty(); }));
    QLineEdit *field = typeIntoSearch("Rep");
    ASSERT_TRUE(field);
    ASSERT_TRUE(playUntil([&] { return page->provider().filteredFiles().size() == 1; }));
    play(0.6);
    const auto cell = [&] {
        const std::optional<QRectF> frame = page->fileFrame(page->provider().filteredFiles().first());
        EXPECT_TRUE(frame);
        return QPointF(page->gridArea()->viewport()->mapToGlobal(frame.value_or(QRectF()).center().toPoint()));
    };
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
