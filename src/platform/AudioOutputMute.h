#pragma once

#include <QObject>

#include <memory>

// The mute switch of the default audio output device.
//
// `isMuted()` answers the last state the sound system reported (false while
// nothing is known: no sound server, no output device, or not connected yet).
// `setMuted()` asks the sound system to change it and returns at once; the
// new state arrives later through `mutedChanged()`. Without a device whose
// mute can be set, it does nothing. Main thread only.
class AudioOutputMute : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioOutputMute() override = default;

    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;

    // The sound server's switch, reached on first use.
    static std::unique_ptr<AudioOutputMute> create();

signals:
    void mutedChanged(bool muted);
};
