#pragma once

#include <QObject>

// Tells when the machine wakes from sleep (logind's PrepareForSleep(false)
// on the system bus). Timers do not count the time asleep, so whatever is
// planned by the calendar is planned again on wake.
class SystemSleepMonitor : public QObject {
    Q_OBJECT
public:
    explicit SystemSleepMonitor(QObject *parent = nullptr);

signals:
    void didWake();

private slots:
    void prepareForSleep(bool sleeping);
};
