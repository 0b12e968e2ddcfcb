#pragma once

#include <QObject>

#include <functional>

// The desktop's accessibility preferences that change how the interface
// draws and moves: fewer animations, opaque surfaces, stronger contrast.
// All three default to off. Readers connect to `changed()` (or use
// `subscribe()`, which also follows a replaced instance) and read again.
class AccessibilityPreferences : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AccessibilityPreferences() override = default;

    virtual bool reduceMotion() const = 0;
    virtual bool reduceTransparency() const = 0;
    virtual bool increaseContrast() const = 0;

    // The process-wide preferences. Unless one was installed with
    // `setInstance()`, the desktop's own settings are read on first use.
    static AccessibilityPreferences &instance();
    // Installs `preferences` (not owned) for the rest of the process or until
    // replaced; nullptr restores the default. Tests install a
    // FakeAccessibilityPreferences. Subscribers are told about the swap.
    static void setInstance(AccessibilityPreferences *preferences);
    // Calls `onChange` whenever the current instance reports a change or the
    // instance is replaced, until `context` is destroyed.
    static void subscribe(QObject *context, std::function<void()> onChange);

signals:
    // Any of the three values changed.
    void changed();
};
