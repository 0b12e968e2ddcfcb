/*
 * Tells whether a followed window is fully hidden, from the X server's visibility reports.
 * `follow` records the window under its native id, installs one native event filter on first use
 * and selects visibility events; the filter stores each change and emits `coveredChanged`, while
 * `isCovered` answers from the stored flag without asking the server. A window that gets a new
 * native id has to be followed again.
 */
#include "platform/WindowOcclusion.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include "platform/linux/X11Connection.h"

// The followed windows by native id, and the filter that reads the
// server's visibility reports for them.
struct WindowOcclusion::State final : public QAbstractNativeEventFilter {
    struct Followed {
        QPointer<QWindow> window;
        bool covered = false;
    };

    explicit State(WindowOcclusion &owner) : owner(owner) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        if ((event->response_type & ~0x80) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
        const auto found = windows.find(visibility->window);
        if (found == windows.end())
            return false;
        const bool covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
        // A repeated report of the same state emits nothing; an entry starts as not covered.
        if (found->covered == covered || !found->window)
            return false;
        // Stored before the signal, so a slot that calls `isCovered` gets the new answer.
        found->covered = covered;
        // Copied out because a slot may follow or destroy windows, which changes the hash and
        // leaves `found` invalid.
        const QPointer<QWindow> window = found->window;
        emit owner.coveredChanged(window.data(), covered);
        return false;
    }

    WindowOcclusion &owner;
    QHash<xcb_window_t, Followed> windows;
    bool filtering = false;
};

WindowOcclusion &WindowOcclusion::instance()
{
    static WindowOcclusion *occlusion = new WindowOcclusion; // lives as long as the application
    return *occlusion;
}

WindowOcclusion::WindowOcclusion() : m_state(new State(*this)) {}

WindowOcclusion::~WindowOcclusion()
{
    delete m_state;
}

void WindowOcclusion::follow(QWindow &window)
{
    if (!window.handle() || !X11::isAvailable())
        return;
    const auto id = xcb_window_t(window.winId());
    const auto found = m_state->windows.constFind(id);
    // The same id with another window is a reused id: the entry is replaced below.
    if (found != m_state->windows.cend() && found->window == &window)
        return;
    if (!m_state->filtering) {
        m_state->filtering = true;
        QCoreApplication::instance()->installNativeEventFilter(m_state);
    }
    m_state->windows.insert(id, {&window, false});
    connect(&window, &QObject::destroyed, this, [this, id] {
        const auto gone = m_state->windows.constFind(id);
        // The pointer is already null when `destroyed` comes. An entry with a live window belongs
        // to a later window that took over the id, and stays.
        if (gone != m_state->windows.cend() && !gone->window)
            m_state->windows.erase(gone);
    });
    X11::addEventMask(id, XCB_EVENT_MASK_VISIBILITY_CHANGE);
}

bool WindowOcclusion::isCovered(const QWindow &window) const
{
    if (!window.handle() || m_state->windows.isEmpty())
        return false;
    const auto found = m_state->windows.constFind(xcb_window_t(window.winId()));
    return found != m_state->windows.cend() && found->window == &window && found->covered;
}
