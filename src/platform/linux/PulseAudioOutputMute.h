#pragma once

#include "foundation/Scheduler.h"
#include "platform/AudioOutputMute.h"

#include <QByteArray>

struct pa_context;
struct pa_threaded_mainloop;

// The default output device's mute switch through the PulseAudio protocol
// (PulseAudio, or PipeWire's PulseAudio server). The connection runs on
// libpulse's own thread; every report is handed to the main thread and
// applied only while it belongs to the current connection.
//
// Without a server the switch reads "not muted". A lost or refused
// connection is retried a bounded number of times with growing delays
// (1, 2, 4, 8 and 16 seconds) through the Scheduler; after that it stays
// disconnected and quiet. A successful connection resets the count.
class PulseAudioOutputMute final : public AudioOutputMute {
    Q_OBJECT
public:
    // `serverAddress` empty means the user's default server.
    explicit PulseAudioOutputMute(QByteArray serverAddress = {}, QObject *parent = nullptr);
    ~PulseAudioOutputMute() override;

    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;

    bool isConnected() const { return m_connected; }
    bool hasOutputDevice() const { return m_hasDevice; }
    // Reconnections tried since the last successful connection.
    int reconnectAttempts() const { return m_attempts; }
    static constexpr int maximumReconnectAttempts = 5;

signals:
    // The connection was made or lost (also when a connection attempt failed).
    void connectionChanged(bool connected);

private:
    struct Session;

    void connectToServer();
    void closeSession();
    void scheduleReconnect();

    // Main-thread halves of the server's reports.
    void handleReady(quint64 generation);
    void handleFailed(quint64 generation);
    void handleDevice(quint64 generation, bool hasDevice, bool muted);

    static void onContextState(pa_context *context, void *userdata);
    static void onSubscription(pa_context *context, int type, unsigned index, void *userdata);
    static void querySink(pa_context *context, Session *session);

    QByteArray m_server;
    Session *m_session = nullptr;
    quint64 m_generation = 0;
    bool m_connected = false;
    bool m_hasDevice = false;
    bool m_muted = false;
    int m_attempts = 0;
    TaskSlot m_reconnect;
};
