#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "foundation/Scheduler.h"

enum class InAppNotificationKind { general };

struct InAppNotificationPayload {
    QString title;
    QString message;
    InAppNotificationKind kind = InAppNotificationKind::general;
    QDateTime createdAt;
};

// The in-app banners: one at a time, in their own panel that never takes
// focus, below the top centre of the screen; later ones wait in a queue.
class InAppNotificationWindowController : public QObject {
    Q_OBJECT
public:
    // How long one banner stays before the next one.
    static constexpr double displayDuration = 4.0;

    static InAppNotificationWindowController &shared();

    // Queues a banner; a payload created more than 30 s ago or more than 1 s
    // in the future is ignored (answers false).
    bool show(const InAppNotificationPayload &payload);
    // Drops the banners not shown yet (the one showing stays).
    void discardPendingNotifications();

    std::optional<InAppNotificationPayload> currentNotification() const { return m_current; }
    int pendingCount() const { return int(m_queue.size()); }

Q_SIGNALS:
    void presented(const InAppNotificationPayload &payload);
    void dismissed();

private:
    void presentNext();
    void dismissCurrent();

    QList<InAppNotificationPayload> m_queue;
    std::optional<InAppNotificationPayload> m_current;
    TaskSlot m_dismiss;
    QPointer<QWidget> m_panel;
};
