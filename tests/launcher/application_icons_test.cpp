#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPaintEvent>
#include <QScrollBar>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "platform/linux/XdgIconThemeLookup.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {
// Worker results and inotify reports arrive through the event loop; wait
// for them with a generous deadline (this measures nothing).
bool iconsWaitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

QImage iconsSolid(QColor colour, int pixels = 64)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

void iconsWritePng(const QString &path, QColor colour, int pixels)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(iconsSolid(colour, pixels).save(path, "PNG")) << path.toStdString();
}

QColor iconsCentre(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return {};
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Every theme lookup the image cache makes for application icons, with
// the thread it ran on; answers with `answer`.
struct RecordingThemeLookup {
    QMutex mutex;
    QStringList names;
    int onMainThread = 0;
    std::function<QImage(const QString &)> answer;

    void install()
    {
        ThreadSafeImageCache::shared().clear();
        ThreadSafeImageCache::shared().setThemeIconLookup([this](const QStringList &asked, int) {
            std::function<QImage(const QString &)> respond;
            {
                QMutexLocker lock(&mutex);
                names << asked;
                if (QThread::currentThread() == qApp->thread())
                    ++onMainThread;
                respond = answer;
            }
            return respond && asked.value(0).startsWith("test-app-") ? respond(asked.value(0)) : QImage();
        });
    }
    QStringList appNames()
    {
        QMutexLocker lock(&mutex);
        return names.filter(QRegularExpression("^test-app-"));
    }
};

struct IconsFixture : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.filePath("applications");
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<VirtualScheduler> clock;
    std::unique_ptr<ApplicationsProvider> provider;
    RecordingThemeLookup lookup;

    void SetUp() override
    {
        QDir().mkpath(folder);
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        clock = std::make_unique<VirtualScheduler>();
        lookup.answer = [](const QString &) { return iconsSolid(Qt::red); };
        lookup.install();
    }
    void TearDown() override
    {
        provider.reset();
        TestSupport::waitForBackgroundWork();
        ThreadSafeImageCache::shared().setThemeIconLookup({});
        ThreadSafeImageCache::shared().clear();
    }
    void writeEntries(int count)
    {
        for (int i = 0; i < count; ++i)
            TestSupport::writeFile(folder + QString("/app-%1.desktop").arg(i, 4, 10, QChar('0')),
                                   QString("[Desktop Entry]\nType=Application\nName=App %1\nExec=true\nIcon=test-app-%1\n")
                                       .arg(i, 4, 10, QChar('0'))
                                       .toUtf8());
    }
    const ApplicationItem *item(const QString &name) const
    {
        for (const ApplicationItem &i : provider->applications())
            if (i.name == name)
                return &i;
        return nullptr;
    }
};

// The tab over a thousand applications is on screen, with its cells, before
// any icon is decoded, and no icon is ever decoded on the main thread; the
// cells in view are asked for first.
TEST_F(IconsFixture, TheTabShowsAtOnceAndLoadsTheCellsInViewFirstOffTheMainThread)
{
    writeEntries(1000);
    provider = std::make_unique<ApplicationsProvider>(QStringList{folder}, *defaults);
    ApplicationsGridView page(*provider, false, 760, {});
    page.resize(760, 440);
    page.show();
    ASSERT_TRUE(iconsWaitFor([&] { return provider->applications().size() == 1000 && !provider->isLoading(); }));
    EXPECT_EQ(lookup.onMainThread, 0) << "an icon was decoded while the list was published";
    clock->advance(1); // the reveal
    const QList<int> inView = page.gridArea()->slotsInView();
    ASSERT_GT(inView.size(), 7);
    ASSERT_LT(inView.size(), 60);
    const QList<ApplicationItem> shown = page.displayedItems(page.visibleItems());
    QStringList viewNames;
    for (int slot : inView)
        viewNames << shown[slot].entry.icon;

    ApplicationIconLoader &icons = provider->iconLoader();
    const double dpr = page.gridArea()->viewport()->devicePixelRatioF();
    ASSERT_TRUE(iconsWaitFor([&] {
        for (int slot : inView)
            if (icons.icon(shown[slot], ApplicationsGridArea::iconPoints(), dpr).isNull())
                return false;
        return true;
    }));
    EXPECT_EQ(lookup.onMainThread, 0);
    // Loads run side by side, so neighbours may swap: the first ones asked
    // for are all in view, and all in view come before the rest.
    const QStringList asked = lookup.appNames();
    const int running = ApplicationIconLoader::maximumRunning;
    for (const QString &name : asked.mid(0, viewNames.size() - running))
        EXPECT_TRUE(viewNames.contains(name)) << name.toStdString() << " was asked for before the cells in view";
    const QStringList leading = asked.mid(0, viewNames.size() + running);
    for (const QString &name : std::as_const(viewNames))
        EXPECT_TRUE(leading.contains(name)) << name.toStdString() << " in view was asked for late";
    EXPECT_EQ(iconsCentre(icons.icon(shown[inView.first()], ApplicationsGridArea::iconPoints(), dpr)), QColor(Qt::red));
    // The cells draw what arrived.
    clock->advance(2);
    const QImage drawn = page.gridArea()->viewport()->grab().toImage();
    drawn.save(TestSupport::outputDirectory("launcher") + "/applications-icons-arrived.png");
    // Laid out right as pictured (checked where it stands: another size or
    // scale would load other icons and change what the test counts).
    EXPECT_TRUE(LayoutCheck::clean(&page));
    const auto frame = page.layout().cellFrame(0);
    ASSERT_TRUE(frame);
    const QPointF iconCentre(frame->center().x(), frame->top() + 3 + ApplicationsGridArea::iconSize / 2);
    EXPECT_EQ(drawn.pixelColor((iconCentre * dpr).toPoint()), QColor(Qt::red));
    // Only what is in view and the next screen was loaded, not the thousand.
    ASSERT_TRUE(iconsWaitFor([&] { return icons.runningCount() == 0 && icons.queuedCount() == 0; }));
    EXPECT_LT(lookup.appNames().size(), 3 * viewNames.size());
    EXPECT_LE(icons.cachedBytes(), ApplicationIconLoader::costLimitBytes);

    // Further down, each arriving icon repaints its own cell only.
    struct PaintRecorder : QObject {
        QList<QRect> rects;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                    rects << r;
            return false;
        }
    } recorder;
    page.gridArea()->verticalScrollBar()->setValue(int(20 * ApplicationsGridArea::cellLayout.rowPitch));
    const QList<int> further = page.gridArea()->slotsInView();
    QCoreApplication::processEvents(); // the scroll's own repaint
    page.gridArea()->viewport()->installEventFilter(&recorder);
    ASSERT_TRUE(iconsWaitFor([&] {
        for (int slot : further)
            if (icons.icon(shown[slot], ApplicationsGridArea::iconPoints(), dpr).isNull())
                return false;
        return true;
    }));
    QCoreApplication::processEvents();
    page.gridArea()->viewport()->removeEventFilter(&recorder);
    ASSERT_FALSE(recorder.rects.isEmpty());
    for (const QRect &r : std::as_const(recorder.rects))
        EXPECT_TRUE(r.width() <= ApplicationsGridArea::cellLayout.cellWidth + 6 && r.height() <= ApplicationsGridArea::cellLayout.cellHeight + 16)
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// A load that started before the icon themes changed delivers nothing: the
// icon comes from the themes as they are now.
TEST_F(IconsFixture, AResultOfALoadStartedBeforeTheThemesChangedIsDropped)
{
    writeEntries(1);
    provider = std::make_unique<ApplicationsProvider>(QStringList{folder}, *defaults);
    provider->load();
    ASSERT_TRUE(iconsWaitFor([&] { return !provider->applications().isEmpty(); }));
    const ApplicationItem app = provider->applications().first();

    QSemaphore started, release;
    std::atomic_int calls{0};
    lookup.answer = [&](const QString &) {
        if (calls.fetch_add(1) == 0) {
            started.release();
            release.acquire(); // the old themes' picture, held back
            return iconsSolid(Qt::red);
        }
        return iconsSolid(Qt::green);
    };
    ApplicationIconLoader &icons = provider->iconLoader();
    icons.request({app}, 48, 1);
    ASSERT_TRUE(started.tryAcquire(1, TestSupport::eventBoundMs));
    provider->handleIconThemeChange();
    icons.request({app}, 48, 1);
    ASSERT_TRUE(iconsWaitFor([&] { return !icons.icon(app, 48, 1).isNull(); }));
    EXPECT_EQ(iconsCentre(icons.icon(app, 48, 1)), QColor(Qt::green));
    release.release();
    TestSupport::waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(iconsCentre(icons.icon(app, 48, 1)), QColor(Qt::green)) << "the stale picture replaced it";
}

// An application installed while the tab browses: its entry first (its icon
// not there yet), then its icon in the user's hicolor folder. The icon is
// shown without a restart.
TEST_F(IconsFixture, AnApplicationInstalledWhileBrowsingGetsItsIcon)
{
    ThreadSafeImageCache::shared().setThemeIconLookup({}); // the real icon themes
    QTemporaryDir home;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    XdgIconThemeLookup::shared().reload();
    const QString apps = home.filePath("applications");
    QDir().mkpath(apps);
    TestSupport::writeFile(apps + "/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\nExec=true\n");
    provider = std::make_unique<ApplicationsProvider>(QStringList{apps}, *defaults);
    provider->load();
    ASSERT_TRUE(iconsWaitFor([&] { return !provider->applications().isEmpty(); }));
    ApplicationIconLoader &icons = provider->iconLoader();
    const auto iconOf = [&]() -> QPixmap {
        const ApplicationItem *app = item("Tarrowin Test New");
        if (!app)
            return {};
        icons.request({*app}, 48, 1);
        return icons.icon(*app, 48, 1);
    };
    const auto settle = [&](const std::function<bool()> &done) {
        return iconsWaitFor([&] {
            if (clock->pendingCount() > 0)
                clock->advance(ApplicationsProvider::watcherLatency);
            return done();
        });
    };

    TestSupport::writeFile(apps + "/tarrowin-test-new.desktop",
                           "[Desktop Entry]\nType=Application\nName=Tarrowin Test New\nExec=true\n"
                           "Icon=tarrowin-test-new\n");
    ASSERT_TRUE(settle([&] { return !iconOf().isNull(); }));
    const QImage placeholder = iconOf().toImage();
    EXPECT_NE(iconsCentre(iconOf()), QColor(Qt::blue)) << "no icon file yet";

    iconsWritePng(home.filePath("icons/hicolor/48x48/apps/tarrowin-test-new.png"), Qt::blue, 48);
    EXPECT_TRUE(settle([&] { return iconsCentre(iconOf()) == QColor(Qt::blue); }))
        << "still the placeholder: the new icon was not found";
    EXPECT_TRUE(provider->watchedIconFolders().contains(home.filePath("icons/hicolor/48x48/apps")));

    // Another change of the themes: the icon stays drawn while it reloads.
    provider->handleIconThemeChange();
    EXPECT_EQ(iconsCentre(iconOf()), QColor(Qt::blue));
    EXPECT_TRUE(settle([&] { return icons.runningCount() == 0 && icons.queuedCount() == 0; }));
    EXPECT_EQ(iconsCentre(iconOf()), QColor(Qt::blue));

    // Replaced while the tab was closed: seen when browsing starts again.
    provider->stopBrowsing();
    const QString iconFile = home.filePath("icons/hicolor/48x48/apps/tarrowin-test-new.png");
    QFile::remove(iconFile);
    iconsWritePng(iconFile, Qt::green, 48);
    provider->load();
    EXPECT_TRUE(settle([&] { return iconsCentre(iconOf()) == QColor(Qt::green); }));

    provider.reset();
    if (oldDataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldDataHome);
    XdgIconThemeLookup::shared().reload();
}

// Icons only Adwaita has are found on any desktop, whatever the desktop
// calls itself; the user's theme comes first, then Adwaita, then hicolor.
TEST(XdgIconThemeLookupTest, AdwaitaIconsAreFoundWithoutADesktopName)
{
    ASSERT_TRUE(QFileInfo::exists("/usr/share/icons/Adwaita/index.theme")) << "adwaita-icon-theme is not installed";
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("XDG_CURRENT_DESKTOP");
    ThreadSafeImageCache::shared().setThemeIconLookup({});
    ThreadSafeImageCache::shared().clear();
    XdgIconThemeLookup::shared().reload();

    // Not in hicolor: only in Adwaita.
    ASSERT_TRUE(QFileInfo::exists("/usr/share/icons/Adwaita/48x48/legacy/accessories-calculator.png"));
    EXPECT_TRUE(XdgIconThemeLookup::shared().findIcon("accessories-calculator", 48).startsWith("/usr/share/icons/Adwaita/"));
    const QImage icon = ThreadSafeImageCache::shared().applicationIcon("/nowhere/calculator.desktop",
                                                                      "accessories-calculator", QSize(46, 46), 2);
    EXPECT_NE(ThreadSafeImageCache::applicationIconSample(icon),
              ThreadSafeImageCache::applicationIconSample(ThreadSafeImageCache::placeholderApplicationIcon(92)))
        << "the calculator shows the placeholder";

    // The folders watched for new icons stay few: application folders only.
    const QStringList watched = XdgIconThemeLookup::shared().watchFolders();
    EXPECT_TRUE(watched.contains("/usr/share/icons/Adwaita/48x48/legacy"));
    EXPECT_TRUE(watched.contains("/usr/share/icons/hicolor/48x48/apps"));
    EXPECT_LT(watched.size(), 200) << watched.join("\n").toStdString();

    XdgIconThemeLookup themes({{"/usr/share/icons"}, {}}, "NoSuchTheme");
    const QStringList chain = themes.themeChain();
    EXPECT_EQ(chain.mid(0, 1), QStringList{"Adwaita"});
    EXPECT_EQ(chain.last(), "hicolor");
    if (!desktop.isEmpty())
        qputenv("XDG_CURRENT_DESKTOP", desktop);
}

// The lookup rules over a theme of our own: inheritance, sizes, scales,
// the unthemed folder and absolute names.
TEST(XdgIconThemeLookupTest, FollowsTheThemeRules)
{
    QTemporaryDir root;
    const QString base = root.filePath("icons"), pixmaps = root.filePath("pixmaps");
    TestSupport::writeFile(base + "/Mine/index.theme",
                           "[Icon Theme]\nName=Mine\nInherits=Parent\n"
                           "Directories=16x16/apps,48x48/apps,scalable/apps,32x32@2/apps\n"
                           "[16x16/apps]\nSize=16\nType=Fixed\n"
                           "[48x48/apps]\nSize=48\nType=Threshold\nThreshold=4\n"
                           "[scalable/apps]\nSize=128\nType=Scalable\nMinSize=64\nMaxSize=256\n"
                           "[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n");
    TestSupport::writeFile(base + "/Parent/index.theme",
                           "[Icon Theme]\nName=Parent\nDirectories=24x24/apps\n[24x24/apps]\nSize=24\nType=Fixed\n");
    for (const char *file : {"Mine/16x16/apps/a.png", "Mine/48x48/apps/a.png", "Mine/scalable/apps/a.svg",
                             "Mine/32x32@2/apps/a.png", "Parent/24x24/apps/b.png", "Parent/24x24/apps/a.png"})
        TestSupport::writeFile(base + "/" + file, "x");
    TestSupport::writeFile(pixmaps + "/c.xpm", "x");
    XdgIconThemeLookup themes({{base}, {pixmaps}}, "Mine");
    EXPECT_EQ(themes.themeChain(), (QStringList{"Mine", "Parent"}));

    struct Case {
        QString name;
        int size, scale;
        QString expected; // below root, or "" for nothing
    } const cases[] = {
        {"a", 16, 1, "icons/Mine/16x16/apps/a.png"},
        {"a", 50, 1, "icons/Mine/48x48/apps/a.png"},   // within the threshold
        {"a", 200, 1, "icons/Mine/scalable/apps/a.svg"}, // within the scalable range
        {"a", 24, 1, "icons/Mine/16x16/apps/a.png"},   // the theme's nearest wins over its parent's exact one
        {"a", 32, 2, "icons/Mine/32x32@2/apps/a.png"}, // the scale
        {"b", 96, 1, "icons/Parent/24x24/apps/b.png"}, // inherited
        {"c", 48, 1, "pixmaps/c.xpm"},                 // unthemed
        {"c.xpm", 48, 1, "pixmaps/c.xpm"},
        {"nothing", 48, 1, ""},
        {"../Mine/16x16/apps/a", 16, 1, ""},
    };
    for (const Case &k : cases) {
        const QString found = themes.findIcon(k.name, k.size, k.scale);
        EXPECT_EQ(found, k.expected.isEmpty() ? QString() : root.filePath(k.expected))
            << k.name.toStdString() << " at " << k.size << "@" << k.scale;
    }
    EXPECT_EQ(themes.findIcon(base + "/Parent/24x24/apps/b.png", 48), base + "/Parent/24x24/apps/b.png");

    // With no theme named, the one GTK's settings file names comes first.
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TestSupport::writeFile(config.filePath("gtk-3.0/settings.ini"), "[Settings]\ngtk-icon-theme-name=Parent\n");
    EXPECT_EQ(XdgIconThemeLookup({{base}, {pixmaps}}).themeChain().value(0), "Parent");
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);

    // A file added later is found after a reload.
    TestSupport::writeFile(base + "/Mine/48x48/apps/d.png", "x");
    EXPECT_TRUE(themes.findIcon("d", 48).isEmpty());
    themes.reload();
    EXPECT_EQ(themes.findIcon("d", 48), base + "/Mine/48x48/apps/d.png");
}

} // namespace
