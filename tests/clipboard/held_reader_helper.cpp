// Another client reading the clipboard, for the clipboard's X11 tests: it
// asks for one target and, when the owner sends it in INCR chunks, takes the
// first chunk and then stops until the test lets it go on, so the owner is
// busy with this transfer for as long as the test wants.
//
// Usage: clipboard_held_reader_helper TARGET
// Standard output: "stalled" once the first chunk arrived and is left
// unread, "whole N" when the owner sent N bytes at once (no INCR), "read N"
// once the INCR transfer ended with N bytes, "refused" when the owner
// refused, "lost" when the connection broke.
// Standard input: "release" (or its end) lets the transfer go on.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

void say(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// The next event of `type` (with the response bit cleared); null when the
// connection broke.
xcb_generic_event_t *next(uint8_t type)
{
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == type)
            return event;
        std::free(event);
    }
    return nullptr;
}

// Reads the property's value and deletes it; answers its size in bytes.
size_t take(xcb_window_t window, xcb_atom_t property, xcb_atom_t *type = nullptr)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr);
    if (!reply)
        return 0;
    const size_t size = size_t(xcb_get_property_value_length(reply));
    if (type)
        *type = reply->type;
    std::free(reply);
    xcb_flush(c);
    return size;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return 3;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t property = atom("HELD_READER");
    const xcb_atom_t incr = atom("INCR");
    xcb_convert_selection(c, window, atom("CLIPBOARD"), atom(argv[1]), property, XCB_CURRENT_TIME);
    xcb_flush(c);

    xcb_generic_event_t *notify = next(XCB_SELECTION_NOTIFY);
    if (!notify) {
        say("lost");
        return 4;
    }
    const bool refused = reinterpret_cast<xcb_selection_notify_event_t *>(notify)->property == XCB_ATOM_NONE;
    std::free(notify);
    if (refused) {
        say("refused");
        return 0;
    }
    xcb_atom_t type = XCB_ATOM_NONE;
    const size_t first = take(window, property, &type); // deleting INCR starts the transfer
    if (type != incr) {
        say("whole " + std::to_string(first));
        return 0;
    }

    size_t total = 0;
    bool stalled = false;
    for (;;) {
        xcb_generic_event_t *event = next(XCB_PROPERTY_NOTIFY);
        if (!event) {
            say("lost");
            return 4;
        }
        const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(event);
        const bool chunk = p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
        std::free(event);
        if (!chunk)
            continue;
        if (!stalled) {
            // The chunk stays unread: the owner waits for it to be deleted.
            stalled = true;
            say("stalled");
            pollfd input{STDIN_FILENO, POLLIN, 0};
            std::string line;
            for (char ch = 0; line != "release";) {
                if (::poll(&input, 1, -1) < 0)
                    continue;
                if (::read(STDIN_FILENO, &ch, 1) <= 0)
                    break;
                line = ch == '\n' ? std::string() : line + ch;
            }
        }
        const size_t size = take(window, property);
        if (size == 0)
            break;
        total += size;
    }
    say("read " + std::to_string(total));
    return 0;
}
