#include "platform/linux/XdgUrlOpener.h"

#include <QProcess>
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

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached() ? Result::started : Result::failed;
}

std::unique_ptr<UrlOpener> UrlOpener::create()
{
    return std::make_unique<XdgUrlOpener>();
}
