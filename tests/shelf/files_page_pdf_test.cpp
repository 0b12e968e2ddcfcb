#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "FilesPageFixture.h"
#include "core/filedata/UserFileReads.h"
#include "kit/images/PdfPageRenderer.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/PdfPagesView.h"
#include "support/GroupProcess.h"
#include "support/HeavyPdf.h"
#include "support/PdfFixtures.h"

#include <sched.h>

namespace {

struct FilesPagePdfFixture : FilesPageFixture {
    PdfPageRenderer &renderer = PdfPageRenderer::shared();

    void SetUp() override
    {
        // A heavy page is given up after this much of the processor's time
        // (a second's, stretched for a slower run: the sanitizer's).
        PdfPageRenderer::setCpuBound(TestSupport::timeFactor());
        FilesPageFixture::SetUp();
    }
    void TearDown() override
    {
        page.reset();
        // Nothing a test started outlives it.
        EXPECT_TRUE(playUntil([&] { return renderer.runningCount() == 0; }));
        PdfPageRenderer::setCpuBound(0);
        FilesPageFixture::TearDown();
    }
    bool playUntil(const std::function<bool()> &condition)
    {
        return TestSupport::followClockUntil(scheduler, condition);
    }
    // Space on `name`'s tile, until the card shows its PDF or says it
    // cannot; the clock goes as the user's does meanwhile.
    bool preview(FilesGridView &p, const QString &name)
    {
        p.selectFile(*visible(name));
        QSignalSpy shown(p.previewOverlay(), &FilePreviewOverlay::pdfShown);
        return key(Qt::Key_Space) && playUntil([&] { return shown.count() > 0; });
    }
    // A page of black text on white paper; `pages` of them.
    void paper(const QString &name, int pages = 1)
    {
        QPdfWriter writer(root + "/" + name);
        QPainter p(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            p.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::white);
            p.setFont(QFont(QStringLiteral("sans"), 40));
            p.drawText(QRect(300, 300, 6000, 1500), QStringLiteral("MMMM page %1").arg(i + 1));
        }
    }
    const StagingFileArtwork *artwork(const QString &name) const
    {
        const StagingFileItem *listed = item(name);
        return listed && listed->artwork ? listed->artwork.get() : nullptr;
    }
    // Whether the renderer's process is drawing `name` (it holds the file open).
    bool drawing(const QString &name) const
    {
        for (const qint64 pid : renderer.runningProcessIds()) {
            const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
            for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System))
                if (fd.symLinkTarget() == root + "/" + name)
                    return true;
        }
        return false;
    }
    // A queued call to the main thread answered: it is not held.
    bool pinged()
    {
        bool answered = false;
        QMetaObject::invokeMethod(qApp, [&] { answered = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&] { return answered; }, TestSupport::eventBoundMs);
    }
    static bool hasInk(QWidget *view)
    {
        const QImage shown = view->grab().toImage();
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2)
                if (qGray(shown.pixel(x, y)) < 60)
                    return true;
        return false;
    }
};

// A heavy PDF (a map's few hundred thousand lines) in the shelf: while its
// thumbnail is drawing, the page answers, Space on another PDF previews it
// with its page drawn; once it has used its processor time the heavy
// thumbnail is given up (the file keeps its icon), and Space on the heavy
// one says the preview cannot be opened. Before, QtPdf's one lock held the preview's document on the
// main thread until the heavy page was drawn, minutes later.
TEST_F(FilesPagePdfFixture, AHeavyPdfHoldsNeitherThePageNorAnotherPdfsPreview)
{
    ASSERT_TRUE(TestSupport::writeHeavyPdf(root + "/map.pdf"));
    paper("paper.pdf");
    FilesGridView &p = makePage();
    ASSERT_TRUE(artwork("map.pdf") && artwork("paper.pdf"));
    // The heavy thumbnail is drawing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawing("map.pdf"); }, TestSupport::eventBoundMs));
    EXPECT_TRUE(pinged());

    p.selectFile(*visible("paper.pdf"));
    QSignalSpy shown(p.previewOverlay(), &FilePreviewOverlay::pdfShown);
    ASSERT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(p.previewFile());
    EXPECT_TRUE(pinged());
    ASSERT_TRUE(shown.count() > 0 || shown.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::pdf);
    auto *pages = qobject_cast<PdfPagesView *>(p.previewOverlay()->contentView());
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->pageCount(), 1);
    EXPECT_TRUE(hasInk(pages)) << "the page's text";
    EXPECT_TRUE(drawing("map.pdf")) << "the heavy page is still drawing meanwhile";
    EXPECT_FALSE(artwork("map.pdf")->thumbnail());

    ASSERT_TRUE(key(Qt::Key_Escape));
    ASSERT_TRUE(playUntil([&] { return !drawing("map.pdf"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return artwork("map.pdf")->isLoaded(); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(artwork("map.pdf")->thumbnail()) << "given up: the file keeps its icon";
    EXPECT_FALSE(artwork("map.pdf")->icon().isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return artwork("paper.pdf")->thumbnail().has_value(); },
                                TestSupport::eventBoundMs))
        << "the other PDF's thumbnail";

    p.selectFile(*visible("map.pdf"));
    ASSERT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::pdf);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawing("map.pdf"); }, TestSupport::eventBoundMs));
    EXPECT_TRUE(pinged());
    shown.clear();
    ASSERT_TRUE(playUntil([&] { return shown.count() > 0; }));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::failure);
    auto *label = qobject_cast<QLabel *>(p.previewOverlay()->contentView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromUtf8("无法打开快速查看。"));
    EXPECT_EQ(renderer.runningCount(), 0);
}

// PDFs whose pages take long to draw (their renderers held, as by a slow
// disk or a crowded machine) hold none of the threads that read the shelf's
// pictures: a picture listed after more of them than there are such
// threads shows its thumbnail meanwhile, and each PDF shows its page once
// drawn. Before, each reading thread waited for its PDF's renderer, and
// the picture waited for them all.
TEST_F(FilesPagePdfFixture, PdfPagesBeingDrawnHoldNoThreadThatReadsPictures)
{
    QTemporaryDir scripts;
    const QString gate = scripts.filePath(QStringLiteral("gate"));
    const QString held = scripts.filePath(QStringLiteral("held-renderer"));
    ASSERT_TRUE(TestSupport::writeHeldRenderer(held, gate, QStringLiteral(TARROWIN_PDF_RENDERER)));
    PdfPageRenderer::setProgram(held);
    const int pdfs = UserFileReads::width + 1;
    for (int i = 0; i < pdfs; ++i) {
        const QString name = QStringLiteral("paper-%1.pdf").arg(i);
        paper(name);
        setModificationTime(root + "/" + name, 2'000'000'000 - i);
    }
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(root + "/red.png"));
    setModificationTime(root + "/red.png", 1'000'000'000); // the oldest: listed last
    makePage();
    ASSERT_TRUE(artwork("red.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return artwork("red.png")->thumbnail().has_value(); },
                                TestSupport::eventBoundMs))
        << "the picture waited for the PDFs' pages";
    EXPECT_GE(renderer.runningCount(), 1) << "the pages are still held";

    TestSupport::writeFile(gate, "open");
    for (int i = 0; i < pdfs; ++i) {
        const StagingFileArtwork *pdf = artwork(QStringLiteral("paper-%1.pdf").arg(i));
        ASSERT_TRUE(pdf);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pdf->thumbnail().has_value(); }, TestSupport::eventBoundMs)) << i;
    }
}

// The preview's pages: each drawn when it comes into view, the pages far
// from view let go; closing the card ends a render still running.
TEST_F(FilesPagePdfFixture, PreviewPagesAreDrawnAsTheyComeIntoView)
{
    paper("long.pdf", 12);
    ASSERT_TRUE(TestSupport::writeHeavyPdf(root + "/map.pdf"));
    FilesGridView &p = makePage();
    p.selectFile(*visible("long.pdf"));
    QSignalSpy shown(p.previewOverlay(), &FilePreviewOverlay::pdfShown);
    ASSERT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(shown.wait(TestSupport::eventBoundMs));
    auto *pages = qobject_cast<PdfPagesView *>(p.previewOverlay()->contentView());
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->pageCount(), 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages->isRendering(); }, TestSupport::eventBoundMs));
    EXPECT_TRUE(pages->isPageDrawn(0));
    EXPECT_TRUE(pages->isPageDrawn(1)) << "the page below the one in view";
    EXPECT_FALSE(pages->isPageDrawn(6));
    EXPECT_TRUE(hasInk(pages));

    pages->verticalScrollBar()->setValue(int(pages->pageRect(10).top()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages->isPageDrawn(10) && !pages->isRendering(); },
                                TestSupport::eventBoundMs));
    EXPECT_TRUE(hasInk(pages)) << "the page scrolled to";
    EXPECT_FALSE(pages->isPageDrawn(0)) << "far from view: let go";
    EXPECT_LE(pages->drawnPageCount(), 2 * PdfPagesView::keptAround + 3);

    ASSERT_TRUE(key(Qt::Key_Escape));
    scheduler.advance(1);
    p.selectFile(*visible("map.pdf"));
    ASSERT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *view = qobject_cast<PdfPagesView *>(p.previewOverlay()->contentView());
            return view && view->isRendering();
        },
        TestSupport::eventBoundMs));
    const int running = renderer.runningCount();
    ASSERT_TRUE(key(Qt::Key_Escape));
    scheduler.advance(1); // faded out: the content goes
    EXPECT_EQ(p.previewOverlay()->contentView(), nullptr);
    EXPECT_EQ(renderer.runningCount(), running - 1) << "closing ends the preview's render";
}

// With every core kept busy (stress-ng beside the application, as a
// compile keeps them), a one-page PDF and one of 5,000 pages preview with
// their first page drawn, however long the clock runs meanwhile.
TEST_F(FilesPagePdfFixture, PdfsPreviewWhileEveryCoreIsBusy)
{
    paper("one.pdf");
    ASSERT_TRUE(TestSupport::writeLongPdf(root + "/long.pdf", 5000));
    cpu_set_t cores;
    ASSERT_EQ(::sched_getaffinity(0, sizeof cores, &cores), 0);
    GroupProcess stress;
    stress.setStandardOutputFile(QProcess::nullDevice());
    stress.setStandardErrorFile(QProcess::nullDevice());
    // Two workers for each core this test may use.
    const int workers = 2 * CPU_COUNT(&cores);
    stress.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(workers),
                                               QStringLiteral("--timeout"),
                                               QStringLiteral("%1s").arg(TestSupport::eventBoundMs / 1000)});
    ASSERT_TRUE(stress.waitForStarted(TestSupport::eventBoundMs)) << "stress-ng is installed";
    // Its workers run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray children = TestSupport::readFile(
                QStringLiteral("/proc/%1/task/%1/children").arg(stress.processId()));
            return children.trimmed().split(' ').size() >= workers;
        },
        TestSupport::eventBoundMs));

    FilesGridView &p = makePage();
    const struct {
        const char *name;
        int pages;
    } cases[] = {{"one.pdf", 1}, {"long.pdf", 5000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(preview(p, QString::fromUtf8(c.name)));
        ASSERT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::pdf) << "the card shows the document";
        auto *pages = qobject_cast<PdfPagesView *>(p.previewOverlay()->contentView());
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->pageCount(), c.pages);
        EXPECT_TRUE(pages->isPageDrawn(0));
        EXPECT_TRUE(hasInk(pages)) << "the first page's text";
        ASSERT_TRUE(key(Qt::Key_Escape));
        ASSERT_TRUE(playUntil([&] { return p.previewOverlay()->contentView() == nullptr; }));
    }
}

// An encrypted PDF's card says that it needs its password, not that it
// cannot be opened.
TEST_F(FilesPagePdfFixture, AnEncryptedPdfSaysItNeedsAPassword)
{
    paper("plain.pdf");
    ASSERT_TRUE(TestSupport::writeEncryptedPdf(root + "/plain.pdf", root + "/secret.pdf"));
    FilesGridView &p = makePage();
    ASSERT_TRUE(preview(p, QStringLiteral("secret.pdf")));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::failure);
    auto *label = qobject_cast<QLabel *>(p.previewOverlay()->contentView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromUtf8("此 PDF 需要密码。"));
}

} // namespace
