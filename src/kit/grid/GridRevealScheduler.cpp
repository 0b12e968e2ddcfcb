/*
 * Keeps the set of revealed ids and announces its changes. listChanged chooses between a staggered
 * and an immediate reveal and hands over to schedule, which first drops the ids no longer listed.
 * It then reveals the rest at once or splits them into batches, which runBatch works through one
 * after another. One task slot holds the pending step, and the generation number lets a step of an
 * older call recognise itself and stop.
 */
#include "kit/grid/GridRevealScheduler.h"

#include "kit/grid/GridMotion.h"

#include <algorithm>
#include <cmath>

namespace {
// Delays closer than this join one batch.
constexpr double batchTolerance = 0.0005;
} // namespace

GridRevealScheduler::GridRevealScheduler(QObject *parent) : QObject(parent) {}

GridRevealScheduler::~GridRevealScheduler()
{
    m_task.cancel();
}

QList<GridRevealScheduler::Batch> GridRevealScheduler::staggeredBatches(const QStringList &ids,
                                                                       const QSet<QString> &revealed,
                                                                       double staggerDelay, double maximumDelay)
{
    QList<Batch> batches;
    for (qsizetype position = 0; position < ids.size(); ++position) {
        const QString &id = ids.at(position);
        if (revealed.contains(id))
            continue;
        // With a stagger of 0.018 and a maximum of 0.32, position 2 waits 0.036 s, and positions
        // from 18 on all wait 0.32 s and share a batch.
        const double delay = std::min(maximumDelay, staggerDelay * double(position));
        if (!batches.isEmpty() && std::abs(delay - batches.last().delay) < batchTolerance)
            batches.last().ids.append(id);
        else
            batches.append({delay, {id}});
    }
    return batches;
}

void GridRevealScheduler::listChanged(const QStringList &from, const QStringList &to)
{
    // A change from empty to empty leaves the flag alone, so the first real fill still staggers.
    const bool staggered = !m_hasStaggeredInitialLoad && from.isEmpty() && !to.isEmpty();
    if (staggered)
        m_hasStaggeredInitialLoad = true;
    schedule(to, staggered, GridMotion::cellReveal(), GridMotion::cellExit(), GridMotion::revealStagger,
             GridMotion::revealMaximumDelay);
}

void GridRevealScheduler::schedule(const QStringList &ids, bool staggered, const Animation &revealAnimation,
                                   const Animation &exitAnimation, double staggerDelay, double maximumDelay)
{
    m_task.cancel();
    const qint64 generation = ++m_generation;

    const QSet<QString> listed(ids.begin(), ids.end());
    QSet<QString> removed;
    // Collected first, because the set must not change while it is iterated.
    for (const QString &id : std::as_const(m_revealedIDs)) {
        if (!listed.contains(id))
            removed.insert(id);
    }
    if (!removed.isEmpty()) {
        m_revealedIDs.subtract(removed);
        emit revealedIDsChanged({}, removed, exitAnimation);
    }

    if (!staggered) {
        reveal(ids, revealAnimation);
        return;
    }

    // Taken after the removals, so an id that left and came back is revealed again.
    QList<Batch> batches = staggeredBatches(ids, m_revealedIDs, staggerDelay, maximumDelay);
    // The reveal starts on the next turn, like any task; with nothing to
    // reveal it only clears its own handle.
    m_task.set(Scheduler::instance().nextTurn(this, [this, generation, batches = std::move(batches),
                                                     revealAnimation]() mutable {
        runBatch(generation, std::move(batches), 0, 0.0, revealAnimation);
    }));
}

void GridRevealScheduler::runBatch(qint64 generation, QList<Batch> batches, int index, double previousDelay,
                                   Animation animation)
{
    if (generation != m_generation)
        return;
    if (index >= batches.size()) {
        m_task.cancel(); // the running task: only forgets it
        return;
    }
    const Batch &batch = batches.at(index);
    // Batch delays count from the start of the reveal, so only the difference is waited: 0.018 s
    // between delays 0.018 and 0.036. A difference of 0, as for a first batch at position 0,
    // reveals within this call.
    const double wait = batch.delay - previousDelay;
    if (wait > 0) {
        m_task.set(Scheduler::instance().after(wait, this, [this, generation, batches, index, previousDelay,
                                                             animation]() mutable {
            // Needed besides the check in runBatch, because the reveal below comes before it.
            if (generation != m_generation)
                return;
            const double delay = batches.at(index).delay;
            reveal(batches.at(index).ids, animation);
            runBatch(generation, std::move(batches), index + 1, delay, animation);
        }));
        return;
    }
    reveal(batch.ids, animation);
    // batch refers into batches, so the delay is copied out before the list is moved on.
    const double delay = batch.delay;
    runBatch(generation, std::move(batches), index + 1, delay, std::move(animation));
}

void GridRevealScheduler::reveal(const QStringList &ids, const Animation &animation)
{
    // Gathers only ids new to the set, so duplicates and ids already revealed are not announced.
    QSet<QString> added;
    for (const QString &id : ids) {
        if (!m_revealedIDs.contains(id)) {
            m_revealedIDs.insert(id);
            added.insert(id);
        }
    }
    if (!added.isEmpty())
        emit revealedIDsChanged(added, {}, animation);
}

void GridRevealScheduler::cancel()
{
    m_task.cancel();
    // If a listener cancels from within the reveal signal, the running chain of batches meets the
    // newer generation in its next runBatch and stops.
    ++m_generation;
}
