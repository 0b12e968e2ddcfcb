/*
 * Turns the text macros of the build configuration into trimmed strings. Only the version and the
 * build number have a default; the support address and the feed come back empty when blank.
 */
#include "foundation/BuildFacts.h"

#include "foundation/BuildFactsConfig.h"

QString BuildFacts::versionOrDefault(const QString &raw)
{
    const QString trimmed = raw.trimmed();
    // " 2.1 " gives "2.1"; spaces alone give "1.0".
    return trimmed.isEmpty() ? QStringLiteral("1.0") : trimmed;
}

QString BuildFacts::buildNumberOrDefault(const QString &raw)
{
    const QString trimmed = raw.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("1") : trimmed;
}

QString BuildFacts::version()
{
    return versionOrDefault(QStringLiteral(TARROWIN_BUILD_VERSION));
}

QString BuildFacts::buildNumber()
{
    return buildNumberOrDefault(QStringLiteral(TARROWIN_BUILD_NUMBER_TEXT));
}

QString BuildFacts::supportEmail()
{
    return QStringLiteral(TARROWIN_SUPPORT_EMAIL_TEXT).trimmed();
}

QString BuildFacts::updateFeedURL()
{
    return QStringLiteral(TARROWIN_UPDATE_FEED_URL_TEXT).trimmed();
}
