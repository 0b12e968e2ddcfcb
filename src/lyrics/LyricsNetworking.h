#pragma once

#include "lyrics/LyricsModels.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>

// What a lyrics search found: lines tagged with their service, or nothing.
struct LyricsFetchResult {
    enum class Kind { success, notFound };
    Kind kind = Kind::notFound;
    QList<LyricLine> lyrics; // non-empty for success

    static LyricsFetchResult success(QList<LyricLine> lines) { return {Kind::success, std::move(lines)}; }
    static LyricsFetchResult notFound() { return {}; }
    bool isSuccess() const { return kind == Kind::success; }
};

// A running search. Cancelling stops its requests; its completion then
// never runs.
class LyricsSearchHandle {
public:
    LyricsSearchHandle() = default;
    explicit LyricsSearchHandle(std::function<void()> cancel)
        : m_cancel(std::make_shared<std::function<void()>>(std::move(cancel)))
    {
    }
    void cancel()
    {
        if (m_cancel && *m_cancel)
            std::exchange(*m_cancel, nullptr)();
    }

private:
    std::shared_ptr<std::function<void()>> m_cancel;
};

// The lyrics search as the provider uses it. The completion runs once, on
// the thread of `context` (the main thread), never inside the call, and
// is dropped when `context` is gone.
class LyricsNetworking {
public:
    using Completion = std::function<void(LyricsFetchResult)>;

    virtual ~LyricsNetworking() = default;
    // `duration` in seconds, 0 or less when the player reports none.
    virtual LyricsSearchHandle searchAndFetchLyrics(const QString &title, const QString &artist,
                                                    const QString &album, double duration, QObject *context,
                                                    Completion completion) = 0;
};

// Answers "not found" without any request.
class NoOpLyricsNetworkService final : public LyricsNetworking {
public:
    LyricsSearchHandle searchAndFetchLyrics(const QString &title, const QString &artist, const QString &album,
                                            double duration, QObject *context, Completion completion) override;
};
