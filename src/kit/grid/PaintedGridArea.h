#pragma once

#include <QAbstractScrollArea>
#include <QSet>
#include <QString>

#include <optional>

#include "foundation/Animation.h"

class AnimatedValue;

// The base of the island's painted grids: a scroll area without frame or
// background whose viewport paints its cells itself. It sets up the
// scrolling (the island's thin scroll bar, vertical only, steps of 24), runs
// the cells' reveal by id and turns a tooltip or a context menu over a cell
// into the host's text or menu; off the cells a context menu goes on to the
// widget below (the island's own menu). It never takes the keyboard: a
// press or a cell's menu leaves it with the page's search field. The host
// keeps its cells by id and says where they are.
class PaintedGridArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The cells of `added` appear and those of `removed` go.
    void revealChanged(const QSet<QString> &added, const QSet<QString> &removed, const Animation &animation);

protected:
    explicit PaintedGridArea(QWidget *parent = nullptr);

    // The reveal value of the cell `id`; null when the cell does not exist.
    virtual AnimatedValue *revealOf(const QString &id) const = 0;
    // Whether the cell `id` plays its reveal or exit (else it takes the new
    // value at once): all do unless the host says otherwise.
    virtual bool playsReveal(const QString &) const { return true; }
    // The id of the cell under a viewport point.
    virtual std::optional<QString> cellAt(const QPointF &point) const = 0;
    // The tooltip over the cell `id` (empty: none).
    virtual QString toolTipOf(const QString &id) const = 0;
    // Opens the cell's own menu at `globalPos`.
    virtual void showCellMenu(const QString &id, const QPoint &globalPos) = 0;

    // The scroll range for content `height` high in the viewport.
    void setScrollContentHeight(double height);
    bool viewportEvent(QEvent *event) override;

    // The top left of the dragged cell's ghost (animated; the origin while
    // no drag has placed it).
    QPointF ghostPosition() const;
    // Whether the ghost is going anywhere but the origin.
    bool hasGhostTarget() const;
    // The ghost at `at` at once, or moving there with `animation`.
    void placeGhost(const QPointF &at);
    void moveGhost(const QPointF &at, const Animation &animation);

private:
    AnimatedValue *m_ghostX;
    AnimatedValue *m_ghostY;
};
