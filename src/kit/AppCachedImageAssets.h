#pragma once

#include <QImage>

// Image resources of the application, each read once on first use and kept
// for the life of the process; a null image when the resource does not
// ship (neither ships in this build, so the drawn fallbacks show).
namespace AppCachedImageAssets {
// The file manager's icon (resource "finder_icon.png").
const QImage &finderIcon();
// NetEase Cloud Music's icon (resource "wyy_miusc.png").
const QImage &netEaseMusicIcon();
} // namespace AppCachedImageAssets
