#pragma once

#include "core/settings/IslandPanelModule.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <optional>

#include <QScrollBar>

// The state of one drag of a home-row card. The row's gesture starts it
// with `begin`, feeds pointer positions (in the row's visible part) with
// `move`, and ends it with `drop` or `reset`. While the pointer is inside an
// edge zone of an overflowing row the row scrolls by itself on the frame
// ticker, at most 0.05 s of movement per step, with time from the
// Scheduler. Main thread only.
class ModuleDragController final : public QObject {
    Q_OBJECT
public:
    // Offsets and widths per card, indexed by the given order.
    struct Layout {
        QList<double> offsets;
        QList<double> widths;
        friend bool operator==(const Layout &, const Layout &) = default;
    };
    using WidthFor = std::function<double(IslandPanelModule)>;

    static constexpr double longPressDuration = 0.27;
    static constexpr double longPressSlop = 10;
    static constexpr double dragThreshold = 3;
    static constexpr int minimumCardCount = 2;
    static constexpr double rearrangeDuration = 0.22;
    static constexpr double maximumStep = 0.05;

    explicit ModuleDragController(QObject *parent = nullptr);
    ~ModuleDragController() override;

    std::optional<int> sourceIndex() const { return m_sourceIndex; }
    std::optional<int> targetIndex() const { return m_targetIndex; }
    bool isDragging() const { return m_sourceIndex.has_value(); }
    // The floating copy's centre x in the row's content coordinates.
    double previewCenterX() const { return m_previewCenterX; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool isAutoScrolling() const { return m_isAutoScrolling; }

    // The row's horizontal scroll bar (none while the row does not scroll).
    void setScrollBar(QScrollBar *scrollBar) { m_scrollBar = scrollBar; }
    // Whether the left button is still down (default: the application's
    // button state; the row hands in the pointer monitor's).
    void setLeftButtonDown(std::function<bool()> isDown) { m_leftButtonDown = std::move(isDown); }

    // Starts a drag of card `cardIndex` at `start` (visible-part space).
    void begin(int cardIndex, const QPointF &start, const QList<double> &midXs, const QSizeF &viewportSize,
               bool reduceMotion);
    // The pointer moved (visible-part space).
    void move(const QPointF &pointer);
    // The new order of `modules`, or none when the drag changes nothing.
    std::optional<QList<IslandPanelModule>> commitDrop(const QList<IslandPanelModule> &modules) const;
    // Ends any drag: no source, no target, no timer.
    void reset();
    // Stops auto-scroll only (the left button was released anywhere).
    void stopAutoScroll();

    // The target for a dragged card centred at `x`: the first i with x below
    // the midpoint between resting centres i and i + 1, else the last index.
    static int targetFor(double x, const QList<double> &midXs);
    // Edge speed in points per second (negative towards the start).
    static double edgeScrollVelocity(const QPointF &pointer, const QSizeF &viewportSize);
    // Moves a scroll bar by `distance`, clamped to its range.
    static void scroll(QScrollBar *scrollBar, double distance);
    static bool canScroll(const QScrollBar *scrollBar, double velocity);

    Layout normalLayout(const QList<IslandPanelModule> &modules, double spacing, const WidthFor &widthFor) const;
    Layout rearrangedLayout(const QList<IslandPanelModule> &modules, double spacing, const WidthFor &widthFor) const;

signals:
    // The dragged card or its target changed (the row re-lays its cards).
    void dragChanged();
    // Only the floating copy follows this.
    void previewMoved(double centerX);

private:
    void updateDragPosition();
    void updateEdgeScrolling();
    void advanceEdgeScrolling(double now);
    void stopTimer();
    double scrollOffset() const;

    std::optional<int> m_sourceIndex;
    std::optional<int> m_targetIndex;
    double m_previewCenterX = 0;
    QPointer<QScrollBar> m_scrollBar;
    std::function<bool()> m_leftButtonDown;
    bool m_isAutoScrolling = false;
    double m_lastScrollTick = 0;
    double m_scrollRemainder = 0;
    QPointF m_pointer;
    double m_pointerToCardCenter = 0;
    QList<double> m_midXs;
    QSizeF m_viewportSize;
    bool m_reduceMotion = false;
};
