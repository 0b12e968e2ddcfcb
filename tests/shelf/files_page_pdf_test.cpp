#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "FilesPageFixture.h"
#include "kit/images/PdfPageRenderer.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/PdfPagesView.h"
#include "support/HeavyPdf.h"

namespace {

struct FilesPagePdfFixture : FilesPageFixture {
    PdfPageRenderer &renderer = PdfPageRenderer::shared();

    void TearDown() override
    {
        page.reset();
        // Nothing a test started outlives it.
        scheduler.advance(PdfPageRenderer::boundSeconds + 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return renderer.runningCount() == 0; }, TestSupport::eventBoundMs));
        FilesPageFixture::TearDown();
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
    // Whether the renderer's process is drawing `name` (its input is the file).
    bool drawing(const QString &name) const
    {
        for (const qint64 pid : renderer.runningProcessIds())
            if (QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(pid)).symLinkTarget() == root + "/" + name)
                return true;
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
// with its page drawn; at the bound the heavy thumbnail is given up (the
// file keeps its icon), and Space on the heavy one says the preview cannot
// be opened. Before, QtPdf's one lock held the preview's document on the
// main thread until the heavy page was drawn, minutes later.
TEST_F(FilesPagePdfFixture, AHeavyPdfHoldsNeitherThePageNorAnotherPdfsPreview)
{
    ASSERT_TRUE(TestSupport::writeHeavyPdf(root + "/map.pdf"));
    paper("paper.pdf");
    FilesGridView &p = makePage();
    ASSERT_TRUE(artwork("map.pdf") && artwork("paper.pdf"));
    // The cache's thread draws the thumbnails one after the other; the
    // heavy one is drawing.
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
    EXPECT_FALSE(artwork("map.pdf")->isLoaded());

    ASSERT_TRUE(key(Qt::Key_Escape));
    scheduler.advance(PdfPageRenderer::boundSeconds + 0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return artwork("map.pdf")->isLoaded(); }, TestSupport::eventBoundMs));
    EXPECT_FALSE(artwork("map.pdf")->thumbnail()) << "given up: the file keeps its icon";
    EXPECT_FALSE(artwork("map.pdf")->icon().isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return artwork("paper.pdf")->isLoaded(); }, TestSupport::eventBoundMs));
    EXPECT_TRUE(artwork("paper.pdf")->thumbnail()) << "the other PDF's thumbnail";

    p.selectFile(*visible("map.pdf"));
    ASSERT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::pdf);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawing("map.pdf"); }, TestSupport::eventBoundMs));
    EXPECT_TRUE(pinged());
    shown.clear();
    scheduler.advance(PdfPageRenderer::boundSeconds + 0.1);
    ASSERT_TRUE(shown.count() > 0 || shown.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::failure);
    auto *label = qobject_cast<QLabel *>(p.previewOverlay()->contentView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromUtf8("无法打开快速查看。"));
    EXPECT_EQ(renderer.runningCount(), 0);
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

} // namespace
