#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

#include "findermenu/model/FinderMenuModels.h"

// The file-manager menu's item icons: each file type a coloured badge with
// short letters, and the new-file, terminal and copy-path glyphs. They are
// drawn here (the menu module cannot draw text without an application
// object) and installed into the user's hicolor icon theme under the names
// of FinderMenuIconNames, which the module puts on its items.
namespace FinderMenuIconFactory {

// The custom badges' palette index of an extension: h = h × 31 + byte over
// its UTF-8 bytes in wrapping 64-bit arithmetic; |h| modulo 6.
int badgePaletteIndex(const QString &fileExtension);
QColor badgeColor(const FinderFileTypeDescriptor &descriptor);
// 5.2 pt for badge texts of at most three characters, else 4.4 pt.
double badgeFontSize(const QString &badgeText);

// The images, `pixels` square (16 points drawn at pixels / 16 per point).
QImage icon(const FinderFileTypeDescriptor &descriptor, int pixels);
QImage newFileIcon(int pixels);
QImage terminalIcon(int pixels);
QImage copyPathIcon(int pixels);

// "$XDG_DATA_HOME/icons/hicolor".
QString userHicolorDirectory();

// Writes the 16 and 32 pixel icons of every type of `preferences` and of
// the three fixed items below `hicolorDirectory` (<size>x<size>/apps/
// <name>.png), rewriting only missing or changed files. Returns the number
// of files written. A file found or written whole is remembered: while it
// keeps its identity (same inode, size and times) it is compared in memory,
// not read again.
// Each icon is written through SafeDataFile::write: one that cannot be
// written keeps its old file, is logged and counted in `failed` when given.
int installIcons(const FinderMenuPreferences &preferences, const QString &hicolorDirectory, int *failed = nullptr);

} // namespace FinderMenuIconFactory
