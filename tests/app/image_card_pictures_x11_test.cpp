// The application as built, on the X server, with the image card's folder
// holding a picture of one of the kinds flat graphics and scans are saved
// in (1-bit and palette PNGs, plain, interlaced or with a transparent
// colour): it starts, opens its island under the pointer, shows the picture
// on the screen and keeps running.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/started_app_x11_support.h"
#include "support/TestSupport.h"

namespace {

// Pixels of the upper half of `screen` that are the card's red (the picture
// under the photo's faint veil): nothing else on the island is this red.
int redPixels(const QImage &screen)
{
    int count = 0;
    for (int y = 0; y < screen.height() / 2; ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb p = screen.pixel(x, y);
            count += qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40 ? 1 : 0;
        }
    }
    return count;
}

using ImageCardPicturesX11Test = StartedApp::StartedAppX11Test;

TEST_F(ImageCardPicturesX11Test, OneBitAndPalettePicturesShowOnTheOpenIslandAndTheApplicationStaysUp)
{
    // Each kind in a folder of its own (a folder of several would show them
    // in a random order, 8 s apart).
    const struct {
        const char *name;
        QStringList convert; // ImageMagick arguments before the output file
    } kinds[] = {
        // One colour in a 1-bit palette.
        {"1-bit palette", {"-size", "200x150", "xc:red"}},
        // Larger than the card's 640 pixels: read row by row at that size.
        {"1-bit palette, large", {"-size", "1500x1000", "xc:red"}},
        // Interlaced.
        {"1-bit palette, interlaced", {"-size", "900x600", "xc:red", "-interlace", "PNG"}},
        // Two colours, one of them transparent (tRNS).
        {"palette with a transparent colour",
         {"-size", "300x200", "xc:red", "-fill", "#ff000000", "-draw", "rectangle 0,0,3,3", "PNG8:"}},
    };
    const QString out = TestSupport::outputDirectory(QStringLiteral("image-card"));
    int number = 0;
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString folder = home.filePath(QStringLiteral("pictures"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList arguments = kind.convert;
        QString output = folder + QStringLiteral("/picture.png");
        if (arguments.last().endsWith(u':'))
            output = arguments.takeLast() + output;
        ASSERT_EQ(StartedApp::run(QStringLiteral("convert"), arguments << output), 0);

        start(home, {{QStringLiteral("settings.imageCardPath"), folder}}, false);
        // The pointer rests on the capsule at the top centre until the open
        // island shows the picture; it is nudged on each look, so the island
        // sees it move once its panel is there.
        QImage screen;
        int red = 0;
        int look = 0;
        waitWhileRunning([&] {
            screen = StartedApp::screenshot();
            red = redPixels(screen);
            if (!screen.isNull())
                StartedApp::movePointer(screen.width() / 2 + look++ % 2, 4);
            return red >= 1500;
        });
        screen.save(out + QStringLiteral("/on-screen-%1.png").arg(++number));
        EXPECT_GE(red, 1500) << "the picture is not on the screen";
        // It keeps running until asked to quit, and then quits cleanly.
        expectCleanQuit();
    }
}

} // namespace
