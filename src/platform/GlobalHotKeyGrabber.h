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

    // A key as the user knows it: the symbol it types without modifiers (an
    // X keysym: 0x76 is "v") and its place on a US keyboard (the XKB key
    // name: "AB04" is V there), which stands in on a layout where no key
    // types the symbol (Cyrillic, Greek).
    struct Key {
        quint32 symbol = 0;
        QString position;
    };

    using QObject::QObject;
    ~GlobalHotKeyGrabber() override = default;

    // Releases any earlier combination, then takes the key that types
    // `key.symbol` in the keyboard's current layout with exactly `modifiers`
    // (Ctrl, Alt, Shift, Meta = Super), whatever Caps Lock and Num Lock are.
    // The grab follows changes of the keymap and of the current layout.
    virtual Status grab(const Key &key, Qt::KeyboardModifiers modifiers) = 0;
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
