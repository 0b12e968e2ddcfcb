/*
 * Each icon is a function-local static, so its resource is decoded at the first call, and callers
 * share one image.
 */
#include "kit/AppCachedImageAssets.h"

namespace AppCachedImageAssets {

const QImage &finderIcon()
{
    static const QImage image(QStringLiteral(":/images/finder_icon.png"));
    return image;
}

const QImage &netEaseMusicIcon()
{
    static const QImage image(QStringLiteral(":/images/wyy_miusc.png"));
    return image;
}

} // namespace AppCachedImageAssets
