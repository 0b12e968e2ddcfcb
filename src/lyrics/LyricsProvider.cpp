/*
 * Loads the lyrics of the playing track, publishes them with an estimated timeline and keeps three
 * line indices in step with playback. A new track key starts a load that asks the cache, then the
 * network, prepares the lines on a worker thread and applies them back on the provider's thread.
 * Each load has its own task, which callbacks check before they publish, so a superseded answer
 * changes nothing. A timer loop then sleeps from one line boundary to the next, corrected by
 * playback snapshots. Queue changes start a similar load ahead for the next track, which only
 * fills caches.
 */
#include "lyrics/LyricsProvider.h"

#include "foundation/ShownTextCap.h"

#include "lyrics/LyricsCacheService.h"
#include "lyrics/LyricsNetworkService.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cmath>
#include <limits>

// One load or prefetch: its identity, whether it was cancelled, the search
// it waits for and the flag that stops its preparation on the worker.
struct LyricsProvider::Task {
    QUuid id = QUuid::createUuid();
    bool cancelled = false;
    LyricsSearchHandle search;
    // The worker reads this flag, so it is atomic, and shared so that it outlives the task if need
    // be; the plain bool above serves the callbacks.
    std::shared_ptr<std::atomic<bool>> preparationCancelled = std::make_shared<std::atomic<bool>>(false);

    // Both flags are set before the search is stopped. While the cache is still being asked the
    // handle is empty and cancelling it does nothing; the cancelled flag then keeps the cache
    // callback from starting a search.
    void cancel()
    {
        cancelled = true;
        preparationCancelled->store(true);
        search.cancel();
    }
};

namespace {

// One transliterator per worker thread: ICU transliterators are not
// thread-safe, and creating one costs far more than a line.
icu::Transliterator *traditionalToSimplified()
{
    // Set up once per thread, even when creation fails: the null is kept, and that thread passes
    // texts through unconverted from then on.
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Traditional-Simplified"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            t.reset();
        return t;
    }();
    return transliterator.get();
}

QString transliterated(const QString &text)
{
    auto *t = traditionalToSimplified();
    if (!t || text.isEmpty())
        return text;
    icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    t->transliterate(s);
    // The length is passed along because ICU's buffer need not end in a null. Both sides hold
    // UTF-16, so no recoding is needed.
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

} // namespace

// ---- construction -------------------------------------------------------------

LyricsProvider::LyricsProvider(std::shared_ptr<LyricsNetworking> networkService, std::shared_ptr<LyricsCaching> cache,
                               LyricTimingEstimator timingEstimator, std::unique_ptr<LyricsQueueSource> queue,
                               QObject *parent)
    : QObject(parent)
    , m_network(std::move(networkService))
    , m_cache(std::move(cache))
    , m_estimator(timingEstimator)
    , m_queue(std::move(queue))
{
    if (m_queue) {
        // The unique_ptr owns the queue source; a QObject parent would delete it a second time.
        m_queue->setParent(nullptr);
        connect(m_queue.get(), &LyricsQueueSource::queueDidUpdate, this, [this] {
            Scheduler::instance().nextTurn(this, [this] { prefetchNextTrackIfAvailable(); });
        });
    }
}

LyricsProvider::LyricsProvider(const MediaRemoteStreamBridge *mediaQueue, QObject *parent)
    : LyricsProvider(std::make_shared<LyricsNetworkService>(), std::make_shared<LyricsCacheService>(),
                     LyricTimingEstimator(),
                     mediaQueue ? std::make_unique<MediaBridgeQueueSource>(*mediaQueue) : nullptr, parent)
{
}

// Stops requests and worker preparation that would otherwise go on for a provider that no longer
// exists.
LyricsProvider::~LyricsProvider()
{
    cancelTask(m_fetchTask);
    cancelTask(m_prefetchTask);
}

std::unique_ptr<LyricsProvider> LyricsProvider::disabled()
{
    auto provider = std::make_unique<LyricsProvider>(std::make_shared<NoOpLyricsNetworkService>(),
                                                     std::make_shared<NoOpLyricsCacheService>(),
                                                     LyricTimingEstimator(), nullptr);
    provider->m_usesLiveServices = false;
    return provider;
}

void LyricsProvider::cancelTask(std::shared_ptr<Task> &task)
{
    if (task)
        task->cancel();
    task.reset();
}

// ---- per snapshot -----------------------------------------------------------------

void LyricsProvider::update(const PlaybackSnapshot &snapshot, const std::optional<QString> &trackID)
{
    // Kept before it is overwritten, because sameTrackStep() needs the old state to tell a
    // repeated pause from a new one.
    const PlaybackState previous = m_latestPlaybackState;
    m_latestPlaybackElapsed = snapshot.elapsed;
    m_latestPlaybackState = snapshot.state;

    // The first snapshot without a live track starts the wait and clears the key, so the ones
    // after it do nothing here.
    if (!snapshot.isLive) {
        if (m_currentTrackKey)
            beginWaitingForNextTrack();
        return;
    }
    m_nextTrackTransition.cancel();

    const QString key = m_cache->cacheKey(trackID, snapshot.title, snapshot.artist, snapshot.album, snapshot.duration);
    // The key decides what counts as a new track; snapshots with the same key only adjust the line
    // sync.
    if (!m_currentTrackKey || *m_currentTrackKey != key)
        loadLyrics(key, snapshot.title, snapshot.artist, snapshot.album, snapshot.duration);
    sameTrackStep(snapshot.elapsed, snapshot.state, previous);
}

void LyricsProvider::loadLyrics(const QString &key, const QString &title, const QString &artist, const QString &album,
                                double duration)
{
    // The key and the request id below are set before anything is requested, since callbacks
    // compare themselves with both.
    m_currentTrackKey = key;
    // Minus one means that no position has been seen yet; the pause check in sameTrackStep()
    // relies on it being negative.
    m_lastElapsed = -1;
    stopSync();
    cancelTask(m_fetchTask);

    auto task = std::make_shared<Task>();
    m_currentLyricsRequestID = task->id;
    m_fetchTask = task;

    // The old lines go away at once, so the previous track's lyrics are not shown while the new
    // ones load.
    setDisplayState(LyricsDisplayState::loading());
    setStatusText(QString());
    setLoading(true);
    publishEmpty();

    QPointer<LyricsProvider> self(this);
    // The order matters: startSyncIfNeeded() returns early while there are no lyrics, so the lines
    // have to be applied before it is called.
    auto applyPrepared = [this, task, key](const Prepared &prepared) {
        applyLyrics(prepared.lines, prepared.timeline, key);
        applyDisplayState(prepared.lines.isEmpty() ? LyricsDisplayState::unavailable(noLyricsText())
                                                   : LyricsDisplayState::ready());
        startSyncIfNeeded();
    };

    m_cache->get(key, this, [=, this](std::optional<QList<LyricLine>> cached) {
        if (!self)
            return;
        // An empty cached list is a hit as well: it ends as unavailable without a search. No check
        // is needed before preparing, because a cancelled task makes the worker return early and
        // the result is checked afterwards.
        if (cached) {
            prepareLyrics(*cached, duration, task, [=, this](Prepared prepared) {
                if (isCurrent(task, key))
                    applyPrepared(prepared);
                finishFetchTask(task);
            });
            return;
        }
        // Checked before the search, so a load that was replaced while the cache was read sends no
        // requests.
        if (!isCurrent(task, key)) {
            finishFetchTask(task);
            return;
        }
        // Storing the handle in the task lets cancelTask() reach the running requests.
        task->search = m_network->searchAndFetchLyrics(
            title, artist, album, duration, this, [=, this](LyricsFetchResult result) {
                if (!isCurrent(task, key)) {
                    finishFetchTask(task);
                    return;
                }
                // A failed search is shown but not cached, so the next load of this track asks the
                // services again.
                if (!result.isSuccess()) {
                    setTimeline({});
                    setLyrics({});
                    applyDisplayState(LyricsDisplayState::unavailable(noLyricsText()));
                    startSyncIfNeeded();
                    finishFetchTask(task);
                    return;
                }
                prepareLyrics(result.lyrics, duration, task, [=, this](Prepared prepared) {
                    if (!isCurrent(task, key)) {
                        finishFetchTask(task);
                        return;
                    }
                    applyPrepared(prepared);
                    // The cache gets the prepared lines, already cut and converted, and only after
                    // they are on display. The task stays registered until the write is reported
                    // done.
                    m_cache->set(key, title, artist, prepared.lines, this, [=, this] { finishFetchTask(task); });
                });
            });
    });
}

// The id tells apart two loads of the same key, which the key alone could not; waiting and clear()
// reset both, which makes every earlier task outdated.
bool LyricsProvider::isCurrent(const std::shared_ptr<Task> &task, const QString &key) const
{
    return !task->cancelled && m_currentLyricsRequestID && *m_currentLyricsRequestID == task->id && m_currentTrackKey
        && *m_currentTrackKey == key;
}

// A late callback of a replaced load must not clear the newer task, or cancelTask() could no
// longer reach it.
void LyricsProvider::finishFetchTask(const std::shared_ptr<Task> &task)
{
    if (m_currentLyricsRequestID && *m_currentLyricsRequestID == task->id && m_fetchTask == task)
        m_fetchTask.reset();
}

void LyricsProvider::prepareLyrics(const QList<LyricLine> &lines, double songDuration,
                                   const std::shared_ptr<Task> &task, std::function<void(Prepared)> done)
{
    const auto cancelled = task->preparationCancelled;
    const LyricTimingEstimator estimator = m_estimator;
    QPointer<LyricsProvider> self(this);
    // The worker gets copies and the shared flag but never the provider, which may be destroyed
    // while the worker runs.
    auto future = QtConcurrent::run(QThreadPool::globalInstance(), [lines, songDuration, cancelled, estimator] {
        Prepared prepared;
        // The flag is read before each costly step. A cancelled run returns an empty result that
        // looks like a track without lyrics, so callers must check their task before using it.
        if (cancelled->load())
            return prepared;
        QList<LyricLine> normalized = normalizedLyricsForDisplay(lines);
        if (cancelled->load())
            return prepared;
        prepared.timeline = estimator.estimate(normalized, songDuration);
        prepared.lines = std::move(normalized);
        return prepared;
    });
    // Passing this as the context brings the result back to the provider's thread, where its state
    // may be touched.
    future.then(this, [self, done = std::move(done)](Prepared prepared) {
        if (!self)
            return;
        done(std::move(prepared));
    });
}

// ---- display preparation -------------------------------------------------------------

bool LyricsProvider::containsJapaneseKana(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        // The first range covers hiragana and katakana, the second halfwidth katakana.
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F))
            return true;
    }
    return false;
}

// Kana marks the text as Japanese, whose kanji must not be turned into simplified Chinese
// characters. Text without kana goes through the conversion.
QString LyricsProvider::convertedForDisplay(const QString &text)
{
    if (containsJapaneseKana(text))
        return text;
    return transliterated(text);
}

QList<LyricLine> LyricsProvider::normalizedLyricsForDisplay(const QList<LyricLine> &lines)
{
    // Every text is first cut to what can be shown: a line of megabytes from
    // a lyrics service costs nothing further (conversion, timing, drawing).
    QList<LyricLine> result;
    result.reserve(lines.size());
    for (const LyricLine &line : lines) {
        LyricLine out;
        out.startTimeMS = line.startTimeMS;
        out.source = line.source;
        // Words and translation are judged separately, so a Japanese line keeps its kanji while
        // its Chinese translation is converted.
        out.words = convertedForDisplay(ShownTextCap::capped(line.words));
        if (line.translation)
            out.translation = convertedForDisplay(ShownTextCap::capped(*line.translation));
        if (line.timedUnits) {
            QList<LyricTimedUnit> units;
            // All units of a line share one length budget. Each is cut to what is left of it,
            // counted before conversion, and units after it is used up are dropped.
            qsizetype length = 0;
            for (const LyricTimedUnit &unit : *line.timedUnits) {
                if (length >= ShownTextCap::maximumLength)
                    break;
                const QString text = ShownTextCap::capped(unit.text, ShownTextCap::maximumLength - length);
                length += text.size();
                units.append({convertedForDisplay(text), unit.startTimeMS, unit.durationMS});
            }
            out.timedUnits = std::move(units);
        }
        result.append(std::move(out));
    }
    return result;
}

// ---- publishing ------------------------------------------------------------------------

void LyricsProvider::applyLyrics(const QList<LyricLine> &lines, const QList<EstimatedLyricLine> &prepared,
                                 const QString &key)
{
    // A stored timeline, perhaps from a prefetch, is used again only if it has one entry per line,
    // with the same texts and starts less than 1 ms apart. An entry at 12.340 s fits a line at
    // 12340.5 ms but not one at 12342 ms. Otherwise the new estimate replaces it.
    const auto stored = m_timingCache.constFind(key);
    bool reuse = false;
    if (stored != m_timingCache.constEnd() && stored->size() == lines.size()) {
        reuse = true;
        for (qsizetype i = 0; i < lines.size() && reuse; ++i) {
            const EstimatedLyricLine &entry = stored->at(i);
            reuse = entry.text == LyricTimingEstimator::displayText(lines.at(i))
                && std::abs(entry.lineStartTime - lines.at(i).startTimeMS / 1000.0) < 0.001;
        }
    }
    QList<EstimatedLyricLine> timeline;
    if (reuse) {
        // Touching changes only the order list, so the iterator stays valid for the copy that
        // follows.
        touchTimingCacheKey(key);
        timeline = *stored;
    } else {
        storeTimingTimeline(prepared, key);
        timeline = prepared;
    }
    // The timeline goes first, so whoever reacts to the lyrics signal already finds the timeline
    // that belongs to them.
    setTimeline(timeline);
    setLyrics(lines);
}

void LyricsProvider::applyDisplayState(const LyricsDisplayState &state)
{
    setDisplayState(state);
    setStatusText(state.kind == LyricsDisplayState::Kind::unavailable ? state.text : QString());
    setLoading(state.kind == LyricsDisplayState::Kind::loading);
}

// Keeps the timing cache within its limit by dropping the keys used longest ago. The order list
// holds each cached key once, oldest first; inserting without touching would leave an entry that
// is never evicted.
void LyricsProvider::storeTimingTimeline(const QList<EstimatedLyricLine> &timeline, const QString &key)
{
    m_timingCache.insert(key, timeline);
    touchTimingCacheKey(key);
    while (m_timingCacheOrder.size() > maximumTimingCacheEntries)
        m_timingCache.remove(m_timingCacheOrder.takeFirst());
}

void LyricsProvider::touchTimingCacheKey(const QString &key)
{
    m_timingCacheOrder.removeAll(key);
    m_timingCacheOrder.append(key);
}

std::optional<QList<EstimatedLyricLine>> LyricsProvider::cachedTimeline(const QString &key) const
{
    const auto it = m_timingCache.constFind(key);
    if (it == m_timingCache.constEnd())
        return std::nullopt;
    return *it;
}

void LyricsProvider::publishEmpty()
{
    setTimeline({});
    setLyrics({});
    setCapsuleLineIndex(std::nullopt);
    setCurrentLineIndex(std::nullopt);
    setDesktopLineIndex(std::nullopt);
}

void LyricsProvider::beginWaitingForNextTrack()
{
    // Keeps a running grace period from being started afresh.
    if (m_nextTrackTransition.isPending())
        return;
    stopSync();
    cancelTask(m_fetchTask);
    m_currentLyricsRequestID.reset();
    // Forgetting the key means that even the same track is loaded again when it comes back.
    m_currentTrackKey.reset();
    m_lastElapsed = -1;

    setDisplayState(LyricsDisplayState::loading());
    setStatusText(QString());
    setLoading(true);
    publishEmpty();

    // The loading state stays for the grace period, so a new track that arrives within it never
    // passes through idle. If none does, the provider turns idle.
    m_nextTrackTransition.set(Scheduler::instance().after(nextTrackTransitionGracePeriod, this, [this] {
        if (m_currentTrackKey)
            return;
        setDisplayState(LyricsDisplayState::idle());
        setStatusText(QString());
        setLoading(false);
    }));
}

// Goes to idle at once, without a grace period, and drops the prefetch too. The timing cache is
// kept, so a track played again can still use its timeline.
void LyricsProvider::clear()
{
    stopSync();
    cancelTask(m_fetchTask);
    cancelTask(m_prefetchTask);
    m_nextTrackTransition.cancel();
    m_prefetchedTrackKey.reset();
    m_currentLyricsRequestID.reset();
    publishEmpty();
    m_currentTrackKey.reset();
    m_lastElapsed = -1;
    setDisplayState(LyricsDisplayState::idle());
    setStatusText(QString());
    setLoading(false);
}

std::optional<EstimatedLyricLine> LyricsProvider::estimatedLine(std::optional<int> index) const
{
    if (!index)
        return std::nullopt;
    // Searched by source index and not by position, so a line without an entry gives nothing
    // instead of a neighbour's timing.
    for (const EstimatedLyricLine &line : m_estimatedTimeline) {
        if (line.sourceIndex == *index)
            return line;
    }
    return std::nullopt;
}

// ---- prefetch ---------------------------------------------------------------------------

void LyricsProvider::prefetchNextTrackIfAvailable()
{
    const std::optional<MediaRemoteNextTrack> next = m_queue ? m_queue->nextTrack() : std::nullopt;
    // Forgetting the key as well allows the same track to be prefetched again if it returns to the
    // queue.
    if (!next) {
        cancelTask(m_prefetchTask);
        m_prefetchedTrackKey.reset();
        return;
    }
    prefetch(*next);
}

void LyricsProvider::prefetch(const MediaRemoteNextTrack &next)
{
    // No track id in the key: the load never has one, so both keys agree.
    const QString key = m_cache->cacheKey(std::nullopt, next.title, next.artist, next.album, next.duration);
    // The prefetched key stays set after success and after failure, so repeated queue updates with
    // the same next track do not repeat the search.
    if ((m_currentTrackKey && *m_currentTrackKey == key) || (m_prefetchedTrackKey && *m_prefetchedTrackKey == key))
        return;
    cancelTask(m_prefetchTask);
    m_prefetchedTrackKey = key;
    auto task = std::make_shared<Task>();
    m_prefetchTask = task;

    QPointer<LyricsProvider> self(this);
    // A prefetch is judged by its own key and never by the current request, so loading another
    // track does not disturb it.
    auto stillWanted = [this, task, key] {
        return !task->cancelled && m_prefetchedTrackKey && *m_prefetchedTrackKey == key;
    };
    auto finish = [this, task, key] {
        if (m_prefetchedTrackKey && *m_prefetchedTrackKey == key && m_prefetchTask == task)
            m_prefetchTask.reset();
    };
    m_cache->get(key, this, [=, this](std::optional<QList<LyricLine>> cached) {
        if (!self)
            return;
        // Lines already in the cache need no further work here; their timing is estimated when the
        // track is loaded.
        if (cached || !stillWanted()) {
            finish();
            return;
        }
        task->search = m_network->searchAndFetchLyrics(
            next.title, next.artist, next.album, next.duration, this, [=, this](LyricsFetchResult result) {
                if (!stillWanted() || !result.isSuccess()) {
                    finish();
                    return;
                }
                prepareLyrics(result.lyrics, next.duration, task, [=, this](Prepared prepared) {
                    if (!stillWanted()) {
                        finish();
                        return;
                    }
                    // Stored under the key the later load will use, where applyLyrics() finds it.
                    // Nothing on display changes.
                    storeTimingTimeline(prepared.timeline, key);
                    m_cache->set(key, next.title, next.artist, prepared.lines, this, finish);
                });
            });
    });
}

// ---- line sync --------------------------------------------------------------------------

std::optional<int> LyricsProvider::bestLineIndex(double t, const QList<LyricLine> &lines)
{
    // Gives the last line that has started, which needs lines sorted by start. With starts at
    // 1000, 3000, 3000 and 5000, a time of 3.0 s gives index 2 and 0.9 s gives none.
    const double ms = t * 1000;
    if (lines.isEmpty() || ms < lines.first().startTimeMS)
        return std::nullopt;
    int index = 0;
    while (index + 1 < lines.size() && lines.at(index + 1).startTimeMS <= ms)
        ++index;
    return index;
}

// The counterpart of bestLineIndex(): the first line that starts strictly later. With the same
// starts, 3.0 s gives index 3; after the last start there is none.
std::optional<int> LyricsProvider::findNextLineIndex(double t, const QList<LyricLine> &lines)
{
    const double ms = t * 1000;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startTimeMS > ms)
            return i;
    }
    return std::nullopt;
}

// The capsule and desktop indices are looked up ahead of the playback position, each by its own
// lead time, so they move to a line before it starts.
void LyricsProvider::updateCurrentLine(double elapsed)
{
    setCurrentLineIndex(bestLineIndex(elapsed, m_lyrics));
    setCapsuleLineIndex(bestLineIndex(elapsed + lyricDisplayLeadTime, m_lyrics));
    setDesktopLineIndex(bestLineIndex(elapsed + desktopAnimationLeadTime, m_lyrics));
}

void LyricsProvider::stopSync()
{
    m_syncWake.cancel();
    m_syncRunning = false;
    m_syncAnchorTime.reset();
}

// Projects the position from the last anchor: anchored at 40 s and asked 2.5 s later, it gives
// 42.5. It needs an anchor, so callers test for one or run from the timer that stopSync() cancels.
double LyricsProvider::syncPosition() const
{
    return m_syncAnchorElapsed + (Scheduler::instance().now() - m_syncAnchorTime.value_or(0));
}

void LyricsProvider::restartSync(double from)
{
    m_syncWake.cancel();
    m_syncRunning = false;
    if (m_lyrics.isEmpty())
        return;
    m_syncAnchorTime = Scheduler::instance().now();
    m_syncAnchorElapsed = from;
    // The loop works on its own copy, so indices kept for a pending wake always belong to the list
    // they were found in.
    m_syncLines = m_lyrics;
    m_syncRunning = true;
    runSyncStep();
}

// One turn of the loop: find the nearest boundary of the three indices and
// sleep until it, then publish what it reached.
void LyricsProvider::runSyncStep()
{
    if (!m_syncAnchorTime) {
        m_syncRunning = false;
        return;
    }
    const double p = syncPosition();
    const auto c = findNextLineIndex(p + lyricDisplayLeadTime, m_syncLines);
    const auto d = findNextLineIndex(p + desktopAnimationLeadTime, m_syncLines);
    const auto n = findNextLineIndex(p, m_syncLines);
    // Past the last line the loop ends by itself; later playing snapshots then refresh the indices
    // through sameTrackStep().
    if (!c && !d && !n) {
        m_syncRunning = false;
        return;
    }
    // Infinity stands for an index with no line left, so it never wins the minimum below.
    const double inf = std::numeric_limits<double>::infinity();
    // The lead is taken off the line's start: with a lead of 0.3 s, a line at 10 s is due at 9.7
    // s.
    const double capsuleBoundary = c ? m_syncLines.at(*c).startTimeMS / 1000 - lyricDisplayLeadTime : inf;
    const double desktopBoundary = d ? m_syncLines.at(*d).startTimeMS / 1000 - desktopAnimationLeadTime : inf;
    const double currentBoundary = n ? m_syncLines.at(*n).startTimeMS / 1000 : inf;
    const double boundary = std::min({capsuleBoundary, desktopBoundary, currentBoundary});
    // Sleeping at least 10 ms keeps the loop from spinning when a boundary is almost reached.
    const double sleep = std::max(boundary - p, 0.01);
    m_syncWake.set(Scheduler::instance().after(sleep, this, [=, this] {
        double m = syncPosition();
        setCurrentLineIndex(bestLineIndex(m, m_syncLines));
        // Two milliseconds of allowance let a timer that wakes slightly early still count as
        // having reached its boundary. The current line is looked up before this is added, so it
        // never runs ahead on its account.
        m += 0.002;
        if (c && m >= capsuleBoundary)
            setCapsuleLineIndex(c);
        if (d && m >= desktopBoundary)
            setDesktopLineIndex(d);
        runSyncStep();
    }));
}

void LyricsProvider::sameTrackStep(double e, PlaybackState state, PlaybackState previous)
{
    switch (state) {
    case PlaybackState::paused:
        stopSync();
        if (m_lyrics.isEmpty())
            return;
        // Repeated paused snapshots at nearly the same position change nothing, while a seek
        // during the pause exceeds the tolerance and moves the indices.
        if (previous == PlaybackState::paused && m_lastElapsed >= 0 && m_currentLineIndex
            && std::abs(e - m_lastElapsed) <= pausedTolerance)
            return;
        m_lastElapsed = e;
        updateCurrentLine(e);
        return;
    case PlaybackState::playing:
        if (!m_lyrics.isEmpty()) {
            // Compares the reported position with the loop's own projection. A small difference
            // leaves the running loop alone; a larger one, such as after a seek, sets a new
            // anchor.
            const double predicted = m_syncAnchorTime ? syncPosition() : e;
            m_lastElapsed = e;
            if (m_syncRunning && std::abs(e - predicted) <= driftTolerance)
                return;
            updateCurrentLine(e);
            restartSync(e);
            return;
        }
        // There are no lines to follow yet; once they arrive, startSyncIfNeeded() begins from the
        // latest snapshot.
        stopSync();
        return;
    case PlaybackState::idle:
        stopSync();
        return;
    }
}

// Lyrics can arrive well after the last snapshot, so the position comes from the stored one, or
// from 0 when idle. When paused, the indices are placed but no loop starts.
void LyricsProvider::startSyncIfNeeded()
{
    if (m_lyrics.isEmpty() || !m_currentTrackKey || m_syncRunning)
        return;
    const double x = m_latestPlaybackState == PlaybackState::idle ? 0 : m_latestPlaybackElapsed;
    m_lastElapsed = x;
    updateCurrentLine(x);
    if (m_latestPlaybackState == PlaybackState::playing)
        restartSync(x);
}

// Moves the indices at once instead of waiting for a snapshot, and sets a new anchor even for a
// jump small enough to pass the drift tolerance.
void LyricsProvider::syncAfterSeek(double elapsed)
{
    if (m_lyrics.isEmpty())
        return;
    m_lastElapsed = elapsed;
    updateCurrentLine(elapsed);
    if (m_latestPlaybackState != PlaybackState::playing)
        stopSync();
    else
        restartSync(elapsed);
}

// ---- setters -------------------------------------------------------------------------------

void LyricsProvider::setLyrics(const QList<LyricLine> &lines)
{
    // Only a change from empty to empty is skipped. Prepared lines get fresh ids, so comparing the
    // lists would report a difference even for equal texts.
    if (m_lyrics.isEmpty() && lines.isEmpty())
        return;
    m_lyrics = lines;
    emit lyricsChanged();
}

void LyricsProvider::setTimeline(const QList<EstimatedLyricLine> &timeline)
{
    if (m_estimatedTimeline.isEmpty() && timeline.isEmpty())
        return;
    m_estimatedTimeline = timeline;
    emit estimatedTimelineChanged();
}

void LyricsProvider::setCurrentLineIndex(std::optional<int> index)
{
    // The sync code sets the same index again and again, and only a real change is announced. The
    // value is stored before the signal, so receivers read the new one.
    if (m_currentLineIndex == index)
        return;
    m_currentLineIndex = index;
    emit currentLineIndexChanged();
}

void LyricsProvider::setCapsuleLineIndex(std::optional<int> index)
{
    if (m_capsuleLineIndex == index)
        return;
    m_capsuleLineIndex = index;
    emit capsuleLineIndexChanged();
}

void LyricsProvider::setDesktopLineIndex(std::optional<int> index)
{
    if (m_desktopPresentationLineIndex == index)
        return;
    m_desktopPresentationLineIndex = index;
    emit desktopPresentationLineIndexChanged();
}

void LyricsProvider::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void LyricsProvider::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void LyricsProvider::setDisplayState(const LyricsDisplayState &state)
{
    if (m_displayState == state)
        return;
    m_displayState = state;
    emit displayStateChanged();
}
