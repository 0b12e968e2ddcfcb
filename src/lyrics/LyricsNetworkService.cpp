/*
 * Starts four lyrics requests at once and passes one chosen result to a completion. A shared run
 * object holds the best candidate so far, the number of reports and a done flag; a strong enough
 * report, the fourth report or the soft deadline ends it, and the requests still running are then
 * cancelled. The request and deadline closures own the run, while the returned handle refers to it
 * weakly. The no-op service answers through the same queued delivery.
 */
#include "lyrics/LyricsNetworkService.h"

#include "foundation/Scheduler.h"
#include "lyrics/LyricsHttpClient.h"
#include "lyrics/LyricsWebSources.h"

#include <QPointer>

#include <array>

namespace {
// Queued delivery keeps the completion from running inside the call that starts the search; Qt
// drops the queued call if the context is destroyed first.
void deliverLater(QObject *context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

// One search: four services and the soft deadline.
struct SearchRun : std::enable_shared_from_this<SearchRun> {
    QPointer<QObject> context;
    LyricsNetworking::Completion completion;
    std::function<void(const std::optional<LyricsCandidate> &)> observer;
    std::array<LyricsSourceTask, 4> tasks;
    TaskSlot deadline;
    std::optional<LyricsCandidate> best;
    int reports = 0;
    bool done = false;

    // Sets done before cancelling, so a report that arrives while the tasks are being cancelled
    // finds the run closed. A cancelled handle ends here too, without calling the completion.
    void stop()
    {
        done = true;
        deadline.cancel();
        for (LyricsSourceTask &task : tasks)
            task.cancel();
    }

    void finish(const std::optional<LyricsCandidate> &chosen)
    {
        if (done)
            return;
        stop();
        const LyricsFetchResult result =
            chosen ? LyricsFetchResult::success(chosen->taggedLyrics()) : LyricsFetchResult::notFound();
        if (!context || !completion)
            return;
        QPointer<QObject> target = context;
        // Taking the completion out of the run allows one delivery at most and releases what it
        // captured even if the run lives on.
        auto fn = std::exchange(completion, nullptr);
        deliverLater(target, [target, fn, result] {
            if (target)
                fn(result);
        });
    }

    void onCandidate(std::optional<LyricsCandidate> candidate)
    {
        if (done)
            return;
        if (observer)
            observer(candidate);
        ++reports;
        // A report below the minimum is counted but never becomes the best, so four weak reports
        // end as not found.
        if (candidate && !candidate->lyrics.isEmpty()
            && candidate->score >= LyricsNetworkService::minimumAcceptedScore) {
            if (!best || LyricsNetworkService::outranks(*candidate, *best))
                best = candidate;
            // This candidate wins without being compared with the best so far: at 90 with word
            // timing (rank 93) it is taken even over a 95 without it.
            if (candidate->score >= LyricsNetworkService::immediateAcceptanceScore
                && candidate->hasExactWordTiming()) {
                finish(candidate);
                return;
            }
        }
        if (reports >= 4)
            finish(best);
    }

    // With nothing acceptable in hand the deadline changes nothing; the run then ends on an
    // immediate match or the fourth report.
    void onSoftDeadline()
    {
        if (!done && best)
            finish(best);
    }
};
} // namespace

LyricsNetworkService::LyricsNetworkService(QObject *parent)
    : LyricsNetworkService(LyricsEndpoints::standard(), parent)
{
}

LyricsNetworkService::LyricsNetworkService(LyricsEndpoints endpoints, QObject *parent)
    : QObject(parent)
    , m_endpoints(std::move(endpoints))
    , m_client(new LyricsHttpClient(this))
{
}

LyricsNetworkService::~LyricsNetworkService() = default;

int LyricsNetworkService::sourcePriority(LyricsSource source)
{
    switch (source) {
    case LyricsSource::lrclib:
        return 4;
    case LyricsSource::qq:
        return 3;
    case LyricsSource::netEase:
        return 2;
    case LyricsSource::kugou:
        return 1;
    }
    return 0;
}

// A word-timed 88 ranks 91 and beats a plain 90, while a word-timed 87 only ties with it and
// leaves the choice to the source priority.
int LyricsNetworkService::rank(const LyricsCandidate &candidate)
{
    return candidate.score + (candidate.hasExactWordTiming() ? 3 : 0);
}

bool LyricsNetworkService::outranks(const LyricsCandidate &challenger, const LyricsCandidate &best)
{
    const int a = rank(challenger);
    const int b = rank(best);
    return a > b || (a == b && sourcePriority(challenger.source) > sourcePriority(best.source));
}

LyricsSearchHandle LyricsNetworkService::searchAndFetchLyrics(const QString &title, const QString &artist,
                                                               const QString &album, double duration,
                                                               QObject *context, Completion completion)
{
    const LyricsSearchRequest request{title, artist, album, duration};
    auto run = std::make_shared<SearchRun>();
    run->context = context;
    run->completion = std::move(completion);
    run->observer = m_reportObserver;
    const LyricsWebSources sources(m_client, m_endpoints);
    std::weak_ptr<SearchRun> weak = run;
    // The run lives as long as one of its parts can still report.
    auto keep = [run](std::optional<LyricsCandidate> candidate) { run->onCandidate(std::move(candidate)); };
    run->tasks[0] = sources.fetchQQLyrics(request, keep);
    run->tasks[1] = sources.fetchNetEaseLyrics(request, keep);
    run->tasks[2] = sources.fetchKugouLyrics(request, keep);
    run->tasks[3] = sources.fetchLrclibLyrics(request, keep);
    run->deadline.set(Scheduler::instance().after(softDeadline, nullptr, [run] { run->onSoftDeadline(); }));
    // The weak reference makes a late cancel harmless: once the run is gone there is nothing to
    // stop.
    return LyricsSearchHandle([weak] {
        if (auto search = weak.lock())
            search->stop();
    });
}

LyricsSearchHandle NoOpLyricsNetworkService::searchAndFetchLyrics(const QString &, const QString &,
                                                                   const QString &, double, QObject *context,
                                                                   Completion completion)
{
    QPointer<QObject> target = context;
    // The flag is read when the queued call runs, so a cancel made before then still suppresses
    // the answer.
    auto cancelled = std::make_shared<bool>(false);
    if (context && completion) {
        deliverLater(context, [target, cancelled, completion] {
            if (target && !*cancelled)
                completion(LyricsFetchResult::notFound());
        });
    }
    return LyricsSearchHandle([cancelled] { *cancelled = true; });
}
