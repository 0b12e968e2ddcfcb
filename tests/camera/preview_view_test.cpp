/*
 * Pushes painted pictures through a QVideoSink into a MirrorPreviewView and checks what the widget
 * keeps and what it draws. halvesFrame supplies a frame whose two sides can be told apart, and
 * render draws the widget into an image whose pixels are then probed. Attachment is judged by the
 * counter and token the view reports, the crop both as plain arithmetic and as drawn pixels.
 */
#include <QImage>
#include <QPainter>
#include <QVideoSink>

#include <gtest/gtest.h>

#include "camera/MirrorPreviewView.h"
#include "camera/testing/VideoFrames.h"

namespace {

// A frame whose left half is red and right half blue.
QVideoFrame halvesFrame(QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary painter ends with this statement, so nothing is still painting on the image
    // when it is turned into a frame.
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    return videoFrameFromImage(image);
}

QImage render(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // A pixel the view leaves unpainted stays black and so matches none of the expected colours.
    image.fill(Qt::black);
    view.render(&image);
    return image;
}

} // namespace

TEST(MirrorPreviewView, SameTokenKeepsTheAttachmentNewTokenAttachesAgain)
{
    QVideoSink sink;
    MirrorPreviewView view(&sink, 1);
    EXPECT_EQ(view.attachCount(), 1);
    sink.setVideoFrame(halvesFrame());
    view.attach(&sink, 1);
    EXPECT_EQ(view.attachCount(), 1);
    EXPECT_FALSE(view.picture().isNull()) << "an ordinary update keeps the picture";

    view.attach(&sink, 2);
    EXPECT_EQ(view.attachCount(), 2);
    EXPECT_EQ(view.attachedRefreshToken(), 2u);

    QVideoSink other;
    // The token is still 2: a different sink alone is enough to attach again.
    view.attach(&other, 2);
    EXPECT_EQ(view.attachCount(), 3);
    EXPECT_TRUE(view.picture().isNull()) << "the other sink has shown nothing yet";
    sink.setVideoFrame(halvesFrame());
    EXPECT_TRUE(view.picture().isNull()) << "the old sink is no longer followed";

    view.detach();
    EXPECT_FALSE(view.attachedRefreshToken().has_value());
    view.attach(&other, 2);
    EXPECT_EQ(view.attachCount(), 4) << "after a detach the next attachment starts from scratch";
}

TEST(MirrorPreviewView, RedLeftHalfShowsOnTheRight)
{
    QVideoSink sink;
    MirrorPreviewView view(&sink, 1);
    view.resize(64, 48);
    sink.setVideoFrame(halvesFrame());
    const QImage shown = render(view);
    // View and frame are both 64x48, so nothing is scaled or cropped: column 56 shows frame column
    // 63 - 56 = 7, which is red.
    EXPECT_EQ(QColor(shown.pixel(56, 24)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(8, 24)), QColor(Qt::blue));
}

TEST(MirrorPreviewView, FourByThreeFillsSixteenByNineCroppedTopAndBottom)
{
    // 640 wide at 16:9 leaves 640 * 90 / 160 = 360 rows; the other 120 are split evenly, 60 above
    // and 60 below.
    const QRectF source = MirrorPreviewView::fillSourceRect(QSizeF(640, 480), QSizeF(160, 90));
    EXPECT_DOUBLE_EQ(source.width(), 640);
    EXPECT_DOUBLE_EQ(source.height(), 360);
    EXPECT_DOUBLE_EQ(source.top(), 60);
    // And a tall card crops left and right.
    const QRectF tall = MirrorPreviewView::fillSourceRect(QSizeF(640, 480), QSizeF(60, 80));
    EXPECT_DOUBLE_EQ(tall.height(), 480);
    EXPECT_DOUBLE_EQ(tall.width(), 360);
    EXPECT_DOUBLE_EQ(tall.left(), 140);

    // Rendered: a 4:3 frame with green bands at top and bottom (one eighth
    // each) shows no green in a 16:9 view.
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter(&image).fillRect(QRect(0, 60, 640, 360), Qt::white);
    QVideoSink sink;
    MirrorPreviewView view(&sink, 1);
    view.resize(160, 90);
    sink.setVideoFrame(videoFrameFromImage(image));
    const QImage shown = render(view);
    for (int y : {1, 45, 88})
        EXPECT_EQ(QColor(shown.pixel(80, y)), QColor(Qt::white)) << y;
}

TEST(MirrorPreviewView, ResizingFollows)
{
    QVideoSink sink;
    MirrorPreviewView view(&sink, 1);
    sink.setVideoFrame(halvesFrame());
    // The frame was sent once, before any resize, so each size redraws the kept picture. 200x60
    // crops only rows, which leaves the colour border in the middle.
    for (QSize size : {QSize(40, 30), QSize(120, 90), QSize(200, 60)}) {
        view.resize(size);
        const QImage shown = render(view);
        EXPECT_EQ(QColor(shown.pixel(size.width() - 3, size.height() / 2)), QColor(Qt::red)) << size.width();
        EXPECT_EQ(QColor(shown.pixel(2, size.height() / 2)), QColor(Qt::blue)) << size.width();
    }
}
