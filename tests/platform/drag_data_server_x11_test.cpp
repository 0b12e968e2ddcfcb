// The drag data server on a real X server: another client asks for the
// drag's data the way GTK 4 does (no time stamp, from a window of its own)
// and gets each offered type, the list of types, or a clear refusal.

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "foundation/Scheduler.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11DragDataServer.h"
#include "support/TestSupport.h"

namespace {

// A receiver on a connection of its own.
struct Receiver {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t window = 0;

    Receiver()
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_flush(c);
    }
    ~Receiver() { xcb_disconnect(c); }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }
    QByteArray name(xcb_atom_t atom)
    {
        xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
        const QByteArray value = reply ? QByteArray(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply))
                                       : QByteArray();
        free(reply);
        return value;
    }

    struct Answer {
        bool came = false;
        QByteArray target;   // the notice's target
        bool refused = true; // property None
        QByteArray type;
        QByteArray data;
        QList<QByteArray> atoms; // for ATOM data
    };
    // Asks for XdndSelection as `target` at CurrentTime; waits for the notice.
    Answer ask(const char *target)
    {
        const xcb_atom_t property = atom("TARROWIN_TEST_DROP");
        xcb_convert_selection(c, window, atom("XdndSelection"), atom(target), property, XCB_CURRENT_TIME);
        xcb_flush(c);
        Answer answer;
        (void)QTest::qWaitFor([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                if ((event->response_type & ~0x80) == XCB_SELECTION_NOTIFY) {
                    const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
                    answer.came = true;
                    answer.target = name(notify->target);
                    answer.refused = notify->property == XCB_ATOM_NONE;
                }
                free(event);
            }
            return answer.came;
        }, TestSupport::eventBoundMs);
        if (answer.came && !answer.refused) {
            xcb_get_property_reply_t *reply =
                xcb_get_property_reply(c, xcb_get_property(c, true, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                       nullptr);
            if (reply) {
                answer.type = name(reply->type);
                const int length = xcb_get_property_value_length(reply);
                answer.data = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
                if (reply->type == XCB_ATOM_ATOM)
                    for (int i = 0; i < length / 4; ++i)
                        answer.atoms.append(name(reinterpret_cast<const xcb_atom_t *>(xcb_get_property_value(reply))[i]));
                free(reply);
            }
        }
        return answer;
    }
};

TEST(DragDataServerX11Test, ARequestWithoutATimeStampGetsTheOfferedTypesTheirListOrARefusal)
{
    VirtualScheduler clock;
    QWidget source; // the drag source's window, owning the drag selection
    source.winId();
    xcb_connection_t *c = X11::connection();
    ASSERT_TRUE(c);
    xcb_set_selection_owner(c, xcb_window_t(source.winId()), X11::atom("XdndSelection"), XCB_CURRENT_TIME);
    xcb_flush(c);

    X11DragDataServer server;
    const QByteArray uris = "file:///home/u/FileData/caf%E9.txt\r\n";
    server.offer({{"text/uri-list", uris}, {"text/plain", "file:///home/u/FileData/caf%E9.txt"}});
    Receiver receiver;

    struct Case {
        const char *target;
        bool served;
        QByteArray type;
        QByteArray data;
    } cases[] = {
        {"text/uri-list", true, "text/uri-list", uris},
        {"text/plain", true, "text/plain", "file:///home/u/FileData/caf%E9.txt"},
        {"image/png", false, {}, {}},
        {"UTF8_STRING", false, {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.target);
        const Receiver::Answer answer = receiver.ask(k.target);
        ASSERT_TRUE(answer.came) << "an answer always comes";
        EXPECT_EQ(answer.target, k.target);
        EXPECT_EQ(answer.refused, !k.served);
        EXPECT_EQ(answer.type, k.type);
        EXPECT_EQ(answer.data, k.data);
    }
    const Receiver::Answer targets = receiver.ask("TARGETS");
    ASSERT_TRUE(targets.came && !targets.refused);
    EXPECT_EQ(targets.atoms, (QList<QByteArray>{"TARGETS", "text/uri-list", "text/plain"}));

    // Once the drag ended, late requests are answered for a while, then no longer.
    server.dragEnded();
    clock.advance(DragDataServer::lateRequestSeconds - 1);
    EXPECT_TRUE(server.isServing());
    EXPECT_FALSE(receiver.ask("text/uri-list").refused);
    clock.advance(2);
    EXPECT_FALSE(server.isServing());
    // A new drag serves again, its own data.
    server.offer({{"text/uri-list", "file:///b\r\n"}});
    EXPECT_EQ(receiver.ask("text/uri-list").data, "file:///b\r\n");
}

// Requests with a time stamp (Qt's and GTK 3's receivers) and for other
// selections are left to Qt.
TEST(DragDataServerX11Test, RequestsWithATimeStampOrForOtherSelectionsAreLeftToQt)
{
    X11DragDataServer server;
    server.offer({{"text/uri-list", "file:///a\r\n"}});
    struct Case {
        const char *selection;
        quint32 time;
        bool answered;
    } cases[] = {
        {"XdndSelection", XCB_CURRENT_TIME, true},
        {"XdndSelection", 123456, false},
        {"CLIPBOARD", XCB_CURRENT_TIME, false},
        {"PRIMARY", XCB_CURRENT_TIME, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.selection);
        xcb_selection_request_event_t request {};
        request.response_type = XCB_SELECTION_REQUEST;
        request.time = k.time;
        request.owner = X11::rootWindow();
        request.requestor = X11::rootWindow();
        request.selection = X11::atom(k.selection);
        request.target = X11::atom("image/png"); // refused when answered: nothing is written
        request.property = X11::atom("TARROWIN_TEST_DROP");
        EXPECT_EQ(server.nativeEventFilter("xcb_generic_event_t", &request, nullptr), k.answered);
    }
}

} // namespace
