#pragma once

#include "lyrics/LyricsModels.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The lyrics cache as the provider uses it. Results are delivered on the
// thread of `context` (the main thread), never synchronously inside the call,
// and dropped when `context` is gone.
class LyricsCaching {
public:
    static constexpr double defaultMaxAge = 2592000; // 30 days

    using GetCompletion = std::function<void(std::optional<QList<LyricLine>>)>;

    virtual ~LyricsCaching() = default;

    // Pure and synchronous; callable from any thread.
    virtual QString cacheKey(const std::optional<QString> &trackID, const QString &title, const QString &artist,
                             const QString &album, double duration) const = 0;
    // The cached lines when the entry is younger than `maxAge` seconds.
    virtual void get(const QString &key, double maxAge, QObject *context, GetCompletion completion) = 0;
    void get(const QString &key, QObject *context, GetCompletion completion)
    {
        get(key, defaultMaxAge, context, std::move(completion));
    }
    // Stores the lines, or removes the entry for an empty list.
    virtual void set(const QString &key, const QString &title, const QString &artist, const QList<LyricLine> &lyrics,
                     QObject *context = nullptr, std::function<void()> done = {}) = 0;
};

// "lyrics_v2_itunes_<trackID>" for a track id, else "lyrics_v2" followed by
// the normalised title, artist and trimmed album and the duration in whole
// seconds, empty parts left out, joined with "_".
QString lyricsCacheKey(const std::optional<QString> &trackID, const QString &title, const QString &artist,
                       const QString &album, double duration);

// Stores nothing, finds nothing; every key is empty.
class NoOpLyricsCacheService final : public LyricsCaching {
public:
    QString cacheKey(const std::optional<QString> &, const QString &, const QString &, const QString &,
                     double) const override
    {
        return {};
    }
    void get(const QString &key, double maxAge, QObject *context, GetCompletion completion) override;
    void set(const QString &key, const QString &title, const QString &artist, const QList<LyricLine> &lyrics,
             QObject *context, std::function<void()> done) override;
    using LyricsCaching::get;
};
