#include "FilesPageFixture.h"

#include <QSignalSpy>

#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include "kit/ThinScrollBar.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/FilesGridArea.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

// Pictures of the files page for review, saved to the test-output folder
// ("shelf/files_page_*.png"), each checked to hold drawn content.
namespace {

struct FilesScreenshotFixture : FilesPageFixture {
    QString out;
    void SetUp() override
    {
        FilesPageFixture::SetUp();
        out = TestSupport::outputDirectory(QStringLiteral("shelf"));
    }
    void picture(const QString &name, const QColor &colour, QSize size = QSize(120, 80))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(root + "/" + name));
    }
    void pdf(const QString &name)
    {
        QPdfWriter writer(root + "/" + name);
        QPainter p(&writer);
        // A page that paints its paper: where a page paints nothing its
        // thumbnail stays transparent (black text on the island's black).
        p.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::white);
        p.setFont(QFont(QStringLiteral("sans"), 28));
        p.drawText(QRect(200, 200, 4000, 1000), QStringLiteral("Shelf PDF page"));
    }
    // The page in the island: its default size and the narrowest a small
    // screen leaves it.
    const QList<QSize> islandSizes{QSize(900, 366), QSize(700, 366)};

    // Lets artwork arrive and animations settle, then saves the page over
    // the island's black; the page must be laid out right at its size and
    // at `sizes`.
    QImage shoot(const QString &name, const QList<QSize> &sizes = {}, double settleSeconds = 1.0)
    {
        // Pictures are decoded on the pool: wait for the ones asked for.
        (void)QTest::qWaitFor(
            [&] {
                for (const StagingFileItem &item : provider->filteredFiles())
                    if (item.artwork && item.isPreviewable && !item.artwork->isLoaded())
                        return false;
                return true;
            },
            TestSupport::eventBoundMs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        scheduler.advance(settleSeconds);
        QCoreApplication::processEvents();
        QImage image(page->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(out + "/files_page_" + name + ".png")) << name.toStdString();
        EXPECT_TRUE(LayoutCheck::clean(page.get(), QList<QSize>{page->size()} + sizes)) << name.toStdString();
        return image;
    }
    static int colourCount(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        return colours.size();
    }
};

TEST_F(FilesScreenshotFixture, GridSelectionToolbarsAndDrag)
{
    folder("Projects");
    folder("Photos");
    picture("sunset.png", QColor(240, 120, 60));
    picture("sea.png", QColor(40, 110, 220), QSize(60, 140));
    pdf("manual.pdf");
    file("notes.txt", "hello shelf");
    file("hidden-entry.txt", "hidden");
    file("archive-with-a-very-long-name-that-is-cut-in-the-middle.zip", "zip");
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    p.setRemovedFromList(*visible("hidden-entry.txt"), true);
    provider->setShowsRemovedFiles(true);
    EXPECT_GT(colourCount(shoot("grid", islandSizes)), 20);

    p.selectFile(*visible("notes.txt"));
    shoot("selection", islandSizes);

    p.resize(700, 520);
    shoot("toolbar_compact");
    p.resize(900, 520);
    shoot("toolbar_regular");

    // A drag: the ghost, the preview over a folder, the folder's highlight.
    const QRectF source = frameOf("sunset.png");
    p.drag().dragGestureChanged(source.center(), source.center() + QPointF(6, 0));
    p.drag().dragGestureChanged(source.center(), frameOf("Projects").center());
    ASSERT_TRUE(p.drag().moveToFolderTargetID());
    // The drag image floats over the folder's cell, name over name.
    p.gridArea()->viewport()->setProperty("layoutCheckFloatingText", true);
    shoot("drag_folder");
    p.gridArea()->viewport()->setProperty("layoutCheckFloatingText", false);
    p.drag().dragGestureEnded(QPointF(-100, -100));
}

TEST_F(FilesScreenshotFixture, FloatingSendCellDuringADrag)
{
    // A second apart: the date order (newest first) is the same on every run.
    for (int i = 0; i < 40; ++i)
        file(QString("n%1.txt").arg(i, 2, 10, QChar('0')), "x", 1700000000 + i);
    FilesGridView &p = makePage();
    p.gridArea()->verticalScrollBar()->setValue(150);
    const QString name = provider->filteredFiles().at(10).name;
    const QRectF source = frameOf(name);
    p.drag().dragGestureChanged(source.center(), source.center() + QPointF(6, 0));
    p.drag().dragGestureChanged(source.center(), p.geometry().floatingSendFrame().center());
    ASSERT_TRUE(p.drag().shouldShowFloatingSendCell());
    // The drag image floats over the send cell.
    p.gridArea()->viewport()->setProperty("layoutCheckFloatingText", true);
    shoot("drag_send");
    p.drag().dragGestureEnded(QPointF(-100, -100));
}

TEST_F(FilesScreenshotFixture, TheGridsScrollBarIsThinWithoutArrowsOnTheIslandsBlack)
{
    // A second apart: the date order (newest first) is the same on every run.
    for (int i = 0; i < 40; ++i)
        file(QString("n%1.txt").arg(i, 2, 10, QChar('0')), "x", 1700000000 + i);
    FilesGridView &p = makePage();
    auto *bar = qobject_cast<ThinScrollBar *>(p.gridArea()->verticalScrollBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->tone(), ThinScrollBar::Tone::island);
    bar->setValue(150);
    const QImage shot = shoot("scrolled");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_LE(bar->width(), ThinScrollBar::metrics(ThinScrollBar::Tone::island).thickness);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
    // Over the island's black only the faint knob shows; the track is clear.
    const QRect onPage(bar->mapTo(page.get(), QPoint(0, 0)), bar->size());
    const QRectF knob = bar->knobRect().translated(onPage.topLeft()).adjusted(-1, -1, 1, 1);
    ASSERT_FALSE(knob.isEmpty());
    int lit = 0;
    for (int y = onPage.top() * 2; y < (onPage.bottom() + 1) * 2; ++y) {
        for (int x = onPage.left() * 2; x < (onPage.right() + 1) * 2; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (knob.contains(QPointF(x + 0.5, y + 0.5) / 2))
                EXPECT_LT(c.lightness(), 80) << x << "," << y;
            else if (c.lightness() > 8)
                ++lit;
        }
    }
    EXPECT_EQ(lit, 0) << "the track is drawn";
}

TEST_F(FilesScreenshotFixture, StatesAndAuthorisation)
{
    makePage();
    shoot("empty_folder", islandSizes);
    // The file comes while no page watches the folder: a change the watcher
    // reported late would reload the folder while the next picture is taken.
    page.reset();
    file("a.txt");
    makePage();
    ASSERT_EQ(provider->files().size(), 1);
    provider->setSearchText("nothing matches");
    shoot("empty_search", islandSizes);
    EXPECT_EQ(page->placeholder(), FilesGridView::Placeholder::emptySearch);
    page.reset();

    FileDataLocation unauthorised = location;
    unauthorised.bookmark.reset();
    location = unauthorised;
    provider->useLocation(unauthorised);
    makePage();
    EXPECT_GT(colourCount(shoot("authorization", islandSizes)), 20);
}

TEST_F(FilesScreenshotFixture, PreviewCards)
{
    picture("photo.png", QColor(90, 180, 90), QSize(300, 200));
    pdf("paper.pdf");
    file("readme.txt", "第一行\nSecond line of the shelf's text preview.\n");
    file("blob.bin", QByteArray("\x00\x01\x02\x03", 4));
    TestSupport::writeFile(root + "/broken.png", "not really a picture");
    FilesGridView &p = makePage();
    struct Case {
        const char *file;
        FilePreviewKind kind;
        const char *shot;
    };
    const Case cases[] = {
        {"photo.png", FilePreviewKind::image, "preview_image"},
        {"paper.pdf", FilePreviewKind::pdf, "preview_pdf"},
        {"readme.txt", FilePreviewKind::text, "preview_text"},
        {"blob.bin", FilePreviewKind::icon, "preview_icon"},
        {"broken.png", FilePreviewKind::failure, "preview_failure"},
    };
    for (const Case &c : cases) {
        const auto item = visible(c.file);
        ASSERT_TRUE(item) << c.file;
        QSignalSpy pictureShown(p.previewOverlay(), &FilePreviewOverlay::pictureShown);
        QSignalSpy textShown(p.previewOverlay(), &FilePreviewOverlay::textShown);
        QSignalSpy read(p.previewOverlay(), &FilePreviewOverlay::contentRead);
        p.setPreviewFile(*item);
        // A file's contents are read off the main thread (a PDF's by its renderer).
        if (c.kind != FilePreviewKind::pdf) {
            ASSERT_TRUE(read.wait(TestSupport::eventBoundMs)) << c.file;
        }
        EXPECT_EQ(p.previewOverlay()->shownKind(), c.kind) << c.file;
        EXPECT_TRUE(p.previewOverlay()->holdsAccess());
        if (c.kind == FilePreviewKind::image) {
            // Decoded off the main thread: the picture, not its icon, is shot.
            ASSERT_EQ(pictureShown.size(), 1) << c.file;
            QWidget *content = p.previewOverlay()->contentView();
            EXPECT_EQ(content->grab().toImage().pixelColor(content->width() / 2, content->height() / 2),
                      QColor(90, 180, 90));
        }
        if (c.kind == FilePreviewKind::text) {
            // Read and decoded off the main thread: the text, not the empty page, is shot.
            ASSERT_EQ(textShown.size(), 1) << c.file;
        }
        if (c.kind == FilePreviewKind::pdf) {
            // The page is rendered off the main thread once the view first
            // paints: the picture shows its text, not the blank page.
            scheduler.advance(1);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QImage shown = p.previewOverlay()->contentView()->grab().toImage();
                    for (int y = 0; y < shown.height(); y += 2)
                        for (int x = 0; x < shown.width(); x += 2)
                            if (qGray(shown.pixel(x, y)) < 60)
                                return true;
                    return false;
                },
                TestSupport::eventBoundMs))
                << "the page's text";
        }
        shoot(c.shot);
        // The card over the dimmed page covers the toolbar where the page is
        // low: the card is checked on its own in the island's sizes.
        for (const QSize &size : islandSizes) {
            p.resize(size);
            EXPECT_TRUE(LayoutCheck::clean(p.previewOverlay(), {size})) << c.shot;
        }
        p.resize(800, 520);
        p.setPreviewFile(std::nullopt);
        EXPECT_FALSE(p.previewOverlay()->holdsAccess()) << "closing lets go of the folder";
    }
}

} // namespace
