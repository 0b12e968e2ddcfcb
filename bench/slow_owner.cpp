// slow_owner [--delay S] [--copies N] [--every S] [--text PREFIX]
//
// A clipboard owner that is slow to answer, as some applications are: it
// owns CLIPBOARD and answers TARGETS, TIMESTAMP and UTF8_STRING (other
// targets are refused) only --delay seconds (4) after each request arrived,
// each request on its own clock. It copies --copies times (3), --every
// seconds (9) apart, the text "PREFIX N" for copy N, then holds the
// clipboard until SIGTERM or SIGINT (or until another program takes it).
// One line on standard output per event, flushed:
//
//   copied N TEXT | request TARGET | answered TARGET | lost
#include <xcb/xcb.h>

#include "XcbTools.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

namespace {
// Monotonic, so a change of the wall clock neither shortens nor stretches a delay; only
// differences between two readings mean anything.
double nowSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Creates the atom if the server does not have it yet, and waits for the reply. XCB_NONE when the
// request fails.
xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

// The name in the reply is not NUL-terminated, hence the explicit length. "?" when the server
// gives no reply.
std::string atomName(xcb_connection_t *c, xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t *r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    if (!r)
        return "?";
    std::string name(xcb_get_atom_name_name(r), size_t(xcb_get_atom_name_name_length(r)));
    free(r);
    return name;
}

// A request waiting for its answer. The event is held by value because the main loop frees the
// original as soon as it has been queued.
struct Pending {
    double due;
    xcb_selection_request_event_t request;
    std::string text; // the copy current when it was asked
};
} // namespace

int main(int argc, char **argv)
{
    double delay = 4, every = 9;
    int copies = 3;
    std::string prefix = "slow owner copy";
    // Options are read as name and value pairs; the bound keeps argv[i + 1] inside the array, so a
    // last argument without a partner is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--delay")
            delay = std::atof(argv[i + 1]);
        else if (a == "--copies")
            copies = std::atoi(argv[i + 1]);
        else if (a == "--every")
            every = std::atof(argv[i + 1]);
        else if (a == "--text")
            prefix = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: slow_owner [--delay S] [--copies N] [--every S] [--text PREFIX]\n");
            return 2;
        }
    }
    const int signals = XcbTools::stopSignalDescriptor();

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "slow_owner: no X display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Never mapped: the window is there to own the selection and to receive the property events
    // that carry the server's time.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t timestamp = intern(c, "TIMESTAMP");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t stamp = intern(c, "SLOW_OWNER_STAMP");

    std::deque<Pending> pending;
    std::string text;
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;
    int copied = 0;
    // The first copy is due at once; with the defaults the three come at about 0, 9 and 18
    // seconds.
    double nextCopy = nowSeconds();
    bool waitingForStamp = false;
    for (;;) {
        const double now = nowSeconds();
        // A copy takes two steps. Appending zero bytes leaves the property's content alone but
        // still makes the server send a PropertyNotify with its time; the event branch below then
        // takes the clipboard. waitingForStamp keeps later turns from asking again meanwhile.
        if (copied < copies && !waitingForStamp && now >= nextCopy) {
            // The server's time for the ownership: a property change's.
            xcb_change_property(c, XCB_PROP_MODE_APPEND, window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
            xcb_flush(c);
            waitingForStamp = true;
        }
        // Every request gets the same delay, so the queue is already in order of due time and only
        // its front needs checking. With a delay of 4, requests read at 10.0 and 10.5 are answered
        // at 14.0 and 14.5, not one delay after the other.
        while (!pending.empty() && pending.front().due <= nowSeconds()) {
            const Pending p = pending.front();
            pending.pop_front();
            const xcb_selection_request_event_t &r = p.request;
            // Old clients may name no property; the convention is then to use the target atom as
            // the property.
            const xcb_atom_t property = r.property == XCB_NONE ? r.target : r.property;
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = r.time;
            notify.requestor = r.requestor;
            notify.selection = r.selection;
            notify.target = r.target;
            notify.property = property;
            if (r.target == targets) {
                const xcb_atom_t list[] = {targets, timestamp, utf8};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32, 3, list);
            } else if (r.target == timestamp) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                                    &ownedSince);
            } else if (r.target == utf8) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, utf8, 8,
                                    uint32_t(p.text.size()), p.text.data());
            } else {
                // A notify without a property tells the requestor that the conversion was refused.
                notify.property = XCB_NONE;
            }
            // Sent after the property is written, because the requestor reads the property as soon
            // as this notify arrives.
            xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
            xcb_flush(c);
            std::printf("answered %s\n", atomName(c, r.target).c_str());
            std::fflush(stdout);
        }
        // With nothing queued the loop wakes after a second at the latest; an earlier copy
        // shortens that.
        double wake = pending.empty() ? now + 1 : pending.front().due;
        if (copied < copies && !waitingForStamp)
            wake = std::min(wake, nextCopy);
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {signals, POLLIN, 0}};
        // Rounded up to whole milliseconds so that poll does not return just before the due time
        // and spin: 3.2 ms left gives 4. The floor of 0 matters because a negative timeout would
        // wait for ever.
        poll(fds, 2, std::max(0, int((wake - nowSeconds()) * 1000 + 0.999)));
        // Requests still queued at this point go unanswered.
        if (fds[1].revents & POLLIN)
            break;
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY && waitingForStamp) {
                const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(e);
                if (p->window == window && p->atom == stamp) {
                    waitingForStamp = false;
                    ++copied;
                    text = prefix + " " + std::to_string(copied);
                    ownedSince = p->time;
                    // Taken with the server's own time, as the selection convention asks, rather
                    // than XCB_CURRENT_TIME. Owning it again from the same window brings no
                    // SelectionClear, so the program's own later copies do not print "lost".
                    xcb_set_selection_owner(c, window, clipboard, ownedSince);
                    xcb_flush(c);
                    // Counted from the finished copy, so a late stamp pushes the following copies
                    // back too.
                    nextCopy = nowSeconds() + every;
                    std::printf("copied %d %s\n", copied, text.c_str());
                    std::fflush(stdout);
                }
            } else if (type == XCB_SELECTION_REQUEST) {
                const auto *r = reinterpret_cast<const xcb_selection_request_event_t *>(e);
                // The text is stored with the request, so a copy made during the delay does not
                // change the answer: a request read during copy 1 still gets "PREFIX 1".
                pending.push_back({nowSeconds() + delay, *r, text});
                std::printf("request %s\n", atomName(c, r->target).c_str());
                std::fflush(stdout);
            } else if (type == XCB_SELECTION_CLEAR) {
                // Only reported: the loop goes on, and any copies still to come take the clipboard
                // back.
                std::printf("lost\n");
                std::fflush(stdout);
            }
            // Errors, such as a requestor's window that vanished during the delay, also arrive
            // here, with type 0, and are dropped.
            free(e);
        }
        // Checked after draining, because xcb_poll_for_event returns null both when no event is
        // left and when the connection has failed.
        if (xcb_connection_has_error(c))
            return 1;
    }
    xcb_disconnect(c);
    return 0;
}
