/*
 * Turns pointer movements into a source row, a target row and an offset for each row.
 * dragChanged() starts or updates the drag, and finish() either commits at once or slides the row
 * to its place and lets a timer commit. commit() and reset() cancel that timer first, so a move
 * cannot land twice.
 */
#include "kit/grid/ReorderDragState.h"

#include <algorithm>

ReorderDragState::ReorderDragState(double pitch, QObject *parent) : QObject(parent), m_pitch(pitch) {}

void ReorderDragState::dragChanged(int index, int count, double translationY)
{
    // A new drag while the last one settles: that move lands first.
    if (m_settle.isPending())
        flush();
    if (!m_source) {
        if (index < 0 || index >= count)
            return;
        m_count = count;
        m_source = index;
        m_target = index;
        m_translation = translationY;
        m_lifted = true;
        emit changed();
        return;
    }
    // Movements of another row are ignored while a drag is live, and the row count stays the one
    // taken at its start.
    if (index != *m_source || !m_target)
        return;
    m_translation = translationY;
    const int s = *m_source;
    int c = *m_target;
    // With pitch 40 and source 2, row 3 becomes the target above 22.4 and is given back below
    // 17.6; between the two the target stays.
    while (c < m_count - 1 && translationY > (c - s + hysteresis) * m_pitch)
        ++c;
    while (c >= 1 && translationY < (c - s - hysteresis) * m_pitch)
        --c;
    m_target = c;
    emit changed();
}

void ReorderDragState::finish()
{
    if (!m_source || !m_target) {
        reset();
        return;
    }
    if (m_settle.isPending())
        return;
    if (m_reduceMotion) {
        commit();
        return;
    }
    m_translation = (*m_target - *m_source) * m_pitch;
    m_lifted = false;
    emit changed();
    m_settle.set(Scheduler::instance().after(settleDelay, this, [this] { commit(); }));
}

void ReorderDragState::flush()
{
    m_settle.cancel();
    if (m_source && m_target)
        commit();
    else
        reset();
}

void ReorderDragState::commit()
{
    m_settle.cancel();
    const std::optional<int> source = m_source;
    const std::optional<int> target = m_target;
    const int count = m_count;
    // The move lands in the same update in which every offset returns to 0.
    if (source && target && *source != *target && *target >= 0 && *target < count && onCommit)
        onCommit(*source, *target);
    reset();
}

void ReorderDragState::reset()
{
    m_settle.cancel();
    // Read before the fields are cleared, so resetting an idle state emits nothing.
    const bool had = m_source.has_value() || m_translation != 0 || m_lifted;
    m_source.reset();
    m_target.reset();
    m_translation = 0;
    m_lifted = false;
    if (had)
        emit changed();
}

double ReorderDragState::rowOffset(int index) const
{
    if (!m_source || !m_target)
        return 0;
    const int s = *m_source;
    const int t = *m_target;
    // With 5 rows, pitch 40 and source 1, the offset stays between -40 and 120.
    if (index == s)
        return std::clamp(m_translation, -s * m_pitch, std::max(m_count - 1 - s, 0) * m_pitch);
    if (s < t && s < index && index <= t)
        return -m_pitch;
    if (t < s && t <= index && index < s)
        return m_pitch;
    return 0;
}
