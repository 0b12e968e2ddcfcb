/*
 * Writes a shortcut as text from modifier bits and a key name, and maps stored modifier bits to
 * the ones used here.
 */
#include "core/text/KeyShortcutText.h"

#include <QStringList>

namespace KeyShortcutText {

QString format(unsigned modifiers, const QString &key)
{
    QStringList parts;
    // The order of these tests fixes the order of the names: shift | ctrl (5) with "V" gives
    // "Ctrl+Shift+V".
    if (modifiers & ctrl)
        parts << QStringLiteral("Ctrl");
    if (modifiers & alt)
        parts << QStringLiteral("Alt");
    if (modifiers & shift)
        parts << QStringLiteral("Shift");
    if (modifiers & super)
        parts << QStringLiteral("Super");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

unsigned fromStoredModifiers(quint32 stored)
{
    // The stored bits: Command 0x100, Shift 0x200, Option 0x800, Control 0x1000.
    unsigned modifiers = 0;
    if (stored & 0x100)
        modifiers |= ctrl;
    if (stored & 0x200)
        modifiers |= shift;
    if (stored & 0x800)
        modifiers |= alt;
    // Unlisted bits are dropped; 0x1200 gives shift | super (12).
    if (stored & 0x1000)
        modifiers |= super;
    return modifiers;
}

} // namespace KeyShortcutText
