/*
 * Holds the capsule's two lines and tells listeners when they change. Each step asks the inputs
 * callback afresh, so nothing from the provider is kept except copies of the chosen texts and
 * timings. update() resolves an index, widens it to a pair and stores it, or falls back to the
 * status text. The loading dots run on their own once configureLoadingTask() has started them, and
 * each tick passes through the same status text. The texts are compared before storing, so a
 * repeated update() with equal data stays silent.
 */
#include "island/views/CompactLyricTracker.h"

#include "island/views/CompactLyricPair.h"

#include <cmath>

namespace {

// Matches on the source index rather than the position in the timeline, so a lyric line without an
// estimate simply gets no timing.
std::optional<EstimatedLyricLine> timingFor(const QList<EstimatedLyricLine> &timeline, std::optional<int> index)
{
    if (!index)
        return std::nullopt;
    for (const EstimatedLyricLine &line : timeline) {
        if (line.sourceIndex == *index)
            return line;
    }
    return std::nullopt;
}

} // namespace

CompactLyricTracker::CompactLyricTracker(std::function<Inputs()> inputs, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
}

void CompactLyricTracker::update(std::optional<int> index, const std::optional<QList<EstimatedLyricLine>> &timeline)
{
    const Inputs in = m_inputs();
    if (!in.isLive) {
        clear();
        return;
    }
    // Static, so the references below can bind to an empty list that outlives the expression,
    // without copying the provider's lists.
    static const QList<LyricLine> noLines;
    static const QList<EstimatedLyricLine> noTimeline;
    const QList<LyricLine> &lyrics = in.lyrics ? *in.lyrics : noLines;
    if (lyrics.isEmpty()) {
        updateStatusText();
        return;
    }
    const std::optional<int> resolved = resolvedIndex(index, lyrics);
    if (!resolved) {
        updateStatusText();
        return;
    }
    const bool singingChanged = m_singingIndex != resolved;
    m_singingIndex = resolved;
    const std::optional<CompactLyricPair> pair = CompactLyricPair::resolve(resolved, lyrics);
    if (!pair) {
        updateStatusText();
        // The status update returns without a signal when its text is already up, so the moved
        // sung line is announced here.
        if (singingChanged)
            emit changed();
        return;
    }
    const QList<EstimatedLyricLine> &lines = timeline ? *timeline : (in.timeline ? *in.timeline : noTimeline);
    const std::optional<QString> first = CompactLyricPair::displayText(lyrics.at(pair->firstIndex));
    const std::optional<QString> second =
        pair->secondIndex ? std::optional<QString>(CompactLyricPair::displayText(lyrics.at(*pair->secondIndex)))
                          : std::nullopt;
    const std::optional<EstimatedLyricLine> firstTiming = timingFor(lines, pair->firstIndex);
    const std::optional<EstimatedLyricLine> secondTiming = timingFor(lines, pair->secondIndex);
    if (first == m_currentText && second == m_nextText && firstTiming == m_currentTiming
        && secondTiming == m_nextTiming) {
        if (singingChanged)
            emit changed();
        return;
    }
    m_currentText = first;
    m_nextText = second;
    m_currentTiming = firstTiming;
    m_nextTiming = secondTiming;
    emit changed();
}

std::optional<int> CompactLyricTracker::resolvedIndex(std::optional<int> requestedIndex,
                                                      const QList<LyricLine> &lyrics) const
{
    if (requestedIndex && *requestedIndex >= 0 && *requestedIndex < lyrics.size())
        return requestedIndex;
    // A position that is not finite or is negative counts as the start, so a line starting at 0 ms
    // can still be found.
    double elapsed = m_inputs().elapsed;
    if (!std::isfinite(elapsed) || elapsed < 0)
        elapsed = 0;
    const double elapsedMS = elapsed * 1000;
    // Searches from the end for the latest line already started. With starts at 0, 4000 and 9000
    // ms, 5.2 s becomes 5200 ms and gives index 1; before the first start there is none.
    for (int i = int(lyrics.size()) - 1; i >= 0; --i) {
        if (lyrics.at(i).startTimeMS <= elapsedMS)
            return i;
    }
    return std::nullopt;
}

void CompactLyricTracker::clear()
{
    if (!m_currentText && !m_nextText && !m_currentTiming && !m_nextTiming)
        return;
    m_currentText.reset();
    m_nextText.reset();
    m_currentTiming.reset();
    m_nextTiming.reset();
    m_singingIndex.reset();
    emit changed();
}

void CompactLyricTracker::updateStatusText()
{
    const LyricsDisplayState state = m_inputs().displayState;
    std::optional<QString> status;
    switch (state.kind) {
    case LyricsDisplayState::Kind::loading:
        status = loadingText() + QString(m_dotCount, QChar(0x00B7));
        break;
    case LyricsDisplayState::Kind::unavailable:
        status = state.text;
        break;
    // Leaves the status empty, which blanks the first line too.
    case LyricsDisplayState::Kind::idle:
    case LyricsDisplayState::Kind::ready:
        break;
    }
    if (m_currentText == status && !m_nextText && !m_currentTiming)
        return;
    m_currentText = status;
    m_nextText.reset();
    m_currentTiming.reset();
    m_nextTiming.reset();
    m_singingIndex.reset();
    emit changed();
}

bool CompactLyricTracker::isLoadingCondition(const Inputs &in) const
{
    return in.showMusicLyrics && in.isLive && in.displayState.kind == LyricsDisplayState::Kind::loading
           && (!in.lyrics || in.lyrics->isEmpty());
}

void CompactLyricTracker::configureLoadingTask()
{
    if (isLoadingCondition(m_inputs())) {
        // Repeated calls while the dots run must not schedule again, or frequent calls would keep
        // pushing the next tick back.
        if (!m_loadingRunning) {
            m_loadingRunning = true;
            scheduleLoadingTick();
        }
        return;
    }
    cancelLoadingTask();
}

void CompactLyricTracker::cancelLoadingTask()
{
    m_loadingRunning = false;
    m_loadingTask.cancel();
}

void CompactLyricTracker::scheduleLoadingTick()
{
    m_loadingTask.set(Scheduler::instance().after(loadingDotInterval, this, [this] { loadingTick(); }));
}

void CompactLyricTracker::loadingTick()
{
    if (!m_loadingRunning)
        return;
    // The state may have changed since the tick was scheduled, so the condition is asked again and
    // the chain ends itself.
    if (!isLoadingCondition(m_inputs())) {
        cancelLoadingTask();
        return;
    }
    // Cycles 1, 2, 3, 1. The count starts at one, so the first tick already shows two dots.
    m_dotCount = m_dotCount < 3 ? m_dotCount + 1 : 1;
    // Scheduled before the signals go out: a listener that cancels the task in response then
    // cancels this tick as well, instead of having it revived afterwards.
    scheduleLoadingTick();
    updateStatusText();
    emit loadingDotsAdvanced();
}

void CompactLyricTracker::setPreviewTexts(const std::optional<QString> &current, const std::optional<QString> &next)
{
    m_currentText = current;
    m_nextText = next;
    m_currentTiming.reset();
    m_nextTiming.reset();
    m_singingIndex.reset();
    emit changed();
}
