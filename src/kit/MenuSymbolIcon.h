#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// The icon of a menu item drawn in the colour the menu draws the item's
// text in: read from the menu's palette each time the item is drawn, so it
// follows the scheme the menu is painted in (also after a switch between
// light and dark while the menu is open) rather than the palette of
// whatever widget built the menu. A highlighted item's icon takes the
// highlighted text colour, a disabled one the disabled text colour.
namespace MenuSymbolIcon {
// The symbol `name` of the symbol table, filling the menu's icon slot.
QIcon symbol(const QWidget &menu, const QString &name);
// The shape of the mask icon `shape` (only its alpha counts).
QIcon tinted(const QWidget &menu, const QIcon &shape);
} // namespace MenuSymbolIcon
