#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

// The persistent layer of the lyrics cache: one SQLite file with the table
// CachedLyrics (cacheKey unique, title, artist, lyricsData as the JSON array
// of lines, fetchedAt in seconds since 1970, indexed). Used from one thread
// only, the one that opened it. Keys and texts only ever travel as bound
// parameters.
class LyricsCacheStore {
public:
    static constexpr int maxDiskEntries = 256;
    static constexpr int batchSize = 64;
    static constexpr double diskMaxAge = 2592000;

    struct Row {
        QByteArray lyricsData;
        double fetchedAt = 0;
    };
    // A failed statement: the driver's text.
    struct Failure {
        QString message;
    };

    // Far above what the store's own limit of rows can reach.
    static constexpr qint64 maximumFileSize = 1024LL * 1024 * 1024;

    // Opens or creates the store at `path`, with mode 0600. A file that
    // cannot be opened, is not a regular file (never opened in a way that
    // could block), is larger than `maximumFileSize` or is not a database
    // is renamed to "<path>.damaged-<time>" (never overwritten or deleted)
    // and none is returned; `asidePath` tells where.
    static std::unique_ptr<LyricsCacheStore> open(const QString &path, QString *asidePath = nullptr);
    ~LyricsCacheStore();
    LyricsCacheStore(const LyricsCacheStore &) = delete;
    LyricsCacheStore &operator=(const LyricsCacheStore &) = delete;

    // The row of `key`; none when there is none or the fetch failed.
    std::optional<Row> fetch(const QString &key);
    void remove(const QString &key);
    // Replaces any row of `key`. False when the write failed.
    bool replace(const QString &key, const QString &title, const QString &artist, const QByteArray &lyricsData,
                 double fetchedAt);
    // One maintenance step: up to 64 rows older than 30 days, oldest first;
    // when there are none, up to 64 of the oldest rows beyond 256. Gives the
    // number of rows removed, or the failure.
    std::variant<int, Failure> removeDiskBatch(double now);
    int rowCount();

private:
    explicit LyricsCacheStore(const QString &connectionName);
    QSqlDatabase database() const;

    QString m_connectionName;
};
