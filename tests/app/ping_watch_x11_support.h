#pragma once

// Whether a started application's main thread keeps answering: a thread of
// the test pings one of its windows (_NET_WM_PING, which Qt answers on its
// main thread) every 20 ms and keeps the longest wait for an answer.

#include <QtGlobal>

#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/started_app_x11_support.h"

namespace StartedApp {

inline double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A window of process `pid` that takes _NET_WM_PING (a viewable one first).
inline xcb_window_t pingableWindow(qint64 pid)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");
    xcb_window_t viewable = XCB_WINDOW_NONE;
    xcb_window_t hidden = XCB_WINDOW_NONE;
    eachWindow(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, [&](xcb_window_t window) {
        const std::vector<quint32> owner = property(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        const std::vector<quint32> taken = property(c, window, "WM_PROTOCOLS", XCB_ATOM_ATOM);
        if (owner.empty() || owner.front() != quint32(pid) || protocols == XCB_ATOM_NONE
            || std::find(taken.begin(), taken.end(), ping) == taken.end())
            return;
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_window_t &found = shown ? viewable : hidden;
        if (found == XCB_WINDOW_NONE)
            found = window;
    });
    xcb_disconnect(c);
    return viewable != XCB_WINDOW_NONE ? viewable : hidden;
}

// Pings a window every 20 ms from a thread and connection of its own and
// keeps how long each answer took; a ping still unanswered counts until
// now. Qt answers _NET_WM_PING on its main thread, by sending the message
// back to the root window.
class PingWatch {
public:
    explicit PingWatch(xcb_window_t window) : m_window(window), m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Both: the answer reaches only a client watching the root's structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom(m_connection, "WM_PROTOCOLS");
        m_ping = atom(m_connection, "_NET_WM_PING");
        xcb_flush(m_connection);
        m_thread = std::thread([this] { loop(); });
    }
    ~PingWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_connection);
    }
    PingWatch(const PingWatch &) = delete;
    PingWatch &operator=(const PingWatch &) = delete;

    // The longest answer so far, in milliseconds.
    double longestMs()
    {
        std::lock_guard lock(m_mutex);
        double longest = m_longest;
        const double now = nowMs();
        for (const auto &[sequence, sent] : m_waiting)
            longest = std::max(longest, now - sent);
        return longest;
    }
    int answered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    static constexpr uint32_t mark = 0x51e7f01d;

    void send(uint32_t sequence)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = m_window;
        event.data.data32[3] = mark;
        event.data.data32[4] = sequence;
        {
            std::lock_guard lock(m_mutex);
            m_waiting[sequence] = nowMs();
        }
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    void loop()
    {
        uint32_t sequence = 0;
        double next = nowMs();
        while (!m_stop) {
            if (nowMs() >= next) {
                send(++sequence);
                next += 20;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, std::max(1, int(next - nowMs())));
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    if (message->type == m_protocols && message->data.data32[0] == m_ping
                        && message->data.data32[3] == mark) {
                        std::lock_guard lock(m_mutex);
                        const auto found = m_waiting.find(message->data.data32[4]);
                        if (found != m_waiting.end()) {
                            m_longest = std::max(m_longest, nowMs() - found->second);
                            m_waiting.erase(found);
                            ++m_answered;
                        }
                    }
                }
                std::free(event);
            }
            if (xcb_connection_has_error(m_connection))
                return;
        }
    }

    xcb_window_t m_window;
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    std::mutex m_mutex;
    std::map<uint32_t, double> m_waiting;
    double m_longest = 0;
    int m_answered = 0;
};

} // namespace StartedApp
