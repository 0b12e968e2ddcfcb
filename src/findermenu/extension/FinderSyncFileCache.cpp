#include "findermenu/extension/FinderSyncFileCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "findermenu/extension/FinderSync.h"
#include "foundation/SafeDataFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large enough for any preferences the application sends.
constexpr qint64 maximumFileSize = 1024 * 1024;

} // namespace

FinderSyncFileCache::FinderSyncFileCache(QString filePath) : m_filePath(std::move(filePath)) {}

QString FinderSyncFileCache::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/com.personal.Tarrowin/file-manager-extension.json");
}

std::optional<QByteArray> FinderSyncFileCache::read()
{
    // The file manager's own process reads this: never block it. Opened
    // non-blocking and checked on the open descriptor, so a pipe or a
    // device (or a link to one) in the file's place is set aside unread.
    // (The same rules as SafeDataFile::read; the set-aside differs: a file
    // that could not be moved blocks this cache's writes.)
    const int fd = ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT)
            setAside();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maximumFileSize) {
        ::close(fd);
        setAside();
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray bytes = file.read(maximumFileSize + 1);
    file.close();
    if (bytes.size() > maximumFileSize) {
        setAside();
        return std::nullopt;
    }

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonValue entry = document.object().value(QLatin1String(FinderSync::cachedPreferencesKey));
    const QJsonValue data = entry.toObject().value(QLatin1String("$data"));
    if (error.error != QJsonParseError::NoError || !document.isObject() || !data.isString()) {
        setAside();
        return std::nullopt;
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        setAside();
        return std::nullopt;
    }
    return *decoded;
}

bool FinderSyncFileCache::write(const QByteArray &data)
{
    if (m_blocked)
        return false;
    QJsonObject entry{{QStringLiteral("$data"), QString::fromLatin1(data.toBase64())}};
    QJsonObject root{{QLatin1String(FinderSync::cachedPreferencesKey), entry}};
    const int error = SafeDataFile::write(m_filePath, QJsonDocument(root).toJson(QJsonDocument::Compact), 0600);
    if (error != 0)
        qWarning("Tarrowin menu: %s could not be written (%s); the previous copy is kept", qPrintable(m_filePath),
                 qPrintable(SafeDataFile::errorText(error)));
    return error == 0;
}

void FinderSyncFileCache::setAside()
{
    struct stat st {};
    const QByteArray from = QFile::encodeName(m_filePath);
    if (::lstat(from.constData(), &st) != 0)
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_filePath + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; ::lstat(QFile::encodeName(target).constData(), &st) == 0; ++n)
        target = m_filePath + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // The entry itself moves (a link stays a link); when it cannot, it is
    // never written over.
    m_blocked = ::rename(from.constData(), QFile::encodeName(target).constData()) != 0;
}
