#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <memory>

// The application's presence on the desktop bus: the first instance owns the
// application id and receives activations and URLs to open; a later launch
// hands its URLs (or a plain activation) to it and exits.
class ApplicationBus : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary, unavailable };

    using QObject::QObject;
    ~ApplicationBus() override = default;

    // Tries to own the name: primary when it did, secondary when another
    // instance owns it, unavailable without a bus (the app then runs alone).
    virtual Role claim() = 0;
    // Secondary side: forwards the URLs, in order, to the primary instance.
    // True when the primary answered.
    virtual bool forwardOpen(const QStringList &urls) = 0;
    // Secondary side: asks the primary instance to come forward.
    virtual bool forwardActivate() = 0;

    // The session-bus implementation under `serviceName` (the application
    // id unless a test gives its own).
    static std::unique_ptr<ApplicationBus> create(const QString &serviceName = QString());

signals:
    // Primary side: another launch without arguments, or the desktop's
    // activation of the application.
    void activateRequested();
    // Primary side: URLs to open, in the order given.
    void openRequested(const QStringList &urls);
    // Primary side: a named action (none is defined; kept for the interface).
    void actionRequested(const QString &name, const QVariantList &parameters);
};
