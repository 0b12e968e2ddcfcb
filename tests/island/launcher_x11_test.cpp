#include "desktop_entries_support.h"
#include "pointer_x11_support.h"

#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandTopBarButtons.h"
#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "foundation/FrameTicker.h"
#include "platform/x11_test_support.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <csignal>

namespace {

using Tab = IslandTopTab;

// The applications tab on the X server: desktop entries in the isolated data
// folder start a small recording program, the keyboard reaches the page and
// goes back to the window that had it.
class LauncherX11Test : public IslandX11Fixture {
protected:
    ApplicationsGridView *page() { return expanded() ? qobject_cast<ApplicationsGridView *>(expanded()->page()) : nullptr; }

    bool playUntil(const std::function<bool()> &condition, double limit = 8)
    {
        return TestSupport::playUntil(condition, [this](double seconds) {
            x11test_roundTrip();
            play(seconds);
        }, limit, 1.0 / 30);
    }

    // Opens the island on the applications tab and waits for the list.
    void openApplications()
    {
        moveMouseTo(capsule().center(), 3);
        ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
        play(0.5);
        ASSERT_NE(expanded(), nullptr);
        moveMouseTo(globalCentre(expanded()->tabButton(Tab::applications)), 2);
        click();
        ASSERT_TRUE(playUntil([this] { return page() != nullptr; }));
        ASSERT_TRUE(playUntil([this] { return !page()->provider().isLoading() && !page()->visibleItems().isEmpty(); }));
        play(0.6);
    }
    // Types or presses a key, then waits until the island has handled it.
    void type(const QString &text)
    {
        xdotool({"type", "--delay", "20", text.toUtf8().constData()});
        ASSERT_TRUE(x11test::handledSentEvents([this] { clock.runPending(); }));
        play(0.2);
    }
    void key(const char *name)
    {
        xdotool({"key", name});
        ASSERT_TRUE(x11test::handledSentEvents([this] { clock.runPending(); }));
        play(0.2);
    }
    QList<QStringList> records() const
    {
        QFile file(recordPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> lines;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line).split(u'\t'));
        return lines;
    }
    quint32 activeWindow() { return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0); }

    void writeEntry(const QString &fileName, const QByteArray &body) { entries.write(fileName, body); }
    void TearDown() override
    {
        for (const QStringList &record : records())
            ::kill(pid_t(record.value(0).toInt()), SIGTERM);
        IslandX11Fixture::TearDown();
    }

    // For a launch that was never recorded: what the island did with the key.
    std::string launchState()
    {
        QStringList shown;
        for (const ApplicationItem &item : page() ? page()->visibleItems() : QList<ApplicationItem>())
            shown.append(item.name);
        QStringList alertTexts;
        for (const auto &alert : alerts.shown)
            alertTexts.append(alert.messageText);
        const auto panel = xcb_window_t(root().window()->winId());
        return QStringLiteral("island %1, search \"%2\" showing [%3], the keyboard %4, alerts [%5], %6 recorded starts")
            .arg(vm().presentationPhase() == IslandPresentationPhase::expanded ? QStringLiteral("open")
                                                                                : QStringLiteral("not open"))
            .arg(page() ? page()->searchText() : QStringLiteral("(no page)"), shown.join(QStringLiteral(", ")),
                 inputFocus() == panel ? QStringLiteral("on the island") : QStringLiteral("elsewhere"),
                 alertTexts.join(QStringLiteral(", ")))
            .arg(records().size())
            .toStdString();
    }

    QString recordPath = folder.filePath(QStringLiteral("argv.txt"));
    WrittenDesktopEntries entries;
};

TEST_F(LauncherX11Test, TypingFiltersReturnLaunchesOnceThenRaisesAndTheFocusGoesBack)
{
    const QByteArray helper = TARROWIN_ARGV_RECORDER_HELPER;
    writeEntry(QStringLiteral("org.example.ArgvRecorder.desktop"),
               "[Desktop Entry]\nType=Application\nName=Argv Recorder\nExec=" + helper + " " + recordPath.toUtf8()
                   + " \"with space\" plain\nStartupWMClass=island_argv_recorder_helper\n");
    writeEntry(QStringLiteral("org.example.GoneRecorder.desktop"),
               "[Desktop Entry]\nType=Application\nName=Gone Program\nExec=/nonexistent/gone-program\n");

    // Another application's window has the focus.
    x11test::ForeignWindow other(QRect(500, 300, 300, 200), 7171);
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::isManaged(other.id()); }));
    other.activate();
    ASSERT_TRUE(x11test::waitFor([&] { return activeWindow() == other.id(); }));

    start();
    openApplications();
    // The page took the keyboard: typing reaches its search field.
    type(QStringLiteral("argv"));
    ASSERT_TRUE(playUntil([this] { return page()->visibleItems().size() == 1; }));
    EXPECT_EQ(page()->visibleItems().first().name, QStringLiteral("Argv Recorder"));
    screenshot(QStringLiteral("launcher_filtered.png"));

    // Escape clears the query (a second one is left to the island); leaving
    // closes the island and the keyboard goes back to the window that had it.
    key("Escape");
    EXPECT_GT(page()->visibleItems().size(), 1);
    key("Escape");
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
    moveMouseTo(QPointF(300, 700), 2);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::collapsed; }));
    ASSERT_TRUE(x11test::waitFor([&] { return activeWindow() == other.id(); }));

    // Return launches the only match; the island closes; the arguments
    // arrive as written.
    openApplications();
    type(QStringLiteral("argv"));
    ASSERT_TRUE(playUntil([this] { return page()->visibleItems().size() == 1; }));
    key("Return");
    // The program starts in real time: under load that can take seconds.
    ASSERT_TRUE(playUntil([this] { return records().size() == 1; }, 1)) << launchState();
    EXPECT_EQ(records().first().mid(1), (QStringList{QStringLiteral("with space"), QStringLiteral("plain")}));
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::collapsed; }));

    // Its window is open; bring the other one forward, then launch again:
    // the open window is raised, no second process starts.
    xcb_window_t launched = XCB_WINDOW_NONE;
    ASSERT_TRUE(x11test::waitFor([&] {
        for (xcb_window_t w : X11::windows(X11::rootWindow(), "_NET_CLIENT_LIST"))
            if (X11::cardinal(w, "_NET_WM_PID") == quint32(records().first().value(0).toUInt()))
                launched = w;
        return launched != XCB_WINDOW_NONE;
    }, TestSupport::eventBoundMs));
    other.activate();
    ASSERT_TRUE(x11test::waitFor([&] { return activeWindow() == other.id(); }));
    openApplications();
    type(QStringLiteral("argv"));
    ASSERT_TRUE(playUntil([this] { return page()->visibleItems().size() == 1; }));
    key("Return");
    ASSERT_TRUE(x11test::waitFor([&] { return activeWindow() == launched; }, TestSupport::eventBoundMs))
        << activeWindow() << " launched " << launched << " other " << other.id() << " records " << records().size();
    play(1);
    EXPECT_EQ(records().size(), 1);

    // A program that is gone: the island's alert, nothing started.
    openApplications();
    type(QStringLiteral("gone"));
    ASSERT_TRUE(playUntil([this] { return page()->visibleItems().size() == 1; }));
    key("Return");
    ASSERT_TRUE(playUntil([this] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("应用不可用"));
}

TEST_F(LauncherX11Test, AnEntryCopiedInOrDeletedShowsInTheOpenPage)
{
    start();
    openApplications();
    const auto named = [this](const QString &name) {
        for (const ApplicationItem &item : page()->visibleItems())
            if (item.name == name)
                return true;
        return false;
    };
    EXPECT_FALSE(named(QStringLiteral("Fresh Entry")));
    writeEntry(QStringLiteral("org.example.Fresh.desktop"),
               "[Desktop Entry]\nType=Application\nName=Fresh Entry\nExec=true\n");
    ASSERT_TRUE(playUntil([&] { return named(QStringLiteral("Fresh Entry")); }));
    // The cells slide to their new places and the new one fades in: the
    // picture waits until every motion has come to rest.
    ASSERT_TRUE(playUntil([] { return !FrameTicker::instance().isRunning(); })) << "the grid never comes to rest";
    // The icons are read on other threads: the picture also waits until the
    // loader has nothing left to do and the new cell's icon has arrived.
    ApplicationIconLoader &icons = page()->provider().iconLoader();
    const auto freshIconLoaded = [&] {
        for (const ApplicationItem &item : page()->visibleItems())
            if (item.name == QStringLiteral("Fresh Entry"))
                return !icons.icon(item, ApplicationsGridArea::iconPoints(),
                                   std::max(1.0, page()->devicePixelRatioF()))
                            .isNull();
        return false;
    };
    ASSERT_TRUE(playUntil([&] { return icons.runningCount() == 0 && icons.queuedCount() == 0 && freshIconLoaded(); }))
        << "the icons never arrive";
    screenshot(QStringLiteral("launcher_entry_added.png"));
    QFile::remove(entries.takeLast());
    ASSERT_TRUE(playUntil([&] { return !named(QStringLiteral("Fresh Entry")); }));
}

} // namespace
