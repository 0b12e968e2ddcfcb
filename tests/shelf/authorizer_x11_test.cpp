#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QTranslator>
#include <QScopeGuard>
#include <QScreen>
#include <QTreeView>
#include <QTest>

#include <memory>

#include <QGuiApplication>

#include "platform/IslandPanelWindow.h"
#include "platform/linux/X11Connection.h"
#include "platform/x11_test_support.h"
#include "shelf/FileDataLocationAuthorizer.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "support/TestCompositor.h"

// The folder prompt as the X server shows it, under a window manager.
TEST(FolderPromptX11Test, TheMessageIsOnScreenAboveTheFolderList)
{
    const QString message = QStringLiteral(
        "首次使用文件暂存，请点击「授权并创建」授权「文档」目录，若缺少 Tarrowin/FileData 文件夹将自动创建并存入拖入的文件。");
    const auto panel = FileDataLocationAuthorizer::panelSettings(true, FileDataLocation::defaultLocation(), message);
    QDir().mkpath(panel.initialDirectory);
    std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(panel, true));
    dialog->move(80, 80);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), TestSupport::eventBoundMs));
    QCoreApplication::processEvents();

    auto *label = dialog->findChild<QLabel *>(FileDataLocationAuthorizer::messageObjectName);
    auto *chooser = dialog->findChild<QFileDialog *>(FileDataLocationAuthorizer::chooserObjectName);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(chooser, nullptr);
    const QRect labelRect(label->mapTo(dialog.get(), QPoint(0, 0)), label->size());
    const QRect chooserRect(chooser->mapTo(dialog.get(), QPoint(0, 0)), chooser->size());
    EXPECT_TRUE(dialog->rect().contains(labelRect)) << "the whole message fits in the window";
    EXPECT_LE(labelRect.bottom(), chooserRect.top()) << "above the folder list, not beside it";
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line is cut off";

    ASSERT_TRUE(waitForWindowPlaced(*dialog)) << "the window manager never placed the prompt";
    const QRect onScreen(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    ASSERT_TRUE(waitForScreenPainted());
    const QImage shot = dialog->screen()
                            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(TestSupport::outputDirectory(QStringLiteral("shelf")) + QStringLiteral("/folder_prompt.png")));
    // The message's strip holds drawn text, not just the window's background.
    const QImage strip = shot.copy(labelRect);
    QSet<QRgb> colours;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            colours.insert(strip.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    EXPECT_TRUE(LayoutCheck::clean(dialog.get(), {dialog->size()}));
}

// The folder list speaks the dialog's language: a folder's type reads
// "文件夹", its date is written the Chinese way, and the date column shows
// the whole date.
TEST(FolderPromptX11Test, TheFolderListIsChineseAndItsDatesAreWhole)
{
    // Qt's own catalogue, as the application installs it for Chinese.
    QTranslator qtTexts;
    ASSERT_TRUE(qtTexts.load(QLocale(QStringLiteral("zh_CN")), QStringLiteral("qt"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&qtTexts);
    const auto removeTexts = qScopeGuard([&] { QCoreApplication::removeTranslator(&qtTexts); });
    const auto panel = FileDataLocationAuthorizer::panelSettings(false, FileDataLocation::defaultLocation(), std::nullopt);
    const QString folder = panel.initialDirectory + "/一个很长名字的文件夹 with a long name";
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
    std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(panel, true));
    dialog->move(80, 80);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), TestSupport::eventBoundMs));
    auto *chooser = dialog->findChild<QFileDialog *>(FileDataLocationAuthorizer::chooserObjectName);
    auto *list = chooser ? chooser->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible()) << "the detail list is shown";
    QAbstractItemModel *model = list->model();
    QModelIndex row;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex parent = list->rootIndex();
        for (int r = 0; r < model->rowCount(parent); ++r)
            if (model->index(r, 0, parent).data().toString() == QFileInfo(folder).fileName())
                row = model->index(r, 0, parent);
        return row.isValid();
    }, TestSupport::eventBoundMs)) << "the folder is listed";
    const QModelIndex type = row.siblingAtColumn(2);
    const QModelIndex date = row.siblingAtColumn(3);
    EXPECT_EQ(type.data().toString(), "文件夹");
    const QDateTime modified = QFileInfo(folder).lastModified();
    EXPECT_EQ(date.data().toString(), modified.toString("yyyy/M/d HH:mm"));
    QCoreApplication::processEvents();
    const int textWidth = list->fontMetrics().horizontalAdvance(date.data().toString());
    EXPECT_GE(list->header()->sectionSize(3), textWidth) << "the date column shows the whole date";
    EXPECT_LE(list->visualRect(date).right(), list->viewport()->width()) << "and lies inside the list";
    EXPECT_GE(list->header()->sectionSize(2), list->fontMetrics().horizontalAdvance(type.data().toString()));

    ASSERT_TRUE(waitForWindowPlaced(*dialog)) << "the window manager never placed the prompt";
    ASSERT_TRUE(waitForScreenPainted());
    const QRect onScreen(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    const QImage shot = dialog->screen()
                            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                            .toImage();
    EXPECT_TRUE(shot.save(TestSupport::outputDirectory(QStringLiteral("shelf")) + QStringLiteral("/folder_prompt_list.png")));
}

namespace {
// Where `window`'s top-level window (a window manager's frame around it, or
// itself) is in the X server's stacking order, bottom first; -1 if nowhere.
// `window`'s top-level window: the window manager's frame around it, or itself.
xcb_window_t topLevelOf(xcb_window_t window)
{
    xcb_connection_t *c = X11::connection();
    const xcb_window_t root = X11::rootWindow();
    xcb_window_t top = window;
    for (;;) {
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return top;
        top = parent;
    }
}

int stackingIndex(xcb_window_t window)
{
    xcb_connection_t *c = X11::connection();
    const xcb_window_t root = X11::rootWindow();
    const xcb_window_t top = topLevelOf(window);
    if (top == XCB_WINDOW_NONE)
        return -1;
    auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return -1;
    int index = -1;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (children[i] == top)
            index = i;
    std::free(tree);
    return index;
}

xcb_window_t inputFocus()
{
    xcb_connection_t *c = X11::connection();
    auto *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return focus;
}
} // namespace

// Asked from the island, the prompt comes up over the island's panel with
// the keyboard, and stays over it when the panel raises itself (as the
// island does when it appears) or is mapped anew (when a window manager lost
// it): the user can always reach its buttons.
TEST(FolderPromptX11Test, AskedFromTheIslandItStaysAboveTheIslandPanel)
{
    std::unique_ptr<IslandPanelWindow> panel = IslandPanelWindow::create();
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    panel->setContentWidget(content);
    panel->setLevel(WindowLevel::islandPanel);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    panel->setFrame(QRectF(screen.center().x() - 450, 0, 900, 500), true);
    panel->orderFront();
    QWidget *surface = content->window();
    const auto panelWindow = xcb_window_t(surface->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isShownOnScreen() && stackingIndex(panelWindow) >= 0; },
                                TestSupport::eventBoundMs))
        << "the panel did not come up";

    const auto settings = FileDataLocationAuthorizer::panelSettings(true, FileDataLocation::defaultLocation(), std::nullopt);
    QDir().mkpath(settings.initialDirectory);
    std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(settings, true));
    dialog->move(screen.center().x() - 360, 100);
    dialog->show();
    const auto dialogWindow = xcb_window_t(dialog->winId());
    const auto dialogOnTop = [&] {
        QCoreApplication::processEvents();
        return stackingIndex(dialogWindow) > stackingIndex(panelWindow);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogOnTop() && inputFocus() == dialogWindow; },
                                TestSupport::eventBoundMs))
        << "the prompt did not come up over the panel with the keyboard";

    // The panel raised over it, as by the window manager; then the island
    // orders its panel front, and later maps it anew: the prompt goes back
    // on top each time.
    for (const bool mappedAnew : {false, true}) {
        SCOPED_TRACE(mappedAnew ? "panel mapped anew" : "panel ordered front");
        // Raised as the window manager or the panel itself may raise it
        // (openbox keeps an application's modal prompt over the application's
        // windows, so the panel may never get over it here); the window
        // manager has handled the raise before the island acts.
        surface->raise();
        ASSERT_TRUE(x11test::windowManagerAnswered()) << "the window manager did not answer";
        if (mappedAnew)
            panel->showAgain();
        else
            panel->orderFront();
        EXPECT_TRUE(QTest::qWaitFor(dialogOnTop, TestSupport::eventBoundMs)) << "the prompt stayed under the panel";
    }
    dialog->reject();
    panel->orderOut();
}
