#include "shelf/ShelfPaths.h"

QString ShelfPaths::numberedName(const QString &fileName, int n)
{
    // The extension is what follows the last dot, unless the dot starts the
    // name (".profile" has none) or ends it.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < fileName.size() - 1;
    const QString suffix = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (!hasExtension)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}
