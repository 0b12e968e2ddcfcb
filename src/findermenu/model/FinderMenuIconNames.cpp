#include "findermenu/model/FinderMenuIconNames.h"

namespace FinderMenuIconNames {

QString forDescriptor(const FinderFileTypeDescriptor &descriptor)
{
    if (const auto builtIn = descriptor.builtIn())
        return QLatin1String(prefix) + FinderNewFileTemplates::id(*builtIn);
    return QLatin1String(prefix) + QStringLiteral("custom-") + descriptor.fileExtension();
}

QString newFile() { return QLatin1String(prefix) + QStringLiteral("item-newfile"); }
QString terminal() { return QLatin1String(prefix) + QStringLiteral("item-terminal"); }
QString copyPath() { return QLatin1String(prefix) + QStringLiteral("item-copypath"); }

} // namespace FinderMenuIconNames
