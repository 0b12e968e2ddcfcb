#include "platform/KeyboardKeyNames.h"

#include "platform/linux/X11Connection.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace KeyboardKeyNames {

std::optional<QString> xkbKeyName(quint32 nativeKeyCode)
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return std::nullopt;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return std::nullopt;
    const qint32 device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0)
        return std::nullopt;
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return std::nullopt;
    std::optional<QString> name;
    // The keymap is read at each press: presses while recording are rare and
    // the layout may have changed since the last one.
    if (xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
        if (const char *keyName = xkb_keymap_key_get_name(keymap, nativeKeyCode))
            name = QString::fromLatin1(keyName);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return name;
}

} // namespace KeyboardKeyNames
