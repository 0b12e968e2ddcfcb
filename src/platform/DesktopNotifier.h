#pragma once

#include <QObject>
#include <QString>

// The desktop's notification service: shows one notification with a
// summary and a body. Fire and forget; failures are only logged.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void notify(const QString &summary, const QString &body) = 0;
};
