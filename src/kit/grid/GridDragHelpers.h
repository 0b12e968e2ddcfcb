#pragma once

#include <QIcon>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// Where the floating preview of a dragged cell is, in the grid's
// coordinates. Only the preview view observes it, so moving the preview
// redraws the preview alone.
class GridDragPreviewPosition final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QPointF location() const { return m_location; }
    void setLocation(const QPointF &location);

signals:
    void locationChanged(const QPointF &location);

private:
    QPointF m_location;
};

// Places a preview widget so that its centre lies at the position's
// location, in the coordinates of this widget's parent (the grid). Lay it
// over the whole grid: it takes no pointer events itself.
class GridPositionedDragPreview final : public QWidget {
    Q_OBJECT
public:
    GridPositionedDragPreview(GridDragPreviewPosition *position, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<GridDragPreviewPosition> m_position;
    QPointer<QWidget> m_content;
};

// The "Aa" icon of the by-name sort option: 18 × 16 points, drawn in the
// system font at 12 points, semibold, black, as a mask icon that menus tint
// like their symbols. Made once, on first use.
namespace SortNameIcon {
const QIcon &image();
constexpr double width = 18;
constexpr double height = 16;
} // namespace SortNameIcon
