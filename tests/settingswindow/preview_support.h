#pragma once

#include "support/TestSupport.h"
#include "settingswindow/preview/DesktopWallpaperPreviewCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>

#include <functional>
#include <vector>

#include "foundation/Scheduler.h"

// A decoder the test completes by hand: it records each request and counts
// the decodes; `complete(i, image)` answers request i on the main thread.
// Installs a locator for the desktop's picture until the end of its scope;
// declared after the locator, it goes first and waits for locating still
// running with it.
class LocatorInstall {
public:
    explicit LocatorInstall(const DesktopBackgroundLocator *locator)
    {
        DesktopWallpaperPreviewCache::setBackgroundLocator(locator);
    }
    ~LocatorInstall() { DesktopWallpaperPreviewCache::setBackgroundLocator(nullptr); }
    LocatorInstall(const LocatorInstall &) = delete;
    LocatorInstall &operator=(const LocatorInstall &) = delete;
};

class ManualDecoder {
public:
    struct Request {
        QString path;
        int maxPixelSize = 0;
        std::function<void(std::optional<QImage>)> done;
    };

    ManualDecoder()
    {
        DesktopWallpaperPreviewCache::resetForTesting();
        DesktopWallpaperPreviewCache::setDecoder(
            [this](const QString &path, int maxPixelSize, std::function<void(std::optional<QImage>)> done) {
                requests.push_back({path, maxPixelSize, std::move(done)});
            });
    }
    ~ManualDecoder()
    {
        DesktopWallpaperPreviewCache::setDecoder(nullptr);
        DesktopWallpaperPreviewCache::setBackgroundLocator(nullptr);
        DesktopWallpaperPreviewCache::resetForTesting();
    }

    int decodes() const { return int(requests.size()); }
    void complete(std::size_t index, std::optional<QImage> image) { requests.at(index).done(std::move(image)); }

    static QImage picture(QColor color, QSize size = QSize(12, 8))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    std::vector<Request> requests;
};

inline DesktopPictureKey pictureKey(const QString &path)
{
    return DesktopPictureKey{path, 1000, 42};
}

// Runs queued events and the virtual clock's due work until `done` holds
// (work coming back from the thread pool), for at most 10 s.
inline bool settleUntil(VirtualScheduler &clock, const std::function<bool()> &done)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        clock.runPending();
    }
    return true;
}
