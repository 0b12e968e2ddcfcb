#pragma once

#include "lyrics/LyricsCaching.h"

#include <QDateTime>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class LyricsCacheWorker;

// The lyrics cache: 24 recently used entries in memory over a SQLite store
// of at most 256 entries kept at most 30 days. Owns one thread and one
// connection and runs its calls there one at a time; maintenance runs in
// batches of 64 rows, each queued behind the calls waiting, so reads and
// writes interleave with a long pass. A store that cannot be opened leaves
// the cache in memory for the run (a damaged file is kept aside).
class LyricsCacheService final : public LyricsCaching {
public:
    struct Options {
        // The store file; empty keeps the cache in memory only.
        QString path;
        // The current calendar time, read on the calling thread.
        std::function<QDateTime()> clock;
        // Told of a failed maintenance pass (the store's error text); by
        // default recorded in the diagnostics store under "歌词".
        std::function<void(const QString &)> reportFailure;
    };

    static constexpr int maxMemoryEntries = 24;
    static constexpr double maintenanceInterval = 3600;

    // $XDG_DATA_HOME/com.personal.Tarrowin/LyricsCache.sqlite
    static QString defaultPath();

    LyricsCacheService();
    explicit LyricsCacheService(Options options);
    ~LyricsCacheService() override;

    QString cacheKey(const std::optional<QString> &trackID, const QString &title, const QString &artist,
                     const QString &album, double duration) const override;
    void get(const QString &key, double maxAge, QObject *context, GetCompletion completion) override;
    void set(const QString &key, const QString &title, const QString &artist, const QList<LyricLine> &lyrics,
             QObject *context = nullptr, std::function<void()> done = {}) override;
    using LyricsCaching::get;

    // Runs `done` on `context`'s thread once every call made so far and any
    // maintenance pass have finished.
    void whenIdle(QObject *context, std::function<void()> done);
    // Whether the store is in use (false: memory only). Valid once the
    // service's thread opened it, i.e. after any completion.
    bool hasStore() const;
    // Where a damaged store file was moved this run (else empty).
    QString damagedStorePath() const;

private:
    double nowSeconds() const;

    Options m_options;
    QThread m_thread;
    LyricsCacheWorker *m_worker = nullptr;
};
