#pragma once

#include "launcher/ApplicationItem.h"

#include "foundation/Animation.h"
#include "foundation/Scheduler.h"

#include "kit/grid/GridCellLayout.h"
#include "kit/grid/PaintedGridArea.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>

class AnimatedValue;
class SeenFrames;
class ApplicationsGridView;

// The applications page's scrollable grid: paints only the cells in view
// (their icons as the provider's icon loader delivers them, blank until then),
// animates each cell's slot, reveal and hover, and turns clicks, drags,
// context menus and tooltips into the page's operations. Its viewport's
// coordinates are the grid area's (origin at the visible area's top left).
//
// A cell's drawing state (its animated values and name lines) is built for
// the cells in view when the list arrives or scrolls into view, and for the
// others a few at a time on later frames, once the first reveal has run: a
// long list never holds the main thread. Until its cell is built an entry
// stands still at its slot, as revealed as the page says; every entry is
// listed, searched, hit and dragged whether its cell is built or not.
class ApplicationsGridArea final : public PaintedGridArea {
    Q_OBJECT
public:
    // The cells' fixed geometry: 82 × 84 in columns of 84 at least, rows
    // 102 apart.
    static constexpr GridCellLayout::Spec cellLayout{{84, 116, 14, 18, 24}, 24, 6, 18, 82, 84, 102};
    static constexpr double cellRadius = 12;
    static constexpr double iconSize = 46;

    explicit ApplicationsGridArea(ApplicationsGridView &page, QWidget *parent = nullptr);
    ~ApplicationsGridArea() override;

    // The cells in drawing order with the animation their moves use.
    void setItems(const QList<ApplicationItem> &displayed, const QSet<QString> &duplicates,
                  const Animation &animation);
    // The smallest scroll that shows the cell of `id`.
    void scrollToItem(const QString &id);
    double contentHeight() const;
    void setLoading(bool loading);
    // The id of the cell under a viewport point.
    std::optional<QString> itemAt(const QPointF &point) const;
    // The text shown as the cell's hover tooltip: the path for duplicate
    // names, the full name when it was cut, else nothing.
    QString toolTipFor(const QString &id) const;
    // The name in at most two lines of the cell's width; `cut` when it did
    // not fit whole.
    static QStringList nameLines(const QString &name, bool *cut);

    // The slots of the cells in view (and `extraRows` rows below), in
    // order.
    QList<int> slotsInView(int extraRows = 0) const;
    // Asks the provider's icon loader for the icons of the cells in view
    // first, then of the next screen.
    void requestIconsInView();
    // Entries whose drawing state is built, and whether some are still
    // waiting for a later frame.
    int builtCellCount() const { return int(m_cells.size()); }
    bool isCellBuilt(const QString &id) const { return m_cells.contains(id); }
    bool isBuildingCells() const;
    // At most this many cells are built on one frame, fewer when they take
    // longer than `sliceBudgetSeconds` together.
    static constexpr int cellsPerSlice = 64;
    static constexpr double sliceBudgetSeconds = 0.004;

    // The edge in points at which icons are loaded.
    static double iconPoints();
    // The fade at each edge of the scroll area: min(18 / h, 0.2), 0.2 below 1.
    static double edgeFadeFraction(double height);

    void dragStateChanged();
    void previewMoved(const QPointF &oldLocation, const QPointF &newLocation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    AnimatedValue *revealOf(const QString &id) const override;
    // Only a cell in view, or on its way through it, plays its reveal.
    bool playsReveal(const QString &id) const override;
    std::optional<QString> cellAt(const QPointF &point) const override { return itemAt(point); }
    QString toolTipOf(const QString &id) const override { return toolTipFor(id); }
    void showCellMenu(const QString &id, const QPoint &globalPos) override { showContextMenu(id, globalPos); }

private:
    struct Cell;
    // The cell of `item`, made standing at `origin` when it was not built.
    Cell &cellFor(const ApplicationItem &item, const QPointF &origin);
    void refreshCell(Cell &cell, const ApplicationItem &item);
    // The listed entry `id` (built or not).
    const ApplicationItem *itemFor(const QString &id) const;
    // Builds the cells of the slots in view (and one row beyond) that are
    // not built yet, each standing at its slot (or moving there from
    // `previousSlots`' slot with `animation`).
    void buildCellsInView(const QHash<QString, int> &previousSlots = {}, const Animation &animation = Animation::none());
    void scheduleBuilding();
    void buildSlice();
    QPointF slotOrigin(int slot) const;
    // Whether a cell going from `fromY` to `toY` (content coordinates) shows
    // in the view while the scroll offset is between `offsetA` and
    // `offsetB`, a spring's overshoot past its target included.
    bool crossesView(double fromY, double toY, double offsetA, double offsetB) const;
    void reportGeometry();
    void paintCell(QPainter &p, const Cell &cell, const QPointF &origin, double opacity, double scale, bool hovered,
                   bool selected, bool interactive);
    void setHovered(const std::optional<QString> &id);
    void showContextMenu(const QString &id, const QPoint &globalPos);
    QPixmap iconPixmap(const Cell &cell) const;
    double iconPixelRatio() const;
    void iconArrived(const QString &id);

    ApplicationsGridView &m_page;
    QHash<QString, Cell *> m_cells; // built cells, leaving ones included
    QList<QString> m_order;         // displayed ids
    QList<ApplicationItem> m_displayed;
    QHash<QString, int> m_slots; // displayed id → slot
    int m_buildCursor = 0;       // the slice builder goes on from this slot
    // This turn's reveals, for the cells built in it.
    struct RevealToPlay {
        QSet<QString> ids;
        Animation animation;
    };
    QList<RevealToPlay> m_revealsToPlay;
    TaskSlot m_forgetReveals;
    QSet<QString> m_duplicates;
    std::optional<QString> m_hovered;
    std::optional<QString> m_pressed;
    QPointF m_pressPoint;
    bool m_dragging = false;
    bool m_loading = false;
    // The loading arc turns once a second, only while it can be seen.
    SeenFrames *m_spinner = nullptr;
    double m_loadingStart = 0;
};
