/*
 * Gives files their pictures: themed icons by kind, thumbnails drawn from content, and plain
 * symbols as a fallback. A lookup builds a key, tries its cache under one mutex, makes the picture
 * with that mutex released, then stores it under the mutex again, so two threads missing the same
 * key may both do the work. Icon drawing is handed to the main thread, and the asking thread waits
 * for it in short slices. Work started through perform is counted; the destructor turns new work
 * away and waits, within a bound, for what is running.
 */
#include "kit/images/ThreadSafeImageCache.h"

#include "foundation/MemoryBudget.h"
#include "kit/AppColor.h"
#include "kit/SymbolRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QScopeGuard>
#include <QThread>
#include <QDeadlineTimer>
#include <QWaitCondition>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool isUsableSize(QSizeF size)
{
    // Infinity is greater than zero and would pass the comparisons alone, so both sides must be
    // finite before they are multiplied and cast to integers.
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

QString truncatedSizeText(QSizeF size)
{
    // Fractions are cut off, so 48.2 by 48.9 gives 48x48 and shares its cache entry with an exact
    // 48 by 48.
    return QString::number(qint64(size.width())) + u'x' + QString::number(qint64(size.height()));
}

// Tries the names in order and takes the first that the theme has and that yields a picture, so
// callers put the most specific name first. It works with QPixmap, which belongs on the main
// thread; themedIcon gets it there through onMainThread. A null image means that no name matched.
QImage qtThemeIcon(const QStringList &names, int pixels)
{
    for (const QString &name : names) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name))
            continue;
        const QPixmap pixmap = QIcon::fromTheme(name).pixmap(QSize(pixels, pixels));
        if (!pixmap.isNull())
            return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return {};
}

// Paints a symbol at the cache's scale. A name the registry lacks still gives a transparent
// picture of at least one pixel, not a null one, which lets fallbackIcon read a null image as a
// main thread that could not be asked.
QImage symbolImage(const QString &name, QSizeF targetSize)
{
    const int width = qMax(1, int(std::ceil(targetSize.width() * ThreadSafeImageCache::scale)));
    const int height = qMax(1, int(std::ceil(targetSize.height() * ThreadSafeImageCache::scale)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared even when no symbol is painted
    // over it.
    image.fill(Qt::transparent);
    if (SymbolRegistry::contains(name)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolRegistry::paint(painter, QRectF(0, 0, width, height), name, AppColor::tileSymbol());
    }
    // Set after painting, because the rectangle above is in pixels; with the ratio already set,
    // the painter would scale it up again and the symbol would run off the image.
    image.setDevicePixelRatio(ThreadSafeImageCache::scale);
    return image;
}

// Fits an image's pixels into the target size (aspect kept) by setting its
// device pixel ratio; a picture with a zero dimension gets the target size.
QImage withPointSize(QImage image, QSizeF targetSize)
{
    // An empty picture is returned as it is, which also keeps a zero width or height out of the
    // divisions below.
    if (image.width() <= 0 || image.height() <= 0)
        return image;
    // The smaller ratio wins so that both sides fit: 256 by 128 pixels into 64 by 64 points gives
    // min(0.25, 0.5) = 0.25, a device pixel ratio of 4, and a picture shown at 64 by 32 points. No
    // pixels are resampled.
    const double s = std::min(targetSize.width() / image.width(), targetSize.height() / image.height());
    image.setDevicePixelRatio(s > 0 ? 1.0 / s : ThreadSafeImageCache::scale);
    return image;
}
} // namespace

// The count of work under way, held by shared pointer so that queued work can still lock it after
// the cache is destroyed. The mutex guards both running and gone.
struct ThreadSafeImageCache::Performing {
    QMutex mutex;
    QWaitCondition ended;
    int running = 0;
    bool gone = false;
};

ThreadSafeImageCache::ThreadSafeImageCache() : m_performing(std::make_shared<Performing>())
{
    // Icons and thumbnails share the application's budget once the island
    // closes; the fallback symbols are a handful and stay.
    m_budgetId = MemoryBudget::shared().add(
        {QStringLiteral("shelf pictures"),
         [this] {
             QMutexLocker lock(&m_mutex);
             return m_iconCache.totalCost() + m_thumbnailCache.totalCost();
         },
         [this](qint64 limit) {
             // Both caches shrink by the same share. With icons at 20, thumbnails at 80 and a
             // limit of 50, keep is 0.5 and they are trimmed to 10 and 40. The early return also
             // covers a total of zero, which would otherwise be divided by.
             QMutexLocker lock(&m_mutex);
             const qint64 total = m_iconCache.totalCost() + m_thumbnailCache.totalCost();
             if (total <= limit)
                 return;
             const double keep = double(limit) / double(total);
             m_iconCache.trimTo(qint64(double(m_iconCache.totalCost()) * keep));
             m_thumbnailCache.trimTo(qint64(double(m_thumbnailCache.totalCost()) * keep));
         }});
}

ThreadSafeImageCache::~ThreadSafeImageCache()
{
    // The budget's callbacks capture this object, so they are withdrawn before anything else is
    // taken down.
    MemoryBudget::shared().remove(m_budgetId);
    // Calls already queued on the main thread hold this flag by shared pointer and test it before
    // they touch the cache.
    m_alive->store(false);
    // A worker waiting in onMainThread sees this within one 50 ms slice and leaves. Without it,
    // that worker could wait for a main thread that is itself waiting below.
    m_shuttingDown = true;
    // Work still running uses the cache: it ends first, within a bound (a
    // worker stuck in the file system is left). At quit none runs: a read
    // still waiting on a disk ends the process before the statics go.
    QMutexLocker lock(&m_performing->mutex);
    // Set under the same mutex that perform takes before counting itself in, so work is either
    // counted already or finds this flag and does not start.
    m_performing->gone = true;
    // One deadline for the whole loop: each piece of work that ends wakes the wait, and the time
    // left keeps shrinking instead of starting over.
    QDeadlineTimer bound(shutdownWaitMilliseconds);
    while (m_performing->running > 0)
        if (!m_performing->ended.wait(&m_performing->mutex, bound)) {
            qWarning("ThreadSafeImageCache: a picture still loading after %d ms is abandoned",
                     shutdownWaitMilliseconds);
            break;
        }
}

ThreadSafeImageCache &ThreadSafeImageCache::shared()
{
    static ThreadSafeImageCache cache;
    return cache;
}

void ThreadSafeImageCache::perform(std::function<void()> work, const ImageRequestToken &token)
{
    // The wrapper captures the shared counter and not the cache, since it may be run after the
    // cache has gone; in that case the work is dropped unrun.
    UserFileReads::run(token.read(), [performing = m_performing, work = std::move(work)](const UserFileReads::Ticket &) {
        {
            QMutexLocker lock(&performing->mutex);
            if (performing->gone)
                return;
            ++performing->running;
        }
        // Runs with the counter's mutex released, so that several pieces of work can proceed at
        // once and the destructor can take the mutex to wait.
        work();
        QMutexLocker lock(&performing->mutex);
        --performing->running;
        performing->ended.wakeAll();
    });
}

// Replaces the source of themed icons; an empty lookup goes back to Qt's icon theme. The two
// mutexes are taken one after the other, not nested, so no lock order arises between them. Icons
// already in the icon cache are left there.
void ThreadSafeImageCache::setThemeIconLookup(ThemeIconLookup lookup)
{
    {
        QMutexLocker lock(&m_mutex);
        m_themeLookup = std::move(lookup);
    }
    QMutexLocker lock(&m_genericMutex);
    m_genericSamples.reset();
}

// Builds a key that changes when the file does, for example
// icon|/home/a/x.png|48x48|1700000000.5|2048. An edited file thus misses its old entry without
// being invalidated. A file that cannot be read by stat gets 0.0 and 0 in the last two places.
QString ThreadSafeImageCache::cacheKey(const QString &path, QSizeF targetSize, const QString &variant)
{
    QString modified = QStringLiteral("0.0");
    qint64 size = 0;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        const double seconds = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        modified = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
        // Whole seconds print without a point, so 1700000000 becomes 1700000000.0 and the field
        // keeps one form.
        if (!modified.contains(u'.'))
            modified += QStringLiteral(".0");
        size = qint64(st.st_size);
    }
    return variant + u'|' + QFileInfo(path).absoluteFilePath() + u'|' + truncatedSizeText(targetSize) + u'|'
        + modified + u'|' + QString::number(size);
}

// Reckons a picture as four bytes for each pixel of its shown size at the cache's scale. At a
// scale of 2, a picture shown at 64 by 32 points costs 128 * 64 * 4 = 32768. Each side counts as
// at least one pixel, so no picture is free.
qint64 ThreadSafeImageCache::cacheCost(const QImage &image)
{
    const QSizeF points = image.deviceIndependentSize();
    return qint64(qMax(1.0, std::ceil(points.width() * scale))) * qint64(qMax(1.0, std::ceil(points.height() * scale)))
        * 4;
}

// Runs make on the main thread and returns its image, blocking the caller until then. A null image
// can mean that the application is ending, that the token was cancelled, or that make itself found
// nothing; callers check the token to tell these apart. Do not call it with m_mutex held, as make
// may need that lock.
QImage ThreadSafeImageCache::onMainThread(const std::function<QImage()> &make, const ImageRequestToken &token)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown() || m_shuttingDown)
        return {};
    // Queueing to the current thread and then waiting for it would never end.
    if (QThread::currentThread() == app->thread())
        return make();
    struct Handoff {
        QMutex mutex;
        QWaitCondition done;
        bool finished = false;
        QImage image;
    };
    // Shared with the queued call, because this thread may give up and return while the call is
    // still waiting to run and will later write its result here.
    auto handoff = std::make_shared<Handoff>();
    QMetaObject::invokeMethod(app, [handoff, make, alive = m_alive] {
        // The picture is made before the mutex is taken, so the waiting thread can keep checking
        // for cancellation in the meantime.
        QImage image = alive->load() ? make() : QImage();
        QMutexLocker lock(&handoff->mutex);
        handoff->image = std::move(image);
        handoff->finished = true;
        handoff->done.wakeAll();
    }, Qt::QueuedConnection);
    QMutexLocker lock(&handoff->mutex);
    // Waits in slices so that an ending application or a cancelled request
    // never leaves this thread blocked.
    while (!handoff->finished) {
        if (m_shuttingDown || token.isCancelled() || QCoreApplication::closingDown())
            return {};
        handoff->done.wait(&handoff->mutex, 50);
    }
    return handoff->image;
}

QImage ThreadSafeImageCache::themeIcon(const QStringList &names, int pixels)
{
    ThemeIconLookup lookup;
    {
        QMutexLocker lock(&m_mutex);
        // The lookup is copied and then called with the mutex released, so it may be slow or use
        // the cache itself without a deadlock.
        lookup = m_themeLookup;
    }
    if (lookup)
        return lookup(names, pixels);
    return qtThemeIcon(names, pixels);
}

QImage ThreadSafeImageCache::fallbackIcon(const QString &path, QSizeF targetSize)
{
    return fallbackIcon(QFileInfo(path).isDir(), targetSize);
}

// Gives the plain folder or document symbol, kept by kind and size alone, so that all folders of
// one size share a picture. The result is never tied to a file's own key here.
QImage ThreadSafeImageCache::fallbackIcon(bool isDirectory, QSizeF targetSize)
{
    const QString key = (isDirectory ? QStringLiteral("folder|") : QStringLiteral("doc|")) + truncatedSizeText(targetSize);
    {
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> hit = m_fallbackIconCache.object(key))
            return *hit;
    }
    const QString symbol = isDirectory ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill");
    // An empty token is passed so that a cancelled request still gets its symbol; the cancelled
    // paths in the icon methods rely on this.
    QImage image = onMainThread([symbol, targetSize] { return symbolImage(symbol, targetSize); }, {});
    if (image.isNull()) {
        // The application is ending: a blank picture, not kept.
        image = QImage(qMax(1, int(std::ceil(targetSize.width() * scale))),
                       qMax(1, int(std::ceil(targetSize.height() * scale))), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(scale);
        return image;
    }
    QMutexLocker lock(&m_mutex);
    m_fallbackIconCache.insert(key, image, 0);
    return image;
}

QImage ThreadSafeImageCache::icon(const QString &path, QSizeF targetSize, const ImageRequestToken &token)
{
    // The size cannot be used in a key or for drawing, so a 48 by 48 symbol stands in and nothing
    // is stored under an icon key.
    if (!isUsableSize(targetSize))
        return fallbackIcon(path, QSizeF(48, 48));
    const QString key = cacheKey(path, targetSize, QStringLiteral("icon"));
    {
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> hit = m_iconCache.object(key))
            return *hit;
    }
    const QFileInfo info(path);
    if (token.isCancelled())
        return fallbackIcon(info.isDir(), targetSize);

    QStringList names;
    if (info.isDir()) {
        names << QStringLiteral("folder");
    } else {
        static const QMimeDatabase database;
        // Matching by extension avoids reading the file's content, which could be slow for a mere
        // icon.
        const QMimeType type = database.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        names << type.iconName() << type.genericIconName();
    }
    return themedIcon(key, names, info.isDir(), targetSize, token);
}

QImage ThreadSafeImageCache::icon(const QByteArray &nativePath, QSizeF targetSize, const ImageRequestToken &token)
{
    const QString decoded = QFile::decodeName(nativePath);
    // Tests whether the name survives decoding and encoding. In a UTF-8 locale, a stray byte such
    // as 0xFF does not come back the same, and a path built from the decoded string would then
    // miss the file.
    if (QFile::encodeName(decoded) == nativePath)
        return icon(decoded, targetSize, token);
    struct stat st {};
    const bool isDirectory = ::stat(nativePath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!isUsableSize(targetSize))
        return fallbackIcon(isDirectory, QSizeF(48, 48));
    if (token.isCancelled())
        return fallbackIcon(isDirectory, targetSize);
    // The picture follows from the kind alone (the type by the name's
    // extension, which decodes), so that is the key.
    QStringList names;
    if (isDirectory) {
        names << QStringLiteral("folder");
    } else {
        static const QMimeDatabase database;
        const QMimeType type = database.mimeTypeForFile(decoded, QMimeDatabase::MatchExtension);
        names << type.iconName() << type.genericIconName();
    }
    // The path is left out, so plain text files with such names share one entry, such as
    // icon|kind|text-plain,text-x-generic|48x48.
    const QString key = QStringLiteral("icon|kind|") + names.join(u',') + u'|' + truncatedSizeText(targetSize);
    {
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> hit = m_iconCache.object(key))
            return *hit;
    }
    return themedIcon(key, names, isDirectory, targetSize, token);
}

// Shared last step of both icon methods: asks the theme, falls back to the symbol, and stores the
// result under the caller's key.
QImage ThreadSafeImageCache::themedIcon(const QString &key, const QStringList &names, bool isDirectory,
                                        QSizeF targetSize, const ImageRequestToken &token)
{
    // Asks for the longer side at scale, but not less than themeIconPixels; withPointSize then
    // fits the larger picture to the target.
    const int pixels = qMax(themeIconPixels, int(std::ceil(std::max(targetSize.width(), targetSize.height()) * scale)));
    QImage image = onMainThread([this, names, pixels] { return themeIcon(names, pixels); }, token);
    // After a cancellation, a null image may only mean that the wait was cut short. Storing the
    // symbol then would hide the real icon from later requests with this key.
    if (token.isCancelled())
        return image.isNull() ? fallbackIcon(isDirectory, targetSize) : withPointSize(image, targetSize);
    image = image.isNull() ? fallbackIcon(isDirectory, targetSize) : withPointSize(image, targetSize);
    QMutexLocker lock(&m_mutex);
    m_iconCache.insert(key, image, cacheCost(image));
    return image;
}

// Chooses the reader by type and fills no cache itself. The type's ancestors count too, so a
// format derived from an image type is read as an image. Of the readers, only the PDF one is
// handed gaveUp.
std::optional<QImage> ThreadSafeImageCache::contentPicture(const QString &path, const QString &typeIdentifier,
                                                           QSizeF targetSize, const ImageRequestToken &token,
                                                           const QByteArray &uri, bool *gaveUp)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(typeIdentifier);
    auto conformsTo = [&type](const QString &prefix) {
        if (type.name().startsWith(prefix))
            return true;
        for (const QString &ancestor : type.allAncestors())
            if (ancestor.startsWith(prefix))
                return true;
        return false;
    };
    if (type.isValid() && conformsTo(QStringLiteral("image/"))) {
        // An image that cannot be read falls through to the desktop's thumbnail cache below, while
        // a PDF's answer is final even when empty.
        if (std::optional<QImage> image = imageThumbnail(path, targetSize, token))
            return image;
    } else if (type.isValid() && type.inherits(QStringLiteral("application/pdf"))) {
        return pdfThumbnail(path, targetSize, token, gaveUp);
    }
    return desktopCacheThumbnail(path, targetSize, token, uri);
}

// Returns the stored thumbnail or makes one in this call, which may block for as long as the
// reader takes. An empty result can mean a bad size, a cancellation, a key given up earlier or a
// file without a picture.
std::optional<QImage> ThreadSafeImageCache::thumbnail(const QString &path, const QString &typeIdentifier,
                                                      QSizeF targetSize, const ImageRequestToken &token)
{
    if (!isUsableSize(targetSize))
        return std::nullopt;
    const QString key = cacheKey(path, targetSize, QStringLiteral("thumbnail"));
    {
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> hit = m_thumbnailCache.object(key))
            return hit;
    }
    if (token.isCancelled() || givenUp(key))
        return std::nullopt;
    bool gaveUp = false;
    std::optional<QImage> image = contentPicture(path, typeIdentifier, targetSize, token, {}, &gaveUp);
    // Checked before gaveUp is looked at, so a request that was called off does not mark its file
    // as too costly.
    if (token.isCancelled())
        return std::nullopt;
    if (gaveUp)
        rememberGivenUp(key);
    if (image && !image->isNull()) {
        QMutexLocker lock(&m_mutex);
        m_thumbnailCache.insert(key, *image, cacheCost(*image));
        return image;
    }
    return std::nullopt;
}

// Keeps the calling thread from waiting for a PDF: it returns nothing at once and passes later on
// to drawPdfLater. A cached picture is returned directly, and other types are made within the
// call; in both cases later is not called here.
std::optional<QImage> ThreadSafeImageCache::thumbnail(const QString &path, const QString &typeIdentifier,
                                                      QSizeF targetSize, const ImageRequestToken &token, Later later)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(typeIdentifier);
    if (!later || !type.isValid() || !type.inherits(QStringLiteral("application/pdf")))
        return thumbnail(path, typeIdentifier, targetSize, token);
    if (!isUsableSize(targetSize))
        return std::nullopt;
    // The same key as in the waiting variant, so each finds pictures and given-up marks stored by
    // the other.
    const QString key = cacheKey(path, targetSize, QStringLiteral("thumbnail"));
    {
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> hit = m_thumbnailCache.object(key))
            return hit;
    }
    if (token.isCancelled() || givenUp(key))
        return std::nullopt;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || m_shuttingDown)
        return std::nullopt;
    // Handed to the main thread, where PdfPageRenderer does its work. The cache may be destroyed
    // before the call is delivered, hence the alive flag beside the captured pointer.
    QMetaObject::invokeMethod(
        app,
        [this, alive = m_alive, key, path, targetSize, token, later = std::move(later)] {
            if (alive->load())
                drawPdfLater(key, path, targetSize, token, later);
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

std::optional<QImage> ThreadSafeImageCache::thumbnail(const QByteArray &nativePath, const QByteArray &uri,
                                                      const QString &typeIdentifier, QSizeF targetSize,
                                                      const ImageRequestToken &token, Later later)
{
    const QString decoded = QFile::decodeName(nativePath);
    // A name that decodes cleanly takes the string path and shares its keys. For the rest, the
    // picture is made within this call and later is not used, PDFs included.
    if (QFile::encodeName(decoded) == nativePath)
        return later ? thumbnail(decoded, typeIdentifier, targetSize, token, std::move(later))
                     : thumbnail(decoded, typeIdentifier, targetSize, token);
    if (!isUsableSize(targetSize) || token.isCancelled())
        return std::nullopt;
    // The file is reached by its bytes once; the readers then open it again
    // through the descriptor's name in /proc (which an O_PATH descriptor
    // allows, without opening the file itself: a pipe never blocks here).
    const int fd = ::open(nativePath.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The descriptor must stay open until the readers are done, because the path they get is only
    // a name for it; every return below closes it.
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    // Asked of the descriptor and not of the name, so the time and size in the key belong to the
    // file that is then read, even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    // Keyed by the URI, which tells such names apart.
    const double seconds = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    const QString key = QStringLiteral("thumbnail|") + QString::fromLatin1(uri) + u'|' + truncatedSizeText(targetSize)
                        + u'|' + QString::number(seconds, 'f', QLocale::FloatingPointShortest) + u'|'
                        + QString::number(qint64(st.st_size));
    {
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> hit = m_thumbnailCache.object(key))
            return hit;
    }
    if (givenUp(key))
        return std::nullopt;
    const QString path = QStringLiteral("/proc/self/fd/") + QString::number(fd);
    bool gaveUp = false;
    // The URI goes along because a path such as /proc/self/fd/17 says nothing of the file's real
    // name.
    std::optional<QImage> image = contentPicture(path, typeIdentifier, targetSize, token, uri, &gaveUp);
    if (!token.isCancelled() && gaveUp)
        rememberGivenUp(key);
    if (token.isCancelled() || !image || image->isNull())
        return std::nullopt;
    QMutexLocker lock(&m_mutex);
    m_thumbnailCache.insert(key, *image, cacheCost(*image));
    return image;
}

// Makes a picture afresh on each call: it neither looks in the thumbnail cache nor stores there,
// and does not consult or extend the given-up list.
std::optional<QImage> ThreadSafeImageCache::preview(const QString &path, QSizeF targetSize,
                                                    const ImageRequestToken &token)
{
    if (!isUsableSize(targetSize) || token.isCancelled())
        return std::nullopt;
    // Only a regular file has a picture; its type is then read from its
    // content (a pipe would block the read).
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path);
    std::optional<QImage> image = contentPicture(path, type.isValid() ? type.name() : QString(), targetSize, token);
    if (token.isCancelled() || !image || image->isNull())
        return std::nullopt;
    return image;
}

bool ThreadSafeImageCache::givenUp(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_givenUpThumbnails.contains(key);
}

// Notes a key whose drawing used up its allowance, so that thumbnail requests skip it. The key
// holds the file's time and size, so an edited file is tried again. The list drops its oldest
// entry past givenUpLimit: with a limit of 3 and A, B, C held, adding D removes A. Adding a key
// again does not renew its place.
void ThreadSafeImageCache::rememberGivenUp(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (m_givenUpThumbnails.contains(key))
        return;
    m_givenUpThumbnails.append(key);
    if (m_givenUpThumbnails.size() > givenUpLimit)
        m_givenUpThumbnails.removeFirst();
}

bool ThreadSafeImageCache::containsIcon(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_iconCache.contains(key);
}

bool ThreadSafeImageCache::containsThumbnail(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_thumbnailCache.contains(key);
}

std::optional<QImage> ThreadSafeImageCache::cachedIcon(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_iconCache.object(key);
}

int ThreadSafeImageCache::iconCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_iconCache.count();
}

int ThreadSafeImageCache::thumbnailCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_thumbnailCache.count();
}

// Takes both counts under one lock so that they belong to the same moment; fallback symbols are
// not included.
int ThreadSafeImageCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_iconCache.count() + m_thumbnailCache.count();
}

// Empties the caches and the given-up list together, so PDFs given up before get another try. Work
// already under way is not stopped and may store its picture afterwards.
void ThreadSafeImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_iconCache.clear();
    m_thumbnailCache.clear();
    m_fallbackIconCache.clear();
    m_givenUpThumbnails.clear();
}
