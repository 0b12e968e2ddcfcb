// The application as built, on the X server, with a shelf holding a
// one-page PDF of a few hundred thousand lines (a map; drawing its page
// takes QtPdf minutes) and a small PDF: the files tab is opened with the
// pointer, the heavy tile is drawing, Space on the small PDF shows its
// page, and the application quits at once on SIGTERM (or dies on SIGKILL)
// with the renderer's process gone with it. Before, the preview waited on
// the main thread for QtPdf's one lock, which the heavy tile held for
// minutes: the page froze and SIGTERM did nothing.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>

#include <signal.h>

#include "app/started_app_x11_support.h"
#include "platform/x11_test_support.h"
#include "support/HeavyPdf.h"
#include "support/TestSupport.h"

namespace {

// The small PDF's tile, from the panel's top centre: the first file after
// the send cell.
constexpr int paperCellDx = -244;
constexpr int paperCellY = 140;

class HeavyPdfX11Test : public StartedApp::StartedAppX11Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        shelf = home.filePath(QStringLiteral("shelf"));
        ASSERT_TRUE(QDir().mkpath(shelf));
        ASSERT_TRUE(TestSupport::writeHeavyPdf(shelf + QStringLiteral("/map.pdf")));
        // A day older: the page lists the small PDF first (newest first).
        QFile map(shelf + QStringLiteral("/map.pdf"));
        ASSERT_TRUE(map.open(QIODevice::ReadWrite));
        ASSERT_TRUE(map.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        // A page with a black band near its top on white paper.
        QPdfWriter writer(shelf + QStringLiteral("/paper.pdf"));
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::white);
        painter.fillRect(QRect(writer.width() / 10, writer.height() / 20, writer.width() * 8 / 10, writer.height() / 8),
                         Qt::black);
    }

    // Starts the application on the shelf with its files tab open, until
    // the heavy tile is drawing.
    void startOnTheFilesTab()
    {
        startOnTheShelf(home, shelf, [this] { return renderer(QStringLiteral("map.pdf")) > 0; });
    }

    // The renderer's process of the application drawing `name` (it holds
    // the file open), else 0.
    qint64 renderer(const QString &name) const
    {
        const QString target = shelf + QLatin1Char('/') + name;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (!line.contains("(tarrowin-pdf-re)") || fields.size() < 2 || fields[1].toLongLong() != app.processId())
                continue;
            const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
            for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System))
                if (fd.symLinkTarget() == target)
                    return pid;
        }
        return 0;
    }

    // Whether the screen shows the preview card's page: white paper with the
    // small PDF's black band, in the middle of the open island.
    bool previewPageShown() const
    {
        const QImage screen = StartedApp::screenshot();
        if (screen.isNull())
            return false;
        const QRect area(frame.center().x() - 150, frame.top() + 90, 300, 200);
        int white = 0;
        int black = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int gray = qGray(screen.pixel(x, y));
                white += gray > 250 ? 1 : 0;
                black += gray < 8 ? 1 : 0;
            }
        return white > 3000 && black > 1000;
    }

    QTemporaryDir home;
    QString shelf;
};

TEST_F(HeavyPdfX11Test, SpaceOnAPdfShowsItsPageWhileAHeavyOneDrawsAndSigtermQuitsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheFilesTab());
    const qint64 heavy = renderer(QStringLiteral("map.pdf"));
    ASSERT_GT(heavy, 0);
    const QString shots = TestSupport::outputDirectory(QStringLiteral("app"));
    // The small PDF's tile: selected, the page takes the keyboard; then Space.
    StartedApp::run(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(frame.center().x() + paperCellDx),
                     QString::number(frame.top() + paperCellY), QStringLiteral("click"), QStringLiteral("1")});
    const bool focused = waitWhileRunning([&] { return x11test::hasInputFocus(panel); });
    if (!focused)
        StartedApp::screenshot().save(shots + QStringLiteral("/heavy-pdf-selection.png"));
    ASSERT_TRUE(focused) << "the page did not take the keyboard after the tile was clicked";
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    const bool shown = waitWhileRunning([&] { return previewPageShown(); });
    StartedApp::screenshot().save(shots + QStringLiteral("/heavy-pdf-preview.png"));
    ASSERT_TRUE(shown) << "the small PDF's page never showed";
    ASSERT_EQ(renderer(QStringLiteral("map.pdf")), heavy) << "the heavy tile is still drawing";

    // The goal (1 s) is measured by bench/stall.sh pdf; the bound here only
    // ends a hung run on a crowded machine.
    QElapsedTimer quitting;
    quitting.start();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs)) << "SIGTERM did not end the application";
    EXPECT_LT(quitting.elapsed(), 10'000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(TestSupport::waitFor([&] { return StartedApp::processGone(heavy); })) << "the renderer outlived the application";
}

TEST_F(HeavyPdfX11Test, TheRendererDiesWithTheApplication)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheFilesTab());
    const qint64 heavy = renderer(QStringLiteral("map.pdf"));
    ASSERT_GT(heavy, 0);
    app.kill(); // SIGKILL: nothing of the application runs after it
    ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_TRUE(TestSupport::waitFor([&] { return StartedApp::processGone(heavy); })) << "the renderer outlived the application";
}

} // namespace
