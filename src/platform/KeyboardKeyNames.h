#pragma once

#include <QString>

#include <optional>

// The key positions of the keyboard in use: a display server key code (a
// key event's native scan code on X11) as its XKB key name ("AB04" for the
// key that types V on a US layout), read from the current keymap.
namespace KeyboardKeyNames {
// Nothing without a display server keymap or for an unnamed key.
std::optional<QString> xkbKeyName(quint32 nativeKeyCode);
} // namespace KeyboardKeyNames
