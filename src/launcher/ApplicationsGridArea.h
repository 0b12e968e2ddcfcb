#pragma once

#include "launcher/ApplicationItem.h"

#include "foundation/Animation.h"

#include "kit/grid/GridCellLayout.h"
#include "kit/grid/PaintedGridArea.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>

class AnimatedValue;
class ApplicationsGridView;

// The applications page's scrollable grid: paints only the cells in view
// (their icons as the provider's icon loader delivers them, blank until then),
// animates each cell's slot, reveal and hover, and turns clicks, drags,
// context menus and tooltips into the page's operations. Its viewport's
// coordinates are the grid area's (origin at the visible area's top left).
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
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    AnimatedValue *revealOf(const QString &id) const override;
    std::optional<QString> cellAt(const QPointF &point) const override { return itemAt(point); }
    QString toolTipOf(const QString &id) const override { return toolTipFor(id); }
    void showCellMenu(const QString &id, const QPoint &globalPos) override { showContextMenu(id, globalPos); }

private:
    struct Cell;
    Cell &cellFor(const ApplicationItem &item);
    QPointF slotOrigin(int slot) const;
    void reportGeometry();
    void paintCell(QPainter &p, const Cell &cell, const QPointF &origin, double opacity, double scale, bool hovered,
                   bool selected, bool interactive);
    void setHovered(const std::optional<QString> &id);
    void showContextMenu(const QString &id, const QPoint &globalPos);
    QPixmap iconPixmap(const Cell &cell) const;
    double iconPixelRatio() const;
    void iconArrived(const QString &id);

    ApplicationsGridView &m_page;
    QHash<QString, Cell *> m_cells;
    QList<QString> m_order; // displayed ids
    QSet<QString> m_duplicates;
    std::optional<QString> m_hovered;
    std::optional<QString> m_pressed;
    QPointF m_pressPoint;
    bool m_dragging = false;
    bool m_loading = false;
    AnimatedValue *m_spinner = nullptr;
};
