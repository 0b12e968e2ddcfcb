/*
 * Resolves the per-user configuration and data folders as path strings, from the environment or
 * from a fixed place below the home folder. Nothing here creates a folder or checks that one
 * exists.
 */
#include "foundation/AppIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString xdgDir(const char *variable, const char *fallbackBelowHome)
{
    // An unset variable reads as an empty string, so unset and empty both take the fallback.
    const QString value = qEnvironmentVariable(variable);
    // The XDG base directory rules ignore relative paths.
    if (!value.isEmpty() && QFileInfo(value).isAbsolute())
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}
} // namespace

QString AppIdentity::xdgConfigHome()
{
    return xdgDir("XDG_CONFIG_HOME", ".config");
}

QString AppIdentity::xdgDataHome()
{
    return xdgDir("XDG_DATA_HOME", ".local/share");
}

QString AppIdentity::configDirectory()
{
    return xdgConfigHome() + QLatin1Char('/') + QLatin1String(applicationId);
}

QString AppIdentity::dataDirectory()
{
    return xdgDataHome() + QLatin1Char('/') + QLatin1String(applicationId);
}
