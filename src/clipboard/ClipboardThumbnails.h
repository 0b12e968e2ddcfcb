#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

#include "clipboard/ClipboardModels.h"

// Downsampled previews of image records and icons of file records for the
// clipboard windows. Decoding runs on the global thread pool; the caches,
// the table of loads in flight and the delivery of results stay on the main
// thread. Requests for the same thumbnail while it loads join the one
// decode.
class ClipboardThumbnails : public QObject {
    Q_OBJECT
public:
    // `imagesDirectory`: the history's "images" folder.
    explicit ClipboardThumbnails(QString imagesDirectory, QObject *parent = nullptr);
    ~ClipboardThumbnails() override;

    static constexpr int thumbnailCountLimit = 64;
    static constexpr qint64 thumbnailCostLimit = 32ll * 1024 * 1024;
    static constexpr int fileIconCountLimit = 48;
    static constexpr int fileIconSize = 32;

    using Completion = std::function<void(const std::optional<QImage> &)>;

    // "<imageFileName>#<size>".
    static QString key(const ClipboardItem &item, int maxPixelSize);

    // The icon of the file at `path` (a generic icon when the path is gone
    // or the desktop has no icon for its type), 32 × 32.
    QPixmap fileIcon(const QString &path);
    // Cache lookup only.
    std::optional<QImage> cachedThumbnail(const ClipboardItem &item, int maxPixelSize) const;
    // Answers from the cache at once (synchronously), else joins or starts a
    // decode and answers on the main thread when it ends; `completion` is
    // dropped when `context` is gone by then. Nothing for non-image records
    // and for files that cannot be decoded (not cached: the next request
    // tries again).
    void loadThumbnail(const ClipboardItem &item, int maxPixelSize, QObject *context, Completion completion);
    // Drops every load in flight (their completions never run).
    void cancelAll();
    // Empties the thumbnail cache.
    void clearThumbnails();
    // Drops the thumbnails of the picture `imageFileName` at every size, and
    // its loads in flight: its record left the history.
    void forgetImage(const QString &imageFileName);

    // Any thread: the image at `path` decoded to at most `maxPixelSize` on
    // its longer side (upright, aspect kept, never enlarged).
    static std::optional<QImage> decodeDownsampledImage(const QString &path, int maxPixelSize);

    // For tests: decodes started so far, loads in flight.
    int decodeCount() const { return m_decodeCount; }
    int pendingLoadCount() const { return int(m_pending.size()); }
    int cachedThumbnailCount() const { return int(m_thumbnails.size()); }
    // The icon used when nothing better is known.
    static QPixmap genericFileIcon();

private:
    struct Waiter {
        QPointer<QObject> context;
        Completion completion;
    };
    void finish(const QString &key, quint64 generation, const std::optional<QImage> &image);
    // The cached thumbnail of `key`, marked as the most recently used.
    const QImage *thumbnailHit(const QString &key) const;
    // Keeps the thumbnail cache within its count limit as well as its cost
    // limit, dropping the least recently used entries.
    void trimThumbnailsToCount();
    // Drops the least recently used thumbnails that no card holds until the
    // cache costs at most `cost` (the memory budget's share).
    void trimThumbnailsToCost(qint64 cost);
    // What the thumbnails that cards hold cost: the budget leaves them.
    qint64 shownThumbnailCost() const;

    QString m_imagesDirectory;
    QCache<QString, QImage> m_thumbnails;
    // The thumbnail keys from least to most recently used (keys the cache
    // has evicted for cost are skipped when met).
    mutable QList<QString> m_thumbnailRecency;
    QCache<QString, QPixmap> m_fileIcons;
    struct Pending {
        quint64 generation = 0;
        QList<Waiter> waiters;
    };
    QHash<QString, Pending> m_pending;
    quint64 m_generation = 0;
    int m_decodeCount = 0;
};

// The age of a record as the clipboard windows print it: "刚刚" under 45 s,
// else ICU's relative date-time text for zh_CN in the short style
// ("3分钟前"). One shared formatter.
namespace ClipboardRelativeAge {
QString text(const QDateTime &createdAt, const QDateTime &now);
// Makes the shared formatter on a work thread (ICU loads its locale data
// for some milliseconds), so that the first window that prints an age does
// not; once per process. Main thread.
void prepare();
// The first instant after `now` at which `text` gives another age: at
// 45 s, then every second up to a minute, every minute up to an hour, and
// so on by the unit shown.
QDateTime nextChange(const QDateTime &createdAt, const QDateTime &now);
} // namespace ClipboardRelativeAge
