#pragma once

#include <QString>

#include "findermenu/model/FinderMenuModels.h"

// The icon-theme names of the file-manager menu's item icons. The
// application draws them into the user's hicolor theme; the menu module
// names them on its items.
namespace FinderMenuIconNames {

inline constexpr const char *prefix = "com.personal.Tarrowin.newfile.";

// "com.personal.Tarrowin.newfile.<key>": the key is the built-in id
// ("word") or "custom-" + the extension ("custom-psd").
QString forDescriptor(const FinderFileTypeDescriptor &descriptor);
// The three fixed items.
QString newFile();
QString terminal();
QString copyPath();

} // namespace FinderMenuIconNames
