#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <thread>

#include <signal.h>
#include <sys/stat.h>

#include "foundation/Scheduler.h"
#include "kit/images/PdfPageRenderer.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "support/HeavyPdf.h"
#include "support/TestSupport.h"

namespace {

struct PdfRendererFixture : ::testing::Test {
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    PdfPageRenderer &renderer = PdfPageRenderer::shared();

    void SetUp() override { PdfPageRenderer::setProgram(QStringLiteral(TARROWIN_PDF_RENDERER)); }
    void TearDown() override
    {
        // Nothing a test started outlives it.
        scheduler.advance(PdfPageRenderer::boundSeconds + 1);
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
        bool gaveUp = false;
    };
    std::shared_ptr<Answer> render(const QString &path, int page, QSize box, bool sizes = false)
    {
        auto answer = std::make_shared<Answer>();
        PdfPageRenderer::Request request{QFile::encodeName(path), page, box, sizes};
        renderer.render(request, nullptr, [answer](std::optional<PdfPageRenderer::Result> result, bool gaveUp) {
            EXPECT_FALSE(answer->answered) << "answered once";
            answer->answered = true;
            answer->result = std::move(result);
            answer->gaveUp = gaveUp;
        });
        return answer;
    }
    bool waitFor(const std::shared_ptr<Answer> &answer)
    {
        return QTest::qWaitFor([&] { return answer->answered; }, TestSupport::eventBoundMs);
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

// What cannot be drawn gives nothing, never a picture or a hang: a missing
// file, a damaged one, a page past the end, a pipe (never opened to be
// read), a folder.
TEST_F(PdfRendererFixture, WhatCannotBeDrawnGivesNothing)
{
    const QString good = twoPages();
    TestSupport::writeFile(dir.filePath("damaged.pdf"), "%PDF-1.4\nnot really\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.pdf")).constData(), 0600), 0);
    const struct {
        QString path;
        int page;
    } cases[] = {{dir.filePath("missing.pdf"), 0}, {dir.filePath("damaged.pdf"), 0}, {good, 2},
                 {dir.filePath("pipe.pdf"), 0}, {dir.path(), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto answer = render(c.path, c.page, QSize(40, 40));
        ASSERT_TRUE(waitFor(answer));
        EXPECT_FALSE(answer->result);
        EXPECT_FALSE(answer->gaveUp);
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
// renderer's process's, not ours); at the bound (on the Scheduler) it is
// given up and its process killed.
TEST_F(PdfRendererFixture, AHeavyPageIsGivenUpAtTheBoundAndItsProcessKilled)
{
    const QString heavy = dir.filePath("heavy.pdf");
    ASSERT_TRUE(TestSupport::writeHeavyPdf(heavy));
    const auto slow = render(heavy, 0, QSize(112, 112));
    ASSERT_EQ(renderer.runningCount(), 1);
    const QList<qint64> pids = renderer.runningProcessIds();
    ASSERT_EQ(pids.size(), 1);

    bool pinged = false;
    QMetaObject::invokeMethod(qApp, [&] { pinged = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pinged; }, TestSupport::eventBoundMs));
    const auto small = render(twoPages(), 0, QSize(50, 50));
    ASSERT_TRUE(waitFor(small));
    EXPECT_TRUE(small->result) << "drawn while the heavy page draws";
    EXPECT_FALSE(slow->answered) << "the heavy page is still drawing";

    scheduler.advance(PdfPageRenderer::boundSeconds - 0.1);
    EXPECT_FALSE(slow->answered) << "not before the bound";
    scheduler.advance(0.2);
    ASSERT_TRUE(slow->answered) << "given up at the bound";
    EXPECT_FALSE(slow->result);
    EXPECT_TRUE(slow->gaveUp);
    EXPECT_EQ(renderer.runningCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pids.first()); }, TestSupport::eventBoundMs))
        << "its process killed and reaped";
}

// A render whose asker goes is ended at once: its process is killed.
TEST_F(PdfRendererFixture, ARenderWhoseAskerGoesIsEnded)
{
    const QString heavy = dir.filePath("heavy.pdf");
    ASSERT_TRUE(TestSupport::writeHeavyPdf(heavy));
    auto asker = std::make_unique<QObject>();
    bool answered = false;
    renderer.render({QFile::encodeName(heavy), 0, QSize(300, 300), false}, asker.get(),
                    [&](std::optional<PdfPageRenderer::Result>, bool) { answered = true; });
    const QList<qint64> pids = renderer.runningProcessIds();
    ASSERT_EQ(pids.size(), 1);
    asker.reset();
    EXPECT_EQ(renderer.runningCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pids.first()); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(answered);
}

// The image cache's PDF thumbnail waits on the cache's thread, never on the
// main thread; a page given up at the bound leaves the file its icon, the
// pictures asked after it then come, and it is not drawn again until the
// file changes.
TEST_F(PdfRendererFixture, AHeavyThumbnailIsGivenUpAndNotTriedAgain)
{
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
    scheduler.advance(PdfPageRenderer::boundSeconds + 0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 2; }, TestSupport::eventBoundMs));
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

} // namespace
