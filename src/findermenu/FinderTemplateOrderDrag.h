#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "foundation/Scheduler.h"

// The drag of one row of the new-file order list: follows the pointer in
// steps of one row pitch with hysteresis (a slot is left 0.56 of a pitch
// past it and regained 0.44 back), clamps the dragged row to the list, and
// commits the move 0.22 s after release (at once under reduce motion). A
// pending commit is flushed by an arrow, a removal, a new drag or the list
// going away, so each drag commits at most once. Main thread only.
class FinderTemplateOrderDrag {
public:
    static constexpr double rowHeight = 44.0;
    static constexpr double settleDelay = 0.22;
    static constexpr double hysteresis = 0.56;

    // How a change should be shown.
    enum class Motion { none, lift, shift, settle };

    // `rows` gives the ids of the current rows (the enabled types in
    // order); `commit` moves `id` to where `toID` stands.
    FinderTemplateOrderDrag(std::function<QStringList()> rows,
                            std::function<void(const QString &id, const QString &toID)> commit);

    bool reduceMotion = false;
    // Called after every change of the state, with the motion to show it.
    std::function<void(Motion)> changed;

    const std::optional<QString> &draggingID() const { return m_draggingID; }
    std::optional<int> sourceIndex() const { return m_sourceIndex; }
    std::optional<int> targetIndex() const { return m_targetIndex; }
    double translationY() const { return m_translationY; }
    bool isLifted() const { return m_isLifted; }
    bool isSettling() const { return m_settleTask.isPending(); }
    bool isIdle() const { return !m_draggingID && !m_sourceIndex && !m_targetIndex && !m_isLifted && !isSettling(); }

    // The vertical offset of row `index` of `totalCount`.
    double rowOffsetY(int index, int totalCount, bool isDragging) const;

    // A move of the pointer by `translationY` points since the drag began on
    // the row `id` (`rows`: the ids at that time).
    void dragChanged(const QString &id, const QStringList &rows, double translationY);
    // The pointer was released.
    void finish();
    // Commits a pending drag now (or just returns to idle).
    void flushPendingSettle();
    void reset();

private:
    void commit(const QString &id, int source, int target);
    void notify(Motion motion);

    std::function<QStringList()> m_rows;
    std::function<void(const QString &, const QString &)> m_commit;
    std::optional<QString> m_draggingID;
    std::optional<int> m_sourceIndex;
    std::optional<int> m_targetIndex;
    double m_translationY = 0;
    bool m_isLifted = false;
    TaskSlot m_settleTask;
    QObject m_context;
};
