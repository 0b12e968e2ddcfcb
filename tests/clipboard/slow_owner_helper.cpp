// A slow clipboard owner for the clipboard history's X11 tests, answering
// as xclip does: TARGETS lists UTF8_STRING, STRING and TEXT, and each of
// them gets the same UTF-8 bytes. Its UTF8_STRING requests are answered
// late: only once a request for STRING or TEXT has come (a reader that gave
// up on UTF-8 and asked again), as an owner busy for seconds would. Every
// read of UTF-8 before that is held, so a reader that started over still
// gets the text only through STRING or TEXT.
//
// Usage: clipboard_slow_owner_helper FILE
//   offers FILE's bytes, prints "ready" once it owns CLIPBOARD, prints
//   "held" when it holds a request back and "late" when it answered it;
//   exits when another client takes the clipboard or standard input closes.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

xcb_connection_t *c = nullptr;

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void say(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void answer(const xcb_selection_request_event_t &request, xcb_atom_t property)
{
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return 3;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_atom_t text_ = atom("TEXT");
    const xcb_atom_t string = XCB_ATOM_STRING;
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    say(owns ? "ready" : "refused");
    if (!owns)
        return 4;

    std::vector<xcb_selection_request_event_t> held;
    bool answeredLate = false;
    const auto serve = [&](const xcb_selection_request_event_t &request) {
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        if (request.target == targets) {
            const xcb_atom_t offered[] = {targets, utf8, string, text_};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 4,
                                offered);
            answer(request, property);
        } else if (request.target == utf8 || request.target == string || request.target == text_) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                uint32_t(text.size()), text.data());
            answer(request, property);
        } else {
            answer(request, XCB_ATOM_NONE);
        }
    };

    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_CLEAR) {
                std::free(event);
                return 0;
            }
            if (type == XCB_SELECTION_REQUEST) {
                const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
                if (request.target == utf8 && !answeredLate) {
                    held.push_back(request);
                    say("held");
                } else {
                    if (!answeredLate && (request.target == string || request.target == text_)) {
                        for (const auto &late : held)
                            serve(late); // too late: their readers have gone
                        held.clear();
                        answeredLate = true;
                        say("late");
                    }
                    serve(request);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return 5;
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                return 0;
        }
    }
}
