// The quick-apps card and settings page on a real X server: a launch from a
// test desktop entry, the unavailable path, a reinstalled entry, the add
// flow through the settings page, and screenshots for review.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsCardView.h"
#include "launcher/quickapps/QuickAppsPickerCard.h"
#include "launcher/quickapps/QuickAppsSettingsModel.h"
#include "launcher/quickapps/QuickAppsSettingsView.h"
#include "launcher/quickapps/QuickAppsShelfCard.h"
#include "platform/ApplicationOpener.h"
#include "platform/linux/X11Connection.h"
#include "platform/x11_test_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {

class QuickAppsX11Test : public ::testing::Test {
protected:
    QuickAppsX11Test()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
        , settings(defaults, loginItems)
    {
        QDir().mkpath(applications());
        QDir().mkpath(dir.filePath("aside"));
    }

    void SetUp() override { ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform"; }

    QString applications() const { return dir.filePath("data/applications"); }
    QString entryPath() const { return applications() + "/tarrowin-quick-test.desktop"; }
    QString marker() const { return dir.filePath("launched"); }

    // A desktop entry whose program (touch, no shell) leaves a marker file.
    void writeEntry(const QString &path)
    {
        TestSupport::writeFile(path, QString("[Desktop Entry]\nType=Application\nName=Quick Test\n"
                                             "Exec=touch %1\nIcon=utilities-terminal\n")
                                         .arg(marker())
                                         .toUtf8());
    }

    void storeEntry()
    {
        QJsonObject o;
        o.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        o.insert("name", "Quick Test");
        o.insert("bundleIdentifier", "tarrowin-quick-test");
        o.insert("applicationPath", entryPath());
        o.insert("order", 0);
        defaults.setData(QuickAppsStore::storageKey, QJsonDocument(QJsonArray{o}).toJson());
    }

    // Tiles of desktop entries (file name without ".desktop" → contents),
    // stored as the settings page adds them.
    void storeTiles(const QList<std::pair<QString, QByteArray>> &entries)
    {
        QJsonArray array;
        for (const auto &[id, contents] : entries) {
            const QString path = applications() + u'/' + id + ".desktop";
            TestSupport::writeFile(path, contents);
            QJsonObject o;
            o.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            o.insert("name", id);
            o.insert("bundleIdentifier", id);
            o.insert("applicationPath", path);
            o.insert("order", int(array.size()));
            array.append(o);
        }
        defaults.setData(QuickAppsStore::storageKey, QJsonDocument(array).toJson());
    }

    std::unique_ptr<QuickAppsCardView> showCard(QuickAppsStore &store)
    {
        QuickAppsCardView::Hooks hooks;
        hooks.onLaunchApp = [this] { ++collapses; };
        hooks.opener = desktopOpener.get();
        hooks.onUnavailableApp = [this](const QuickAppItem &item) {
            alerts << QString("应用不可用: \"%1\"").arg(item.name);
        };
        auto card = std::make_unique<QuickAppsCardView>(store, settings, hooks);
        card->resize(settings.home().quickAppsColumnCount() == QuickAppsColumnCount::two ? 138 : 168, 125);
        card->setStyleSheet("background: black");
        card->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get(), TestSupport::eventBoundMs));
        return card;
    }

    void clickSlot(QuickAppsCardView &card, int indexOnPage)
    {
        QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, card.slotRect(indexOnPage).center().toPoint());
    }

    void screenshot(QWidget &widget, const QString &name)
    {
        const QString folder = TestSupport::outputDirectory("launcher");
        widget.grab().save(folder + "/" + name + ".png");
        EXPECT_TRUE(LayoutCheck::clean(&widget, {widget.size(), QSize(widget.width(), 123)})) << name.toStdString();
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    // The desktop's opener, as the application has it.
    std::unique_ptr<ApplicationOpener> desktopOpener = ApplicationOpener::create();
    int collapses = 0;
    QStringList alerts;
};

TEST_F(QuickAppsX11Test, LaunchFromEntryThenDeletedThenReinstalled)
{
    writeEntry(entryPath());
    storeEntry();
    QuickAppsStore store(defaults, &diagnostics);
    auto card = showCard(store);

    clickSlot(*card, 0);
    EXPECT_EQ(collapses, 1); // the island collapses
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, TestSupport::eventBoundMs)) << "the program did not run";
    EXPECT_TRUE(alerts.isEmpty());

    // Deleted: the click reports the application as unavailable, the
    // island stays open.
    QFile::rename(entryPath(), dir.filePath("aside/entry.desktop"));
    clickSlot(*card, 0);
    EXPECT_EQ(collapses, 1);
    EXPECT_EQ(alerts, QStringList{"应用不可用: \"Quick Test\""});
    card.reset();

    // A store started while the entry is missing shows the question mark;
    // once the entry is back a click launches without a restart.
    QuickAppsStore later(defaults, &diagnostics);
    EXPECT_FALSE(later.isAppAvailable(later.items()[0]));
    auto second = showCard(later);
    screenshot(*second, "quick-apps-card-missing");
    QFile::remove(marker());
    QFile::copy(dir.filePath("aside/entry.desktop"), entryPath());
    clickSlot(*second, 0);
    EXPECT_EQ(collapses, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, TestSupport::eventBoundMs));
}

// Two tiles that run the same program: the stock XTerm tile, and one that
// starts xterm with a class of its own. With the xterm open, the second
// tile starts its own window (it used to raise the xterm and start
// nothing); the XTerm tile raises its open window instead of starting
// another.
TEST_F(QuickAppsX11Test, ATileStartsItsApplicationBesideAnotherWindowOfTheSameProgram)
{
    if (QStandardPaths::findExecutable("xterm").isEmpty())
        GTEST_SKIP() << "no xterm";
    // Each start appends its name and the terminal's process ID.
    const QString record = dir.filePath("started");
    const QString script = dir.filePath("record.sh");
    TestSupport::writeFile(script, "#!/bin/sh\necho \"$1 $PPID\" >> '" + record.toUtf8() + "'\nexec sleep 600\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto started = [&] {
        QStringList lines = QString::fromUtf8(TestSupport::readFile(record)).split(u'\n', Qt::SkipEmptyParts);
        return lines;
    };
    struct Terminals {
        std::function<QStringList()> lines;
        ~Terminals()
        {
            for (const QString &line : lines())
                ::kill(pid_t(line.section(u' ', 1).toInt()), SIGTERM);
        }
    } terminals{started};
    storeTiles({{"debian-xterm", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm -e " + script.toUtf8()
                                     + " xterm\nStartupWMClass=XTerm\n"},
                {"launch-probe", "[Desktop Entry]\nType=Application\nName=Launch Probe\nExec=xterm -class LaunchProbe -e "
                                     + script.toUtf8() + " probe\n"}});
    QuickAppsStore store(defaults, &diagnostics);
    auto card = showCard(store);

    // The client window of the terminal whose line starts with `name`.
    const auto windowOf = [&](const QString &name) -> xcb_window_t {
        for (const QString &line : started()) {
            if (line.section(u' ', 0, 0) != name)
                continue;
            const quint32 pid = line.section(u' ', 1).toUInt();
            for (xcb_window_t w : X11::windows(X11::rootWindow(), "_NET_CLIENT_LIST"))
                if (X11::cardinal(w, "_NET_WM_PID") == pid)
                    return w;
        }
        return XCB_WINDOW_NONE;
    };
    const auto active = [] { return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0); };

    clickSlot(*card, 0);
    ASSERT_TRUE(x11test::waitFor([&] { return windowOf("xterm") != XCB_WINDOW_NONE; })) << "the xterm never opened";
    const xcb_window_t xterm = windowOf("xterm");

    clickSlot(*card, 1);
    ASSERT_TRUE(x11test::waitFor([&] { return windowOf("probe") != XCB_WINDOW_NONE; }))
        << "the second tile started nothing; starts: " << started().join(", ").toStdString();
    const xcb_window_t probe = windowOf("probe");
    ASSERT_TRUE(x11test::waitFor([&] { return active() == probe; }));

    // The XTerm tile brings its open window forward and starts no other.
    clickSlot(*card, 0);
    ASSERT_TRUE(x11test::waitFor([&] { return active() == xterm; }));
    EXPECT_EQ(started().size(), 2) << started().join(", ").toStdString();
    EXPECT_EQ(collapses, 3);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(QuickAppsX11Test, AddFlowThroughTheSettingsPage)
{
    writeEntry(entryPath());
    defaults.setData(QuickAppsStore::storageKey, "[]");
    QuickAppsStore store(defaults, &diagnostics);
    auto card = showCard(store);

    // The add button raises the trigger every time.
    for (int round = 0; round < 2; ++round) {
        clickSlot(*card, 0);
        EXPECT_FALSE(settings.home().quickAppsSettingsTrigger());
        clock.runPending();
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings.home().quickAppsSettingsTrigger(); }, TestSupport::eventBoundMs));
    }
    EXPECT_EQ(card->helpText(card->slotRect(0).center()), QString("打开应用设置"));

    ApplicationsProvider provider(QStringList{applications()}, defaults);
    QuickAppsSettingsView page(settings, store, &provider);
    page.resize(820, 760);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, TestSupport::eventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(0.01);
            return !provider.isLoading() && !provider.applications().isEmpty();
        }, TestSupport::eventBoundMs));
    QuickAppsPickerGrid *grid = page.pickerCard()->grid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->applications().size() == 1; }, TestSupport::eventBoundMs));
    // The picker's icon arrives from the icon loader (Adwaita's terminal).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !provider.iconLoader().icon(grid->applications()[0], 28, grid->devicePixelRatioF()).isNull(); }, TestSupport::eventBoundMs));
    QCoreApplication::processEvents();
    grid->grab().save(TestSupport::outputDirectory("launcher") + "/quick-apps-picker.png");
    // The page as pictured and in the smallest settings window's page area.
    EXPECT_TRUE(LayoutCheck::clean(&page, {page.size(), QSize(588, 560)}));
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->cardRect(0).center().toPoint());
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].applicationPath, QFileInfo(entryPath()).canonicalFilePath());
    EXPECT_EQ(grid->subtitle(0), QString("已固定 · #1"));

    // The card shows it at once and launches it.
    clickSlot(*card, 0);
    EXPECT_EQ(collapses, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, TestSupport::eventBoundMs));
}

TEST_F(QuickAppsX11Test, Screenshots)
{
    QJsonArray array;
    for (int i = 0; i < 7; ++i) {
        const QString path = applications() + QString("/shot-%1.desktop").arg(i);
        TestSupport::writeFile(path, QString("[Desktop Entry]\nType=Application\nName=Shot %1\nExec=true\n"
                                             "Icon=utilities-terminal\n")
                                         .arg(i)
                                         .toUtf8());
        QJsonObject o;
        o.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        o.insert("name", QString("Shot %1").arg(i));
        o.insert("applicationPath", path);
        o.insert("order", i);
        array.append(o);
    }
    defaults.setData(QuickAppsStore::storageKey, QJsonDocument(array).toJson());
    QuickAppsStore store(defaults, &diagnostics);
    for (QuickAppsColumnCount columns : {QuickAppsColumnCount::two, QuickAppsColumnCount::three}) {
        settings.home().setQuickAppsColumnCount(columns);
        auto card = showCard(store);
        screenshot(*card, columns == QuickAppsColumnCount::two ? "quick-apps-card-two" : "quick-apps-card-three");
    }

    settings.home().setQuickAppsColumnCount(QuickAppsColumnCount::two);
    ApplicationsProvider provider(QStringList{applications()}, defaults);
    QuickAppsSettingsView page(settings, store, &provider);
    page.resize(900, 820);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, TestSupport::eventBoundMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock.advance(0.01);
            return !provider.isLoading() && provider.applications().size() == 7;
        },
        TestSupport::eventBoundMs));
    // The picker's icons arrive from the icon loader: the picture waits for
    // every card's icon at the size the picker draws (28 points).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const double ratio = std::max(1.0, page.pickerCard()->grid()->devicePixelRatioF());
            for (const ApplicationItem &item : provider.applications())
                if (provider.iconLoader().icon(item, 28, ratio).isNull())
                    return false;
            return true;
        },
        TestSupport::eventBoundMs));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        KitEnvironment::of(&page).setColorScheme(scheme);
        clock.advance(1);
        QCoreApplication::processEvents();
        screenshot(page, scheme == ColorScheme::light ? "quick-apps-settings-light" : "quick-apps-settings-dark");
    }
    KitEnvironment::of(&page).setColorScheme(ColorScheme::light);
    QuickAppsShelfPager *pager = page.shelfCard()->pager();
    const QPointF from = pager->slotRect(0, 1).center();
    page.model().updateQuickAppDrag(store.items()[1], 1, from + QPointF(120, -6), pager->width());
    QCoreApplication::processEvents();
    // The dragged tile floats translucent under the pointer, over the tiles.
    pager->setProperty("layoutCheckFloatingText", true);
    screenshot(page, "quick-apps-settings-mid-drag");
    pager->setProperty("layoutCheckFloatingText", false);
    EXPECT_TRUE(page.model().draggedItemID().has_value());
    page.hide(); // leaving the page ends the drag without reordering
    EXPECT_FALSE(page.model().draggedItemID().has_value());
    EXPECT_EQ(store.items()[1].name, QString("Shot 1"));
}

} // namespace
