#pragma once

#include "platform/AudioOutputMute.h"

#include <optional>

// A mute switch for tests: the state is set by the test (as if the sound
// system reported it) and requests are recorded. With `applyRequests` on, a
// request changes the state at once.
class FakeAudioOutputMute final : public AudioOutputMute {
    Q_OBJECT
public:
    using AudioOutputMute::AudioOutputMute;

    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override
    {
        ++requestCount;
        lastRequest = muted;
        if (hasSettableDevice && applyRequests)
            report(muted);
    }

    // The sound system reports a state.
    void report(bool muted)
    {
        ++readCount;
        if (m_muted == muted)
            return;
        m_muted = muted;
        emit mutedChanged(muted);
    }

    bool hasSettableDevice = true;
    bool applyRequests = true;
    int requestCount = 0;
    int readCount = 0;
    std::optional<bool> lastRequest;

private:
    bool m_muted = false;
};
