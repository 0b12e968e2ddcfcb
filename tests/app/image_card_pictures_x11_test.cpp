// The application as built, on the X server, with the image card's folder
// holding a picture of one of the kinds flat graphics and scans are saved
// in (1-bit and palette PNGs, plain, interlaced or with a transparent
// colour): it starts, opens its island under the pointer, shows the picture
// on the screen and keeps running.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace {

// Runs a program to its end; its exit code, or -1 when it did not end well.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(TestSupport::eventBoundMs)) {
        process.kill();
        process.waitForFinished(TestSupport::eventBoundMs);
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The whole screen as the X server shows it.
QImage screenshot()
{
    QByteArray png;
    if (run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")},
            &png) != 0)
        return {};
    return QImage::fromData(png, "PNG");
}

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

class ImageCardPicturesX11Test : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(TestSupport::eventBoundMs);
        }
    }

    // Starts the application in private folders, its image card showing the
    // pictures of `folder`.
    void start(const QTemporaryDir &home, const QString &folder)
    {
        const QString config = home.filePath(QStringLiteral("config/com.personal.Tarrowin"));
        ASSERT_TRUE(QDir().mkpath(config));
        QVariantMap values;
        values.insert(QStringLiteral("settings.imageCardPath"), folder);
        TestSupport::writeFile(config + QStringLiteral("/defaults.json"), UserDefaults::encode(values));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("documents")));
        // No session bus: the application runs alone, whatever this test
        // program registered on the test bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.setStandardOutputFile(QProcess::nullDevice());
        app.start(QStringLiteral(TARROWIN_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(TestSupport::eventBoundMs)) << app.errorString().toStdString();
    }

    // Rests the pointer on the capsule at the top centre until the open
    // island shows at least `enough` red pixels (or the application ends,
    // or the bound passes). The pointer is nudged on each look, so the
    // island sees it move once its panel is there.
    int hoverUntilRedShows(int enough, QImage *screen)
    {
        QDeadlineTimer deadline(TestSupport::eventBoundMs);
        int seen = 0;
        int width = 0;
        for (int look = 0; !deadline.hasExpired() && app.state() == QProcess::Running; ++look) {
            *screen = screenshot();
            if (!screen->isNull()) {
                width = screen->width();
                seen = redPixels(*screen);
                if (seen >= enough)
                    break;
            }
            if (width > 0)
                run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(width / 2 + look % 2),
                                                QStringLiteral("4")});
            QThread::msleep(50);
        }
        return seen;
    }

    QProcess app;
};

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
        // Interlaced: left to the image reader, made smaller after.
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
        ASSERT_EQ(run(QStringLiteral("convert"), arguments << output), 0);

        start(home, folder);
        QImage screen;
        const int red = hoverUntilRedShows(1500, &screen);
        screen.save(out + QStringLiteral("/on-screen-%1.png").arg(++number));
        ASSERT_EQ(app.state(), QProcess::Running) << "the application ended (exit status " << app.exitStatus()
                                                  << ", code " << app.exitCode() << ")";
        EXPECT_GE(red, 1500) << "the picture is not on the screen";
        // It keeps running until asked to quit, and then quits cleanly.
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(TestSupport::eventBoundMs));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
}

} // namespace
