#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TestSupport::isolateXdgFolders(const QString &root)
{
    const QString base = root.isEmpty() ? QDir::tempPath() : root;
    for (const char *sub : {"config", "data", "cache", "Documents"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    // HOME too, so that nothing derived from it (Documents, autostart) can
    // reach the real user's files.
    qputenv("HOME", QFile::encodeName(base));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
}

QString TestSupport::outputDirectory(const QString &subfolder)
{
    QString root = qEnvironmentVariable("TARROWIN_TEST_OUTPUT");
    if (root.isEmpty())
        root = QDir::tempPath() + QStringLiteral("/tarrowin-test-output");
    const QString path = root + QLatin1Char('/') + subfolder;
    QDir().mkpath(path);
    return path;
}

QByteArray TestSupport::readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TestSupport::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}
