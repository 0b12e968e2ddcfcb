/*
 * Hands a URL to a desktop launcher, and can make QDesktopServices pass its URLs to a given
 * opener. `open()` rejects an unusable URL, picks the first launcher found on PATH and starts it
 * detached.
 */
#include "platform/linux/XdgUrlOpener.h"
#include "platform/DetachedProcess.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QStringList>

UrlOpener::Result XdgUrlOpener::open(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (url.isEmpty() || !url.isValid() || text.isEmpty())
        return Result::failed;

    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    QStringList arguments{text};
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        arguments = QStringList{QStringLiteral("open"), text};
    }
    if (program.isEmpty())
        return Result::noLauncher;

    // `started` tells only that the launcher came up; whether it then opened the URL is not known
    // here.
    DetachedProcess::Options options;
    options.discardOutput = true;
    return DetachedProcess::startWith(program, arguments, options) ? Result::started : Result::failed;
}

void UrlOpener::routeDesktopServices(UrlOpener *opener)
{
    // The route outlives this call and refers to `opener`, so pass null before that opener is
    // destroyed.
    static std::unique_ptr<DesktopServicesRoute> route;
    const QStringList schemes{QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https"),
                              QStringLiteral("mailto")};
    // Handlers go first, since resetting `route` destroys the object they point to.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    route.reset(opener ? new DesktopServicesRoute(*opener) : nullptr);
    if (route)
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, route.get(), "open");
}

std::unique_ptr<UrlOpener> UrlOpener::create()
{
    return std::make_unique<XdgUrlOpener>();
}
