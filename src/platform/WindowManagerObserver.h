#pragma once

#include <QObject>

#include <memory>
#include <optional>

// What the desktop tells about workspaces and the application in front.
class WindowManagerObserver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowManagerObserver() override = default;

    // Process id of the application that owns the active window, if known.
    virtual std::optional<qint64> frontApplicationProcessId() const = 0;

    // The platform's observer (X11 on Linux; silent elsewhere).
    static std::unique_ptr<WindowManagerObserver> create();

signals:
    // The user switched workspaces, or the window in front entered or left
    // full screen (which is how a full-screen application takes a space of
    // its own on other desktops).
    void activeSpaceChanged();
    // Another application came to the front.
    void activeApplicationChanged();
};
