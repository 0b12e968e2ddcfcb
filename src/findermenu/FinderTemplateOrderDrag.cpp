/*
 * Turns pointer travel into a source slot, a target slot and an offset for each row, then hands
 * one move to the commit callback. dragChanged() picks a row up and steps the target, finish()
 * starts the settle timer, and commit() runs from that timer, from finish() or from
 * flushPendingSettle(). These paths end in reset(), which empties the shared state and then
 * notifies.
 */
#include "findermenu/FinderTemplateOrderDrag.h"

#include <algorithm>

FinderTemplateOrderDrag::FinderTemplateOrderDrag(std::function<QStringList()> rows,
                                                 std::function<void(const QString &, const QString &)> commit)
    : m_rows(std::move(rows)), m_commit(std::move(commit))
{
}

double FinderTemplateOrderDrag::rowOffsetY(int index, int totalCount, bool isDragging) const
{
    if (!m_sourceIndex || !m_targetIndex)
        return 0;
    const int s = *m_sourceIndex;
    const int t = *m_targetIndex;
    if (isDragging) {
        // With source 1 of 5 rows the offset stays between -44 and 132. The max() keeps `high`
        // from falling below `low`, which std::clamp requires.
        const double low = -double(s) * rowHeight;
        const double high = double(std::max(0, totalCount - 1 - s)) * rowHeight;
        return std::clamp(m_translationY, low, high);
    }
    // Rows between the slots close the gap: source 1 and target 3 move rows 2 and 3 up by 44.
    if (s < t && s < index && index <= t)
        return -rowHeight;
    if (t < s && t <= index && index < s)
        return rowHeight;
    return 0;
}

void FinderTemplateOrderDrag::dragChanged(const QString &id, const QStringList &rows, double translationY)
{
    if (m_settleTask.isPending())
        flushPendingSettle();

    if (m_draggingID) {
        if (*m_draggingID != id || !m_sourceIndex || !m_targetIndex)
            return;
        m_translationY = translationY;
        const int count = int(rows.size());
        const int s = *m_sourceIndex;
        int t = *m_targetIndex;
        // From slot 0 the target becomes 1 above 24.64 and falls back to 0 below 19.36, so a
        // pointer resting near a boundary does not flicker. Loops rather than single tests let one
        // fast move cross several slots.
        while (t < count - 1 && translationY > (t - s + hysteresis) * rowHeight)
            ++t;
        while (t > 0 && translationY < (t - s - hysteresis) * rowHeight)
            --t;
        if (t == *m_targetIndex) {
            notify(Motion::none);
            return;
        }
        m_targetIndex = t;
        notify(Motion::shift);
        return;
    }

    const int index = int(rows.indexOf(id));
    if (index < 0)
        return;
    m_draggingID = id;
    m_sourceIndex = index;
    m_targetIndex = index;
    m_translationY = translationY;
    m_isLifted = true;
    notify(Motion::lift);
}

void FinderTemplateOrderDrag::finish()
{
    if (!m_draggingID || !m_sourceIndex || !m_targetIndex) {
        reset();
        return;
    }
    const QString id = *m_draggingID;
    const int source = *m_sourceIndex;
    const int target = *m_targetIndex;
    if (reduceMotion) {
        commit(id, source, target);
        return;
    }
    m_translationY = (target - source) * rowHeight;
    m_isLifted = false;
    m_settleTask.set(Scheduler::instance().after(settleDelay, &m_context,
                                                 [this, id, source, target] { commit(id, source, target); }));
    notify(Motion::settle);
}

void FinderTemplateOrderDrag::commit(const QString &id, int source, int target)
{
    m_settleTask.cancel();
    // Read again here because the list may have changed during the delay; a target past its end
    // moves nothing.
    const QStringList rows = m_rows ? m_rows() : QStringList();
    if (source != target && target >= 0 && target < rows.size() && m_commit)
        m_commit(id, rows.at(target));
    // Last, since `id` may refer to m_draggingID itself, which reset() empties.
    reset();
}

void FinderTemplateOrderDrag::flushPendingSettle()
{
    m_settleTask.cancel();
    if (m_draggingID && m_sourceIndex && m_targetIndex)
        commit(*m_draggingID, *m_sourceIndex, *m_targetIndex);
    else
        reset();
}

void FinderTemplateOrderDrag::reset()
{
    m_settleTask.cancel();
    m_draggingID.reset();
    m_sourceIndex.reset();
    m_targetIndex.reset();
    m_translationY = 0;
    m_isLifted = false;
    notify(Motion::none);
}

void FinderTemplateOrderDrag::notify(Motion motion)
{
    if (changed)
        changed(reduceMotion ? Motion::none : motion);
}
