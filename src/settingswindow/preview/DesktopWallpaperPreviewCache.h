#pragma once

#include "settingswindow/preview/WallpaperLoad.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DesktopBackgroundLocator;

// A desktop picture as found on disk: its path with the modification time
// and size it had, so that a picture replaced under the same name is a new
// picture. Compared field by field.
struct DesktopPictureKey {
    QString path;
    qint64 modifiedMsecs = 0;
    qint64 size = 0;

    friend bool operator==(const DesktopPictureKey &, const DesktopPictureKey &) = default;
};

// The process's one decoded, downsampled copy of the desktop picture for the
// settings window's island preview. Concurrent requests for the same picture
// join one load; a request for another picture supersedes a running load
// (its waiters get none and its result is dropped); only a successful load
// that was not superseded replaces the entry, and only `releasePicture()`
// clears it.
//
// Locating the picture (reading the desktop's configuration) and decoding it
// run on the thread pool; results come back to the main thread. Everything
// else is main-thread only.
class DesktopWallpaperPreviewCache {
public:
    static constexpr int maxPixelSize = 1080;

    struct Entry {
        DesktopPictureKey key;
        QImage image;
    };

    // Decodes `path` at most `maxPixelSize` on its longest side and calls
    // `done` on the main thread.
    using Decoder = std::function<void(const QString &path, int maxPixelSize,
                                       std::function<void(std::optional<QImage>)> done)>;

    // The picture located last, without any I/O; none before the first
    // location came back or when the desktop names no picture.
    static std::optional<DesktopPictureKey> currentDesktopURL();
    static const std::optional<Entry> &entry();
    // The entry's picture when the entry is exactly `key`.
    static std::optional<QImage> cachedImage(const DesktopPictureKey &key);

    // The downsampled picture of `key`: at once from the entry, else the
    // running load of the same key, else a new load (superseding a load of
    // another key).
    static std::shared_ptr<WallpaperLoad> loadTask(const DesktopPictureKey &key);
    // Locates the current picture (joining a location already running) and
    // then loads it as `loadTask()` does; none when there is no picture.
    static std::shared_ptr<WallpaperLoad> loadCurrentTask();
    // Starts `loadCurrentTask()` and drops it: the settings window runs this
    // before it shows the home page, so the preview finds the picture ready.
    static void warmUp();
    // Drops the decoded picture (a load in flight goes on): the settings
    // window does this a while after it closes; the next request decodes it
    // again.
    static void releasePicture();

    // The load in flight, for tests and diagnostics.
    static std::optional<DesktopPictureKey> inFlightURL();
    static bool isLocating();

    // ---- the real steps ----------------------------------------------------------
    // The key of a regular file at `path`; none for anything else (a FIFO, a
    // device, a folder or a missing file is never opened).
    static std::optional<DesktopPictureKey> keyForPath(const QString &path);
    // Decodes the regular file at `path` with its orientation applied, scaled
    // while decoding so that its longest side is at most `maxPixelSize`.
    // Any thread.
    static std::optional<QImage> loadDownsampledImage(const QString &path, int maxPixelSize);

    // ---- replacing the real steps (tests) -----------------------------------------
    // Null restores the thread-pool decoder.
    static void setDecoder(Decoder decoder);
    // Null restores the desktop's own locator. Waits for locating still
    // running with the one before; a locator must stay until replaced.
    static void setBackgroundLocator(const DesktopBackgroundLocator *locator);
    // Forgets the entry, the located picture and every load.
    static void resetForTesting();
};
