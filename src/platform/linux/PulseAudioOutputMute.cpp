/*
 * Follows and sets the mute switch of the sound server's default sink. Each connection is a
 * Session with its own loop thread; the callbacks there touch no member state but post their
 * findings to the main thread, where the handle methods update the fields and emit the signals.
 * Every report carries the generation of its session, and one from a closed session is dropped. A
 * failure closes the session and books a new attempt with a growing delay.
 */
#include "platform/linux/PulseAudioOutputMute.h"

#include <QMetaObject>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace {
constexpr const char *kDefaultSink = "@DEFAULT_SINK@";

// Connects to the sound server the first time the switch is read or set.
class DeferredPulseAudioOutputMute final : public AudioOutputMute {
public:
    bool isMuted() const override { return server().isMuted(); }
    void setMuted(bool muted) override { server().setMuted(muted); }

private:
    PulseAudioOutputMute &server() const
    {
        if (!m_server) {
            m_server = std::make_unique<PulseAudioOutputMute>();
            // Listeners connect to the wrapper, so the inner signal is passed on. They hear
            // nothing until the first read or set has created the inner object.
            QObject::connect(m_server.get(), &AudioOutputMute::mutedChanged, this, &AudioOutputMute::mutedChanged);
        }
        return *m_server;
    }

    // Mutable because isMuted() is const and may be the call that creates it.
    mutable std::unique_ptr<PulseAudioOutputMute> m_server;
};
} // namespace

std::unique_ptr<AudioOutputMute> AudioOutputMute::create()
{
    return std::make_unique<DeferredPulseAudioOutputMute>();
}

// One connection: its loop thread and context. The callbacks (on the loop
// thread) read only these fields, which never change while the loop runs.
struct PulseAudioOutputMute::Session {
    PulseAudioOutputMute *owner = nullptr;
    quint64 generation = 0;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
};

PulseAudioOutputMute::PulseAudioOutputMute(QByteArray serverAddress, QObject *parent)
    : AudioOutputMute(parent), m_server(std::move(serverAddress))
{
    connectToServer();
}

PulseAudioOutputMute::~PulseAudioOutputMute()
{
    m_reconnect.cancel();
    closeSession();
}

void PulseAudioOutputMute::connectToServer()
{
    closeSession();
    auto *session = new Session;
    session->owner = this;
    // A new number for each attempt makes reports from earlier ones recognizable.
    session->generation = ++m_generation;
    session->loop = pa_threaded_mainloop_new();
    if (!session->loop) {
        // m_session isn't set yet, so closeSession() would not find this session and it is
        // released by hand.
        delete session;
        scheduleReconnect();
        return;
    }
    session->context = pa_context_new(pa_threaded_mainloop_get_api(session->loop), "Tarrowin");
    if (!session->context) {
        pa_threaded_mainloop_free(session->loop);
        delete session;
        scheduleReconnect();
        return;
    }
    // Set before connecting, because handleFailed() below releases the session through this
    // member.
    m_session = session;
    pa_context_set_state_callback(session->context, &PulseAudioOutputMute::onContextState, session);
    // Null lets the library choose its default server.
    const char *server = m_server.isEmpty() ? nullptr : m_server.constData();
    if (pa_context_connect(session->context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(session->loop) < 0) {
        // If the state callback has also queued a failure report, that one is stale by the time it
        // runs, since closing the session raised the generation.
        handleFailed(session->generation);
        return;
    }
}

void PulseAudioOutputMute::closeSession()
{
    Session *session = std::exchange(m_session, nullptr);
    if (!session)
        return;
    // Stopping joins the loop thread, so no callback runs afterwards; reports
    // already queued for the main thread carry a generation that is now old.
    ++m_generation;
    pa_threaded_mainloop_lock(session->loop);
    // Cleared before disconnecting, which would otherwise report the terminated state as a
    // failure.
    pa_context_set_state_callback(session->context, nullptr, nullptr);
    pa_context_set_subscribe_callback(session->context, nullptr, nullptr);
    pa_context_disconnect(session->context);
    // The lock must be released before the stop: the loop thread needs it to finish, and stopping
    // waits for that thread.
    pa_threaded_mainloop_unlock(session->loop);
    pa_threaded_mainloop_stop(session->loop);
    // The context uses the loop's API, so it goes before the loop; the session goes last because
    // the callbacks held a pointer to it.
    pa_context_unref(session->context);
    pa_threaded_mainloop_free(session->loop);
    delete session;
}

void PulseAudioOutputMute::scheduleReconnect()
{
    if (m_attempts >= maximumReconnectAttempts)
        return;
    // Failures in a row wait 1, 2, 4 and so on seconds. At the limit no further attempt is booked,
    // and a connection that becomes ready resets the count.
    const double delay = double(1 << m_attempts);
    ++m_attempts;
    m_reconnect.set(Scheduler::instance().after(delay, this, [this] { connectToServer(); }));
}

void PulseAudioOutputMute::setMuted(bool muted)
{
    // A request made without a connection or a known sink is dropped, not kept for later.
    if (!m_session || !m_connected || !m_hasDevice)
        return;
    pa_threaded_mainloop_lock(m_session->loop);
    // m_muted stays as it is here; the server's change event leads to a new query, and
    // handleDevice() then reports the new value. Releasing the operation doesn't cancel it.
    if (pa_operation *op = pa_context_set_sink_mute_by_name(m_session->context, kDefaultSink, muted ? 1 : 0,
                                                            nullptr, nullptr))
        pa_operation_unref(op);
    pa_threaded_mainloop_unlock(m_session->loop);
}

// ---- main-thread halves ------------------------------------------------------

void PulseAudioOutputMute::handleReady(quint64 generation)
{
    if (generation != m_generation || !m_session)
        return;
    m_attempts = 0;
    if (!m_connected) {
        m_connected = true;
        emit connectionChanged(true);
    }
}

void PulseAudioOutputMute::handleFailed(quint64 generation)
{
    if (generation != m_generation)
        return;
    // Closing first raises the generation, so a second failure report from the same session is
    // ignored.
    closeSession();
    m_connected = false;
    m_hasDevice = false;
    // With no server the switch reads as not muted, and listeners are told only if that is a
    // change.
    if (m_muted) {
        m_muted = false;
        emit mutedChanged(false);
    }
    scheduleReconnect();
    // Sent for each failed attempt, even if the connection was never ready.
    emit connectionChanged(false);
}

void PulseAudioOutputMute::handleDevice(quint64 generation, bool hasDevice, bool muted)
{
    if (generation != m_generation)
        return;
    m_hasDevice = hasDevice;
    // Without a sink the value is false whatever was passed.
    const bool value = hasDevice && muted;
    if (value != m_muted) {
        m_muted = value;
        emit mutedChanged(value);
    }
}

// ---- loop-thread callbacks ---------------------------------------------------

void PulseAudioOutputMute::onContextState(pa_context *context, void *userdata)
{
    auto *session = static_cast<Session *>(userdata);
    PulseAudioOutputMute *owner = session->owner;
    const quint64 generation = session->generation;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // Subscribing comes before the first query, so a change between the two still triggers
        // another query.
        pa_context_set_subscribe_callback(
            context,
            [](pa_context *c, pa_subscription_event_type_t type, uint32_t index, void *data) {
                onSubscription(c, int(type), index, data);
            },
            session);
        if (pa_operation *op = pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
                nullptr))
            pa_operation_unref(op);
        // The lambda takes copies of the owner and generation, not the session, which may be
        // deleted before it runs. It is queued before the query's result, so the main thread
        // learns of the connection before the device.
        QMetaObject::invokeMethod(owner, [owner, generation] { owner->handleReady(generation); },
                                  Qt::QueuedConnection);
        querySink(context, session);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        QMetaObject::invokeMethod(owner, [owner, generation] { owner->handleFailed(generation); },
                                  Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void PulseAudioOutputMute::onSubscription(pa_context *context, int type, unsigned index, void *userdata)
{
    Q_UNUSED(index);
    // The type also holds the kind of event, such as new or removed, in other bits; the mask
    // leaves the object concerned.
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // A sink changed, or the server's default sink did: ask again.
    if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER)
        querySink(context, static_cast<Session *>(userdata));
}

void PulseAudioOutputMute::querySink(pa_context *context, Session *session)
{
    // Runs once with the sink's data and again with a positive eol to end the list, which must not
    // be taken for a missing sink. A negative eol means the lookup failed.
    auto callback = [](pa_context *, const pa_sink_info *info, int eol, void *data) {
        auto *s = static_cast<Session *>(data);
        PulseAudioOutputMute *owner = s->owner;
        const quint64 generation = s->generation;
        if (eol < 0) { // no default sink
            QMetaObject::invokeMethod(owner, [owner, generation] { owner->handleDevice(generation, false, false); },
                                      Qt::QueuedConnection);
            return;
        }
        if (eol > 0 || !info)
            return;
        const bool muted = info->mute != 0;
        QMetaObject::invokeMethod(owner, [owner, generation, muted] { owner->handleDevice(generation, true, muted); },
                                  Qt::QueuedConnection);
    };
    if (pa_operation *op = pa_context_get_sink_info_by_name(context, kDefaultSink, callback, session))
        pa_operation_unref(op);
}
