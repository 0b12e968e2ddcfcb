#pragma once

#include "foundation/Scheduler.h"
#include "support/TestSupport.h"
#include "lyrics/LyricsCaching.h"
#include "lyrics/LyricsNetworking.h"
#include "lyrics/LyricsProvider.h"
#include "lyrics/LyricsQueueSource.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <memory>

namespace LyricsTest {

// A search that answers only when the test says so. A cancelled search
// still answers when told to, so the provider's own guard is what drops it.
class FakeLyricsNetwork final : public LyricsNetworking {
public:
    struct Call {
        QString title, artist, album;
        double duration = 0;
        QPointer<QObject> context;
        Completion completion;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };
    QList<Call> calls;

    LyricsSearchHandle searchAndFetchLyrics(const QString &title, const QString &artist, const QString &album,
                                            double duration, QObject *context, Completion completion) override
    {
        Call call{title, artist, album, duration, context, std::move(completion)};
        auto cancelled = call.cancelled;
        calls.append(call);
        return LyricsSearchHandle([cancelled] { *cancelled = true; });
    }
    // Answers call `i` on the next turn.
    void answer(int i, LyricsFetchResult result)
    {
        Call call = calls.at(i);
        Scheduler::instance().nextTurn(call.context, [call, result] { call.completion(result); });
    }
};

// An in-memory cache with the real key form, answering on the next turn.
class FakeLyricsCache final : public LyricsCaching {
public:
    QHash<QString, QList<LyricLine>> entries;
    QStringList writes;
    int reads = 0;

    QString cacheKey(const std::optional<QString> &trackID, const QString &title, const QString &artist,
                     const QString &album, double duration) const override
    {
        return lyricsCacheKey(trackID, title, artist, album, duration);
    }
    void get(const QString &key, double, QObject *context, GetCompletion completion) override
    {
        ++reads;
        std::optional<QList<LyricLine>> found;
        if (entries.contains(key))
            found = entries.value(key);
        Scheduler::instance().nextTurn(context, [completion, found] { completion(found); });
    }
    void set(const QString &key, const QString &, const QString &, const QList<LyricLine> &lyrics,
             QObject *context, std::function<void()> done) override
    {
        writes.append(key);
        entries.insert(key, lyrics);
        if (done)
            Scheduler::instance().nextTurn(context, done);
    }
    using LyricsCaching::get;
};

class FakeQueueSource final : public LyricsQueueSource {
public:
    std::optional<MediaRemoteNextTrack> next;
    std::optional<MediaRemoteNextTrack> nextTrack() const override { return next; }
    void report(std::optional<MediaRemoteNextTrack> track)
    {
        next = std::move(track);
        emit queueDidUpdate();
    }
};

// Runs the virtual clock's due work and the preparation workers until both
// are quiet, without moving the clock.
inline void settle(VirtualScheduler &clock)
{
    for (int i = 0; i < 6; ++i) {
        clock.runPending();
        TestSupport::waitForBackgroundWork();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace LyricsTest
