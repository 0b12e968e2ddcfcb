#pragma once

#include "platform/GlobalHotKeyGrabber.h"

// A grabber that tests drive by hand: it records every grab and answers
// with `nextStatus`.
class FakeGlobalHotKeyGrabber final : public GlobalHotKeyGrabber {
    Q_OBJECT
public:
    using GlobalHotKeyGrabber::GlobalHotKeyGrabber;

    struct Grab {
        QString keyName; // the key's place on a US keyboard
        quint32 symbol = 0;
        Qt::KeyboardModifiers modifiers;
    };

    Status grab(const Key &key, Qt::KeyboardModifiers modifiers) override
    {
        grabs.append({key.position, key.symbol, modifiers});
        isGrabbed = nextStatus == Status::grabbed;
        return nextStatus;
    }
    void ungrab() override
    {
        if (isGrabbed)
            ++ungrabCount;
        isGrabbed = false;
    }
    int unavailableCode() const override { return code; }

    void press(quint32 timestamp = 0) { emit pressed(timestamp); }

    Status nextStatus = Status::grabbed;
    int code = 1;
    bool isGrabbed = false;
    int ungrabCount = 0;
    QList<Grab> grabs;
};
