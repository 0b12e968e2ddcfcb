#pragma once

#include "core/playback/PlaybackSnapshot.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

// The decoded artwork of now playing, shared by every view that shows it
// (the media card, the capsule), so one picture is decoded once. A small
// memory cache bounded both ways: at most 12 images and 8 MiB (an image
// costs width × height × 4, or its byte count when it was kept at its own
// size); the least recently used image goes first. The shared cache is
// part of the application's memory budget, which never takes from it a
// picture a view holds (the cover on screen, the playing track's): those
// are its floor. Safe on any thread.
class PlaybackArtworkImageCache {
public:
    static constexpr int countLimit = 12;
    static constexpr qint64 costLimit = 8 * 1024 * 1024;
    static constexpr int maximumPixelSize = 256;
    // A cover file larger than this is not read.
    static constexpr qint64 maximumCoverFileSize = 64LL * 1024 * 1024;

    static PlaybackArtworkImageCache &shared();

    // The key of a source: "<path>#<id>" for a file, "data#<id>" for bytes,
    // empty for none and for a web address (those never use this cache).
    static QString cacheKey(const std::optional<PlaybackArtworkSource> &source);

    struct Decoded {
        QImage image;
        qint64 cost = 0;
    };
    // The picture in `data` shrunk so that its longer side is at most
    // `maxPixelSize` (upright by its orientation tag); nothing when the
    // bytes are not an image.
    static std::optional<Decoded> downsampledImage(const QByteArray &data, int maxPixelSize);

    // Bytes with their id: a hit, else decoded, stored and returned.
    QImage loadImage(const QByteArray &data, const QString &id);
    // A file with its id: a hit, else read (a missing or empty file gives
    // nothing), decoded, stored and returned.
    QImage loadFile(const QString &path, const QString &id);
    // Whatever the source names (any thread); nothing for a web address.
    QImage load(const std::optional<PlaybackArtworkSource> &source);

    QImage find(const QString &key);
    void insert(const QString &key, const QImage &image, qint64 cost);
    int count() const;
    qint64 totalCost() const;
    void clear();
    // Drops the least recently used images until the total cost is at most
    // `cost`, keeping every image a view holds.
    void trimTo(qint64 cost);
    // The cost of the images a view holds (a copy of the picture outside the
    // cache).
    qint64 inUseCost() const;

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    void evict();

    mutable QMutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_totalCost = 0;
};
