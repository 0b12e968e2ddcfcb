#pragma once

#include "foundation/Scheduler.h"
#include "lyrics/LyricTimingEstimator.h"
#include "lyrics/LyricsModels.h"
#include "lyrics/LyricsProvider.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Keeps the capsule's two lyric lines in step with the lyrics provider and
// the playback: the pair of lines for the provider's capsule line index,
// their estimated timings and the sung line; a status text while lyrics load
// (with one to three dots that move every 0.45 s) or when none exist; and
// nothing once the music is no longer live. Main thread only; the dots run
// on the Scheduler.
class CompactLyricTracker final : public QObject {
    Q_OBJECT
public:
    static constexpr double loadingDotInterval = 0.45;
    static QString loadingText() { return QStringLiteral("正在加载歌词"); }

    // What the tracking reads each time; the lists must outlive the call.
    struct Inputs {
        const QList<LyricLine> *lyrics = nullptr;
        const QList<EstimatedLyricLine> *timeline = nullptr;
        LyricsDisplayState displayState;
        bool isLive = false;
        double elapsed = 0; // seconds
        bool showMusicLyrics = false;
    };

    explicit CompactLyricTracker(std::function<Inputs()> inputs, QObject *parent = nullptr);

    const std::optional<QString> &currentLyricText() const { return m_currentText; }
    const std::optional<QString> &nextLyricText() const { return m_nextText; }
    const std::optional<EstimatedLyricLine> &currentLyricTiming() const { return m_currentTiming; }
    const std::optional<EstimatedLyricLine> &nextLyricTiming() const { return m_nextTiming; }
    std::optional<int> compactSingingLineIndex() const { return m_singingIndex; }
    int loadingDotCount() const { return m_dotCount; }
    bool isLoadingTaskRunning() const { return m_loadingRunning; }

    // Brings the lines to the pair of `index` (the provider's capsule line
    // index), with `timeline` when it just changed (else the provider's).
    void update(std::optional<int> index, const std::optional<QList<EstimatedLyricLine>> &timeline = std::nullopt);
    // A valid index unchanged; otherwise the last line already started at
    // the playback position.
    std::optional<int> resolvedIndex(std::optional<int> requestedIndex, const QList<LyricLine> &lyrics) const;
    // Empties the texts, timings and the sung line.
    void clear();
    // The provider's status (loading dots, its message or nothing) as the first line.
    void updateStatusText();
    // Starts the dots while lyrics load for a live track with lyrics on; stops them otherwise.
    void configureLoadingTask();
    void cancelLoadingTask();
    // Back to one dot (a display state other than loading).
    void resetLoadingDots() { m_dotCount = 1; }
    // Sets the lines as given (the settings preview), with no timings and no sung line.
    void setPreviewTexts(const std::optional<QString> &current, const std::optional<QString> &next);

signals:
    // The texts, timings or sung line changed.
    void changed();
    // The dots moved: the capsule's mode may follow.
    void loadingDotsAdvanced();

private:
    bool isLoadingCondition(const Inputs &in) const;
    void scheduleLoadingTick();
    void loadingTick();

    std::function<Inputs()> m_inputs;
    std::optional<QString> m_currentText;
    std::optional<QString> m_nextText;
    std::optional<EstimatedLyricLine> m_currentTiming;
    std::optional<EstimatedLyricLine> m_nextTiming;
    std::optional<int> m_singingIndex;
    int m_dotCount = 1;
    bool m_loadingRunning = false;
    TaskSlot m_loadingTask;
};
