#pragma once

#include <QString>

#include <optional>

// The key positions of the keyboard in use: a display server key code (a
// key event's native scan code on X11) as its XKB key name ("AB04" for the
// key that types V on a US layout), read from the current keymap.
namespace KeyboardKeyNames {
// Nothing without a display server keymap or for an unnamed key.
std::optional<QString> xkbKeyName(quint32 nativeKeyCode);
// What the key types without modifiers in the keyboard's current layout (an
// X keysym: 0x5d "]" for the key right of "0" on Dvorak, whose shifted
// symbol "}" no key has as its legend). The global hot-key grab looks the
// stored symbol up the same way, so a combination recorded by it is the key
// pressed. Nothing without a keymap or for a key without one symbol there.
std::optional<quint32> unmodifiedKeySymbol(quint32 nativeKeyCode);
} // namespace KeyboardKeyNames
