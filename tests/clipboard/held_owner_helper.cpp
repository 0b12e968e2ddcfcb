// A clipboard owner that answers only when the test lets it, for the
// clipboard's X11 tests. It offers each FILE's bytes under its TARGET (any X
// target name, sent as is), answers TARGETS with the targets in the order
// given, and sends data larger than 64 KiB in INCR chunks. A TARGET written
// with a leading "!" is listed but refused when asked for (its FILE unread).
//
// Usage: clipboard_held_owner_helper MODE TARGET FILE [TARGET FILE...]
//   MODE "serve": answers at once; "hold": holds every request (TARGETS
//   too) until "release"; "pause": answers at once, but stops each INCR
//   transfer halfway until "release"; "single": as "pause", and serves one
//   client at a time as xclip does: a request that comes while an INCR
//   transfer is under way is dropped unanswered ("dropped TARGET").
// Standard input: "release" ends the holding; "answer first" answers the
// earliest request held and holds on; "own again" sets the selection's
// owner again (the same window, a new time); end of input ends the program.
// Standard output: "ready" once it owns CLIPBOARD, "asked TARGET" for each
// request, "held" when it holds one, "paused" when a transfer stops,
// "served TARGET" when a request is answered ("answer lost" before it when
// the requestor's window had gone, the X error that ends an Xlib owner), "sent TARGET" when an INCR
// transfer ended, "cleared" when another client took the clipboard (it
// still answers what it was asked before).

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

xcb_connection_t *c = nullptr;
constexpr size_t chunkBytes = 64 * 1024;

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

std::string atomName(xcb_atom_t a)
{
    xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)))
                             : std::string("?");
    std::free(reply);
    return name;
}

void say(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
{
    // Does the requestor's window still exist? (An Xlib owner writing to a
    // window that has gone gets an error that ends it.)
    xcb_generic_error_t *error = nullptr;
    std::free(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, request.requestor), &error));
    if (error) {
        say("answer lost");
        std::free(error);
    }
    xcb_selection_notify_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

struct Transfer {
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0;
    xcb_atom_t type = 0;
    const std::string *data = nullptr;
    size_t offset = 0;
    bool waiting = false; // the requestor deleted the last chunk; the next is held back
    bool ended = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || argc % 2 != 0)
        return 2;
    const std::string mode = argv[1];
    c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return 3;
    std::vector<std::pair<xcb_atom_t, std::string>> offered;
    std::vector<xcb_atom_t> refused;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (argv[i][0] == '!') {
            refused.push_back(atom(argv[i] + 1));
            continue;
        }
        std::ifstream file(argv[i + 1], std::ios::binary);
        offered.push_back({atom(argv[i]), std::string((std::istreambuf_iterator<char>(file)),
                                                      std::istreambuf_iterator<char>())});
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t incr = atom("INCR");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    say(owns ? "ready" : "refused");
    if (!owns)
        return 4;

    bool released = mode == "serve";
    std::vector<xcb_selection_request_event_t> held;
    std::vector<Transfer> transfers;

    const auto sendChunk = [&](Transfer &t) {
        const size_t half = t.data->size() / 2;
        if ((mode == "pause" || mode == "single") && !released && t.offset >= half && t.offset < t.data->size()) {
            if (!t.waiting)
                say("paused");
            t.waiting = true;
            return;
        }
        t.waiting = false;
        const size_t length = std::min(chunkBytes, t.data->size() - t.offset);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8, uint32_t(length),
                            t.data->data() + t.offset);
        xcb_flush(c);
        if (length == 0) {
            t.ended = true;
            say("sent " + atomName(t.type));
        }
        t.offset += length;
    };
    const auto serve = [&](const xcb_selection_request_event_t &request) {
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        const std::string name = atomName(request.target);
        if (request.target == targets) {
            std::vector<xcb_atom_t> list{targets};
            for (const auto &entry : offered)
                list.push_back(entry.first);
            list.insert(list.end(), refused.begin(), refused.end());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(list.size()), list.data());
            notify(request, property);
            say("served " + name);
            return;
        }
        for (const auto &entry : offered) {
            if (entry.first != request.target)
                continue;
            if (entry.second.size() > chunkBytes) {
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                const uint32_t size = uint32_t(entry.second.size());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
                transfers.push_back(Transfer{request.requestor, property, request.target, &entry.second});
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                    uint32_t(entry.second.size()), entry.second.data());
            }
            notify(request, property);
            say("served " + name);
            return;
        }
        notify(request, XCB_ATOM_NONE);
        say("served " + name);
    };

    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string input;
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_CLEAR) {
                say("cleared");
            } else if (type == XCB_SELECTION_REQUEST) {
                const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
                say("asked " + atomName(request.target));
                const bool busy = std::any_of(transfers.begin(), transfers.end(),
                                              [](const Transfer &t) { return !t.ended; });
                if (mode == "single" && busy) {
                    say("dropped " + atomName(request.target));
                } else if (mode == "hold" && !released) {
                    held.push_back(request);
                    say("held");
                } else {
                    serve(request);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (p->state == XCB_PROPERTY_DELETE)
                    for (Transfer &t : transfers)
                        if (!t.ended && t.requestor == p->window && t.property == p->atom)
                            sendChunk(t);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 5;
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (!fds[1].revents)
            continue;
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return 0;
        input.append(buffer, size_t(got));
        for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
            const std::string line = input.substr(0, end);
            if (line == "release") {
                released = true;
                for (const auto &request : held)
                    serve(request);
                held.clear();
                for (Transfer &t : transfers)
                    if (t.waiting)
                        sendChunk(t);
            } else if (line == "own again") {
                xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
                xcb_flush(c);
                say("owned again");
            } else if (line == "answer first") {
                if (!held.empty()) {
                    serve(held.front());
                    held.erase(held.begin());
                }
            }
        }
    }
}
