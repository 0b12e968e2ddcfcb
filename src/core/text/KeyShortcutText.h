#pragma once

#include <QString>

// How a key shortcut reads wherever Tarrowin shows one: the modifier keys by
// their names on a PC keyboard, in the order Ctrl, Alt, Shift, Super, then
// the key, joined by "+" ("Ctrl+Shift+V", "Super+V").
namespace KeyShortcutText {
enum Modifier : unsigned {
    ctrl = 1,
    alt = 2,
    shift = 4,
    super = 8,
};

// `modifiers`: an OR of `Modifier` values.
QString format(unsigned modifiers, const QString &key);
// A stored shortcut's modifiers (the bits of the stored records: Command,
// Shift, Option, Control) as shown here: Command → Ctrl, Option → Alt,
// Control → Super.
unsigned fromStoredModifiers(quint32 stored);
} // namespace KeyShortcutText
