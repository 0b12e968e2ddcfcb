#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "foundation/Scheduler.h"
#include "lyrics/LyricTimingEstimator.h"
#include "lyrics/LyricsCaching.h"
#include "lyrics/LyricsModels.h"
#include "lyrics/LyricsNetworking.h"
#include "lyrics/LyricsQueueSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

// Where the provider stands for the current track.
struct LyricsDisplayState {
    enum class Kind { unavailable, idle, loading, ready };
    Kind kind = Kind::idle;
    QString text; // the status text of `unavailable`

    static LyricsDisplayState unavailable(QString text) { return {Kind::unavailable, std::move(text)}; }
    static LyricsDisplayState idle() { return {Kind::idle, {}}; }
    static LyricsDisplayState loading() { return {Kind::loading, {}}; }
    static LyricsDisplayState ready() { return {Kind::ready, {}}; }
    friend bool operator==(const LyricsDisplayState &, const LyricsDisplayState &) = default;
};

// Turns the stream of playback snapshots into lyrics for the whole
// application and publishes them. Each island view model owns one: the live
// island's searches and caches lyrics, the settings preview's (`disabled()`)
// makes no requests and stores nothing.
//
// A new track (a new cache key) is looked up in the cache, then searched;
// the lines are converted to Simplified Chinese (lines with kana stay as
// they are) and timed off the main thread, and published only while the
// load is still the current one. Between snapshots one loop on the
// Scheduler's monotonic clock moves the three line indices, waking only at
// line boundaries. With a queue source, the next queued track's lyrics are
// fetched, timed and cached before it plays.
class LyricsProvider : public QObject {
    Q_OBJECT
public:
    static constexpr double lyricDisplayLeadTime = 0.5;
    static constexpr double desktopAnimationLeadTime = 0.4;
    static constexpr double nextTrackTransitionGracePeriod = 1.2;
    static constexpr int maximumTimingCacheEntries = 8;
    static constexpr double driftTolerance = 0.75;
    static constexpr double pausedTolerance = 0.1;

    // The text of the `unavailable` state.
    static QString noLyricsText() { return QStringLiteral("暂无歌词"); }

    // The designated constructor; `queue` (may be null) is followed for
    // prefetching.
    LyricsProvider(std::shared_ptr<LyricsNetworking> networkService, std::shared_ptr<LyricsCaching> cache,
                   LyricTimingEstimator timingEstimator, std::unique_ptr<LyricsQueueSource> queue,
                   QObject *parent = nullptr);
    // The live provider: the four web services (score 60 / 90, soft
    // deadline 1.2 s), the persistent cache and the default estimator. With
    // a `mediaQueue` bridge (which must outlive it) it also follows that
    // bridge's queue.
    explicit LyricsProvider(const MediaRemoteStreamBridge *mediaQueue, QObject *parent = nullptr);
    ~LyricsProvider() override;

    // A provider whose network service and cache do nothing.
    static std::unique_ptr<LyricsProvider> disabled();

    bool usesLiveServices() const { return m_usesLiveServices; }
    bool observesMediaQueue() const { return m_queue != nullptr; }

    // ---- published ---------------------------------------------------------
    const QList<LyricLine> &lyrics() const { return m_lyrics; }
    const QList<EstimatedLyricLine> &estimatedTimeline() const { return m_estimatedTimeline; }
    std::optional<int> currentLineIndex() const { return m_currentLineIndex; }
    std::optional<int> capsuleLineIndex() const { return m_capsuleLineIndex; }
    std::optional<int> desktopPresentationLineIndex() const { return m_desktopPresentationLineIndex; }
    bool isLoading() const { return m_isLoading; }
    const QString &statusText() const { return m_statusText; }
    const LyricsDisplayState &displayState() const { return m_displayState; }

    // ---- entries -------------------------------------------------------------
    // Every new snapshot while the island's live services run.
    void update(const PlaybackSnapshot &snapshot, const std::optional<QString> &trackID = std::nullopt);
    // Stops the line sync, cancels loads and empties the published state.
    void clear();
    // The timeline entry whose source index is `index`.
    std::optional<EstimatedLyricLine> estimatedLine(std::optional<int> index) const;
    // After the user moved the playback position to `elapsed`.
    void syncAfterSeek(double elapsed);

    // Reads the queue's next track and prefetches it, or drops the prefetch.
    void prefetchNextTrackIfAvailable();
    void prefetch(const MediaRemoteNextTrack &next);

    // ---- helpers -------------------------------------------------------------
    // The last line, walking from the first, whose start is at most `t`
    // (compared in milliseconds); none before the first line.
    static std::optional<int> bestLineIndex(double t, const QList<LyricLine> &lines);
    // The first line that starts after `t`.
    static std::optional<int> findNextLineIndex(double t, const QList<LyricLine> &lines);
    // Any scalar in U+3040…U+30FF or U+FF66…U+FF9F.
    static bool containsJapaneseKana(const QString &text);
    // Traditional → Simplified Chinese, unless the text holds kana.
    static QString convertedForDisplay(const QString &text);
    // One fresh line per input line, each string cut to what can be shown
    // (`ShownTextCap`; a line's timed units together too) and converted by itself.
    static QList<LyricLine> normalizedLyricsForDisplay(const QList<LyricLine> &lines);

    // ---- introspection for tests -------------------------------------------
    bool isSyncRunning() const { return m_syncRunning; }
    std::optional<double> syncAnchorTime() const { return m_syncAnchorTime; }
    bool isFetching() const { return m_fetchTask != nullptr; }
    bool isPrefetching() const { return m_prefetchTask != nullptr; }
    std::optional<QString> currentTrackKey() const { return m_currentTrackKey; }
    std::optional<QString> prefetchedTrackKey() const { return m_prefetchedTrackKey; }
    QStringList timingCacheKeys() const { return m_timingCacheOrder; }
    std::optional<QList<EstimatedLyricLine>> cachedTimeline(const QString &key) const;

signals:
    void lyricsChanged();
    void estimatedTimelineChanged();
    void currentLineIndexChanged();
    void capsuleLineIndexChanged();
    void desktopPresentationLineIndexChanged();
    void isLoadingChanged();
    void statusTextChanged();
    void displayStateChanged();

private:
    struct Task;
    struct Prepared {
        QList<LyricLine> lines;
        QList<EstimatedLyricLine> timeline;
    };

    void loadLyrics(const QString &key, const QString &title, const QString &artist, const QString &album,
                    double duration);
    void finishFetchTask(const std::shared_ptr<Task> &task);
    bool isCurrent(const std::shared_ptr<Task> &task, const QString &key) const;
    void prepareLyrics(const QList<LyricLine> &lines, double songDuration, const std::shared_ptr<Task> &task,
                       std::function<void(Prepared)> done);
    void applyLyrics(const QList<LyricLine> &lines, const QList<EstimatedLyricLine> &prepared, const QString &key);
    void applyDisplayState(const LyricsDisplayState &state);
    void storeTimingTimeline(const QList<EstimatedLyricLine> &timeline, const QString &key);
    void touchTimingCacheKey(const QString &key);
    void beginWaitingForNextTrack();
    void publishEmpty(); // timeline, lines and the three indices
    void cancelTask(std::shared_ptr<Task> &task);

    // Line sync.
    void startSyncIfNeeded();
    void stopSync();
    void updateCurrentLine(double elapsed);
    void restartSync(double from);
    void runSyncStep();
    void sameTrackStep(double elapsed, PlaybackState state, PlaybackState previous);
    double syncPosition() const;

    void setLyrics(const QList<LyricLine> &lines);
    void setTimeline(const QList<EstimatedLyricLine> &timeline);
    void setCurrentLineIndex(std::optional<int> index);
    void setCapsuleLineIndex(std::optional<int> index);
    void setDesktopLineIndex(std::optional<int> index);
    void setLoading(bool loading);
    void setStatusText(const QString &text);
    void setDisplayState(const LyricsDisplayState &state);

    bool m_usesLiveServices = true;
    std::shared_ptr<LyricsNetworking> m_network;
    std::shared_ptr<LyricsCaching> m_cache;
    LyricTimingEstimator m_estimator;
    std::unique_ptr<LyricsQueueSource> m_queue;

    QList<LyricLine> m_lyrics;
    QList<EstimatedLyricLine> m_estimatedTimeline;
    std::optional<int> m_currentLineIndex;
    std::optional<int> m_capsuleLineIndex;
    std::optional<int> m_desktopPresentationLineIndex;
    bool m_isLoading = false;
    QString m_statusText;
    LyricsDisplayState m_displayState;

    std::shared_ptr<Task> m_fetchTask;
    std::shared_ptr<Task> m_prefetchTask;
    TaskSlot m_nextTrackTransition;
    std::optional<QUuid> m_currentLyricsRequestID;
    std::optional<QString> m_currentTrackKey;
    std::optional<QString> m_prefetchedTrackKey;
    double m_lastElapsed = -1;
    double m_latestPlaybackElapsed = 0;
    PlaybackState m_latestPlaybackState = PlaybackState::idle;
    QHash<QString, QList<EstimatedLyricLine>> m_timingCache;
    QStringList m_timingCacheOrder;

    // The sync loop: its anchor on the Scheduler's monotonic clock, the
    // lines it captured and its one pending wake-up.
    bool m_syncRunning = false;
    std::optional<double> m_syncAnchorTime;
    double m_syncAnchorElapsed = 0;
    QList<LyricLine> m_syncLines;
    TaskSlot m_syncWake;
};
