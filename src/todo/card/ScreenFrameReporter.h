#pragma once

#include "foundation/Scheduler.h"
#include "platform/ScreenDescription.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

// Tells its owner where a widget is on screen, in the island's plane (y
// up): on the next turn after the widget is shown, moved or resized and
// after its window moves or is resized. A frame equal to the last one
// reported is not reported again. A report for a widget that is gone or
// not shown does nothing.
class ScreenFrameReporter final : public QObject {
    Q_OBJECT
public:
    ScreenFrameReporter(QWidget *target, std::function<ScreenCoordinateSpace()> space,
                        std::function<void(const QRectF &)> onChange);

    // Queues a report for the next turn.
    void scheduleReport();
    // Reports now (when the frame differs from the last one).
    void reportNow();
    std::optional<QRectF> lastReportedFrame() const { return m_last; }
    // The widget's frame now, in the island's plane.
    QRectF currentFrame() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_window;
    std::function<ScreenCoordinateSpace()> m_space;
    std::function<void(const QRectF &)> m_onChange;
    std::optional<QRectF> m_last;
    TaskSlot m_pending;
};
