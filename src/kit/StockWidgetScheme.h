#pragma once

#include <QDialog>
#include <QPalette>

enum class ColorScheme;

// Qt's own pieces the application shows as they come (context menus, tool
// tips, message boxes, the file dialog) drawn in the application's colour
// scheme rather than the desktop palette Qt was given: with the desktop in
// the dark scheme and no dark Qt palette, they would stay white and yellow
// beside the dark island and pages. The theme applies it on start and on every
// change of the scheme or of the application palette.
namespace StockWidgetScheme {
// The classes that get the scheme's palette ("QMenu", "QTipLabel", …).
const char *const *classNames();
// The palette of those pieces in `scheme`: the kit's surface, text,
// divider and accent colours, made opaque.
QPalette palette(ColorScheme scheme);
// The palette of a destructive alert's confirm button in `scheme`: the
// pieces' palette with its title in the destructive colour.
QPalette destructiveButtonPalette(ColorScheme scheme);
// Gives the classes the palette of `scheme`, and the confirm button of a
// destructive alert (`DestructiveAlertButton`) its own (nothing when they
// have it).
void apply(ColorScheme scheme);
} // namespace StockWidgetScheme

// A dialog window that holds Qt's stock widgets as they come (a file dialog
// under a message, say): drawn, with all it holds, in the application's
// colour scheme like the pieces above.
class StockDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
};
