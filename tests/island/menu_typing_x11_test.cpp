#include "desktop_entries_support.h"
#include "clipboard_tab_x11_support.h"

#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "core/filedata/FileDataAccess.h"
#include "foundation/FrameTicker.h"
#include "island/views/IslandTopBarButtons.h"
#include "kit/IslandSearchField.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/ApplicationsToolbar.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"
#include "shelf/page/FilesToolbar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>

// Every menu opened from an island page with a search field, on the X
// server: the user types into the field, opens the menu (a window of its
// own), leaves it with Escape or picks an entry with the pointer, and types
// on: the keys reach the field.
namespace {

using Tab = IslandTopTab;

class MenuTypingX11Test : public ClipboardTabX11Fixture {
protected:
    void TearDown() override
    {
        QDir(FileDataLocation::documentsDirectory() + "/Tarrowin").removeRecursively();
        ClipboardTabX11Fixture::TearDown();
    }

    void openIsland()
    {
        moveMouseTo(capsule().center(), 3);
        ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
        play(0.5);
        ASSERT_NE(expanded(), nullptr);
    }
    void clickTab(Tab tab)
    {
        QWidget *button = expanded()->tabButton(tab);
        ASSERT_TRUE(waitForPanelAt(globalCentre(button)));
        moveMouseTo(globalCentre(button), 2);
        click();
        ASSERT_TRUE(playUntil([&] { return expanded()->page() && expanded()->pageTab() == tab; }));
        ASSERT_TRUE(waitForOpenIslandOnScreen());
    }
    // Clicks the page's search field and types `text` into it.
    QLineEdit *typeIntoSearch(const char *text)
    {
        auto *field = expanded()->page()->findChild<IslandSearchField *>();
        EXPECT_NE(field, nullptr);
        if (!field)
            return nullptr;
        QLineEdit *edit = field->lineEdit();
        moveMouseTo(globalCentre(edit), 2);
        click();
        EXPECT_TRUE(playUntil([&] { return edit->hasFocus(); }));
        EXPECT_TRUE(waitForKeyboardFocus(edit));
        xdotool({"type", "--delay", "20", text});
        EXPECT_TRUE(playUntil([&] { return edit->text() == QLatin1String(text); }))
            << "the field holds \"" << edit->text().toStdString() << "\"";
        return edit;
    }

    // Where the keys went, for a field that missed them.
    std::string keyboardState(QLineEdit *field)
    {
        QWidget *focus = QApplication::focusWidget();
        return QStringLiteral("the field holds \"%1\"; Qt's focus is on %2; the X focus is on 0x%3 (the panel is 0x%4)")
            .arg(field->text(), focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"))
            .arg(inputFocus(), 0, 16)
            .arg(field->window()->winId(), 0, 16)
            .toStdString();
    }

    // Opens a menu with `open`, leaves it with Escape (`pick` empty) or
    // picks the entry titled `pick` with the pointer, then types "q": the
    // field reads what it read with "q" after it (a BackSpace then takes
    // the "q" away again).
    void typeAfterMenu(QLineEdit *field, const std::function<void()> &open, const QString &pick)
    {
        SCOPED_TRACE(pick.isEmpty() ? std::string("Escape") : pick.toStdString());
        const QString before = field->text();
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
        // The menu's keyboard grab is let go before the keys are sent.
        x11test_roundTrip();
        ASSERT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
        xdotool({"type", "--delay", "20", "q"});
        ASSERT_TRUE(playUntil([&] { return field->text() == before + u'q'; })) << keyboardState(field);
        xdotool({"key", "BackSpace"});
        ASSERT_TRUE(playUntil([&] { return field->text() == before; })) << keyboardState(field);
        // The entries that left with the "q" are back in their places.
        ASSERT_TRUE(playUntil([] { return !FrameTicker::instance().isRunning(); })) << "the page never came to rest";
    }
    // Comes to `p` from the page's search field, as a hand does, then
    // clicks there with `button`, once Qt has a widget of the page there.
    void clickAt(QPointF p, const char *button = "1")
    {
        QToolTip::hideText();
        moveMouseTo(globalCentre(expanded()->page()->findChild<IslandSearchField *>()), 2);
        moveMouseTo(p, 3);
        ASSERT_TRUE(waitFor([&] {
            QWidget *at = QApplication::widgetAt(p.toPoint());
            return at && expanded()->page()->isAncestorOf(at);
        })) << "Qt has no part of the page under the pointer";
        click(button);
    }
    void rightClickAt(QPointF p) { clickAt(p, "3"); }

    void writeEntry(const QString &fileName, const QByteArray &body) { entries.write(fileName, body); }

    WrittenDesktopEntries entries;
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
    const QString documents = FileDataLocation::documentsDirectory();
    QDir().mkpath(documents);
    FileDataError error;
    const auto authorised = FileDataAccess::authorizedSelection(documents, true, &error);
    ASSERT_TRUE(authorised);
    TestSupport::writeFile(documents + "/Tarrowin/FileData/report.txt", "report body");
    TestSupport::writeFile(documents + "/Tarrowin/FileData/notes.txt", "notes body");
    start();
    settings().home().setFileDataLocation(*authorised);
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
