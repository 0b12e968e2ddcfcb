/*
 * Decodes cover pictures from bytes or local files, shrinks them and keeps the results in a
 * recency-ordered list with a hash index from key to list node. A load asks find for its key and
 * on a miss decodes, then hands the picture to insert, which evicts from the back of the list.
 * List, index and total cost change together under one mutex. Reading and decoding happen outside
 * that mutex, so two threads that miss the same key may both decode it, and the later insert
 * replaces the earlier entry.
 */
#include "nowplaying/PlaybackArtworkImageCache.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "foundation/MemoryBudget.h"
#include "foundation/SafeDataFile.h"

PlaybackArtworkImageCache &PlaybackArtworkImageCache::shared()
{
    static PlaybackArtworkImageCache cache;
    // Being static, the registration happens once. It comes after the cache because its callbacks
    // use the cache, which they reach without a capture.
    static const int budgetId = MemoryBudget::shared().add(
        {QStringLiteral("artwork"), [] { return cache.totalCost(); }, [](qint64 limit) { cache.trimTo(limit); },
         [] { return cache.inUseCost(); }});
    Q_UNUSED(budgetId);
    return cache;
}

QString PlaybackArtworkImageCache::cacheKey(const std::optional<PlaybackArtworkSource> &source)
{
    if (!source)
        return {};
    switch (source->kind) {
    case PlaybackArtworkSource::Kind::file:
        return source->url.toLocalFile() + QLatin1Char('#') + source->id;
    case PlaybackArtworkSource::Kind::imageData:
        return QStringLiteral("data#") + source->id;
    case PlaybackArtworkSource::Kind::remote:
        return {};
    }
    return {};
}

std::optional<PlaybackArtworkImageCache::Decoded> PlaybackArtworkImageCache::downsampledImage(const QByteArray &data,
                                                                                            int maxPixelSize)
{
    if (data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A 1000 × 500 picture with a limit of 256 is scaled to 256 × 128 and costs 131072. A 3000 × 4
    // strip would come out as 256 × 0, so a side is raised to at least 1. A limit of zero or less
    // skips the scaling.
    if (size.isValid() && maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize) {
        // The transform may swap the sides; the longer one is bounded either way.
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        QImage image = reader.read();
        if (!image.isNull())
            return Decoded{image, qint64(image.width()) * image.height() * 4};
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (size.isValid())
        return Decoded{image, qint64(image.width()) * image.height() * 4};
    // A picture the reader could not size up front stays at its own size.
    return Decoded{image, qint64(data.size())};
}

QImage PlaybackArtworkImageCache::loadImage(const QByteArray &data, const QString &id)
{
    const QString key = QStringLiteral("data#") + id;
    if (QImage hit = find(key); !hit.isNull())
        return hit;
    const auto decoded = downsampledImage(data, maximumPixelSize);
    if (!decoded)
        return {};
    insert(key, decoded->image, decoded->cost);
    return decoded->image;
}

QImage PlaybackArtworkImageCache::loadFile(const QString &path, const QString &id)
{
    const QString key = path + QLatin1Char('#') + id;
    // The file is not looked at on a hit, so a cover rewritten at the same path shows up only
    // under a new id or once the entry is gone.
    if (QImage hit = find(key); !hit.isNull())
        return hit;
    // Covers are small; anything past 64 MiB is not a cover. Only a regular
    // file is read, opened without blocking: a player whose cover path is a
    // pipe or a device never stalls the decoding.
    const SafeDataFile::ReadResult read = SafeDataFile::read(path, maximumCoverFileSize);
    if (!read.isRead() || read.bytes.isEmpty())
        return {};
    const QByteArray &bytes = read.bytes;
    const auto decoded = downsampledImage(bytes, maximumPixelSize);
    if (!decoded)
        return {};
    insert(key, decoded->image, decoded->cost);
    return decoded->image;
}

QImage PlaybackArtworkImageCache::load(const std::optional<PlaybackArtworkSource> &source)
{
    if (!source)
        return {};
    switch (source->kind) {
    case PlaybackArtworkSource::Kind::imageData:
        return loadImage(source->data, source->id);
    case PlaybackArtworkSource::Kind::file:
        return loadFile(source->url.toLocalFile(), source->id);
    case PlaybackArtworkSource::Kind::remote:
        return {};
    }
    return {};
}

QImage PlaybackArtworkImageCache::find(const QString &key)
{
    if (key.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return {};
    // Splicing moves the node without invalidating iterators, so the index needs no update. The
    // image handed back shares its pixels with the entry, which is how inUseCost and trimTo notice
    // that someone holds it.
    m_entries.splice(m_entries.begin(), m_entries, it.value());
    return m_entries.front().image;
}

void PlaybackArtworkImageCache::insert(const QString &key, const QImage &image, qint64 cost)
{
    // A picture over the whole limit is refused, since storing it would make evict drop every
    // entry, itself included.
    if (key.isEmpty() || image.isNull() || cost > costLimit)
        return;
    QMutexLocker lock(&m_mutex);
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        m_totalCost -= it.value()->cost;
        m_entries.erase(it.value());
        m_index.remove(key);
    }
    m_entries.push_front(Entry{key, image, cost});
    m_index.insert(key, m_entries.begin());
    m_totalCost += cost;
    evict();
}

void PlaybackArtworkImageCache::evict()
{
    // The caller holds the mutex, which is not recursive. The newest entry fits both limits by
    // itself, so the loop stops before the list is empty. Pictures of 256 × 256 cost 262144 each,
    // so twelve take 3 MiB and the count limit is reached first.
    while (m_entries.size() > std::size_t(countLimit) || m_totalCost > costLimit) {
        const Entry &last = m_entries.back();
        m_totalCost -= last.cost;
        m_index.remove(last.key);
        m_entries.pop_back();
    }
}

int PlaybackArtworkImageCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

qint64 PlaybackArtworkImageCache::totalCost() const
{
    QMutexLocker lock(&m_mutex);
    return m_totalCost;
}

void PlaybackArtworkImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_index.clear();
    m_totalCost = 0;
}

void PlaybackArtworkImageCache::trimTo(qint64 cost)
{
    QMutexLocker lock(&m_mutex);
    // Goes from the oldest entry to the newest; erase returns the node after the removed one, so
    // the next decrement lands on the one before it. The total can stay above the target when the
    // remaining pictures are held.
    for (auto it = m_entries.end(); it != m_entries.begin() && m_totalCost > cost;) {
        --it;
        // A picture a view holds frees nothing when dropped, and would be
        // decoded again the next time it is shown.
        if (!it->image.isDetached())
            continue;
        m_totalCost -= it->cost;
        m_index.remove(it->key);
        it = m_entries.erase(it);
    }
}

qint64 PlaybackArtworkImageCache::inUseCost() const
{
    QMutexLocker lock(&m_mutex);
    qint64 cost = 0;
    for (const Entry &entry : m_entries) {
        if (!entry.image.isDetached())
            cost += entry.cost;
    }
    return cost;
}
