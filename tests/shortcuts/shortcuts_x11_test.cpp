// The shortcuts card and page on a real X server with a window manager,
// clicked with the real pointer (xdotool), over the real shortcuts tool and a
// shortcuts folder of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "platform/x11_test_support.h"
#include "shortcuts/ShortcutItemViews.h"
#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutsCardView.h"
#include "shortcuts/ShortcutsSettingsView.h"
#include "shortcuts/ShortcutsStore.h"
#include "ShortcutsTestSupport.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

using namespace x11test;

namespace {
class ShortcutsX11Test : public ::testing::Test {
protected:
    ShortcutsX11Test()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
        , settings(defaults, loginItems)
        , store(defaults, std::make_shared<ShortcutsCommandRunner>(QStringLiteral(TARROWIN_SHORTCUTS_TOOL)),
                &diagnostics)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        // The folder the tool reads (the test's XDG folders are private),
        // empty for each test.
        QDir(ShortcutsStore::shortcutsFolder()).removeRecursively();
        QDir().mkpath(ShortcutsStore::shortcutsFolder());
    }

    // A shortcut that writes `marker` when it runs.
    QString addMarkerShortcut(const QString &fileName, const QString &marker)
    {
        return writeScript(QDir(ShortcutsStore::shortcutsFolder()).filePath(fileName),
                           "touch '" + QFile::encodeName(marker) + "'");
    }

    QList<ShortcutItem> listing()
    {
        std::optional<ShortcutListResult> result;
        store.fetchAvailableShortcuts(nullptr, [&](ShortcutListResult r) { result = r; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result && result->ok()) << (result ? result->errorMessage.toStdString() : "no result");
        return result && result->items ? *result->items : QList<ShortcutItem>{};
    }

    // Shows `widget` as a window of its own and waits for the window manager.
    static void showWindow(QWidget &widget, const QSize &size)
    {
        widget.resize(size);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, TestSupport::eventBoundMs));
        roundTrip();
    }

    // A click of the real pointer at the centre of `target`, once the
    // window manager has placed the window and the pointer is over it.
    static void click(QWidget &target)
    {
        QPoint at;
        ASSERT_TRUE(waitUntil([&] {
            at = target.mapToGlobal(target.rect().center());
            run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
            QTest::qWait(20);
            return QApplication::widgetAt(at) == &target && target.underMouse();
        }));
        run("xdotool", {"click", "1"});
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    ShortcutsStore store;
};

TEST_F(ShortcutsX11Test, RunRowStartsTheShortcutAndShowsRunning)
{
    const QString marker = dir.filePath("card-ran");
    addMarkerShortcut("card-marker", marker);
    const QList<ShortcutItem> items = listing();
    ASSERT_EQ(items.size(), 1);
    store.setSlot(items[0], 0);

    ShortcutsCardView card(store, settings, defaults);
    showWindow(card, QSize(168, 110));
    ASSERT_TRUE(card.row(0)->shortcut());
    click(*card.row(0));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    // The running look shows from the click and ends (on the virtual clock)
    // after the shortcut's process has ended.
    EXPECT_TRUE(card.row(0)->isRunning());
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0.1);
        return !card.row(0)->isRunning();
    }));
    EXPECT_FALSE(card.shownNotice());
}

TEST_F(ShortcutsX11Test, AddRowAsksForTheShortcutsSettingsPage)
{
    ShortcutsCardView card(store, settings, defaults);
    showWindow(card, QSize(168, 110));
    ASSERT_FALSE(card.row(1)->shortcut());
    int asked = 0;
    QObject::connect(&settings.home(), &HomeSettings::shortcutsSettingsTriggerChanged, &card,
                     [&](bool on) { asked += on ? 1 : 0; });
    click(*card.row(1));
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    EXPECT_TRUE(settings.home().shortcutsSettingsTrigger());
}

TEST_F(ShortcutsX11Test, PageRunButtonStartsTheShortcut)
{
    const QString marker = dir.filePath("page-ran");
    addMarkerShortcut("page-marker", marker);
    ShortcutsSettingsView page(store, &defaults);
    showWindow(page, QSize(900, 700));
    ASSERT_TRUE(waitUntil([&] {
        clock.runPending();
        return !page.model().isLoading() && page.itemCards().size() == 1;
    }));
    QCoreApplication::processEvents();
    AppButton *runButton = page.itemCards()[0]->runButton();
    ASSERT_TRUE(runButton->isEnabled());
    click(*runButton);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
}
} // namespace
