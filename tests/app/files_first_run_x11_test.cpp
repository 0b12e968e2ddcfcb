// The application as built, on the X server, from a fresh home: the files
// tab asks for the shelf folder; the user presses 授权默认目录, accepts the
// folder chooser with its 授权并创建, clicks the tile of the picture that
// was waiting in the folder and presses Space. The picture's preview shows,
// and the chooser does not come back.
// Before, the hidden button kept the keyboard: Space pressed it again and
// the chooser opened anew, every time.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/started_app_x11_support.h"
#include "platform/x11_test_support.h"
#include "support/TestSupport.h"

namespace FilesFirstRun {

const QString chooserTitle = QStringLiteral("授权默认文件存储目录");
// The first file's tile, from the panel's top centre (it follows the send
// cell).
constexpr int firstCellDx = -244;
constexpr int cellY = 140;

class FilesFirstRunX11Test : public StartedApp::StartedAppX11Test {
protected:
    // The window of the folder chooser, when one is mapped.
    static QString chooserWindow()
    {
        QByteArray output;
        StartedApp::run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), chooserTitle},
                        &output);
        return QString::fromLatin1(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    }

    // The centre of the primary button's fill (0.06, 0.49, 1.0) inside the
    // island, when it shows.
    QPoint primaryButton() const
    {
        const QImage screen = StartedApp::screenshot();
        if (screen.isNull())
            return {};
        const QRect island = StartedApp::shapeExtents(panel).translated(frame.topLeft()).intersected(screen.rect());
        QRect found;
        for (int y = island.top(); y <= island.bottom(); ++y)
            for (int x = island.left(); x <= island.right(); ++x) {
                const QRgb pixel = screen.pixel(x, y);
                if (std::abs(qRed(pixel) - 15) <= 8 && std::abs(qGreen(pixel) - 125) <= 8
                    && std::abs(qBlue(pixel) - 255) <= 8)
                    found |= QRect(x, y, 1, 1);
            }
        return found.width() > 60 && found.height() > 16 ? found.center() : QPoint();
    }

    // Whether the first tile shows the green picture.
    bool firstTileShown() const
    {
        const QImage screen = StartedApp::screenshot();
        const QRect tile(frame.center().x() + firstCellDx - 16, frame.top() + cellY - 28, 32, 32);
        int green = 0;
        for (int y = tile.top(); y <= tile.bottom(); ++y)
            for (int x = tile.left(); x <= tile.right(); ++x)
                if (screen.rect().contains(x, y)) {
                    const QRgb pixel = screen.pixel(x, y);
                    green += qGreen(pixel) > 150 && qRed(pixel) < 90 && qBlue(pixel) < 90 ? 1 : 0;
                }
        return green > 200;
    }

    // Whether the picture's preview shows: far more of it in green than its
    // tile holds.
    bool previewShown() const
    {
        const QImage screen = StartedApp::screenshot();
        if (screen.isNull())
            return false;
        const QRect island = StartedApp::shapeExtents(panel).translated(frame.topLeft()).intersected(screen.rect());
        int green = 0;
        for (int y = island.top(); y <= island.bottom(); ++y)
            for (int x = island.left(); x <= island.right(); ++x) {
                const QRgb pixel = screen.pixel(x, y);
                green += qGreen(pixel) > 150 && qRed(pixel) < 90 && qBlue(pixel) < 90 ? 1 : 0;
            }
        return green > 20000;
    }

    QTemporaryDir home;
};

TEST_F(FilesFirstRunX11Test, SpaceAfterTheFirstAuthorisationPreviewsTheSelectedTile)
{
    ASSERT_TRUE(home.isValid());
    // A picture already waits where the default folder will be (the
    // Documents folder as the desktop's settings name it, or as it is
    // called without them).
    QImage green(160, 120, QImage::Format_RGB32);
    green.fill(QColor(30, 200, 60));
    for (const char *documents : {"documents", "Documents"}) {
        const QString folder = home.filePath(QString::fromLatin1(documents) + QStringLiteral("/Tarrowin/FileData"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(green.save(folder + QStringLiteral("/green.png")));
    }
    ASSERT_NO_FATAL_FAILURE(start(home, {}, false));
    // The files tab asks first.
    QPoint button;
    ASSERT_NO_FATAL_FAILURE(openFilesTab([&] {
        button = primaryButton();
        return !button.isNull();
    }));

    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(button.x()),
                                                QString::number(button.y()), QStringLiteral("click"),
                                                QStringLiteral("1")});
    QString chooser;
    ASSERT_TRUE(waitWhileRunning([&] { return !(chooser = chooserWindow()).isEmpty(); }))
        << "授权默认目录 opened no folder chooser";
    // It opens on the Documents folder; Return presses its 授权并创建.
    ASSERT_TRUE(waitWhileRunning([&] { return x11test::hasInputFocus(xcb_window_t(chooser.toULong())); }))
        << "the chooser did not take the keyboard";
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitWhileRunning([&] { return chooserWindow().isEmpty(); })) << "the chooser stayed";
    ASSERT_TRUE(waitWhileRunning([&] { return firstTileShown(); })) << "the folder's picture never showed";

    // The tile is clicked, then Space.
    const int x = frame.center().x() + firstCellDx;
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x),
                                                QString::number(frame.top() + cellY), QStringLiteral("click"),
                                                QStringLiteral("1")});
    ASSERT_TRUE(waitWhileRunning([&] { return x11test::hasInputFocus(panel); }))
        << "the page did not take the keyboard after the tile was clicked";
    StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    const bool answered = waitWhileRunning([&] { return previewShown() || !chooserWindow().isEmpty(); });
    if (!answered || !previewShown())
        StartedApp::screenshot().save(TestSupport::outputDirectory(QStringLiteral("app"))
                                      + QStringLiteral("/first-run-space.png"));
    ASSERT_TRUE(answered) << "Space did nothing";
    EXPECT_TRUE(chooserWindow().isEmpty()) << "Space opened the folder chooser again";
    EXPECT_TRUE(previewShown()) << "Space showed no preview";
    ASSERT_NO_FATAL_FAILURE(expectCleanQuit());
}

} // namespace FilesFirstRun
