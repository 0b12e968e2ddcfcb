#pragma once

#include <QByteArray>
#include <QList>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/filedata/UserFileReads.h"
#include "kit/images/ImageLruCache.h"


// Cancellation of one image request, shared by the caller and the service:
// the request's user file read, dropped when cancelled.
// A default-made token is never cancelled unless `cancel()` is called.
class ImageRequestToken {
public:
    void cancel() const { m_read.drop(); }
    bool isCancelled() const { return m_read.isDropped(); }
    const UserFileReads::Ticket &read() const { return m_read; }

private:
    UserFileReads::Ticket m_read;
};

// The one service that turns files into pictures for the whole application:
// file icons and thumbnails for the shelf, application icons for the
// launcher and uncached previews for the image card. All sizes are in
// points; pixels are always computed at the fixed `scale` of 2, and every
// returned image carries that ratio (its device-independent size is the
// fitted size in points).
//
// Three memory caches, each limited by count and by pixel bytes: icons (file
// and application icons), thumbnails, and the fallback symbol images. A
// file's modification time and size are part of its keys, so a changed file
// gets a fresh picture. Previews are never cached.
//
// The blocking operations may run on any thread (a PDF's page on any but
// the main one, which runs the renderer's process) and never hold the
// cache's lock while decoding, so two calls for one key may both compute it (the
// later store wins). File icons' theme lookups (Qt's) and symbol images are
// made on the main thread; a call on another thread waits for the main
// thread for them. Application icons are looked up and decoded on the
// calling thread.
// `perform` runs work as a read of the user's files (`UserFileReads`): off
// the main thread and Qt's global pool, never waited for at quit.
class ThreadSafeImageCache {
public:
    static constexpr double scale = 2.0;
    static constexpr int iconCountLimit = 400;
    static constexpr qint64 iconCostLimit = 25165824;
    static constexpr int thumbnailCountLimit = 160;
    static constexpr qint64 thumbnailCostLimit = 33554432;
    static constexpr int fallbackCountLimit = 8;
    static constexpr int applicationIconSampleSize = 16;
    // Edge in pixels at which theme icons for files are fetched.
    static constexpr int themeIconPixels = 96;

    ThreadSafeImageCache();
    ~ThreadSafeImageCache();
    ThreadSafeImageCache(const ThreadSafeImageCache &) = delete;
    ThreadSafeImageCache &operator=(const ThreadSafeImageCache &) = delete;

    static ThreadSafeImageCache &shared();

    // Runs `work` as a user file read (see `UserFileReads`); cancelling
    // `token` before it starts skips it.
    void perform(std::function<void()> work, const ImageRequestToken &token = {});

    // The file's icon from the icon theme by its MIME type (by name only),
    // else the "folder.fill" / "doc.fill" symbol. Never empty.
    QImage icon(const QString &path, QSizeF targetSize, const ImageRequestToken &token = {});
    // The same for a file named by the bytes of its path (a name that is not
    // UTF-8 has no QString path that reaches it).
    QImage icon(const QByteArray &nativePath, QSizeF targetSize, const ImageRequestToken &token = {});
    // A small picture of the file's content: images decoded straight at the
    // needed size, the first page of a PDF (drawn by `PdfPageRenderer` in a
    // process of its own: the calling thread waits for it, never the main
    // thread), else the desktop's thumbnail cache. Nothing when none can be
    // made or the request was cancelled. A PDF page that used up the
    // renderer's processor time is not tried again until the file changes;
    // one that waited on a slow disk or a busy machine is, when asked again.
    std::optional<QImage> thumbnail(const QString &path, const QString &typeIdentifier, QSizeF targetSize,
                                    const ImageRequestToken &token = {});
    // A picture that comes later, on the main thread.
    using Later = std::function<void(const QImage &)>;
    // Like `thumbnail`, but a PDF's page that is not cached is not waited
    // for: nothing comes back at once and the calling thread goes on while
    // the renderer draws it (`pdfThumbnailsAtOnce` at a time, the others
    // waiting their turn); `later` then gets it on the main thread and the
    // cache keeps it. Nothing comes when it cannot be drawn or `token` was
    // cancelled before it was.
    std::optional<QImage> thumbnail(const QString &path, const QString &typeIdentifier, QSizeF targetSize,
                                    const ImageRequestToken &token, Later later);
    // The same for a file named by the bytes of its path (a name that is
    // not UTF-8 has no QString path that reaches it) and its file URI,
    // which carries those bytes. (Such a name's PDF page is waited for.)
    std::optional<QImage> thumbnail(const QByteArray &nativePath, const QByteArray &uri, const QString &typeIdentifier,
                                    QSizeF targetSize, const ImageRequestToken &token = {}, Later later = {});
    // PDF pages drawn at once for thumbnails that are not waited for.
    static constexpr int pdfThumbnailsAtOnce = UserFileReads::width;
    // Like `thumbnail` at any size, uncached; the type read from the file.
    std::optional<QImage> preview(const QString &path, QSizeF targetSize, const ImageRequestToken &token = {});

    // An application's icon for its desktop entry (`resolvedEntryPath`,
    // links followed) and its Icon= value (`iconValue`: a file path, else a
    // name looked up through the icon themes, `XdgIconThemeLookup`), at
    // `targetSize` points rendered for `devicePixelRatio`: the icon file,
    // else the themes' (or the unthemed folders') icon unless it is one of
    // the theme's generic icons; full-bleed opaque squares are inset and
    // rounded, invisible icons rejected. Nothing usable gives the
    // placeholder, which is never stored under the application's key. Any
    // thread; a change of the icon themes (`XdgIconThemeLookup::reload`) makes
    // fresh keys.
    QImage applicationIcon(const QString &resolvedEntryPath, const QString &iconValue, QSize targetSize,
                           double devicePixelRatio = scale);
    // Like `applicationIcon`, nothing instead of the placeholder.
    std::optional<QImage> findApplicationIcon(const QString &resolvedEntryPath, const QString &iconValue,
                                              QSize targetSize, double devicePixelRatio = scale);

    // The generic application icon ("app" symbol) at `pixels` × `pixels`.
    static QImage placeholderApplicationIcon(int pixels);

    // ---- building blocks (public for tests) ----------------------------------------
    // variant|path|WxH|mtime|size, the sizes truncated, the modification time
    // in seconds since 1970 as the shortest exact decimal ("0.0" when missing).
    static QString cacheKey(const QString &path, QSizeF targetSize, const QString &variant);
    // The pixel bytes at scale 2 of an image's point size.
    static qint64 cacheCost(const QImage &image);
    // The 16 × 16 premultiplied RGBA sample (1024 bytes) of an image.
    static QByteArray applicationIconSample(const QImage &image);
    // Nothing for an invisible icon; an opaque full-bleed square redrawn
    // inset by 8 % with corners rounded at 22 %; anything else unchanged.
    static std::optional<QImage> visibleApplicationIcon(const QImage &image,
                                                        std::optional<QByteArray> sample = std::nullopt);
    static std::optional<QImage> imageThumbnail(const QString &path, QSizeF targetSize,
                                                const ImageRequestToken &token = {});
    // Any thread but the main one (the main thread runs the renderer's
    // process); `gaveUp`: the page used up the renderer's processor time.
    static std::optional<QImage> pdfThumbnail(const QString &path, QSizeF targetSize,
                                              const ImageRequestToken &token = {}, bool *gaveUp = nullptr);
    // From $XDG_CACHE_HOME/thumbnails/{large,normal}, only while its
    // Thumb::URI and Thumb::MTime match the file.
    // `uri`: the file's URI when `path` does not spell it (empty: made from `path`).
    static std::optional<QImage> desktopCacheThumbnail(const QString &path, QSizeF targetSize,
                                                       const ImageRequestToken &token = {},
                                                       const QByteArray &uri = {});

    // Replaces the icon-theme lookup (names in order of preference, edge in
    // pixels; an empty image for none). Tests use it; empty restores the
    // real ones (Qt's for file icons, `XdgIconThemeLookup` for applications).
    // Application icons call it on whatever thread asked for them.
    using ThemeIconLookup = std::function<QImage(const QStringList &names, int pixels)>;
    void setThemeIconLookup(ThemeIconLookup lookup);

    bool containsIcon(const QString &key) const;
    bool containsThumbnail(const QString &key) const;
    std::optional<QImage> cachedIcon(const QString &key) const;
    int iconCount() const;
    int thumbnailCount() const;
    int count() const;
    void clear();

private:
    QImage fallbackIcon(const QString &path, QSizeF targetSize);
    QImage fallbackIcon(bool isDirectory, QSizeF targetSize);
    // The theme's icon for `names` kept under `key`, else the fallback.
    QImage themedIcon(const QString &key, const QStringList &names, bool isDirectory, QSizeF targetSize,
                      const ImageRequestToken &token);
    std::optional<QImage> contentPicture(const QString &path, const QString &typeIdentifier, QSizeF targetSize,
                                         const ImageRequestToken &token, const QByteArray &uri = {},
                                         bool *gaveUp = nullptr);
    bool givenUp(const QString &key) const;
    // Queues the thumbnail of the PDF at `path` (main thread).
    void drawPdfLater(const QString &key, const QString &path, QSizeF targetSize, const ImageRequestToken &token,
                      Later later);
    void drawNextPdfs();
    struct PdfDrawing;
    void rememberGivenUp(const QString &key);
    QImage themeIcon(const QStringList &names, int pixels);
    // The replaced lookup when set, else the icon themes' file decoded.
    QImage applicationThemeIcon(const QString &name, int pixels);
    std::optional<QImage> systemApplicationIcon(const QString &iconValue, QSizeF targetSize, double ratio);
    QSet<QByteArray> genericSystemIconSamples();
    // Runs `make` on the main thread and waits for it (directly when already
    // there); an empty image when the application is ending or the token is
    // cancelled meanwhile.
    QImage onMainThread(const std::function<QImage()> &make, const ImageRequestToken &token);

    mutable QMutex m_mutex;
    mutable ImageLruCache m_iconCache{iconCountLimit, iconCostLimit};
    mutable ImageLruCache m_thumbnailCache{thumbnailCountLimit, thumbnailCostLimit};
    mutable ImageLruCache m_fallbackIconCache{fallbackCountLimit, 0};
    // Thumbnail keys whose PDF page used up the renderer's processor time
    // (the newest `givenUpLimit`).
    QStringList m_givenUpThumbnails;
    static constexpr int givenUpLimit = 256;
    // Made once, by whichever thread first needs them, under their own lock.
    mutable QMutex m_genericMutex;
    std::optional<QSet<QByteArray>> m_genericSamples;
    ThemeIconLookup m_themeLookup;
    std::atomic_bool m_shuttingDown{false};
    int m_budgetId = 0;
    // Cleared (on the main thread) when the cache goes: main-thread work a
    // worker queued for it is then dropped instead of reaching a dead cache.
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);
    // The work given to `perform` that is running now; work that starts
    // after the cache went does nothing.
    struct Performing;
    std::shared_ptr<Performing> m_performing;
    static constexpr int shutdownWaitMilliseconds = 2000;
    // PDF thumbnails not waited for: queued, and drawing now (main thread).
    QList<std::shared_ptr<PdfDrawing>> m_pdfQueue;
    int m_pdfDrawing = 0;
};
