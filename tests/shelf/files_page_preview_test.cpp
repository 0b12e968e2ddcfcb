#include "FilesPageFixture.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "avi_support.h"
#include "core/filedata/UserFileReads.h"
#include "core/image/ImageDecodeBound.h"
#include "foundation/AppIdentity.h"
#include "kit/Theme.h"
#include "kit/grid/GridRevealScheduler.h"
#include "platform/testing/FakeAppearanceSource.h"
#include "shelf/FreedesktopThumbnails.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesPageStates.h"
#include "shelf/page/FilesToolbar.h"
#include "support/LargePng.h"
#include "support/OtherPictureFormats.h"
#include "support/PhonePictures.h"
#include "support/LayoutCheck.h"
#include "support/PaintedText.h"
#include "support/TestSupport.h"
#include "support/TextEncodings.h"

namespace {

using Content = FilesGridView::Content;
using Placeholder = FilesGridView::Placeholder;

TEST_F(FilesPageFixture, ClicksPassThroughTheClosingPreviewToTheGrid)
{
    file("a.txt", "hello");
    file("b.txt", "world");
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.selectFile(*visible("a.txt"));
    ASSERT_TRUE(key(Qt::Key_Space));
    scheduler.advance(1);
    ASSERT_TRUE(p.previewOverlay()->isVisible());
    ASSERT_TRUE(key(Qt::Key_Escape));
    scheduler.advance(0.05);
    ASSERT_TRUE(p.previewOverlay()->isVisible()) << "the card is still fading out";
    // A click on a file beneath the fading card, through the window as the
    // pointer gives it.
    const QPoint at = p.gridArea()->viewport()->mapTo(&p, frameOf("b.txt").center().toPoint());
    QTest::mouseClick(p.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(p.selectedFileIDs(), QSet<QString>{root + "/b.txt"});
}

// The card comes and goes scaled from 0.92 about its centre and faded,
// its buttons and content drawn with it: a button never shows brighter
// than the card it sits on allows.
TEST_F(FilesPageFixture, ThePreviewCardScalesAndFadesWithItsButtons)
{
    file("a.txt", "hello");
    FilesGridView &p = makePage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    FilePreviewOverlay *overlay = p.previewOverlay();
    QWidget *card = overlay->card();
    const auto render = [&] {
        QImage image(p.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        p.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // The brightest point of a widget's place on the page.
    const auto brightest = [&](const QImage &image, QWidget *widget) {
        const QRect at(widget->mapTo(&p, QPoint(0, 0)), widget->size());
        int most = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left(); x <= at.right(); ++x)
                most = std::max(most, qGray(image.pixel(x, y)));
        return most;
    };
    // The toolbar's search field, undimmed: how far the backdrop has come
    // is read from how much it darkens it (black at 60 % when open).
    QWidget *beneath = p.toolbar()->searchField();
    const int undimmed = brightest(render(), beneath);
    ASSERT_GT(undimmed, 100);
    struct Frame {
        double opacity;
        double scale;
        double backdrop; // 0…1, read from the picture
        int openBrightness;
        int closeBrightness;
    };
    const auto frame = [&] {
        const QImage image = render();
        return Frame{overlay->cardOpacity(), overlay->cardScale(),
                     (1 - double(brightest(image, beneath)) / undimmed) / 0.6, brightest(image, overlay->openButton()),
                     brightest(image, overlay->closeButton())};
    };
    // Each frame: the card's look follows the backdrop's, and the buttons
    // are drawn no brighter than the card allows of their open brightness.
    const auto checkFollows = [&](const Frame &f, const Frame &open, const char *when) {
        EXPECT_NEAR(f.scale, FilePreviewOverlay::hiddenScale + (1 - FilePreviewOverlay::hiddenScale) * f.opacity, 0.002)
            << when;
        EXPECT_NEAR(f.opacity, f.backdrop, 0.05) << when << ": the card fades with the backdrop";
        for (QWidget *part : {static_cast<QWidget *>(overlay->openButton()), static_cast<QWidget *>(overlay->closeButton()),
                              overlay->contentView()})
            EXPECT_TRUE(part && card->isAncestorOf(part)) << when << ": drawn as part of the card";
        EXPECT_LE(f.openBrightness, f.backdrop * open.openBrightness + 12) << when << " at " << f.backdrop;
        EXPECT_LE(f.closeBrightness, f.backdrop * open.closeBrightness + 12) << when << " at " << f.backdrop;
    };

    p.selectFile(*visible("a.txt"));
    ASSERT_TRUE(key(Qt::Key_Space));
    const Frame opening = frame();
    EXPECT_DOUBLE_EQ(opening.scale, FilePreviewOverlay::hiddenScale);
    EXPECT_DOUBLE_EQ(opening.opacity, 0);
    scheduler.advance(0.06);
    const Frame openingMiddle = frame();
    EXPECT_GT(openingMiddle.opacity, 0.1);
    EXPECT_LT(openingMiddle.opacity, 0.9);
    scheduler.advance(1);
    const Frame open = frame();
    EXPECT_DOUBLE_EQ(open.opacity, 1);
    EXPECT_DOUBLE_EQ(open.scale, 1);
    EXPECT_FALSE(card->graphicsEffect()->isEnabled()) << "the open card draws as it is";
    EXPECT_GT(open.openBrightness, 60);
    EXPECT_GT(open.closeBrightness, 60);
    checkFollows(opening, open, "opening");
    checkFollows(openingMiddle, open, "halfway open");

    ASSERT_TRUE(key(Qt::Key_Escape));
    const Frame closing = frame();
    EXPECT_DOUBLE_EQ(closing.opacity, 1);
    checkFollows(closing, open, "closing");
    EXPECT_FALSE(overlay->holdsAccess()) << "the folder is let go at once";
    QList<Frame> closingFrames;
    for (int i = 0; i < 5; ++i) {
        scheduler.advance(0.04);
        closingFrames << frame();
        checkFollows(closingFrames.last(), open, "closing");
    }
    EXPECT_LT(closingFrames.last().opacity, 0.5);
    EXPECT_GT(closingFrames.last().opacity, 0.0);
    EXPECT_TRUE(overlay->isVisible()) << "still fading";
    scheduler.advance(1);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_DOUBLE_EQ(overlay->cardScale(), FilePreviewOverlay::hiddenScale);
    EXPECT_DOUBLE_EQ(overlay->cardOpacity(), 0);
    EXPECT_EQ(overlay->contentView(), nullptr) << "the content goes once the card has faded out";
}

// Every preview is drawn on the card's own fill: nothing inside the card
// paints an opaque background (the window system would leave its area to
// it alone while the card fades, and the screen keeps what it showed).
TEST_F(FilesPageFixture, NothingInTheCardPaintsAnOpaqueBackground)
{
    file("notes.txt", "hello");
    {
        QPdfWriter writer(root + "/paper.pdf");
        QPainter(&writer).drawText(QPoint(100, 100), QStringLiteral("page"));
    }
    file("blob.bin", QByteArray("\x00\x01", 2));
    FilesGridView &p = makePage();
    for (const char *name : {"notes.txt", "paper.pdf", "blob.bin"}) {
        p.setPreviewFile(*visible(QString::fromLatin1(name)));
        ASSERT_NE(p.previewOverlay()->contentView(), nullptr) << name;
        for (QWidget *w : p.previewOverlay()->card()->findChildren<QWidget *>()) {
            EXPECT_FALSE(w->testAttribute(Qt::WA_OpaquePaintEvent)) << name << ": " << w->metaObject()->className();
            EXPECT_FALSE(w->autoFillBackground() && w->palette().brush(w->backgroundRole()).isOpaque())
                << name << ": " << w->metaObject()->className() << " fills its background";
        }
        p.setPreviewFile(std::nullopt);
    }
}

// Space on what has no preview of its contents shows its large icon with
// kind and size; a file that cannot be opened shows the failure text.
TEST_F(FilesPageFixture, SpaceOnAFolderOrAnUnpreviewableFileShowsItsIconOrTheFailureText)
{
    folder("Projects");
    file("gone.txt", "soon gone");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    FilesGridView &p = makePage();
    struct Case {
        const char *name;
        FilePreviewKind kind;
    };
    const Case cases[] = {{"Projects", FilePreviewKind::icon}, {"pipe", FilePreviewKind::icon},
                          {"gone.txt", FilePreviewKind::failure}};
    for (const Case &c : cases) {
        const auto item = visible(c.name);
        ASSERT_TRUE(item) << c.name;
        if (c.kind == FilePreviewKind::failure) {
            ASSERT_TRUE(QFile::remove(root + "/" + c.name)); // still listed, no longer there
        }
        QSignalSpy read(p.previewOverlay(), &FilePreviewOverlay::contentRead);
        p.selectFile(*item);
        ASSERT_TRUE(key(Qt::Key_Space)) << c.name;
        ASSERT_TRUE(p.previewFile()) << c.name;
        // A file's contents are read off the main thread (a folder's are not read).
        if (!item->isDirectory) {
            ASSERT_TRUE(read.wait(TestSupport::eventBoundMs)) << c.name;
        }
        EXPECT_EQ(p.previewOverlay()->shownKind(), c.kind) << c.name;
        auto *label = qobject_cast<QLabel *>(p.previewOverlay()->contentView());
        if (c.kind == FilePreviewKind::failure) {
            ASSERT_TRUE(label) << c.name;
            EXPECT_EQ(label->text(), QString::fromUtf8("无法打开快速查看。"));
        } else {
            EXPECT_FALSE(label) << c.name << " shows its icon, kind and size";
            // A folder shows the total it holds once measured (an empty one: 0 B).
            if (item->isDirectory && p.previewOverlay()->footerSizeText().isEmpty()) {
                QSignalSpy measured(p.previewOverlay(), &FilePreviewOverlay::folderSizeShown);
                ASSERT_TRUE(measured.wait(TestSupport::eventBoundMs)) << c.name;
            }
            QString texts; // runs split where the font falls back
            for (const PaintedTextRun &run : PaintedText::record(p.previewOverlay()->contentView()).runs)
                texts += run.text;
            const QString caption = item->kind + QStringLiteral(" · ") + StagingFileItem::formatSize(item->size);
            EXPECT_EQ(texts, caption) << c.name;
        }
        ASSERT_TRUE(key(Qt::Key_Escape));
        scheduler.advance(1);
    }
}

TEST_F(FilesPageFixture, ThePreviewClosesWhenTheIslandStopsAcceptingTheKeyboard)
{
    file("a.txt", "hello");
    FilesGridView &p = makePage();
    p.selectFile(*visible("a.txt"));
    ASSERT_TRUE(key(Qt::Key_Space));
    ASSERT_TRUE(p.previewFile());
    EXPECT_TRUE(p.capturesKeys());
    EXPECT_EQ(keyboardRequests.value(keyboardRequests.size() - 1), true);
    p.setAcceptsKeyboard(false);
    EXPECT_FALSE(p.previewFile());
    EXPECT_EQ(p.selectedFileIDs().size(), 1) << "the selection stays";
    EXPECT_FALSE(p.capturesKeys());
    EXPECT_EQ(keyboardRequests.last(), false);
    p.setAcceptsKeyboard(true);
    EXPECT_FALSE(p.previewFile()) << "becoming true does nothing";
}

TEST_F(FilesPageFixture, SpacePreviewsTheFirstSelectedInDisplayOrder)
{
    file("a.txt");
    file("b.txt");
    provider->setSortOption(FileSortOption::name);
    FilesGridView &p = makePage();
    p.selectFile(*visible("b.txt"));
    provider->setSortOption(FileSortOption::name); // the selection survives a re-sort
    ASSERT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(p.previewFile()->name, "b.txt");
}

// A video gets the picture of the system's thumbnailer in place of the icon.
TEST_F(FilesPageFixture, APreviewedVideoShowsItsThumbnailInsteadOfTheIcon)
{
    if (!FreedesktopThumbnails::forMimeType(QStringLiteral("video/x-msvideo"), FreedesktopThumbnails::installed()))
        GTEST_SKIP() << "no thumbnailer for videos is installed";
    TestSupport::writeFile(root + "/clip.avi", motionJpegAvi(QColor(30, 200, 40)));
    FilesGridView &p = makePage();
    const auto clip = visible("clip.avi");
    ASSERT_TRUE(clip);
    QSignalSpy shown(p.previewOverlay(), &FilePreviewOverlay::thumbnailShown);
    p.setPreviewFile(*clip);
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::icon) << "the icon until the picture is there";
    ASSERT_TRUE(shown.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(p.previewOverlay()->shownKind(), FilePreviewKind::thumbnail);
    p.setPreviewFile(std::nullopt);

    // Its cell shows the same picture in place of the generic icon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clip->artwork->thumbnail().has_value(); }, TestSupport::eventBoundMs))
        << "the cell has no picture";
    const QImage picture = *clip->artwork->thumbnail();
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(56, 42)) << "fitted into the cell's 56 points";
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_LT(std::abs(centre.green() - 200) + std::abs(centre.red() - 30) + std::abs(centre.blue() - 40), 40)
        << "the video's own frame, not an icon: " << centre.name().toStdString();
    EXPECT_EQ(clip->isPreviewable, false) << "still opened by its application";
}

// A picture is decoded off the main thread: its icon shows until then, the
// picture of a file no longer shown is dropped, and an undecodable one
// ends in the failure text.
TEST_F(FilesPageFixture, APictureIsDecodedOffTheMainThreadAndAStaleOneIsDropped)
{
    const auto writePicture = [&](const QString &name, const QColor &color) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(root + "/" + name));
    };
    writePicture("red.png", Qt::red);
    writePicture("blue.png", Qt::blue);
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG");
        TestSupport::writeFile(root + "/cut.png", png.left(60)); // a header, then nothing
    }
    FilesGridView &p = makePage();
    FilePreviewOverlay *overlay = p.previewOverlay();
    const auto centreColour = [&] {
        QWidget *content = overlay->contentView();
        return content ? content->grab().toImage().pixelColor(content->width() / 2, content->height() / 2)
                       : QColor();
    };
    QSignalSpy shown(overlay, &FilePreviewOverlay::pictureShown);
    p.setPreviewFile(*visible("red.png"));
    EXPECT_EQ(overlay->shownKind(), FilePreviewKind::image);
    EXPECT_NE(centreColour(), QColor(Qt::red)) << "decoded on the main thread";
    p.setPreviewFile(*visible("blue.png"));
    ASSERT_TRUE(shown.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(centreColour(), QColor(Qt::blue));
    // The red picture's decoding has ended and its result was delivered.
    ASSERT_TRUE(UserFileReads::waitUntilIdle(TestSupport::eventBoundMs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(centreColour(), QColor(Qt::blue)) << "the stale picture replaced the shown one";
    EXPECT_EQ(shown.size(), 1);

    p.setPreviewFile(*visible("cut.png"));
    ASSERT_EQ(overlay->shownKind(), FilePreviewKind::image) << "its header reads as a picture";
    ASSERT_TRUE(shown.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(overlay->shownKind(), FilePreviewKind::failure);
    auto *label = qobject_cast<QLabel *>(overlay->contentView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("无法打开快速查看。"));
    p.setPreviewFile(std::nullopt);
}

// Space on a picture the program cannot hold whole or has no reader for
// says why: a 16-bit TIFF of 48 megapixels (384 MB as the reader holds it,
// past its limit) gives its size, a HEIC or AVIF photo its format.
TEST_F(FilesPageFixture, SpaceOnAPictureThatCannotBeReadSaysWhy)
{
    const int limit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    ImageDecodeBound::applyToImageReader(); // as the program does when it starts
    ASSERT_TRUE(OtherPictureFormats::writeFlatTiff(root + "/scan.tif", 8000, 6000, 16));
    ASSERT_TRUE(OtherPictureFormats::writeMediaPicture(root + "/photo.heic", "heic", "mif1heic"));
    ASSERT_TRUE(OtherPictureFormats::writeMediaPicture(root + "/photo.avif", "avif", "avifmif1miaf"));
    FilesGridView &p = makePage();
    FilePreviewOverlay *overlay = p.previewOverlay();
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"scan.tif", QStringLiteral("图片过大（8000 × 6000 像素）")},
        {"photo.heic", QStringLiteral("不支持 HEIC 格式的图片。")},
        {"photo.avif", QStringLiteral("不支持 AVIF 格式的图片。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = visible(QString::fromLatin1(c.name));
        ASSERT_TRUE(item);
        QSignalSpy read(overlay, &FilePreviewOverlay::contentRead);
        p.setPreviewFile(*item);
        ASSERT_TRUE(read.wait(TestSupport::eventBoundMs));
        EXPECT_EQ(overlay->shownKind(), FilePreviewKind::failure);
        auto *label = qobject_cast<QLabel *>(overlay->contentView());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.text);
        p.setPreviewFile(std::nullopt);
    }
}

// The card never reads the file on the main thread: it opens with the kind
// the name gives, and what the contents are is learnt off the main thread
// (a picture without its suffix shows as one once read).
TEST_F(FilesPageFixture, TheCardStartsFromTheNameAndShowsWhatTheContentsAreOnceRead)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(root + "/scan", "PNG"));
    FilesGridView &p = makePage();
    FilePreviewOverlay *overlay = p.previewOverlay();
    QSignalSpy read(overlay, &FilePreviewOverlay::contentRead);
    p.setPreviewFile(*visible("scan"));
    EXPECT_EQ(overlay->shownKind(), FilePreviewKind::icon) << "its kind by its name, until it is read";
    ASSERT_TRUE(read.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(overlay->shownKind(), FilePreviewKind::image);
    QWidget *content = overlay->contentView();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->grab().toImage().pixelColor(content->width() / 2, content->height() / 2), QColor(Qt::green));
    p.setPreviewFile(std::nullopt);
}

// A picture of 64 megapixels (8000 × 8000; a 16-bit one is 512 MB whole,
// past the reader's limit) previews at any depth and interlacing, read at
// the card's fitted size; a valid picture of billions of pixels is refused.
TEST_F(FilesPageFixture, APictureOfSixtyFourMegapixelsPreviewsAtAnyDepthAndABombIsRefused)
{
    const int limit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    ImageDecodeBound::applyToImageReader(); // as the program does when it starts
    using LargePng::Samples;
    const QRgb left = qRgb(250, 250, 250);
    const QRgb right = qRgb(20, 20, 200);
    const struct {
        const char *name;
        Samples samples;
        bool interlaced;
    } cases[] = {
        {"rgb8.png", Samples::rgb8, false},
        {"rgba16.png", Samples::rgba16, false},
        {"rgba16-interlaced.png", Samples::rgba16, true},
    };
    for (const auto &c : cases)
        ASSERT_TRUE(LargePng::writeHalves(root + "/" + c.name, 8000, 8000, c.interlaced, left, right, c.samples));
    ASSERT_TRUE(LargePng::writeBomb(root + "/bomb.png", 60000));
    FilesGridView &p = makePage();
    FilePreviewOverlay *overlay = p.previewOverlay();
    const auto show = [&](const char *name) {
        QSignalSpy shown(overlay, &FilePreviewOverlay::pictureShown);
        p.setPreviewFile(*visible(QString::fromLatin1(name)));
        EXPECT_EQ(overlay->shownKind(), FilePreviewKind::image);
        return shown.wait(60000);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(show(c.name)) << "the picture is decoded";
        ASSERT_EQ(overlay->shownKind(), FilePreviewKind::image) << "not the failure text";
        // The square picture drawn fitted, centred: its halves either side.
        const QImage drawn = overlay->contentView()->grab().toImage();
        const int quarter = std::min(drawn.width(), drawn.height()) / 4;
        ASSERT_GT(quarter, 0);
        EXPECT_EQ(drawn.pixel(drawn.width() / 2 - quarter, drawn.height() / 2), left);
        EXPECT_EQ(drawn.pixel(drawn.width() / 2 + quarter, drawn.height() / 2), right);
        p.setPreviewFile(std::nullopt);
    }
    ASSERT_TRUE(show("bomb.png"));
    EXPECT_EQ(overlay->shownKind(), FilePreviewKind::failure);
    auto *label = qobject_cast<QLabel *>(overlay->contentView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("图片过大（60000 × 60000 像素）"));
    p.setPreviewFile(std::nullopt);
}

// The photos and scans of a current phone or scanner preview, read at the
// card's fitted size.
TEST_F(FilesPageFixture, PhotosAndScansOfAPhoneOrScannerPreview)
{
    const PhonePictures::KeptAllocationLimit kept;
    ImageDecodeBound::applyToImageReader(); // as the program does when it starts
    for (const PhonePictures::Picture &picture : PhonePictures::pictures)
        ASSERT_FALSE(PhonePictures::writtenIn(root, picture).isEmpty());
    FilesGridView &p = makePage();
    FilePreviewOverlay *overlay = p.previewOverlay();
    for (const PhonePictures::Picture &picture : PhonePictures::pictures) {
        SCOPED_TRACE(picture.name);
        QSignalSpy shown(overlay, &FilePreviewOverlay::pictureShown);
        p.setPreviewFile(*visible(QString::fromLatin1(picture.name)));
        EXPECT_EQ(overlay->shownKind(), FilePreviewKind::image);
        ASSERT_TRUE(shown.wait(60000)) << "the picture is decoded";
        ASSERT_EQ(overlay->shownKind(), FilePreviewKind::image) << "not the failure text";
        // The picture drawn fitted, centred: its halves either side.
        const QImage drawn = overlay->contentView()->grab().toImage();
        const int quarter = std::min(drawn.width(), drawn.height()) / 5;
        ASSERT_GT(quarter, 0);
        EXPECT_EQ(drawn.pixel(drawn.width() / 2 - quarter, drawn.height() / 2), picture.left);
        EXPECT_EQ(drawn.pixel(drawn.width() / 2 + quarter, drawn.height() / 2), picture.right);
        p.setPreviewFile(std::nullopt);
    }
}

// A thumbnailer that takes its time (here: until the test lets it read)
// holds threads of the previews' own, never of Qt's global pool, which
// painting waits for.
TEST_F(FilesPageFixture, PreviewsWhoseThumbnailerHangsLeaveQtsGlobalPoolFree)
{
    QTemporaryDir scratch;
    const QString gate = scratch.filePath("gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString thumbnailer = AppIdentity::xdgDataHome() + "/thumbnailers/tarrowin-test-slow.thumbnailer";
    TestSupport::writeFile(thumbnailer, "[Thumbnailer Entry]\nTryExec=dd\nExec=dd if=" + QFile::encodeName(gate)
                                            + " of=%o status=none\nMimeType=application/octet-stream;\n");
    // Open ends for writing: a thumbnailer reads on (and waits) while one
    // is open; closing them all gives it the end of the file (no picture).
    QList<int> writers;
    const auto release = [&gate, &writers] {
        for (const int fd : std::as_const(writers))
            ::close(fd);
        writers.clear();
        for (int i = 0; i < 100; ++i) {
            const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                break;
            ::close(fd);
        }
    };
    const auto cleanUp = qScopeGuard([&] {
        // A thumbnailer still queued opens the pipe later: release it too.
        for (int round = 0; round < 300; ++round) {
            release();
            if (UserFileReads::waitUntilIdle(200))
                break;
        }
        QFile::remove(thumbnailer);
    });
    // A writer opens the pipe without blocking only while a thumbnailer has
    // it open for reading; the writer is kept open, so it keeps waiting.
    const auto thumbnailerWaits = [&gate, &writers] {
        const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            writers.append(fd);
        return fd >= 0;
    };

    for (const char *name : {"a.bin", "b.bin", "c.bin"})
        file(QString::fromLatin1(name), QByteArray("\x01\x02\x03", 3));
    FilesGridView &p = makePage();
    for (const char *name : {"a.bin", "b.bin", "c.bin"}) {
        const auto item = visible(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        p.setPreviewFile(*item);
    }
    ASSERT_TRUE(QTest::qWaitFor(thumbnailerWaits, TestSupport::eventBoundMs)) << "a thumbnailer started";
    // Qt's pool finishes all it was given while the thumbnailers still wait.
    EXPECT_TRUE(TestSupport::waitForBackgroundWork(TestSupport::eventBoundMs));
    EXPECT_TRUE(thumbnailerWaits()) << "the thumbnailers never ran on Qt's global pool";
    p.setPreviewFile(std::nullopt);
}

// Names that are not UTF-8 preview as any other: the card reads the file by
// its bytes.
TEST_F(FilesPageFixture, FilesWhoseNamesAreNotUtf8ShowTheirPictureAndPreview)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const auto writeNative = [&](const QByteArray &name, const QByteArray &bytes) {
        const QByteArray path = QFile::encodeName(root) + "/" + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    writeNative("caf\xe9.png", png);
    writeNative("notes \xff.txt", "hello, shelf\n");
    FilesGridView &p = makePage();
    // The picture's tile shows its thumbnail, read by the name's bytes.
    std::optional<StagingFileItem> picture;
    for (const StagingFileItem &listed : provider->filteredFiles())
        if (listed.name.endsWith(QLatin1String(".png")))
            picture = listed;
    ASSERT_TRUE(picture && picture->artwork);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->artwork->isLoaded(); }, TestSupport::eventBoundMs));
    ASSERT_TRUE(picture->artwork->thumbnail()) << "the tile shows the picture";
    EXPECT_EQ(picture->artwork->thumbnail()->pixelColor(4, 4), QColor(Qt::red));
    struct Case {
        const char *suffix;
        FilePreviewKind kind;
    };
    for (const Case &c : {Case{".png", FilePreviewKind::image}, Case{".txt", FilePreviewKind::text}}) {
        SCOPED_TRACE(c.suffix);
        std::optional<StagingFileItem> item;
        for (const StagingFileItem &listed : provider->filteredFiles())
            if (listed.name.endsWith(QLatin1String(c.suffix)))
                item = listed;
        ASSERT_TRUE(item);
        ASSERT_FALSE(item->nativePath.isEmpty()) << "listed by its bytes";
        QSignalSpy pictureShown(p.previewOverlay(), &FilePreviewOverlay::pictureShown);
        p.setPreviewFile(*item);
        ASSERT_TRUE(p.previewFile());
        if (c.kind == FilePreviewKind::image) {
            ASSERT_TRUE(pictureShown.wait(TestSupport::eventBoundMs)) << "the picture is decoded";
        }
        EXPECT_EQ(p.previewOverlay()->shownKind(), c.kind);
        p.setPreviewFile(std::nullopt);
    }
}

// Text files from other systems show their own characters: a byte-order
// mark is honoured, GB18030, Shift-JIS and Latin-1 are told from the text,
// and the text is read and decoded off the main thread.
TEST_F(FilesPageFixture, TextFilesShowInTheEncodingTheyWereWrittenIn)
{
    using TextEncodings::encoded;
    const QString chinese = TextEncodings::chineseSample();
    const QString japanese = TextEncodings::japaneseSample();
    const QString latin = TextEncodings::latinSample();
    const QString mixed = latin + chinese;
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"utf16le.txt", QByteArray("\xFF\xFE") + encoded(mixed, "UTF-16LE"), mixed},
        {"utf16be.txt", QByteArray("\xFE\xFF") + encoded(mixed, "UTF-16BE"), mixed},
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBF") + mixed.toUtf8(), mixed},
        {"utf8.txt", mixed.toUtf8(), mixed},
        {"gb18030.txt", encoded(chinese, "GB18030"), chinese},
        {"shiftjis.txt", encoded(japanese, "Shift_JIS"), japanese},
        {"latin1.txt", encoded(latin, "ISO-8859-1"), latin},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        file(QString::fromLatin1(c.name), c.bytes);
    }
    FilesGridView &p = makePage();
    FilePreviewOverlay *overlay = p.previewOverlay();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = visible(QString::fromLatin1(c.name));
        ASSERT_TRUE(item);
        QSignalSpy shown(overlay, &FilePreviewOverlay::textShown);
        p.selectFile(*item);
        ASSERT_TRUE(key(Qt::Key_Space));
        ASSERT_EQ(overlay->shownKind(), FilePreviewKind::text);
        auto *edit = qobject_cast<QPlainTextEdit *>(overlay->contentView());
        ASSERT_TRUE(edit);
        EXPECT_TRUE(edit->toPlainText().isEmpty()) << "read on the main thread";
        ASSERT_TRUE(shown.wait(TestSupport::eventBoundMs));
        ASSERT_EQ(overlay->contentView(), edit);
        EXPECT_EQ(edit->toPlainText().toStdString(), c.text.toStdString());
        ASSERT_TRUE(key(Qt::Key_Escape));
        scheduler.advance(1);
    }
}

// A folder's preview shows the total of what it holds (here a 3.9 KB file
// and a file in a sub-folder), in its caption and its footer, not the 0 B
// a folder is listed with; measured off the main thread.
TEST_F(FilesPageFixture, AFoldersPreviewShowsTheTotalSizeItHolds)
{
    file("Projects/notes.txt", QByteArray(3000, 'n'));
    file("Projects/old/draft.txt", QByteArray(994, 'd'));
    FilesGridView &p = makePage();
    const auto projects = visible("Projects");
    ASSERT_TRUE(projects && projects->isDirectory);
    EXPECT_EQ(projects->size, 0) << "listed without its contents";
    FilePreviewOverlay *overlay = p.previewOverlay();
    QSignalSpy measured(overlay, &FilePreviewOverlay::folderSizeShown);
    p.setPreviewFile(*projects);
    EXPECT_EQ(overlay->footerSizeText(), QString()) << "measured on the main thread";
    ASSERT_TRUE(measured.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(overlay->footerSizeText(), QStringLiteral("3.9 KB"));
    QString caption;
    for (const PaintedTextRun &run : PaintedText::record(overlay->contentView()).runs)
        caption += run.text;
    EXPECT_EQ(caption, projects->kind + QStringLiteral(" · 3.9 KB"));
    scheduler.advance(1); // the card has come in
    QStringList footer;
    for (const PaintedTextRun &run : PaintedText::record(overlay).runs)
        footer << run.text;
    EXPECT_TRUE(footer.contains(QStringLiteral("3.9 KB"))) << footer.join(u'|').toStdString();
    EXPECT_FALSE(footer.contains(QStringLiteral("0 B"))) << footer.join(u'|').toStdString();
    p.setPreviewFile(std::nullopt);
}

} // namespace
