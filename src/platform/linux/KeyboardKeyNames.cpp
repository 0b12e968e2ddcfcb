/*
 * Answers two questions about a physical key from the X server's keyboard map: its XKB name, and
 * the symbol it gives without modifiers. Both lookups pass a callback to one helper, which builds
 * the keymap, calls back and frees it again. An empty result covers a missing connection or keymap
 * as well as a key that has no answer.
 */
#include "platform/KeyboardKeyNames.h"

#include "platform/linux/X11Connection.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <functional>

namespace {

// Runs `read` on the core keyboard's keymap and current layout (group), read
// afresh: presses while recording are rare and the layout may have changed
// since the last one. False without a keymap.
bool withCurrentKeymap(const std::function<void(xkb_keymap *, xkb_layout_index_t)> &read)
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    // libxkbcommon-x11 needs the extension set up on this connection before its other calls.
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return false;
    const qint32 device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0)
        return false;
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return false;
    bool done = false;
    if (xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
        // Stays at the first layout when the state can't be read, so the callback still runs.
        xkb_layout_index_t layout = 0;
        if (xkb_state *state = xkb_x11_state_new_from_device(keymap, c, device)) {
            layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(state);
        }
        // Pointers obtained from the keymap are valid only during this call; callers must copy
        // what they keep.
        read(keymap, layout);
        done = true;
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return done;
}

} // namespace

namespace KeyboardKeyNames {

std::optional<QString> xkbKeyName(quint32 nativeKeyCode)
{
    std::optional<QString> name;
    withCurrentKeymap([&](xkb_keymap *keymap, xkb_layout_index_t) {
        if (const char *keyName = xkb_keymap_key_get_name(keymap, nativeKeyCode))
            name = QString::fromLatin1(keyName);
    });
    return name;
}

std::optional<quint32> unmodifiedKeySymbol(quint32 nativeKeyCode)
{
    std::optional<quint32> symbol;
    withCurrentKeymap([&](xkb_keymap *keymap, xkb_layout_index_t layout) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, nativeKeyCode);
        if (layouts == 0)
            return;
        // A key with fewer layouts than the keymap uses its first.
        const xkb_keysym_t *symbols = nullptr;
        // Level 0 is the unshifted one. With layout 2 active and a key that has one layout, index
        // 0 is used.
        const int count = xkb_keymap_key_get_syms_by_level(keymap, nativeKeyCode, layout < layouts ? layout : 0, 0,
                                                           &symbols);
        // A key that yields several symbols at once has no single answer and gives none.
        if (count == 1 && symbols[0] != XKB_KEY_NoSymbol)
            symbol = symbols[0];
    });
    return symbol;
}

} // namespace KeyboardKeyNames
