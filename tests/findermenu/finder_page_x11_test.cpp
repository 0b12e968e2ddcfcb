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
#include "platform/x11_test_support.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// The settings page on a real X server: a row dragged with the pointer
// reorders the menu the Nautilus module then builds, and the page's states
// are saved as screenshots (light and dark) for review by eye.

namespace {

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(TestSupport::eventBoundMs);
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
        env.alerts = &alerts;
        store = std::make_unique<FinderMenuStore>(*defaults, env);
        FinderMenuPreferences p = store->preferences();
        p.enabledTemplates = {FinderNewFileTemplate::txt, FinderNewFileTemplate::markdown, FinderNewFileTemplate::word};
        store->setPreferences(p);
        page = std::make_unique<FinderMenuSettingsView>(*store, alerts);
        page->resize(820, 1000);
    }
    void TearDown() override
    {
        page.reset();
        if (store)
            store->stop();
    }

    // Saves the page in both schemes and checks its layout at its size and
    // at `sizes`; returns the light one.
    QImage screenshot(const QString &name, const QList<QSize> &sizes = {})
    {
        QImage light;
        for (const bool dark : {false, true}) {
            KitEnvironment::of(page.get()).setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
            // The layout check resizes the window and back: the window
            // manager's answers to those come in order, the last one for
            // the size the page has now.
            EXPECT_TRUE(settled());
            const QImage shot = page->grab().toImage();
            shot.save(TestSupport::outputDirectory(QStringLiteral("findermenu-page")) + QLatin1Char('/') + name
                      + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            if (!dark)
                light = shot;
            EXPECT_TRUE(LayoutCheck::clean(page.get(), QList<QSize>{page->size()} + sizes)) << name.toStdString();
        }
        KitEnvironment::of(page.get()).setColorScheme(std::nullopt);
        return light.convertToFormat(QImage::Format_RGB32);
    }
    // The spread of grey values in `area` of `image`: near 0 on the plain
    // canvas, large where text or controls are drawn.
    static int ink(const QImage &image, const QRect &area)
    {
        int low = 255;
        int high = 0;
        const QRect r = area.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const int grey = qGray(image.pixel(x, y));
                low = std::min(low, grey);
                high = std::max(high, grey);
            }
        }
        return r.isEmpty() ? 0 : high - low;
    }
    // The page's window at `size`, with the window manager's answer to
    // that (and to every earlier resize) handled: before it, a late answer
    // to an earlier size can still change the page's.
    bool resizeTo(QSize size)
    {
        page->resize(size);
        return settled();
    }
    static bool settled()
    {
        return x11test::windowManagerAnswered() && x11test::handledSentEvents();
    }
    QRect onPage(const QWidget *widget) const
    {
        return QRect(widget->mapTo(page.get(), QPoint(0, 0)), widget->size());
    }

    QStringList orderTitles() const
    {
        QStringList titles;
        for (const auto &d : store->preferences().enabledDescriptorsInOrder())
            titles.append(d.menuTitle());
        return titles;
    }

    VirtualScheduler clock;
    RecordingAlertPresenter alerts;
    QTemporaryDir root;
    QString work;
    bool systemEnabled = false;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FinderMenuStore> store;
    std::unique_ptr<FinderMenuSettingsView> page;
};

TEST_F(FinderPageX11, ScreenshotsOfTheStates)
{
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), TestSupport::eventBoundMs));
    // Guide card, no folders, an error notice.
    FinderMenuActionRequest request;
    request.requestID = "R1";
    request.targetedPath = root.path();
    request.descriptorID = "builtin:txt";
    store->handleIncomingActionRequest(request);
    clock.runPending();
    ASSERT_TRUE(store->lastNotice());
    // The page in the settings window at its default and narrowest sizes.
    const QList<QSize> windowSizes{QSize(788, 680), QSize(588, 560)};
    screenshot("guide-error-no-folders", windowSizes);

    // A success notice, folders, then the menu switched off (dimmed).
    systemEnabled = true;
    page->onApplicationActive();
    clock.advance(1);
    ASSERT_TRUE(store->authorizeFolder(work));
    EXPECT_FALSE(store->addCustomExtension("yaml"));
    screenshot("success-notice", windowSizes);
    FinderMenuPreferences p = store->preferences();
    p.isEnabled = false;
    store->setPreferences(p);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(resizeTo(QSize(820, 1500))); // the whole page, down to the folders
    const QImage dimmed = screenshot("menu-off-dimmed", windowSizes);

    // Dimmed cards stay where they are, whole: the last folder row (with
    // its remove button) shows at the bottom of its card, and nothing of
    // the card is drawn below it.
    const auto *folders = page->findChild<QWidget *>(QStringLiteral("finderFoldersCard"));
    ASSERT_TRUE(folders);
    EXPECT_LT(FinderMenuSettingsView::cardOpacity(folders), 1.0);
    const auto *veil = folders->findChild<QWidget *>(QStringLiteral("finderCardDimVeil"));
    ASSERT_TRUE(veil);
    EXPECT_TRUE(veil->isVisible());
    EXPECT_EQ(veil->geometry(), folders->rect());
    const QRect card = onPage(folders);
    ASSERT_LE(card.bottom() + 16, page->height()) << "the folders card is on the page";
    EXPECT_GT(ink(dimmed, QRect(card.left() + 14, card.bottom() - 40, card.width() - 28, 30)), 20)
        << "the last folder row is drawn";
    EXPECT_LT(ink(dimmed, QRect(card.left() + 14, card.bottom() + 6, card.width() - 28, 10)), 12)
        << "nothing is drawn below the card";
    for (const char *name : {"finderOrderCard", "finderTemplateTypesCard"}) {
        const auto *dimmedCard = page->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(dimmedCard) << name;
        const QRect r = onPage(dimmedCard);
        EXPECT_LT(ink(dimmed, QRect(r.left() + 14, r.bottom() + 3, r.width() - 28, 8)), 12)
            << name << ": nothing is drawn below the card";
        EXPECT_GT(ink(dimmed, QRect(r.left() + 14, r.bottom() - 36, r.width() - 28, 28)), 20)
            << name << ": its last row is drawn";
    }
    // No graphics effect inside another one (they misplace and cut content).
    for (const QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->graphicsEffect())
            continue;
        for (const QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            EXPECT_EQ(up->graphicsEffect(), nullptr) << w->metaObject()->className() << " inside "
                                                       << up->metaObject()->className();
    }

    // With neither notice nor guide, the menu card is the first thing on the page.
    clock.advance(60); // the notice goes by itself
    QCoreApplication::processEvents();
    const auto *menu = page->findChild<QWidget *>(QStringLiteral("finderMenuCard"));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parentWidget()->y(), 0) << "no blank space above the menu card";
}

#if defined(TARROWIN_NAUTILUS_MODULE) && defined(TARROWIN_NAUTILUS_HOST)
TEST_F(FinderPageX11, ARowDraggedWithThePointerReordersTheModulesMenu)
{
    ASSERT_TRUE(store->authorizeFolder(work));
    store->start();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QLatin1String(FinderMenuIPC::interfaceName)));

    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), TestSupport::eventBoundMs));
    FinderTemplateOrderList *list = page->orderList();
    list->setReduceMotion(false);
    page->scrollArea()->ensureWidgetVisible(list, 0, 0);
    QCoreApplication::processEvents();
    const QStringList before = orderTitles();
    ASSERT_EQ(before.size(), 3);

    const QPoint start = list->mapToGlobal(QPoint(200, 22));
    xdotool({"mousemove", QString::number(start.x()), QString::number(start.y())});
    // The pointer is over the list once the window stands where Qt thinks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->underMouse(); }, TestSupport::eventBoundMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->drag().targetIndex() == 2; }, TestSupport::eventBoundMs))
        << "target " << list->drag().targetIndex().value_or(-1);
    clock.advance(0.5); // the lift and the shift have sprung
    screenshot("mid-drag");
    xdotool({"mouseup", "1"});
    release.done = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->drag().isSettling(); }, TestSupport::eventBoundMs));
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

} // namespace
