#pragma once

#include <QObject>
#include <QString>

#include <memory>

// One system-wide key combination that reaches this application whichever
// window has the keyboard.
class GlobalHotKeyGrabber : public QObject {
    Q_OBJECT
public:
    enum class Status {
        grabbed,
        // Another client holds the combination (or the key is not on this
        // keyboard).
        occupied,
        // No display connection or no keyboard extension: nothing can be
        // grabbed; `unavailableCode()` tells why.
        unavailable,
    };

    using QObject::QObject;
    ~GlobalHotKeyGrabber() override = default;

    // Releases any earlier combination, then takes the key at the XKB key
    // position `keyName` ("AB04" is V) with exactly `modifiers` (Ctrl, Alt,
    // Shift, Meta = Super), whatever Caps Lock and Num Lock are. The grab
    // follows keymap changes.
    virtual Status grab(const QString &keyName, Qt::KeyboardModifiers modifiers) = 0;
    virtual void ungrab() = 0;
    // A number for the "cannot listen" message (the connection's error).
    virtual int unavailableCode() const = 0;

    // The display server's grabber (X11), or one that is always unavailable.
    static std::unique_ptr<GlobalHotKeyGrabber> create();

signals:
    // The combination went down (once per press: a held combination does
    // not repeat), with the server's timestamp of the press. Delivered on a
    // later turn of the event loop, never inside the event read.
    void pressed(quint32 timestamp);
};
