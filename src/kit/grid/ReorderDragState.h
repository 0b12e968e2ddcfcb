#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "foundation/Scheduler.h"

// The drag of one row (or cell) of a single-column reorderable list. Rows
// stand `pitch` apart; the dragged row follows the pointer, clamped to the
// list, and the rows between its source and its target make room. A new
// target is taken 0.56 of a pitch past a place and given back 0.56 before
// it, so small jitter never flips places. On release the row settles for
// 0.22 s (on the Scheduler) and only then is the move handed to `onCommit`,
// exactly once; without motion it is handed over at once. A new drag, a
// `flush()` or destruction of the owner commits a pending settle first.
class ReorderDragState final : public QObject {
    Q_OBJECT
public:
    static constexpr double hysteresis = 0.56;
    static constexpr double settleDelay = 0.22;

    explicit ReorderDragState(double pitch, QObject *parent = nullptr);

    // Called with (source index, target index) when a released move lands.
    std::function<void(int source, int target)> onCommit;

    void setPitch(double pitch) { m_pitch = pitch; }
    double pitch() const { return m_pitch; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

    // A pointer movement of a drag on the row at `index` of `count` rows,
    // `translationY` points from where the drag began.
    void dragChanged(int index, int count, double translationY);
    // The pointer was released.
    void finish();
    // Ends a pending settle now (commits it) or clears a half-started drag.
    void flush();
    void reset();

    bool isDragging() const { return m_source.has_value(); }
    bool isLifted() const { return m_lifted; }
    bool isSettling() const { return m_settle.isPending(); }
    std::optional<int> source() const { return m_source; }
    std::optional<int> target() const { return m_target; }
    double translationY() const { return m_translation; }
    // The vertical offset of the row at `index`.
    double rowOffset(int index) const;

signals:
    void changed();

private:
    void commit();

    double m_pitch;
    bool m_reduceMotion = false;
    int m_count = 0;
    std::optional<int> m_source;
    std::optional<int> m_target;
    double m_translation = 0;
    bool m_lifted = false;
    TaskSlot m_settle;
};
