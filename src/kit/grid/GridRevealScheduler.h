#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "foundation/Animation.h"
#include "foundation/Scheduler.h"

// Decides which cells of a grid show as revealed: cells can appear one
// after another when a grid first fills, appear together on later changes,
// and leave with their own animation when they drop out of the list. The
// grid draws a cell revealed while its identifier is in `revealedIDs()`;
// every change of the set is announced with the animation it is made with.
//
// A newer call always supersedes an older one: `schedule()` and `cancel()`
// advance a generation, and a staggered reveal acts only while its own
// generation is current. Releasing the scheduler cancels its pending reveal.
// Main thread only; waits go through the Scheduler.
class GridRevealScheduler final : public QObject {
    Q_OBJECT
public:
    // Cells revealed together at `delay` seconds after the start of a
    // staggered reveal, in list order.
    struct Batch {
        double delay = 0;
        QStringList ids;
        bool operator==(const Batch &) const = default;
    };

    explicit GridRevealScheduler(QObject *parent = nullptr);
    ~GridRevealScheduler() override;

    const QSet<QString> &revealedIDs() const { return m_revealedIDs; }
    bool isRevealed(const QString &id) const { return m_revealedIDs.contains(id); }

    // `ids` is the grid's current list in display order. Cells no longer
    // listed leave at once with `exitAnimation`; the others are revealed at
    // once (unstaggered) or one after another, `staggerDelay` apart by list
    // position and all together from `maximumDelay` on, with
    // `revealAnimation`.
    void schedule(const QStringList &ids, bool staggered, const Animation &revealAnimation,
                  const Animation &exitAnimation, double staggerDelay, double maximumDelay);
    // The grid's list, in display order, went from `from` to `to`: cells
    // appear one after another the first time the grid fills from empty,
    // together after that, with the grid motion's animations and delays.
    void listChanged(const QStringList &from, const QStringList &to);
    // The first fill has run (or begun) staggered.
    bool hasStaggeredInitialLoad() const { return m_hasStaggeredInitialLoad; }
    // Stops a pending staggered reveal; the revealed set stays as it is.
    void cancel();

    // A staggered reveal is pending.
    bool isRevealing() const { return m_task.isPending(); }
    qint64 generation() const { return m_generation; }

    // The batches of a staggered reveal of `ids`, skipping cells already in
    // `revealed`: delay min(maximumDelay, staggerDelay × position), position
    // counting every listed cell; delays less than 0.0005 s apart share a
    // batch.
    static QList<Batch> staggeredBatches(const QStringList &ids, const QSet<QString> &revealed,
                                         double staggerDelay, double maximumDelay);

signals:
    // The revealed set changed: `added` cells appeared and `removed` cells
    // left, both with `animation`.
    void revealedIDsChanged(const QSet<QString> &added, const QSet<QString> &removed, const Animation &animation);

private:
    void runBatch(qint64 generation, QList<Batch> batches, int index, double previousDelay, Animation animation);
    void reveal(const QStringList &ids, const Animation &animation);

    QSet<QString> m_revealedIDs;
    TaskSlot m_task;
    qint64 m_generation = 0;
    bool m_hasStaggeredInitialLoad = false;
};
