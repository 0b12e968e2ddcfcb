#include "platform/linux/X11SelectionReader.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct SelectionReaderFree {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using SelectionReply = std::unique_ptr<T, SelectionReaderFree>;

xcb_atom_t selectionReaderAtom(xcb_connection_t *c, const char *name)
{
    SelectionReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event of `type` (without the sent-event bit) that `accept`
// takes, waiting until `deadline`; null on time-out or a broken connection.
template <typename Accept>
SelectionReply<xcb_generic_event_t> nextSelectionEvent(xcb_connection_t *c, uint8_t type,
                                                       std::chrono::steady_clock::time_point deadline,
                                                       Accept accept)
{
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            SelectionReply<xcb_generic_event_t> owned(event);
            if ((owned->response_type & 0x7f) == type && accept(owned.get()))
                return owned;
        }
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
}

// Appends up to `room` bytes of the property and deletes it; answers the
// property's type and whether it held more than was kept.
struct SelectionChunk {
    xcb_atom_t type = XCB_ATOM_NONE;
    qsizetype size = 0;
    bool overflow = false;
};

SelectionChunk takeSelectionProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, QByteArray &out,
                                     qsizetype room)
{
    SelectionChunk chunk;
    // Longs of 4 bytes; one more than the room tells whether there is more.
    const uint32_t longs = uint32_t(std::min<qsizetype>(room / 4 + 1, 0x3fffffff));
    SelectionReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    if (!reply)
        return chunk;
    chunk.type = reply->type;
    const qsizetype bytes = qsizetype(xcb_get_property_value_length(reply.get())) * (reply->format / 8);
    chunk.size = bytes + qsizetype(reply->bytes_after);
    const qsizetype kept = std::min(bytes, room);
    out.append(static_cast<const char *>(xcb_get_property_value(reply.get())), kept);
    chunk.overflow = bytes > room || reply->bytes_after > 0;
    if (reply->bytes_after > 0) // the partial read did not delete it
        xcb_delete_property(c, window, property);
    return chunk;
}

} // namespace

namespace X11SelectionReader {

Result read(const char *selection, const char *target, qsizetype maxBytes, int timeoutMs)
{
    Result result;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return result;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t selectionAtom = selectionReaderAtom(c, selection);
    const xcb_atom_t targetAtom = selectionReaderAtom(c, target);
    const xcb_atom_t property = selectionReaderAtom(c, "TARROWIN_SELECTION_READ");
    const xcb_atom_t incr = selectionReaderAtom(c, "INCR");
    const auto step = [&] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs); };

    xcb_convert_selection(c, window, selectionAtom, targetAtom, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    SelectionReply<xcb_generic_event_t> notify =
        nextSelectionEvent(c, XCB_SELECTION_NOTIFY, step(), [&](xcb_generic_event_t *event) {
            auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(event);
            return n->requestor == window && n->selection == selectionAtom;
        });
    const auto *answer = reinterpret_cast<const xcb_selection_notify_event_t *>(notify.get());
    if (answer && answer->property != XCB_ATOM_NONE) {
        const SelectionChunk first = takeSelectionProperty(c, window, property, result.data, maxBytes);
        xcb_flush(c);
        if (first.type == incr) {
            // INCR: each chunk is a new value of the property; an empty one
            // ends the transfer. Past the limit the chunks are still taken
            // (deleted unread, so they never cross the connection): an
            // owner left waiting would serve no one else.
            result.data.clear();
            for (;;) {
                const auto newValue = [&](xcb_generic_event_t *event) {
                    auto *p = reinterpret_cast<xcb_property_notify_event_t *>(event);
                    return p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
                };
                if (!nextSelectionEvent(c, XCB_PROPERTY_NOTIFY, step(), newValue))
                    break;
                if (result.isCut) {
                    SelectionReply<xcb_get_property_reply_t> size(xcb_get_property_reply(
                        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
                    xcb_delete_property(c, window, property);
                    xcb_flush(c);
                    if (!size || size->bytes_after == 0) {
                        result.converted = bool(size);
                        break;
                    }
                    continue;
                }
                const qsizetype room = maxBytes - result.data.size();
                const SelectionChunk chunk = takeSelectionProperty(c, window, property, result.data, room);
                xcb_flush(c);
                if (chunk.size == 0) {
                    result.converted = true;
                    break;
                }
                if (chunk.overflow)
                    result.isCut = true;
            }
        } else if (first.type != XCB_ATOM_NONE) {
            result.converted = true;
            result.isCut = first.overflow;
        }
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
    return result;
}

} // namespace X11SelectionReader
