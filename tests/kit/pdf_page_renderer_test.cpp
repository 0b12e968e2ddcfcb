#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Scheduler.h"
#include "kit/images/PdfPageRenderer.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "support/HeavyPdf.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

struct PdfRendererFixture : ::testing::Test {
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    PdfPageRenderer &renderer = PdfPageRenderer::shared();

    QList<quint64> renders;

    void SetUp() override { PdfPageRenderer::setProgram(QStringLiteral(TARROWIN_PDF_RENDERER)); }
    void TearDown() override
    {
        // Nothing a test started outlives it.
        for (const quint64 id : std::as_const(renders))
            renderer.cancel(id);
        PdfPageRenderer::setCpuBound(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return renderer.runningCount() == 0; }, TestSupport::eventBoundMs));
    }

    // Two pages: 100 × 200 points, red near the top and blue near the
    // bottom; then 300 × 100 points, green.
    QString twoPages()
    {
        const QString path = dir.filePath("two.pdf");
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(100, 200), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRectF(30, 10, 40, 40), Qt::red);
        painter.fillRect(QRectF(30, 150, 40, 40), Qt::blue);
        writer.setPageSize(QPageSize(QSizeF(300, 100), QPageSize::Point));
        writer.newPage();
        painter.fillRect(QRectF(0, 0, 300, 100), Qt::green);
        return path;
    }

    struct Answer {
        bool answered = false;
        std::optional<PdfPageRenderer::Result> result;
        PdfPageRenderer::Failure failure = PdfPageRenderer::Failure::none;
    };
    std::shared_ptr<Answer> render(const QString &path, int page, QSize box, bool sizes = false,
                                   PdfPageRenderer::Priority priority = PdfPageRenderer::Priority::background)
    {
        auto answer = std::make_shared<Answer>();
        PdfPageRenderer::Request request{QFile::encodeName(path), page, box, sizes, priority};
        renders << renderer.render(request, nullptr,
                                   [answer](std::optional<PdfPageRenderer::Result> result,
                                            PdfPageRenderer::Failure failure) {
                                       EXPECT_FALSE(answer->answered) << "answered once";
                                       answer->answered = true;
                                       answer->result = std::move(result);
                                       answer->failure = failure;
                                   });
        return answer;
    }
    bool waitFor(const std::shared_ptr<Answer> &answer)
    {
        return QTest::qWaitFor([&] { return answer->answered; }, TestSupport::eventBoundMs);
    }
    bool playUntil(const std::function<bool()> &condition)
    {
        return TestSupport::followClockUntil(scheduler, condition, PdfPageRenderer::checkSeconds);
    }
    // The renderer's program replaced by one that holds until `gate` is
    // written, then draws.
    QString holdRenderer()
    {
        const QString gate = dir.filePath("gate");
        const QString script = dir.filePath("held-renderer");
        EXPECT_TRUE(TestSupport::writeHeldRenderer(script, gate, QStringLiteral(TARROWIN_PDF_RENDERER)));
        PdfPageRenderer::setProgram(script);
        return gate;
    }
    // A process's niceness (the 19th field of its stat).
    static int niceness(qint64 pid)
    {
        const QByteArray line = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 16 ? fields[16].toInt() : -100;
    }
    // Whether process `pid` runs the renderer's program now (past its start).
    static bool runsRenderer(qint64 pid)
    {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath()
               == QFileInfo(QStringLiteral(TARROWIN_PDF_RENDERER)).canonicalFilePath();
    }
    static bool processGone(qint64 pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }
};

TEST_F(PdfRendererFixture, DrawsAPageFittedOnWhitePaperWithEveryPageSize)
{
    const QString path = twoPages();
    const auto first = render(path, 0, QSize(50, 50), true);
    EXPECT_FALSE(first->answered) << "never inside the call";
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(first->result);
    const PdfPageRenderer::Result &page = *first->result;
    EXPECT_EQ(page.pageCount, 2);
    ASSERT_EQ(page.pageSizes.size(), 2);
    EXPECT_NEAR(page.pageSizes[0].width(), 100, 0.5);
    EXPECT_NEAR(page.pageSizes[0].height(), 200, 0.5);
    EXPECT_NEAR(page.pageSizes[1].width(), 300, 0.5);
    EXPECT_NEAR(page.pagePoints.height(), 200, 0.5);
    EXPECT_EQ(page.image.size(), QSize(25, 50));
    EXPECT_EQ(page.image.pixelColor(1, 25), QColor(Qt::white)) << "unpainted paper is white";
    EXPECT_GT(page.image.pixelColor(12, 7).red(), 200);
    EXPECT_GT(page.image.pixelColor(12, 42).blue(), 200);

    const auto second = render(path, 1, QSize(60, 60));
    ASSERT_TRUE(waitFor(second));
    ASSERT_TRUE(second->result);
    EXPECT_EQ(second->result->image.size(), QSize(60, 20));
    EXPECT_TRUE(second->result->pageSizes.isEmpty()) << "not asked for";
    EXPECT_GT(second->result->image.pixelColor(30, 10).green(), 200);
}

// What cannot be drawn gives nothing and says why, never a picture or a
// hang: a missing file, a damaged one, a page past the end, a pipe (never
// opened to be read), a folder; an encrypted one needs its password.
TEST_F(PdfRendererFixture, WhatCannotBeDrawnGivesNothing)
{
    using Failure = PdfPageRenderer::Failure;
    const QString good = twoPages();
    TestSupport::writeFile(dir.filePath("damaged.pdf"), "%PDF-1.4\nnot really\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.pdf")).constData(), 0600), 0);
    ASSERT_TRUE(TestSupport::writeEncryptedPdf(good, dir.filePath("secret.pdf")));
    const struct {
        QString path;
        int page;
        Failure failure;
    } cases[] = {{dir.filePath("missing.pdf"), 0, Failure::unreadable},
                 {dir.filePath("damaged.pdf"), 0, Failure::unreadable},
                 {good, 2, Failure::unreadable},
                 {dir.filePath("pipe.pdf"), 0, Failure::unreadable},
                 {dir.path(), 0, Failure::unreadable},
                 {dir.filePath("secret.pdf"), 0, Failure::needsPassword}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto answer = render(c.path, c.page, QSize(40, 40));
        ASSERT_TRUE(waitFor(answer));
        EXPECT_FALSE(answer->result);
        EXPECT_EQ(answer->failure, c.failure);
    }
}

// Without its program (not installed) nothing is drawn, and the asker is
// answered all the same, never inside the call.
TEST_F(PdfRendererFixture, WithoutTheRenderersProgramNothingIsDrawn)
{
    const QString path = twoPages();
    PdfPageRenderer::setProgram(dir.filePath("not-installed"));
    const auto answer = render(path, 0, QSize(40, 40));
    EXPECT_FALSE(answer->answered);
    ASSERT_TRUE(waitFor(answer));
    EXPECT_FALSE(answer->result);
    EXPECT_EQ(answer->failure, PdfPageRenderer::Failure::interrupted);
    EXPECT_EQ(renderer.runningCount(), 0);
}

TEST(PdfRendererOutput, OnlyAWholeAnswerThatFitsItsBoxIsTaken)
{
    const QByteArray pixels(2 * 3 * 4, '\xff');
    const QByteArray good = "tarrowin-pdf 1\npages 1\npage 10 15\nimage 2 3\n" + pixels;
    ASSERT_TRUE(PdfPageRenderer::parse(good, QSize(2, 3)));
    const struct {
        const char *name;
        QByteArray output;
        QSize box;
    } cases[] = {
        {"empty", "", QSize(2, 3)},
        {"another program", "hello\n" + good.mid(15), QSize(2, 3)},
        {"cut short", good.left(good.size() - 1), QSize(2, 3)},
        {"too long", good + "x", QSize(2, 3)},
        {"larger than its box", good, QSize(2, 2)},
        {"no pages", "tarrowin-pdf 1\npages 0\npage 10 15\nimage 2 3\n" + pixels, QSize(2, 3)},
        {"fewer sizes than pages", "tarrowin-pdf 1\npages 2\nsize 1 1\npage 10 15\nimage 2 3\n" + pixels, QSize(2, 3)},
        {"a page of no size", "tarrowin-pdf 1\npages 1\npage 0 15\nimage 2 3\n" + pixels, QSize(2, 3)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(PdfPageRenderer::parse(c.output, c.box)) << c.name;
}

// A page that takes minutes to draw holds nothing: the main thread answers
// and other documents are drawn meanwhile (QtPdf's one lock is the
// renderer's process's, not ours). What ends it is the processor time its
// process has used, never the clock: held by a slow disk or a crowded
// machine for minutes, a render goes on and draws; the heavy one, once it
// draws, is given up when it has used its time, and its process killed.
TEST_F(PdfRendererFixture, ARenderIsBoundedByItsProcessorTimeNotByTheClock)
{
    PdfPageRenderer::setCpuBound(0.5 * TestSupport::timeFactor()); // stretched for a sanitizer's build
    const QString heavy = dir.filePath("heavy.pdf");
    ASSERT_TRUE(TestSupport::writeHeavyPdf(heavy));
    const QString small = twoPages();
    const QString gate = holdRenderer();
    const auto slow = render(heavy, 0, QSize(112, 112));
    const auto quick = render(small, 0, QSize(50, 50));
    ASSERT_EQ(renderer.runningCount(), 2);

    scheduler.advance(100 * PdfPageRenderer::boundSeconds);
    QCoreApplication::processEvents();
    EXPECT_FALSE(slow->answered) << "held: the clock alone never ends a render";
    EXPECT_FALSE(quick->answered);
    EXPECT_EQ(renderer.runningCount(), 2);

    bool pinged = false;
    QMetaObject::invokeMethod(qApp, [&] { pinged = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pinged; }, TestSupport::eventBoundMs));
    TestSupport::writeFile(gate, "open");
    ASSERT_TRUE(waitFor(quick));
    EXPECT_TRUE(quick->result) << "drawn once the disk answered, while the heavy page draws";

    const QList<qint64> pids = renderer.runningProcessIds();
    ASSERT_EQ(pids.size(), 1);
    ASSERT_TRUE(playUntil([&] { return slow->answered; }));
    EXPECT_FALSE(slow->result);
    EXPECT_EQ(slow->failure, PdfPageRenderer::Failure::tooMuchWork);
    EXPECT_EQ(renderer.runningCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pids.first()); }, TestSupport::eventBoundMs))
        << "its process killed and reaped";
}

// The page the user waits for runs as the application does; a picture
// nobody waits for leaves the processor to the desktop first.
TEST_F(PdfRendererFixture, OnlyAPictureNobodyWaitsForIsNiced)
{
    const QString heavy = dir.filePath("heavy.pdf");
    ASSERT_TRUE(TestSupport::writeHeavyPdf(heavy));
    render(heavy, 0, QSize(112, 112), false, PdfPageRenderer::Priority::waitedFor);
    ASSERT_EQ(renderer.runningCount(), 1);
    const qint64 waitedFor = renderer.runningProcessIds().first();
    render(heavy, 0, QSize(112, 112), false, PdfPageRenderer::Priority::background);
    QList<qint64> pids = renderer.runningProcessIds();
    pids.removeOne(waitedFor);
    ASSERT_EQ(pids.size(), 1);
    const qint64 background = pids.first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsRenderer(waitedFor) && runsRenderer(background); },
                                TestSupport::eventBoundMs));
    const int ours = niceness(::getpid());
    EXPECT_EQ(niceness(waitedFor), ours) << "the page the user waits for";
    EXPECT_EQ(niceness(background), std::min(ours + 10, 19)) << "a thumbnail";
}

// A render whose asker goes is ended at once: its process is killed.
TEST_F(PdfRendererFixture, ARenderWhoseAskerGoesIsEnded)
{
    const QString heavy = dir.filePath("heavy.pdf");
    ASSERT_TRUE(TestSupport::writeHeavyPdf(heavy));
    auto asker = std::make_unique<QObject>();
    bool answered = false;
    renderer.render({QFile::encodeName(heavy), 0, QSize(300, 300), false}, asker.get(),
                    [&](std::optional<PdfPageRenderer::Result>, PdfPageRenderer::Failure) { answered = true; });
    const QList<qint64> pids = renderer.runningProcessIds();
    ASSERT_EQ(pids.size(), 1);
    asker.reset();
    EXPECT_EQ(renderer.runningCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pids.first()); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(answered);
}

// The image cache's PDF thumbnail waits on the cache's thread, never on the
// main thread; a page that used up its processor time leaves the file its
// icon, the pictures asked after it then come, and it is not drawn again
// until the file changes.
TEST_F(PdfRendererFixture, AHeavyThumbnailIsGivenUpAndNotTriedAgain)
{
    PdfPageRenderer::setCpuBound(0.5 * TestSupport::timeFactor()); // stretched for a sanitizer's build
    ThreadSafeImageCache cache;
    const QString heavy = dir.filePath("heavy.pdf");
    ASSERT_TRUE(TestSupport::writeHeavyPdf(heavy));
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("red.png")));

    std::atomic_int done{0};
    std::optional<QImage> heavyThumbnail = QImage(1, 1, QImage::Format_RGB32);
    std::optional<QImage> redThumbnail;
    cache.perform([&] {
        heavyThumbnail = cache.thumbnail(heavy, "application/pdf", QSizeF(56, 56));
        ++done;
    });
    cache.perform([&] {
        redThumbnail = cache.thumbnail(dir.filePath("red.png"), "image/png", QSizeF(56, 56));
        ++done;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.runningCount() == 1; }, TestSupport::eventBoundMs));
    ASSERT_TRUE(playUntil([&] { return done == 2; }));
    EXPECT_FALSE(heavyThumbnail) << "given up";
    EXPECT_TRUE(redThumbnail) << "the next picture comes";

    QSignalSpy started(&renderer, &PdfPageRenderer::runningCountChanged);
    cache.perform([&] {
        heavyThumbnail = cache.thumbnail(heavy, "application/pdf", QSizeF(56, 56));
        ++done;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, TestSupport::eventBoundMs));
    EXPECT_FALSE(heavyThumbnail);
    EXPECT_EQ(started.count(), 0) << "not drawn again";
}

// A thumbnail held by a slow disk or a crowded machine is drawn when the
// file can be read, however long that takes on the clock; one whose tile
// left the screen meanwhile is drawn when the tile is shown again.
TEST_F(PdfRendererFixture, AThumbnailHeldByASlowDiskIsDrawnWhenAskedAgain)
{
    ThreadSafeImageCache cache;
    const QString first = twoPages();
    const QString second = dir.filePath("second.pdf");
    ASSERT_TRUE(QFile::copy(first, second));
    const QString gate = holdRenderer();
    const QSizeF size(56, 56);

    std::atomic_int done{0};
    std::optional<QImage> secondThumbnail = QImage(1, 1, QImage::Format_RGB32);
    std::optional<QImage> firstThumbnail;
    ImageRequestToken tile;
    cache.perform([&] {
        secondThumbnail = cache.thumbnail(second, "application/pdf", size, tile);
        ++done;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.runningCount() == 1; }, TestSupport::eventBoundMs));
    scheduler.advance(100 * PdfPageRenderer::boundSeconds);
    tile.cancel(); // the tile left the screen
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, TestSupport::eventBoundMs));
    EXPECT_FALSE(secondThumbnail);

    cache.perform([&] {
        firstThumbnail = cache.thumbnail(first, "application/pdf", size);
        ++done;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.runningCount() == 1; }, TestSupport::eventBoundMs));
    scheduler.advance(100 * PdfPageRenderer::boundSeconds);
    QCoreApplication::processEvents();
    TestSupport::writeFile(gate, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 2; }, TestSupport::eventBoundMs));
    EXPECT_TRUE(firstThumbnail) << "drawn once the disk answered";

    cache.perform([&] {
        secondThumbnail = cache.thumbnail(second, "application/pdf", size);
        ++done;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, TestSupport::eventBoundMs));
    EXPECT_TRUE(secondThumbnail) << "the tile shown again";
}

} // namespace
