/*
 * Finds the desktop's picture, decodes a reduced copy and keeps that one copy in process-wide
 * state that has no lock and belongs to the main thread. A location runs on a pool thread and
 * posts its key back; the key is stored and handed to loadTask(), whose decode posts an image back
 * that becomes the entry. Both answers carry the generation they started in and are dropped if a
 * reset came in between. Locators are used off the main thread, so a separate counter under a
 * mutex tells when one can be replaced.
 */
#include "settingswindow/preview/DesktopWallpaperPreviewCache.h"

#include "core/image/PictureFile.h"

#include "platform/DesktopBackgroundLocator.h"
#include "foundation/WorkThreads.h"
#include "core/filedata/UserFileReads.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

namespace {

struct CacheState {
    std::optional<DesktopWallpaperPreviewCache::Entry> entry;
    std::optional<DesktopPictureKey> located;
    // Set and cleared together with `inFlightTask`: the one load that has neither answered nor
    // been superseded.
    std::optional<DesktopPictureKey> inFlightURL;
    std::shared_ptr<WallpaperLoad> inFlightTask;
    std::shared_ptr<WallpaperLoad> locating;
    DesktopWallpaperPreviewCache::Decoder decoder;
    const DesktopBackgroundLocator *locator = nullptr;
    quint64 generation = 0; // bumped by resetForTesting: late answers of a reset cache are dropped
};

CacheState &state()
{
    static CacheState s;
    return s;
}

// Runs `fn` on the main thread's event loop.
void onMainThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued even when the caller is already on the main thread, so `fn` runs in a later pass of
    // the event loop and not inside this call.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void poolDecode(const QString &path, int maxPixelSize, std::function<void(std::optional<QImage>)> done)
{
    UserFileReads::run([path, maxPixelSize, done = std::move(done)](const UserFileReads::Ticket &) mutable {
        std::optional<QImage> image = DesktopWallpaperPreviewCache::loadDownsampledImage(path, maxPixelSize);
        // `done` changes the unlocked cache state, so it must not run on the pool thread that
        // decoded the image.
        onMainThread([done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); });
    });
}

} // namespace

std::optional<DesktopPictureKey> DesktopWallpaperPreviewCache::currentDesktopURL()
{
    return state().located;
}

const std::optional<DesktopWallpaperPreviewCache::Entry> &DesktopWallpaperPreviewCache::entry()
{
    return state().entry;
}

std::optional<QImage> DesktopWallpaperPreviewCache::cachedImage(const DesktopPictureKey &key)
{
    const CacheState &s = state();
    // The same path with another modification time or size is a miss. On a hit the returned image
    // shares the entry's pixels and its cacheKey(), so callers can tell whether they already show
    // it.
    if (s.entry && s.entry->key == key)
        return s.entry->image;
    return std::nullopt;
}

std::optional<DesktopPictureKey> DesktopWallpaperPreviewCache::inFlightURL()
{
    return state().inFlightURL;
}

bool DesktopWallpaperPreviewCache::isLocating()
{
    return bool(state().locating);
}

std::shared_ptr<WallpaperLoad> DesktopWallpaperPreviewCache::loadTask(const DesktopPictureKey &key)
{
    CacheState &s = state();
    if (s.entry && s.entry->key == key)
        return WallpaperLoad::finished(s.entry->image);
    if (s.inFlightTask && s.inFlightURL == key)
        return s.inFlightTask;
    if (s.inFlightTask)
        s.inFlightTask->cancel(); // a newer picture wins
    auto task = std::make_shared<WallpaperLoad>();
    // The slots are filled before the decoder is called, so a decoder that answers at once finds
    // them and clears them.
    s.inFlightURL = key;
    s.inFlightTask = task;
    const quint64 generation = s.generation;
    // The decode holds the task (not the other way round), so a superseded
    // load is recognised even when nobody waits for it any more.
    auto done = [key, task, generation](std::optional<QImage> image) {
        CacheState &s = state();
        if (generation != s.generation)
            return;
        if (task->isCancelled())
            return; // superseded: the newer request owns the in-flight slots
        // A null image counts as a failure: the waiters get none, and the entry of an earlier
        // picture stays.
        if (image && !image->isNull())
            s.entry = Entry{key, *image};
        else
            image.reset();
        // Emptied before finish(), so a waiter that asks again from its callback gets the entry or
        // a new load instead of joining this finished one.
        if (s.inFlightURL == key && s.inFlightTask == task) {
            s.inFlightURL.reset();
            s.inFlightTask.reset();
        }
        task->finish(std::move(image));
    };
    if (s.decoder)
        s.decoder(key.path, maxPixelSize, std::move(done));
    else
        poolDecode(key.path, maxPixelSize, std::move(done));
    return task;
}

namespace {

// Locating runs on a pool thread with the locator of its start: replacing
// the locator waits until none of those runs is left.
struct LocateRuns {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;

    void begin()
    {
        const std::lock_guard lock(mutex);
        ++running;
    }
    void end()
    {
        {
            const std::lock_guard lock(mutex);
            --running;
        }
        // Notified after the lock is released, so the woken thread need not wait for this one to
        // give up the mutex.
        finished.notify_all();
    }
    void waitForNone()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return running == 0; });
    }
};

LocateRuns &locateRuns()
{
    static LocateRuns runs;
    return runs;
}

} // namespace

std::shared_ptr<WallpaperLoad> DesktopWallpaperPreviewCache::loadCurrentTask()
{
    CacheState &s = state();
    if (s.locating)
        return s.locating;
    auto load = std::make_shared<WallpaperLoad>();
    s.locating = load;
    const quint64 generation = s.generation;
    auto located = [load, generation](std::optional<DesktopPictureKey> key) {
        CacheState &s = state();
        if (generation != s.generation)
            return;
        // Cleared before the decode starts: a request made during the decode locates again, then
        // joins that decode if the key is unchanged.
        if (s.locating == load)
            s.locating.reset();
        // None is stored too, so currentDesktopURL() forgets the earlier picture although its
        // entry stays.
        s.located = key;
        if (!key) {
            load->finish(std::nullopt);
            return;
        }
        // The caller's load finishes with whatever the picture's load gives, including none when
        // another picture supersedes it.
        loadTask(*key)->onFinished(nullptr, [load](std::optional<QImage> image) { load->finish(std::move(image)); });
    };
    const std::optional<DesktopPictureScreen> screen = DesktopBackgroundLocator::currentScreen();
    if (!screen) {
        // Answered through the event loop, so the caller gets an unfinished load here just as on
        // the pool path.
        onMainThread([located] { located(std::nullopt); });
        return load;
    }
    const DesktopBackgroundLocator *locator = s.locator ? s.locator : &DesktopBackgroundLocator::system();
    // Counted before the job is queued. If the job counted itself, one still waiting for a thread
    // would be missed, and its locator could be replaced before it ran.
    locateRuns().begin();
    WorkThreads::pool().start([locator, screen = *screen, located]() {
        std::optional<DesktopPictureKey> key;
        if (const std::optional<QString> path = locator->locate(screen))
            key = keyForPath(*path);
        onMainThread([located, key] { located(key); });
        // Comes after the last use of `locator`. Posting the answer does not wait for the main
        // thread, so a main thread blocked in waitForNone() cannot deadlock with this job.
        locateRuns().end();
    });
    return load;
}

void DesktopWallpaperPreviewCache::warmUp()
{
    loadCurrentTask();
}

std::optional<DesktopPictureKey> DesktopWallpaperPreviewCache::keyForPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat info {};
    // stat() follows symbolic links, so a link to a regular file is accepted and keyed by its own
    // path with the target's time and size.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12000 + 345 = 12345.
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return DesktopPictureKey{path, modified, qint64(info.st_size)};
}

std::optional<QImage> DesktopWallpaperPreviewCache::loadDownsampledImage(const QString &path, int maxPixelSize)
{
    // The key is computed only for its regular-file test; its time and size are not used here.
    if (!keyForPath(path) || maxPixelSize <= 0)
        return std::nullopt;
    // Opened without blocking and checked again on the open file.
    std::optional<QImage> read = PictureFile::readAtMost(path, maxPixelSize, PictureFile::Fit::truncated);
    if (!read)
        return std::nullopt;
    QImage image = std::move(*read);
    // Painted often, never changed: the format the raster engine draws fastest.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    // With a ratio of 1 the logical size equals the pixel size, whatever the decoder set.
    image.setDevicePixelRatio(1);
    return image;
}

void DesktopWallpaperPreviewCache::setDecoder(Decoder decoder)
{
    state().decoder = std::move(decoder);
}

void DesktopWallpaperPreviewCache::setBackgroundLocator(const DesktopBackgroundLocator *locator)
{
    // Blocks the caller until no run holds the old locator, which may be destroyed once this
    // returns.
    locateRuns().waitForNone();
    state().locator = locator;
}

void DesktopWallpaperPreviewCache::releasePicture()
{
    // The located key stays, so currentDesktopURL() still answers while cachedImage() misses. A
    // load in flight fills the entry again when it succeeds.
    state().entry.reset();
}

void DesktopWallpaperPreviewCache::resetForTesting()
{
    CacheState &s = state();
    if (s.inFlightTask)
        s.inFlightTask->cancel();
    s.entry.reset();
    s.located.reset();
    s.inFlightURL.reset();
    s.inFlightTask.reset();
    s.locating.reset();
    // Answers still under way now carry an older number and return before they touch the new
    // state. The decoder and the locator stay as they were set.
    ++s.generation;
}
