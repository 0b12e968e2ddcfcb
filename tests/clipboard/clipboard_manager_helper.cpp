// A minimal clipboard manager for the clipboard history's X11 tests: it owns
// CLIPBOARD_MANAGER; when the clipboard's owner asks it to save the
// clipboard before quitting (SAVE_TARGETS), it reads image/png from the
// clipboard, takes the clipboard over and serves that picture.
//
// Prints "ready" once it owns CLIPBOARD_MANAGER and "saved N" (the bytes
// kept) after taking over; exits when another client takes the clipboard.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs a single-threaded X client with one window, which is both the owner of the selections and
// the requestor for the clipboard's data. The event loop in main answers selection requests; a
// save request runs a nested wait in readClipboard, and the bytes it returns are served to later
// pastes. Every request is answered through notify, whether served or refused. The connection and
// window are shared globals, so main sets both before it calls the helpers.
xcb_connection_t *c = nullptr;
xcb_window_t window = 0;

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    // A failed lookup gives XCB_ATOM_NONE instead of dereferencing a null reply.
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void say(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    // Standard output to a pipe is block-buffered, so without the flush a waiting parent would not
    // see the line.
    std::fflush(stdout);
}

// Completes a request by echoing its fields to the requestor. A `property` of XCB_ATOM_NONE means
// refusal; otherwise the data must already be stored there.
void notify(const xcb_selection_request_event_t *request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request->time;
    event.requestor = request->requestor;
    event.selection = request->selection;
    event.target = request->target;
    event.property = property;
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

// Reads `target` of the CLIPBOARD selection (small data only, no INCR).
std::string readClipboard(xcb_atom_t target)
{
    const xcb_atom_t property = atom("TARROWIN_MANAGER_DATA");
    xcb_convert_selection(c, window, atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    for (;;) {
        xcb_generic_event_t *event = xcb_wait_for_event(c);
        if (!event)
            return {};
        // Events sent by another client carry the top bit: SelectionNotify, 31, arrives as 159,
        // and the mask turns it back into 31.
        const bool done = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
        // The property is copied out here because the event is freed before it is examined.
        const xcb_atom_t got = done ? reinterpret_cast<xcb_selection_notify_event_t *>(event)->property : 0;
        std::free(event);
        if (!done)
            continue;
        if (got == XCB_ATOM_NONE)
            return {};
        // The length counts 4-byte units, so up to 64 MiB is read; the 1 deletes the property once
        // it is read to its end.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16 * 1024 * 1024), nullptr);
        if (!reply)
            return {};
        std::string data(static_cast<const char *>(xcb_get_property_value(reply)),
                         size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        return data;
    }
}

} // namespace

int main()
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t saveTargets = atom("SAVE_TARGETS");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t png = atom("image/png");
    xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
    // Waiting for events does not flush, so the ownership request must be pushed out before
    // "ready" is printed.
    xcb_flush(c);
    say("ready");

    std::string saved;
    bool owner = false;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            if (request->selection == manager && request->target == saveTargets) {
                // Read before taking over: once this window owns CLIPBOARD, the conversion would
                // be addressed to itself.
                saved = readClipboard(png);
                xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
                owner = true;
                // Answered last, so the quitting owner hears of success only after its data is
                // held and the takeover request is queued ahead.
                notify(request, request->property);
                say("saved " + std::to_string(saved.size()));
            } else if (request->selection == clipboard && owner && request->target == targets) {
                const xcb_atom_t offered[] = {targets, png};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32,
                                    2, offered);
                notify(request, request->property);
            } else if (request->selection == clipboard && owner && request->target == png) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, png, 8,
                                    uint32_t(saved.size()), saved.data());
                notify(request, request->property);
            } else {
                // Anything else is refused explicitly, so the requestor is not left waiting.
                notify(request, XCB_ATOM_NONE);
            }
        } else if (type == XCB_SELECTION_CLEAR) {
            const auto *clear = reinterpret_cast<xcb_selection_clear_event_t *>(event);
            // Losing CLIPBOARD_MANAGER alone does not end the loop.
            if (clear->selection == clipboard) {
                std::free(event);
                break;
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
