/*
 * Writes the EWMH properties of a popup before it is mapped, asks the window manager to activate
 * it, looks for a compositor, and tells whether a button press at a given server time reached this
 * application. The last answer may have to wait: the time is looked up among recorded presses, and
 * if it is missing a property change is sent and the lookup repeated when its notice arrives.
 * Without X11 each function returns early, with false where an answer is due.
 */
#include "platform/PopupWindowSupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWindow>

#include <xcb/xinput.h>

#include <utility>

#include "platform/linux/X11Connection.h"

namespace {

// Watches the application's own connection: the server times of the
// presses its windows got, and the marks set to learn that the connection
// has caught up with a press another client saw.
class PressWitness final : public QAbstractNativeEventFilter {
public:
    static PressWitness &instance()
    {
        // Never deleted, so the filter pointer held by the application stays valid.
        static PressWitness *witness = [] {
            auto *w = new PressWitness;
            QCoreApplication::instance()->installNativeEventFilter(w);
            return w;
        }();
        return *witness;
    }

    // Calls `answer` before returning if the time is already recorded; otherwise it runs later
    // from the event filter, and only while `context` is still alive.
    void ask(xcb_window_t window, quint32 time, QObject *context, std::function<void(bool)> answer)
    {
        if (m_pressTimes.contains(time)) {
            answer(true);
            return;
        }
        m_questions.append({window, time, QPointer<QObject>(context), std::move(answer)});
        // The server handles this after the press it already reported to
        // the other client, so its notice comes after that press's event.
        const quint32 serial = ++m_serial;
        xcb_change_property(X11::connection(), XCB_PROP_MODE_REPLACE, window, m_mark, XCB_ATOM_CARDINAL, 32, 1,
                            &serial);
        xcb_flush(X11::connection());
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client; it is cleared so that the type compares
        // equal either way.
        const quint8 type = event->response_type & ~0x80;
        if (type == XCB_BUTTON_PRESS) {
            remember(reinterpret_cast<const xcb_button_press_event_t *>(event)->time);
        } else if (type == XCB_GE_GENERIC) {
            const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            // Extensions share the generic event type, so the opcode must match before the cast.
            // An opcode of 0 means the X Input extension is absent.
            if (m_xinputOpcode && ge->extension == m_xinputOpcode && ge->event_type == XCB_INPUT_BUTTON_PRESS)
                remember(reinterpret_cast<const xcb_input_button_press_event_t *>(event)->time);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->atom == m_mark)
                answerOldest(notify->window);
        }
        return false;
    }

private:
    struct Question {
        xcb_window_t window;
        quint32 time;
        QPointer<QObject> context;
        std::function<void(bool)> answer;
    };
    static constexpr int keptPresses = 16;

    PressWitness() : m_mark(X11::atom("_TARROWIN_INPUT_MARK"))
    {
        const xcb_query_extension_reply_t *input = xcb_get_extension_data(X11::connection(), &xcb_input_id);
        m_xinputOpcode = input && input->present ? input->major_opcode : 0;
    }
    void remember(quint32 time)
    {
        // Only the newest times are kept: a 17th press drops the first.
        m_pressTimes.append(time);
        if (m_pressTimes.size() > keptPresses)
            m_pressTimes.removeFirst();
    }
    // One notice per mark, in the order they were set.
    void answerOldest(xcb_window_t window)
    {
        for (qsizetype i = 0; i < m_questions.size(); ++i) {
            if (m_questions.at(i).window != window)
                continue;
            // Taken out of the list before the callback runs, so a callback that calls ask()
            // cannot disturb this entry. With two questions on one window, the first notice
            // settles the older one and the second the newer.
            Question question = m_questions.takeAt(i);
            if (question.context)
                question.answer(m_pressTimes.contains(question.time));
            return;
        }
    }

    xcb_atom_t m_mark;
    quint8 m_xinputOpcode = 0;
    quint32 m_serial = 0;
    QList<quint32> m_pressTimes;
    QList<Question> m_questions;
};

} // namespace

namespace PopupWindowSupport {

void prepareForShow(QWindow *window, quint32 userTimestamp)
{
    if (!window || !X11::isAvailable())
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    // States already set are kept and only missing ones appended, because the write below replaces
    // the whole property.
    QList<xcb_atom_t> states = X11::atoms(id, "_NET_WM_STATE");
    for (const char *name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t a = X11::atom(name);
        if (!states.contains(a))
            states.append(a);
    }
    X11::setAtoms(id, "_NET_WM_STATE", states);
    // All bits set means every desktop in EWMH.
    X11::setCardinal(id, "_NET_WM_DESKTOP", 0xFFFFFFFFu);
    // A user time of 0 would ask the window manager not to focus the window when it is mapped, so
    // an unknown time is left unwritten.
    if (userTimestamp != 0)
        X11::setCardinal(id, "_NET_WM_USER_TIME", userTimestamp);
    xcb_flush(X11::connection());
}

void activate(QWindow *window, quint32 userTimestamp)
{
    if (!window || !X11::isAvailable())
        return;
    // Source 2: on the user's behalf, like a pager.
    const quint32 data[5] = {2, userTimestamp, 0, 0, 0};
    X11::sendRootMessage(xcb_window_t(window->winId()), "_NET_ACTIVE_WINDOW", data);
    xcb_flush(X11::connection());
}

bool hasCompositor()
{
    if (!X11::isAvailable())
        return false;
    // A compositing manager owns a selection named after its screen: for screen 0, _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11::defaultScreenNumber());
    return X11::selectionOwner(name.constData()) != XCB_WINDOW_NONE;
}

void whenPressOriginKnown(QWindow *window, quint32 serverTime, QObject *context,
                          std::function<void(bool reachedOwnWindow)> answer)
{
    // Time 0 is X11's CurrentTime and identifies no press, so it is answered at once.
    if (!window || !X11::isAvailable() || serverTime == 0) {
        answer(false);
        return;
    }
    PressWitness::instance().ask(xcb_window_t(window->winId()), serverTime, context, std::move(answer));
}

} // namespace PopupWindowSupport
