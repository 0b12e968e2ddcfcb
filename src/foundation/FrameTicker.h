#pragma once

#include <QObject>
#include <QPointer>

#include "foundation/Scheduler.h"

#include <functional>
#include <vector>

// The process-wide frame clock. While at least one subscriber is registered
// it calls every subscriber once per frame (default 60 frames per second) on
// the Scheduler; with no subscriber nothing is scheduled, so an idle
// application never wakes up for frames. Under a VirtualScheduler, advancing
// the clock drives the frames.
//
// A subscriber is a QObject plus a callback taking the frame time
// (`Scheduler::now()`). It stays registered until `remove()` or until the
// object is destroyed. Registering an object again replaces its callback.
// The first frame comes one frame interval after the ticker starts from
// idle, then one interval after each frame. Main thread only.
class FrameTicker final : public QObject {
    Q_OBJECT
public:
    static FrameTicker &instance();

    void add(QObject *subscriber, std::function<void(double now)> onFrame);
    void remove(QObject *subscriber);
    bool contains(const QObject *subscriber) const;
    int subscriberCount() const;
    // True while a frame is scheduled.
    bool isRunning() const { return m_tick.isPending(); }
    // Frames ticked so far; each frame adds one as it begins.
    quint64 frameNumber() const { return m_frameNumber; }
    // True while the subscribers of a frame are being called.
    bool isInFrame() const { return m_inFrame; }

    // Frames per second; values outside 1…1000 or not finite are ignored.
    void setRefreshRate(double framesPerSecond);
    double refreshRate() const { return m_refreshRate; }
    double frameInterval() const { return 1.0 / m_refreshRate; }

signals:
    // Every subscriber of the frame has been called.
    void frameFinished();

private:
    explicit FrameTicker(QObject *parent = nullptr);
    void scheduleNextFrame();
    void tick();
    void prune();

    struct Subscriber {
        QPointer<QObject> object;
        const QObject *key = nullptr;
        std::function<void(double)> onFrame;
    };
    std::vector<Subscriber> m_subscribers;
    TaskSlot m_tick;
    Scheduler *m_scheduler = nullptr; // the scheduler the pending frame is on
    double m_refreshRate = 60;
    quint64 m_frameNumber = 0;
    bool m_inFrame = false;
};
