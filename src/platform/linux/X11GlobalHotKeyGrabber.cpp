/*
 * Holds one system-wide key combination through passive key grabs on the X root window, over an X
 * connection of its own. grab() stores the request, and applyGrab() turns its key into a keycode
 * with the xkb keymap and grabs it. A socket notifier calls readEvents(), which reports presses
 * and follows changes of keymap or layout, grabbing again when needed. m_grabbedVariants records
 * what is held now, while m_request survives a release so that the grab can be made anew.
 */
#include "platform/linux/X11GlobalHotKeyGrabber.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include "foundation/Scheduler.h"

// xkb.h names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Stands in on platforms other than xcb, so callers get a working object whose grab() reports
// unavailable.
class UnavailableHotKeyGrabber final : public GlobalHotKeyGrabber {
public:
    using GlobalHotKeyGrabber::GlobalHotKeyGrabber;
    Status grab(const Key &, Qt::KeyboardModifiers) override { return Status::unavailable; }
    void ungrab() override {}
    int unavailableCode() const override { return -1; }
};

constexpr quint16 numLockMask = XCB_MOD_MASK_2;
// X matches the modifiers of a grab exactly, so each lock state needs its own grab. Ctrl+Alt is 12
// and is grabbed as 12, 14 (Caps Lock), 28 (Num Lock) and 30 (both).
constexpr quint16 lockVariants[] = {0, XCB_MOD_MASK_LOCK, numLockMask, XCB_MOD_MASK_LOCK | numLockMask};
// Caps Lock, Num Lock and Scroll Lock (Mod5 on common layouts is
// ISO_Level3/AltGr, which is a real modifier, so it is not ignored).
constexpr quint16 ignoredStateMask = XCB_MOD_MASK_LOCK | numLockMask;

// Alt maps to Mod1 and Meta to Mod4; other Qt modifiers, such as the keypad flag, are dropped.
// Ctrl+Shift gives 4 | 1 = 5.
quint16 modifierMask(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

std::unique_ptr<GlobalHotKeyGrabber> GlobalHotKeyGrabber::create()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<UnavailableHotKeyGrabber>();
    return std::make_unique<X11GlobalHotKeyGrabber>();
}

X11GlobalHotKeyGrabber::X11GlobalHotKeyGrabber(QObject *parent) : GlobalHotKeyGrabber(parent)
{
    connectToDisplay();
}

X11GlobalHotKeyGrabber::~X11GlobalHotKeyGrabber()
{
    // The order matters: the grabs need the live connection to be released, and the notifier must
    // stop watching the descriptor before xcb_disconnect closes it.
    releaseGrabs();
    delete m_notifier;
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11GlobalHotKeyGrabber::connectToDisplay()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object still has to be disconnected. The xcb codes are positive, which keeps them apart
    // from -2 and -3 below.
    if (const int error = xcb_connection_has_error(m_connection)) {
        m_unavailableCode = error;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;

    quint8 eventBase = 0;
    if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase, nullptr)) {
        m_unavailableCode = -2;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    // XKB reports all its events under this one event code; readEvents() tells them apart by their
    // second byte.
    m_xkbEventBase = eventBase;
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (m_deviceId < 0 || !m_context || !loadKeymap()) {
        m_unavailableCode = -3;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    // A held key repeats as presses only (no release in between).
    const quint32 autoRepeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The round trip only puts the setting in place; its reply is freed unread. handleKeyPress()
    // then sees press, press, release for a held key and lets the first press through.
    free(xcb_xkb_per_client_flags_reply(
        m_connection,
        xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, autoRepeat, autoRepeat, 0, 0, 0), nullptr));
    const quint16 events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const quint16 mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    // The state only for a change of layout (not every modifier press).
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    // State events are requested but left out of the "select all" argument, so the narrower choice
    // in details applies to them.
    xcb_xkb_select_events_aux(m_connection, XCB_XKB_ID_USE_CORE_KBD, events | XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                              events, mapParts, mapParts, &details);
    xcb_flush(m_connection);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

// The old keymap is dropped only once the new one has compiled, so a failure leaves the previous
// one usable. The active layout is read again as well, because its number belongs to the keymap.
bool X11GlobalHotKeyGrabber::loadKeymap()
{
    xkb_keymap *keymap =
        xkb_x11_keymap_new_from_device(m_context, m_connection, m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    if (xkb_state *state = xkb_x11_state_new_from_device(m_keymap, m_connection, m_deviceId)) {
        m_group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
    }
    return true;
}

// Looks for the symbol in the active layout first, on the unshifted level and then on all levels,
// next in the other layouts unshifted, and last for the key's position name. With group 1 of two
// layouts, a Latin letter missing from layout 1 is thus found in layout 0.
quint32 X11GlobalHotKeyGrabber::keycodeFor(xkb_keymap *keymap, quint32 group, const Key &key)
{
    if (!keymap)
        return XKB_KEYCODE_INVALID;
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
    // Core X keycodes are 8 bits wide, so a higher one could not be grabbed.
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    const auto types = [keymap, &key](xkb_keycode_t keycode, xkb_layout_index_t layout, xkb_level_index_t level) {
        const xkb_keysym_t *symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &symbols);
        for (int i = 0; i < count; ++i) {
            if (symbols[i] == key.symbol)
                return true;
        }
        return false;
    };
    const auto find = [&](xkb_layout_index_t layout, bool anyLevel) -> xkb_keycode_t {
        for (xkb_keycode_t keycode = first; keycode <= last; ++keycode) {
            // A key may have fewer layouts than the keymap as a whole.
            if (layout >= xkb_keymap_num_layouts_for_key(keymap, keycode))
                continue;
            const xkb_level_index_t levels = anyLevel ? xkb_keymap_num_levels_for_key(keymap, keycode, layout) : 1;
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                if (types(keycode, layout, level))
                    return keycode;
            }
        }
        return XKB_KEYCODE_INVALID;
    };
    if (key.symbol != 0 && layouts > 0) {
        // A group beyond the keymap's layouts falls back to the first: group 2 of 2 layouts
        // becomes 0.
        const xkb_layout_index_t current = group < layouts ? group : 0;
        for (const bool anyLevel : {false, true}) {
            if (const xkb_keycode_t keycode = find(current, anyLevel); keycode != XKB_KEYCODE_INVALID)
                return keycode;
        }
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            if (layout == current)
                continue;
            if (const xkb_keycode_t keycode = find(layout, false); keycode != XKB_KEYCODE_INVALID)
                return keycode;
        }
    }
    if (key.position.isEmpty())
        return XKB_KEYCODE_INVALID;
    return xkb_keymap_key_by_name(keymap, key.position.toLatin1().constData());
}

// The previous combination is given up before the new one is tried, so a refused request leaves
// nothing grabbed.
GlobalHotKeyGrabber::Status X11GlobalHotKeyGrabber::grab(const Key &key, Qt::KeyboardModifiers modifiers)
{
    releaseGrabs();
    m_request = Request{key, modifiers};
    return applyGrab();
}

void X11GlobalHotKeyGrabber::ungrab()
{
    releaseGrabs();
    m_request.reset();
}

GlobalHotKeyGrabber::Status X11GlobalHotKeyGrabber::applyGrab()
{
    if (!m_connection || !m_keymap)
        return Status::unavailable;
    // A missing request and a key that this keymap cannot produce are both reported as occupied.
    if (!m_request)
        return Status::occupied;
    const xkb_keycode_t keycode = keycodeFor(m_keymap, m_group, m_request->key);
    if (keycode == XKB_KEYCODE_INVALID || keycode > 255)
        return Status::occupied;
    m_keycode = xcb_keycode_t(keycode);
    m_modifierMask = modifierMask(m_request->modifiers);
    QList<std::pair<quint16, xcb_void_cookie_t>> cookies;
    for (const quint16 variant : lockVariants) {
        // All four requests are sent before the first check, so the server can work through them
        // without a wait after each.
        cookies.append({variant, xcb_grab_key_checked(m_connection, 1, m_root, m_modifierMask | variant, m_keycode,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    }
    bool refused = false;
    for (const auto &[variant, cookie] : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            free(error);
        } else {
            m_grabbedVariants.append(variant);
        }
    }
    // All or nothing: if another client holds just one variant, the others are released too.
    // Otherwise the hotkey would work or fail depending on Caps Lock or Num Lock.
    if (refused) {
        releaseGrabs();
        return Status::occupied;
    }
    m_isHeld = false;
    return Status::grabbed;
}

// Uses the keycode and mask stored by the last applyGrab(), so it has to run before either
// changes.
void X11GlobalHotKeyGrabber::releaseGrabs()
{
    if (!m_connection)
        return;
    for (const quint16 variant : std::as_const(m_grabbedVariants))
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifierMask | variant);
    // A round trip: once this returns the server has let go, so another
    // client (or another grabber) may take the combination at once.
    if (!m_grabbedVariants.isEmpty())
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_grabbedVariants.clear();
    m_isHeld = false;
}

void X11GlobalHotKeyGrabber::readEvents()
{
    bool keymapChanged = false;
    bool layoutChanged = false;
    // The queue is drained first and changes are only noted, so a burst of mapping events leads to
    // one keymap load and at most one new grab.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            handleKeyPress(reinterpret_cast<const xcb_key_press_event_t *>(event));
        } else if (type == XCB_KEY_RELEASE) {
            if (reinterpret_cast<const xcb_key_release_event_t *>(event)->detail == m_keycode)
                m_isHeld = false;
        } else if (type == XCB_MAPPING_NOTIFY) {
            keymapChanged = true;
        } else if (type == m_xkbEventBase) {
            const quint8 xkbType = event->pad0;
            if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
                keymapChanged = true;
            } else if (xkbType == XCB_XKB_STATE_NOTIFY) {
                const auto *state = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
                if (state->group != m_group) {
                    m_group = state->group;
                    layoutChanged = true;
                }
            }
        }
        free(event);
    }
    // A broken connection can leave its descriptor readable, which would fire the notifier again
    // and again.
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    if (keymapChanged && !loadKeymap())
        return;
    // After a layout change alone, the keycodes are compared. Going from QWERTY to AZERTY moves
    // "a" to another key and grabs again, while "e" stays where it was and its grab is kept.
    if ((keymapChanged || layoutChanged) && m_request && !m_grabbedVariants.isEmpty()) {
        // Only when the key moved: a grab given up and taken again could be
        // taken by another client in between.
        if (!keymapChanged && keycodeFor(m_keymap, m_group, m_request->key) == m_keycode)
            return;
        releaseGrabs();
        applyGrab();
    }
}

void X11GlobalHotKeyGrabber::handleKeyPress(const xcb_key_press_event_t *event)
{
    if (m_grabbedVariants.isEmpty() || event->detail != m_keycode)
        return;
    // The low byte holds the modifiers; buttons and the layout group sit above it. Ctrl+Alt with
    // Num Lock arrives as 28 and becomes 12, a match; with Shift added it becomes 13 and is
    // ignored.
    if ((event->state & ~ignoredStateMask & 0xff) != m_modifierMask)
        return;
    if (m_isHeld)
        return; // auto-repeat of a held combination
    m_isHeld = true;
    // readEvents() frees the event once this returns, so the later call captures the time by value
    // and not the event.
    const quint32 timestamp = event->time;
    Scheduler::instance().nextTurn(this, [this, timestamp] { emit pressed(timestamp); });
}
