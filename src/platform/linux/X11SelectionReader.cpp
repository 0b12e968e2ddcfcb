#include "platform/linux/X11SelectionReader.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct SelectionReaderFree {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using SelectionReply = std::unique_ptr<T, SelectionReaderFree>;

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
    const qsizetype bytes = qsizetype(xcb_get_property_value_length(reply.get())); // in bytes
    chunk.size = bytes + qsizetype(reply->bytes_after);
    const qsizetype kept = std::min(bytes, room);
    out.append(static_cast<const char *>(xcb_get_property_value(reply.get())), kept);
    chunk.overflow = bytes > room || reply->bytes_after > 0;
    if (reply->bytes_after > 0) // the partial read did not delete it
        xcb_delete_property(c, window, property);
    return chunk;
}

// The properties the windows of reads take answers in: one of its own for
// each window that exists, in the whole process. An owner such as xclip
// takes the deletion of its property on any window it has sent to as the
// go-ahead for the next chunk of the transfer under way: with one name for
// all, taking a late chunk on one window made it overwrite an unread chunk
// on another (a damaged picture), or write to a window that had gone (and
// end). A name is used again once its window is destroyed, so only as many
// atoms are made as windows ever existed at once.
class SelectionPropertyNames {
public:
    static int take()
    {
        const std::lock_guard lock(mutex());
        std::vector<bool> &used = inUse();
        const auto free = std::find(used.begin(), used.end(), false);
        if (free != used.end()) {
            *free = true;
            return int(free - used.begin());
        }
        used.push_back(true);
        return int(used.size()) - 1;
    }
    static void give(int index)
    {
        const std::lock_guard lock(mutex());
        if (index >= 0 && index < int(inUse().size()))
            inUse()[size_t(index)] = false;
    }
    static QByteArray name(int index)
    {
        return index == 0 ? QByteArrayLiteral("TARROWIN_SELECTION_READ")
                          : "TARROWIN_SELECTION_READ_" + QByteArray::number(index);
    }

private:
    // Never destroyed: a reader kept for the life of the process gives its
    // name back when the process ends, after the statics made later than its
    // own (these) would have been destroyed.
    static std::mutex &mutex()
    {
        static auto *m = new std::mutex;
        return *m;
    }
    static std::vector<bool> &inUse()
    {
        static auto *used = new std::vector<bool>;
        return *used;
    }
};

} // namespace

void X11SelectionReader::EventFree::operator()(xcb_generic_event_t *event) const
{
    std::free(event);
}

X11SelectionReader::X11SelectionReader(const char *selection, int cancelFd, int timeoutMs)
    : m_cancelFd(cancelFd), m_timeoutMs(timeoutMs)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    // libxcb opens its socket close-on-exec; said again for older ones.
    const int fd = xcb_get_file_descriptor(c);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    m_connection = c;
    m_selection = atom(selection);
    m_incr = atom("INCR");
}

bool X11SelectionReader::isUsable() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

void X11SelectionReader::restart(int cancelFd, int timeoutMs)
{
    m_cancelFd = cancelFd;
    m_timeoutMs = timeoutMs;
    m_cancelled = false;
}

X11SelectionReader::~X11SelectionReader()
{
    if (!m_connection)
        return;
    dropWindow();
    destroyRetiredWindows(true);
    xcb_disconnect(m_connection);
}

bool X11SelectionReader::makeWindow()
{
    serveRetiredWindows();
    destroyRetiredWindows(false);
    if (m_window)
        return true;
    xcb_connection_t *c = m_connection;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    m_propertyIndex = SelectionPropertyNames::take();
    m_property = atom(SelectionPropertyNames::name(m_propertyIndex).constData());
    m_window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return true;
}

void X11SelectionReader::dropWindow()
{
    if (!m_window)
        return;
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
    SelectionPropertyNames::give(m_propertyIndex);
    m_window = 0;
    m_propertyIndex = -1;
}

void X11SelectionReader::retireWindow(bool transfer)
{
    if (!m_window)
        return;
    // An owner may still answer there: a window it writes to must exist, or
    // the owner gets an X error (which ends an Xlib program such as xclip,
    // and the copy with it). It is destroyed once its answer or transfer
    // has ended, or a later read finds nothing came for long.
    m_retired.push_back(
        {m_window, m_property, m_propertyIndex, std::chrono::steady_clock::now(), transfer, transfer, false});
    m_window = 0;
    m_propertyIndex = -1;
}

void X11SelectionReader::destroyRetiredWindows(bool all)
{
    const auto now = std::chrono::steady_clock::now();
    for (Retired &retired : m_retired)
        if (all || now - retired.since >= retiredWindowLife)
            retired.ended = true;
    destroyEndedRetiredWindows();
}

void X11SelectionReader::destroyEndedRetiredWindows()
{
    bool destroyed = false;
    std::erase_if(m_retired, [&](const Retired &retired) {
        if (!retired.ended)
            return false;
        xcb_destroy_window(m_connection, retired.window);
        SelectionPropertyNames::give(retired.propertyIndex);
        destroyed = true;
        return true;
    });
    if (destroyed)
        xcb_flush(m_connection);
}

int X11SelectionReader::connectionFd() const
{
    return m_connection ? xcb_get_file_descriptor(m_connection) : -1;
}

void X11SelectionReader::takeRetiredChunk(Retired &retired)
{
    xcb_connection_t *c = m_connection;
    // Its size only: the bytes are not wanted.
    SelectionReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, retired.window, retired.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return; // taken already
    xcb_delete_property(c, retired.window, retired.property);
    xcb_flush(c);
    retired.since = std::chrono::steady_clock::now();
    if (reply->bytes_after == 0)
        retired.ended = true; // the empty chunk: the owner is done
}

bool X11SelectionReader::serveRetiredEvent(const xcb_generic_event_t *event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_NOTIFY) {
        const auto *n = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        for (Retired &retired : m_retired) {
            if (retired.window != n->requestor || retired.transfer)
                continue;
            // A late answer. A whole value is dropped; a transfer in chunks
            // is begun by taking its first property and then taken to its
            // end, so the owner is free again.
            if (n->property == XCB_ATOM_NONE) {
                retired.ended = true;
                return true;
            }
            xcb_connection_t *c = m_connection;
            SelectionReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, retired.window, retired.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
            retired.transfer = reply && reply->type == m_incr;
            retired.ended = !retired.transfer;
            retired.since = std::chrono::steady_clock::now();
            xcb_delete_property(c, retired.window, retired.property);
            xcb_flush(c);
            return true;
        }
        return false;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (p->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        for (Retired &retired : m_retired) {
            if (retired.window != p->window || retired.property != p->atom)
                continue;
            if (retired.transfer && !retired.ended)
                takeRetiredChunk(retired);
            return true;
        }
    }
    return false;
}

void X11SelectionReader::serveRetiredWindows()
{
    if (!m_connection)
        return;
    for (Retired &retired : m_retired) {
        if (retired.lookAtProperty && !retired.ended)
            takeRetiredChunk(retired);
        retired.lookAtProperty = false;
    }
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const Event owned(event);
        serveRetiredEvent(owned.get());
    }
    destroyEndedRetiredWindows();
}

xcb_atom_t X11SelectionReader::atom(const char *name)
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    const QByteArray key(name);
    if (const auto found = m_atoms.constFind(key); found != m_atoms.constEnd())
        return *found;
    SelectionReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(key.size()), key.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (reply)
        m_atoms.insert(key, value);
    return value;
}

QByteArray X11SelectionReader::atomName(xcb_atom_t atom)
{
    return atomNames({atom}).value(0);
}

QList<QByteArray> X11SelectionReader::atomNames(const QList<xcb_atom_t> &atoms)
{
    QList<QByteArray> names(atoms.size());
    if (!m_connection)
        return names;
    // Asked for together: one round trip for the names not known yet.
    QList<std::pair<qsizetype, xcb_get_atom_name_cookie_t>> asked;
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        const xcb_atom_t atom = atoms.at(i);
        if (atom == XCB_ATOM_NONE)
            continue;
        if (const auto found = m_names.constFind(atom); found != m_names.constEnd())
            names[i] = *found;
        else
            asked.append({i, xcb_get_atom_name(m_connection, atom)});
    }
    for (const auto &[index, cookie] : std::as_const(asked)) {
        SelectionReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        if (!reply)
            continue;
        const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        m_names.insert(atoms.at(index), name);
        names[index] = name;
    }
    return names;
}

X11SelectionReader::Event X11SelectionReader::nextEvent(uint8_t type,
                                                        const std::function<bool(xcb_generic_event_t *)> &accept)
{
    xcb_connection_t *c = m_connection;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            Event owned(event);
            if ((owned->response_type & 0x7f) == type && accept(owned.get()))
                return owned;
            if (serveRetiredEvent(owned.get()))
                destroyEndedRetiredWindows();
        }
        if (xcb_connection_has_error(c) || m_cancelled)
            return nullptr;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
        const int count = m_cancelFd >= 0 ? 2 : 1;
        if (::poll(fds, nfds_t(count), int(std::min<qint64>(left.count(), 1 << 30))) > 0 && count == 2
            && fds[1].revents)
            m_cancelled = true;
    }
}

X11SelectionReader::Result X11SelectionReader::read(const char *target, qsizetype maxBytes)
{
    if (!m_connection || m_cancelled)
        return {};
    return read(atom(target), maxBytes);
}

namespace {
std::atomic<int> g_timedOutWaits{0};
std::atomic<int> g_busyOwnerReads{0};
} // namespace

int X11SelectionReader::timedOutWaits()
{
    return g_timedOutWaits.load();
}

int X11SelectionReader::busyOwnerReads()
{
    return g_busyOwnerReads.load();
}

xcb_window_t X11SelectionReader::selectionOwner()
{
    SelectionReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

bool X11SelectionReader::ranOutWhileHeldBy(xcb_window_t owner)
{
    if (m_cancelled || xcb_connection_has_error(m_connection))
        return false;
    ++g_timedOutWaits;
    return owner != XCB_WINDOW_NONE && selectionOwner() == owner;
}

X11SelectionReader::Result X11SelectionReader::read(xcb_atom_t target, qsizetype maxBytes)
{
    if (!m_connection || m_cancelled || target == XCB_ATOM_NONE)
        return {};
    // Asked again only of the owner the read began with: a new owner is a
    // new copy, read on its own.
    const xcb_window_t owner = selectionOwner();
    int waitsLeft = waitsPerRead;
    for (;;) {
        bool askAgain = false;
        Result result = convert(target, maxBytes, owner, waitsLeft, askAgain);
        if (askAgain && waitsLeft <= 0)
            result.ownerKeptBusy = true;
        if (!askAgain || waitsLeft <= 0) {
            if (result.ownerKeptBusy)
                ++g_busyOwnerReads;
            return result;
        }
    }
}

X11SelectionReader::Result X11SelectionReader::convert(xcb_atom_t target, qsizetype maxBytes, xcb_window_t owner,
                                                       int &waitsLeft, bool &askAgain)
{
    Result result;
    if (!makeWindow())
        return result;
    xcb_connection_t *c = m_connection;
    const xcb_window_t window = m_window;
    const xcb_atom_t property = m_property;
    bool finished = false;
    bool transferBegun = false;

    xcb_delete_property(c, window, property);
    xcb_convert_selection(c, window, m_selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(c);
    const Event notify = nextEvent(XCB_SELECTION_NOTIFY, [&](xcb_generic_event_t *event) {
        // A late answer to an earlier read (another target) is not this one.
        auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(event);
        return n->requestor == window && n->selection == m_selection && n->target == target;
    });
    const auto *answer = reinterpret_cast<const xcb_selection_notify_event_t *>(notify.get());
    if (!answer && ranOutWhileHeldBy(owner)) {
        --waitsLeft;
        askAgain = true; // the request may have been dropped: asked anew
    }
    if (answer && answer->property == XCB_ATOM_NONE)
        finished = true; // refused: the reader stays usable
    if (answer && answer->property != XCB_ATOM_NONE) {
        const SelectionChunk first = takeSelectionProperty(c, window, property, result.data, maxBytes);
        xcb_flush(c);
        if (first.type == m_incr) {
            transferBegun = true;
            // INCR: each chunk is a new value of the property; an empty one
            // ends the transfer. Past the limit the chunks are still taken
            // (deleted unread, so they never cross the connection): an
            // owner left waiting would serve no one else.
            result.data.clear();
            const auto newValue = [&](xcb_generic_event_t *event) {
                auto *p = reinterpret_cast<xcb_property_notify_event_t *>(event);
                return p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
            };
            bool keptBusy = false;
            for (;;) {
                if (!nextEvent(XCB_PROPERTY_NOTIFY, newValue)) {
                    // A slow owner that still holds the selection is waited
                    // for: it sends the next chunk to this window, and a new
                    // request would find it still busy with this one.
                    if (ranOutWhileHeldBy(owner)) {
                        if (--waitsLeft > 0)
                            continue;
                        keptBusy = true;
                    }
                    break;
                }
                // A chunk came: the owner is sending, not kept busy.
                waitsLeft = waitsPerRead;
                if (result.isCut) {
                    SelectionReply<xcb_get_property_reply_t> size(xcb_get_property_reply(
                        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
                    if (size && size->type == XCB_ATOM_NONE)
                        continue; // the notice of a value taken already
                    xcb_delete_property(c, window, property);
                    xcb_flush(c);
                    if (!size || size->bytes_after == 0) {
                        result.converted = bool(size);
                        finished = result.converted;
                        break;
                    }
                    continue;
                }
                const qsizetype room = maxBytes - result.data.size();
                const SelectionChunk chunk = takeSelectionProperty(c, window, property, result.data, room);
                xcb_flush(c);
                if (chunk.type == XCB_ATOM_NONE)
                    continue; // the notice of a value taken already: not the end
                if (chunk.size == 0) {
                    result.converted = true;
                    finished = true;
                    break;
                }
                if (chunk.overflow)
                    result.isCut = true;
            }
            if (!result.converted) {
                result = Result{};
                result.ownerKeptBusy = keptBusy;
            }
        } else if (first.type != XCB_ATOM_NONE) {
            result.converted = true;
            result.isCut = first.overflow;
            finished = true;
        }
    }
    // A transfer that did not end may still send to this window: the next
    // read asks from a new one, and this one is served until it ends.
    if (!finished)
        retireWindow(transferBegun);
    return result;
}
