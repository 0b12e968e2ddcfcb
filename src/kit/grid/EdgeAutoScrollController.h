#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "foundation/Scheduler.h"

#include <QAbstractScrollArea>

// The display's refresh rate, which paces the auto-scroll steps and the
// drag preview's updates.
namespace DisplayRefreshTiming {
// The rate of the screen under the pointer (else the primary screen; 60
// without any screen), in frames per second, clamped to 30…240.
double currentRefreshRate();
// A reported rate made usable: 0 or less (or none) counts as 60; the result
// is clamped to 30…240.
double usableRate(std::optional<double> reportedRate);
} // namespace DisplayRefreshTiming

// Scrolls a grid's scroll area while a dragged cell is held near its top or
// bottom edge: within 100 points of an edge whose content can still move,
// at 780 points per second within 30 points, 420 within 70 and 180 beyond.
// The steps run at the display's refresh rate and only while scrolling;
// each step moves by the velocity times the time since the previous step
// (at most 0.05 s' worth), so the speed is the same at every rate and a
// stall moves the content by at most 0.05 s' worth. Reaching the edge stops
// the steps by themselves. Main thread only; steps go through the Scheduler.
class EdgeAutoScrollController final : public QObject {
    Q_OBJECT
public:
    enum class ScrollDirection { up, down };

    static constexpr double edgeZone = 100;
    static constexpr double maximumStepSeconds = 0.05;

    explicit EdgeAutoScrollController(QObject *parent = nullptr);
    ~EdgeAutoScrollController() override;

    // Remembers `host` and finds the scroll area from it: the host itself
    // when it is one, else an enclosing scroll area, else the first one
    // below it; when none exists, one more search on the next turn.
    void attach(QWidget *host);
    QWidget *hostView() const { return m_hostView; }
    QAbstractScrollArea *scrollView() const { return m_scrollView; }

    // `pointerY`: the pointer's position in the visible grid area (0 at its
    // top, growing downwards, may lie outside); `viewportHeight`: the
    // visible area's height. Starts, steers or stops the auto-scroll.
    void update(double pointerY, double viewportHeight);
    // The pointer lies in an edge zone in which the content can still move.
    bool canAutoScroll(double pointerY, double viewportHeight);
    void stop();

    double velocity() const { return m_velocity; }
    ScrollDirection direction() const { return m_direction; }
    bool isScrolling() const { return m_timer.isPending(); }

    // 780, 420 or 180 points per second for a pointer `distance` from the
    // edge (within the zone).
    static double velocityForDistance(double distance);
    // The distance one step moves: the velocity times the elapsed time,
    // taken as 0 when negative and at most 0.05 s.
    static double stepDistance(double velocity, double elapsedSeconds);

    // The positions of the found scroll area (both true without one).
    bool isAtTop();
    bool isAtBottom();

private:
    QAbstractScrollArea *resolvedScrollView();
    static QAbstractScrollArea *findScrollView(QWidget *from);
    double offset(QAbstractScrollArea *area);
    double largestOffset(QAbstractScrollArea *area) const;
    bool scrollTo(QAbstractScrollArea *area, double newOffset);
    bool scrollUp(double distance);
    bool scrollDown(double distance);
    void startTimerIfNeeded();
    void scheduleTick();
    void step();

    QPointer<QAbstractScrollArea> m_scrollView;
    QPointer<QWidget> m_hostView;
    TaskSlot m_timer;
    TaskSlot m_attachRetry;
    double m_interval = 1.0 / 60.0;
    double m_velocity = 0;
    ScrollDirection m_direction = ScrollDirection::up;
    double m_lastTickTime = 0;
    // The exact offset last set, so that steps of less than a pixel add up.
    double m_exactOffset = 0;
};

// An empty, zero-size widget that hooks an EdgeAutoScrollController to the
// scroll area around it: it attaches the controller on the next turn after
// it is created and whenever it is shown or moved to a new parent while the
// controller lacks it or its scroll area. It never takes pointer events.
class EdgeAutoScrollViewHost final : public QWidget {
    Q_OBJECT
public:
    explicit EdgeAutoScrollViewHost(EdgeAutoScrollController *controller, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void scheduleAttach();

    QPointer<EdgeAutoScrollController> m_controller;
    TaskSlot m_attach;
};
