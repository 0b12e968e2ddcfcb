#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "NautilusHostRun.h"
#include "findermenu/FinderMenuSettingsView.h"
#include "findermenu/FinderMenuStore.h"
#include "findermenu/FinderTemplateOrderList.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/KitEnvironment.h"
#include "support/TestSupport.h"

// The settings page on a real X server: a row dragged with the pointer
// reorders the menu the Nautilus module then builds, and the page's states
// are saved as screenshots (light and dark) for review by eye.

namespace {

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
}

class FinderPageX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        work = root.filePath("Work");
        QDir().mkpath(work);
        defaults = std::make_unique<UserDefaults>(root.filePath("defaults.json"));
        FinderMenuStoreEnvironment env = FinderMenuStoreEnvironment::system();
        env.isExtensionEnabledInSystem = [this] { return systemEnabled; };
        env.revealFile = [](const QString &) {};
        store = std::make_unique<FinderMenuStore>(*defaults, env);
        FinderMenuPreferences p = store->preferences();
        p.enabledTemplates = {FinderNewFileTemplate::txt, FinderNewFileTemplate::markdown, FinderNewFileTemplate::word};
        store->setPreferences(p);
        page = std::make_unique<FinderMenuSettingsView>(*store);
        page->resize(820, 1000);
    }
    void TearDown() override
    {
        page.reset();
        if (store)
            store->stop();
    }

    void screenshot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            KitEnvironment::of(page.get()).setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
            QCoreApplication::processEvents();
            page->grab().toImage().save(TestSupport::outputDirectory(QStringLiteral("findermenu-page")) + QLatin1Char('/')
                                        + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        }
        KitEnvironment::of(page.get()).setColorScheme(std::nullopt);
    }

    QStringList orderTitles() const
    {
        QStringList titles;
        for (const auto &d : store->preferences().enabledDescriptorsInOrder())
            titles.append(d.menuTitle());
        return titles;
    }

    VirtualScheduler clock;
    QTemporaryDir root;
    QString work;
    bool systemEnabled = false;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FinderMenuStore> store;
    std::unique_ptr<FinderMenuSettingsView> page;
};

} // namespace

TEST_F(FinderPageX11, ScreenshotsOfTheStates)
{
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // Guide card, no folders, an error notice.
    FinderMenuActionRequest request;
    request.requestID = "R1";
    request.targetedPath = root.path();
    request.descriptorID = "builtin:txt";
    store->handleIncomingActionRequest(request);
    clock.runPending();
    ASSERT_TRUE(store->lastNotice());
    screenshot("guide-error-no-folders");

    // A success notice, folders, then the menu switched off (dimmed).
    systemEnabled = true;
    page->onApplicationActive();
    clock.advance(1);
    ASSERT_TRUE(store->authorizeFolder(work));
    EXPECT_FALSE(store->addCustomExtension("yaml"));
    screenshot("success-notice");
    FinderMenuPreferences p = store->preferences();
    p.isEnabled = false;
    store->setPreferences(p);
    screenshot("menu-off-dimmed");
}

#if defined(TARROWIN_NAUTILUS_MODULE) && defined(TARROWIN_NAUTILUS_HOST)
TEST_F(FinderPageX11, ARowDraggedWithThePointerReordersTheModulesMenu)
{
    ASSERT_TRUE(store->authorizeFolder(work));
    store->start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QLatin1String(FinderMenuIPC::interfaceName)));

    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    FinderTemplateOrderList *list = page->orderList();
    list->setReduceMotion(false);
    page->scrollArea()->ensureWidgetVisible(list, 0, 0);
    QCoreApplication::processEvents();
    const QStringList before = orderTitles();
    ASSERT_EQ(before.size(), 3);

    const QPoint start = list->mapToGlobal(QPoint(200, 22));
    xdotool({"mousemove", QString::number(start.x()), QString::number(start.y())});
    // The pointer is over the list once the window stands where Qt thinks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->underMouse(); }, 5000));
    xdotool({"mousedown", "1"});
    // The button is released whatever happens: later tests share the display.
    struct Release {
        bool done = false;
        ~Release()
        {
            if (!done)
                xdotool({"mouseup", "1"});
        }
    } release;
    for (const int dy : {6, 30, 60, 90, 100}) {
        xdotool({"mousemove", QString::number(start.x()), QString::number(start.y() + dy)});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->drag().targetIndex() == 2; }, 5000))
        << "target " << list->drag().targetIndex().value_or(-1);
    clock.advance(0.5); // the lift and the shift have sprung
    screenshot("mid-drag");
    xdotool({"mouseup", "1"});
    release.done = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->drag().isSettling(); }, 5000));
    EXPECT_EQ(orderTitles(), before);
    clock.advance(0.25);
    const QStringList after{before[1], before[2], before[0]};
    EXPECT_EQ(orderTitles(), after);

    // The module, started now, is configured with the new order.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + "/com.personal.Tarrowin/file-manager-extension.json");
    HostRun host({"--wait-menu", "--background", work});
    const QStringList lines = host.waitReady([this] { clock.runPending(); });
    const QStringList expected{"新建文件", "  " + after[0], "  " + after[1], "  " + after[2], "在终端中打开", "复制当前路径"};
    EXPECT_EQ(lines, expected);
    bus.unregisterService(QLatin1String(FinderMenuIPC::interfaceName));
}
#endif
