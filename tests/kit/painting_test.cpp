/*
 * Checks the drawing helpers by rendering into offscreen images and reading the pixels back.
 * Outlines, inner strokes and blur are probed at chosen points, while shadows are compared with a
 * reference that blurs the whole shape. The shadow cache is shared by the tests, so those that
 * count its entries clear it first. Work drawn aside, in bands or in slices has to match one
 * direct draw exactly; stretched shadows may differ by a small amount in each channel.
 */
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "kit/Painting.h"
#include "support/TestSupport.h"

namespace {

TEST(ContinuousCorners, PathFillsItsRectAndRoundsTheCorners)
{
    struct Case {
        QRectF rect;
        double radius;
    };
    // The last two cases are the limits: radius 0 has to keep a true corner, and radius 100 on a
    // 20 × 10 rect still has to fill exactly that rect.
    for (const Case &c : {Case{{0, 0, 100, 40}, 13}, Case{{5, 5, 28, 28}, 7}, Case{{0, 0, 38, 22}, 11},
                          Case{{0, 0, 50, 50}, 0}, Case{{0, 0, 20, 10}, 100}}) {
        const QPainterPath path = Painting::continuousRoundedRect(c.rect, c.radius);
        const QRectF bounds = path.boundingRect();
        EXPECT_NEAR(bounds.left(), c.rect.left(), 1e-6);
        EXPECT_NEAR(bounds.top(), c.rect.top(), 1e-6);
        EXPECT_NEAR(bounds.right(), c.rect.right(), 1e-6);
        EXPECT_NEAR(bounds.bottom(), c.rect.bottom(), 1e-6);
        EXPECT_TRUE(path.contains(c.rect.center()));
        // For a circular corner of radius 5 this point lies 4.7 × √2, about 6.6, from the corner's
        // centre and so outside the curve; only a square corner contains it.
        const bool cornerInside = path.contains(c.rect.topLeft() + QPointF(0.3, 0.3));
        EXPECT_EQ(cornerInside, c.radius <= 0);
    }
    // The corner is symmetric about its diagonal.
    const QPainterPath smooth = Painting::continuousRoundedRect({0, 0, 100, 100}, 10);
    // Swapping the coordinates mirrors the probe across the diagonal from the top left corner.
    for (double t : {1.0, 2.0, 3.0, 5.0})
        EXPECT_EQ(smooth.contains(QPointF(t, 2.0)), smooth.contains(QPointF(2.0, t))) << t;
    // A null rect gives an empty path even with a positive radius.
    EXPECT_TRUE(Painting::continuousRoundedRect(QRectF(), 5).isEmpty());
}

TEST(InnerStroke, NeverSpillsOutsideTheShape)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        Painting::strokeInside(p, QRectF(10, 10, 20, 20), 4, QColor(Qt::black), 2);
    }
    // The rect covers pixels 10 to 29 both ways, so 9 and 30 are the first rows and columns
    // outside it. A pen centred on the edge would put half its width there.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(qAlpha(image.pixel(i, 9)), 0);
        EXPECT_EQ(qAlpha(image.pixel(9, i)), 0);
        EXPECT_EQ(qAlpha(image.pixel(i, 30)), 0);
        EXPECT_EQ(qAlpha(image.pixel(30, i)), 0);
    }
    // Row 10 is the first one inside and has to carry nearly full colour, while the centre stays
    // empty because the shape is stroked, not filled.
    EXPECT_GT(qAlpha(image.pixel(20, 10)), 200);
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
}

TEST(CachedShadows, MadeOncePerShapeAndReused)
{
    // Entries left by earlier tests would otherwise be included in the counts below.
    Painting::clearShadowCache();
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const Painting::Shadow shadow{QColor(0, 0, 0, 120), 6, QPointF(0, 2)};
    {
        QPainter p(&image);
        Painting::drawShadow(p, QRectF(20, 20, 40, 30), 8, shadow);
        Painting::drawShadow(p, QRectF(30, 30, 40, 30), 8, shadow); // same shape elsewhere
    }
    EXPECT_EQ(Painting::shadowCacheCount(), 1);
    // Blurred: soft outside the shape, strongest inside, offset downward.
    EXPECT_GT(qAlpha(image.pixel(40, 18)), 0);
    // The offset moves the shadow's top edge from 20 to 22, so the alpha in row 18 comes from the
    // blur alone.
    EXPECT_LT(qAlpha(image.pixel(40, 18)), qAlpha(image.pixel(40, 35)));
    EXPECT_GT(qAlpha(image.pixel(40, 53 + 2)), qAlpha(image.pixel(40, 17)));
    {
        QPainter p(&image);
        Painting::drawShadow(p, QRectF(20, 20, 41, 30), 8, shadow);
    }
    // At this small size one more pixel of width needs an entry of its own; larger shapes share a
    // stretched template, as ResizingBlursNothingNew checks.
    EXPECT_EQ(Painting::shadowCacheCount(), 2);
}

// The shadow as it is when the whole shape is blurred at its own size.
QImage wholeShapeShadow(const QSize &canvas, double dpr, const QRectF &rect, double radius,
                        const Painting::Shadow &shadow)
{
    // The canvas is in logical units: 360 × 240 at ratio 1.25 makes an image of 450 × 300 pixels.
    QImage out(canvas * dpr, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    // Room on each side for the blur to spread, or the image's edge would cut it off. A blur
    // radius of 6 gives ceil(9) + 1 = 10.
    const double margin = std::ceil(shadow.blurRadius * 1.5) + 1;
    const QSizeF logical = rect.size() + QSizeF(2 * margin, 2 * margin);
    QImage shape(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        const QRectF local(margin, margin, rect.width(), rect.height());
        // A negative radius selects the capsule shape, as in the cases that pass -1.
        p.fillPath(radius < 0 ? Painting::capsule(local) : Painting::continuousRoundedRect(local, radius),
                   shadow.color);
    }
    // The shape is already in device pixels, so the blur has to be scaled as well: radius 6 at
    // ratio 2 gives 6 / 2 * 2 = 6.
    QImage soft = Painting::blurred(shape, shadow.blurRadius / 2 * dpr);
    soft.setDevicePixelRatio(dpr);
    // Taking the margin off again puts the shape's own corner, not the image's, at the rect's
    // corner plus the offset. The temporary painter ends with this statement, before the image is
    // returned.
    QPainter(&out).drawImage(rect.topLeft() - QPointF(margin, margin) + shadow.offset, soft);
    return out;
}

// Prepares the same canvas as wholeShapeShadow but lets drawShadow do the work, so a difference
// between the two images comes from the shadow alone.
QImage drawnShadow(const QSize &canvas, double dpr, const QRectF &rect, double radius, const Painting::Shadow &shadow)
{
    QImage out(canvas * dpr, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    Painting::drawShadow(p, rect, radius, shadow);
    return out;
}

// Gives the maximum over pixels and channels, not an average, so one stray pixel is enough to fail
// a comparison. The loops follow the size of a, so b must be at least as large.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

TEST(StretchedShadows, LookLikeTheWholeShapeBlurred)
{
    struct Case {
        QRectF rect;
        double radius;
        Painting::Shadow shadow;
        double dpr;
    };
    const Painting::Shadow card{QColor(0, 0, 0, 61), 6, QPointF(0, 2.5)};
    const Painting::Shadow light{QColor(0, 0, 0, 12), 4, QPointF(0, 1.5)};
    const Painting::Shadow knob{QColor(0, 0, 0, 46), 1.5, QPointF(0, 0.8)};
    const Painting::Shadow tinted{QColor(40, 90, 200, 150), 3, QPointF(1, 2)};
    const Case cases[] = {
        {{20, 20, 300, 120}, 13, card, 1},          // a card
        {{20, 20, 301, 97}, 13, card, 2},
        {{20.5, 20, 260, 140}, 13, card, 1.25},
        {{20, 20.25, 233.5, 90.75}, 13, card, 1.5}, // fractional size and place
        {{14, 14, 180, 60}, 13, light, 1},
        {{14, 14, 180, 26}, -1, tinted, 1},          // capsules
        {{14, 14, 60, 181}, -1, tinted, 2},
        {{14, 14, 120, 40}, 30, knob, 1},           // radius clamped: circular corners
        {{14, 14, 90, 70}, 22, tinted, 1.5},        // circular corners with straight edges
        {{20, 20.1, 200.3, 100.45}, 13, knob, 1},   // far edges between eighths of a pixel
        {{20.3, 20, 171.7, 63.3}, 9, tinted, 1.75},
        {{14, 14, 150, 80}, 0, card, 1},            // square corners
        {{14, 14, 40, 30}, 8, card, 1},             // too small to stretch
        {{14, 14, 26, 26}, 5.9, tinted, 2},
    };
    const QSize canvas(360, 240);
    int index = 0;
    for (const Case &c : cases) {
        // Each case has to build its own template rather than reuse one left by the case before.
        Painting::clearShadowCache();
        const QImage before = wholeShapeShadow(canvas, c.dpr, c.rect, c.radius, c.shadow);
        const QImage after = drawnShadow(canvas, c.dpr, c.rect, c.radius, c.shadow);
        // The two shadows are blurred at different sizes and placed differently, so rounding may
        // move a channel by up to 2 of 255 levels.
        EXPECT_LE(largestChannelDifference(before, after), 2) << "case " << index;
        if (index < 4) {
            // Side by side for review: whole blur, stretched, difference × 32.
            QImage review(before.width() * 3, before.height(), QImage::Format_ARGB32_Premultiplied);
            review.fill(Qt::white);
            QImage difference(before.size(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < before.height(); ++y)
                for (int x = 0; x < before.width(); ++x) {
                    // A difference of one level shows as 32, and one of 8 or more is capped at
                    // 255.
                    const int d = std::min(255, 32 * std::abs(qAlpha(before.pixel(x, y)) - qAlpha(after.pixel(x, y))));
                    difference.setPixel(x, y, qRgba(d, 0, 0, d));
                }
            QPainter p(&review);
            int x = 0;
            for (QImage part : {before, after, difference}) {
                // With its ratio kept, a part made at ratio 2 would be drawn at half size and
                // leave a gap, since x advances by its width in pixels. Only the loop's copy is
                // changed.
                part.setDevicePixelRatio(1);
                p.drawImage(x, 0, part);
                x += part.width();
            }
            // The drawing has to be finished before the image is saved.
            p.end();
            review.save(TestSupport::outputDirectory(QStringLiteral("kit-shadows")) +
                        QStringLiteral("/shadow_%1.png").arg(index));
        }
        ++index;
    }
}

TEST(StretchedShadows, ResizingBlursNothingNew)
{
    Painting::clearShadowCache();
    const Painting::Shadow shadow{QColor(0, 0, 0, 61), 6, QPointF(0, 2.5)};
    QImage image(900, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Widths 200, 207 and so on up to 858 make 95 sizes, and the height changes with them (207
        // gives 127), yet one template has to serve them all.
        for (int width = 200; width <= 860; width += 7)
            Painting::drawShadow(p, QRectF(20, 20, width, 120 + width % 200), 13, shadow);
    }
    EXPECT_EQ(Painting::shadowCacheCount(), 1);

    // Fractional sizes: one template per place of the far edges within a pixel.
    Painting::clearShadowCache();
    // At this ratio the far edges fall at changing fractions of a device pixel.
    image.setDevicePixelRatio(1.5);
    {
        QPainter p(&image);
        for (double width = 200; width <= 500; width += 0.37)
            Painting::drawShadow(p, QRectF(20, 20, width, 100 + width / 7), 13, shadow);
    }
    // The loop draws 811 sizes. Eight places across times eight down would make 64 templates, so
    // the count has to stay bounded however many sizes are drawn.
    EXPECT_LE(Painting::shadowCacheCount(), 64);
}

TEST(Blur, KeepsTotalAlphaAndSpreadsIt)
{
    QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    // The dot sits in the middle with 10 empty pixels on each side, so the blur has room to spread
    // before it meets the border.
    dot.setPixel(10, 10, qRgba(0, 0, 0, 255));
    const QImage soft = Painting::blurred(dot, 2.0);
    long total = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            total += qAlpha(soft.pixel(x, y));
    // Alpha is kept in whole levels, so spreading 255 over many pixels rounds each of them; the
    // tolerance takes up the sum of those errors.
    EXPECT_NEAR(total, 255, 40);
    EXPECT_GT(qAlpha(soft.pixel(10, 10)), qAlpha(soft.pixel(13, 10)));
    EXPECT_GT(qAlpha(soft.pixel(12, 10)), 0);
}

} // namespace

// Drawing aside runs the work once, on a pool thread when one is free (where
// Qt fills in place) and here otherwise, and returns once it is done.
TEST(DrawAside, RunsOnceAndReturnsWhenDone)
{
    const auto fill = [](QImage &image) {
        // The work holds image by reference and the caller reads it straight afterwards, which
        // relies on drawAside not returning before the work has ended.
        Painting::drawAside([&image] {
            image = QImage(300, 300, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::red);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(10.5, 10.5, 280, 280));
        });
    };
    QImage here;
    fill(here);
    // The ellipse is centred at 150.5 and its bounds begin at 10.5, so the first probe is well
    // inside it and the second outside.
    EXPECT_EQ(here.pixelColor(150, 150), QColor(Qt::red));
    EXPECT_EQ(qAlpha(here.pixel(2, 2)), 0);

    // Every pool thread busy: the work runs on the caller.
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore release;
    QSemaphore started;
    const int busy = pool->maxThreadCount();
    for (int i = 0; i < busy; ++i)
        pool->start([&] {
            started.release();
            release.acquire();
        });
    // Waits until each blocking job is really running. Without this some could still be queued,
    // and a pool thread might be free when drawAside is called.
    started.acquire(busy);
    int runs = 0;
    Qt::HANDLE thread = nullptr;
    Painting::drawAside([&] {
        ++runs;
        thread = QThread::currentThreadId();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(thread, QThread::currentThreadId());
    // The blocked jobs need their permits before waitForDone, which would otherwise wait forever.
    // That wait also keeps the semaphores alive until the jobs have stopped using them.
    release.release(busy);
    pool->waitForDone();

    // From a pool thread itself: in place.
    QImage inPool;
    // A pool job that waited for another pool job could wait forever once every thread did the
    // same, hence the work in place.
    pool->start([&] { fill(inPool); });
    // inPool is written by the job, so it may be read only after this wait.
    pool->waitForDone();
    EXPECT_EQ(inPool.pixelColor(150, 150), QColor(Qt::red));
}

// A painter this thread holds draws a tall outline aside with the pixels it
// draws here: the large strokes of cards and panels are drawn that way.
TEST(DrawAside, APainterHeldHereStrokesAsideWithTheSamePixels)
{
    const QPainterPath outline = Painting::continuousRoundedRect(QRectF(4.3, 3.6, 266.4, 109.2), 12);
    const auto render = [&](bool aside) {
        QImage image(280, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgba(10, 12, 14, 230));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 23), 0.7));
        p.setBrush(Qt::NoBrush);
        // The painter was opened on this thread, which waits inside drawAside while the work uses
        // it, so the two never draw with it at once.
        if (aside)
            Painting::drawAside([&] { p.drawPath(outline); });
        else
            p.drawPath(outline);
        return image;
    };
    EXPECT_EQ(render(true), render(false));
}

// A tall image drawn scaled and translucent, band by band, gives the pixels
// of one draw at ratios 1 and 2; under a scale that cannot place bands on
// whole device rows it is drawn once.
TEST(DrawInBands, GivesThePixelsOfOneDraw)
{
    QImage source(240, 300, QImage::Format_ARGB32_Premultiplied);
    // The colour changes with the position, so a band shifted by a row would show. setPixel stores
    // the value unchanged in this format, hence qPremultiply.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qPremultiply(qRgba(x, y % 256, (x * y) % 256, 40 + (x + y) % 200)));
    const QRectF target(10.25, 7.5, 240, 300);
    // Scales about (130, 157.5), close to the target's centre, and moves the result down by 2.5.
    QTransform place;
    place.translate(130, 160);
    place.scale(0.985, 0.985);
    place.translate(-130, -157.5);
    for (const double ratio : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(ratio);
        const auto render = [&](bool banded, int *draws) {
            QImage image(int(270 * ratio), int(330 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(qRgb(20, 30, 40));
            QPainter p(&image);
            // With translucent drawing, a row covered by two bands would be blended twice and
            // differ from the single draw.
            p.setOpacity(0.6);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const auto draw = [&] {
                ++*draws;
                // drawInBands may call this several times. Since setTransform combines with the
                // current transform here, a second call without save and restore would scale and
                // move the image again.
                p.save();
                p.setTransform(place, true);
                p.drawImage(target, source);
                p.restore();
            };
            // The bounds are given in the painter's coordinates outside draw, so the target is
            // mapped first: it becomes 236.4 × 295.5 with its top at 12.25.
            if (banded)
                Painting::drawInBands(p, place.mapRect(target), draw);
            else
                draw();
            return image;
        };
        int whole = 0;
        int bands = 0;
        const QImage expected = render(false, &whole);
        const QImage actual = render(true, &bands);
        EXPECT_EQ(actual, expected);
        // At least 9 calls are expected at ratio 1 and 18 at ratio 2, which proves that the equal
        // pixels there did not come from one plain draw.
        if (ratio == 1.5)
            EXPECT_EQ(bands, 1);
        else
            EXPECT_GE(bands, int(300 * ratio / 32));
    }
}

// A card's rounded fill, translucent, at fractional places and two ratios.
TEST(DrawInBands, AFillInBandsGivesThePixelsOfOneFill)
{
    const QPainterPath card = Painting::continuousRoundedRect(QRectF(3.3, 2.6, 266.4, 109.7), 12);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const auto render = [&](bool banded) {
            QImage image(int(280 * ratio), int(120 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(qRgba(10, 12, 14, 230));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // At this low alpha a row filled by two neighbouring bands would be blended twice and
            // come out lighter.
            const QColor fill(255, 255, 255, 17);
            if (banded)
                Painting::fillPathInBands(p, card, fill);
            else
                p.fillPath(card, fill);
            return image;
        };
        EXPECT_EQ(render(true), render(false));
    }
}

// A template with an opaque inside and translucent, uneven edges, drawn
// stretched, gives the pixels of the template widened by hand (the repeated
// column and row copied out) and drawn in one piece.
TEST(DrawSliced, StretchedGivesThePixelsOfTheWidenedImage)
{
    QImage source(21, 17, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // Columns 4 to 16 and rows 3 to 13 are opaque. The split column 9 and row 7 run
            // through them, but at their ends also cross the uneven edges, which are then repeated
            // too.
            const bool inside = x > 3 && x < 17 && y > 2 && y < 14;
            source.setPixel(x, y, inside ? qRgba(30, 40, 50, 255) : qPremultiply(qRgba(x * 9, y * 11, 99, (x * 37 + y * 53) % 256)));
        }
    }
    // Column 9 is repeated 30 more times and row 7 another 12, which turns 21 × 17 into 51 × 29.
    const Painting::SliceAxis across{9, 30};
    const Painting::SliceAxis down{7, 12};
    // Maps an index in the widened image back to the source. Across, 0 to 9 stay as they are, 10
    // to 39 read column 9, and 40 reads column 10.
    const auto sourceIndex = [](int i, Painting::SliceAxis axis) {
        return i <= axis.split ? i : i <= axis.split + axis.inserted ? axis.split : i - axis.inserted;
    };
    QImage widened(source.width() + across.inserted, source.height() + down.inserted, source.format());
    for (int y = 0; y < widened.height(); ++y)
        for (int x = 0; x < widened.width(); ++x)
            widened.setPixel(x, y, source.pixel(sourceIndex(x, across), sourceIndex(y, down)));
    // The ground is coloured and translucent, so blending is compared as well as copying, and each
    // call returns a fresh image for one of the two draws.
    const auto canvas = [] {
        QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgba(200, 10, 10, 200));
        return image;
    };
    QImage expected = canvas();
    QPainter(&expected).drawImage(QPoint(5, 6), widened);
    QImage actual = canvas();
    {
        QPainter p(&actual);
        Painting::drawSliced(p, source, QPoint(5, 6), across, down);
    }
    EXPECT_EQ(actual, expected);
}
