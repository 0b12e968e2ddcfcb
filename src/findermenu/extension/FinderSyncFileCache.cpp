#include "findermenu/extension/FinderSyncFileCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "findermenu/extension/FinderSync.h"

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
    QFile file(m_filePath);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > maximumFileSize) {
        file.close();
        setAside();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();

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

void FinderSyncFileCache::write(const QByteArray &data)
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QJsonObject entry{{QStringLiteral("$data"), QString::fromLatin1(data.toBase64())}};
    QJsonObject root{{QLatin1String(FinderSync::cachedPreferencesKey), entry}};
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    file.commit();
}

void FinderSyncFileCache::setAside()
{
    if (!QFileInfo::exists(m_filePath))
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_filePath + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_filePath + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    QFile::rename(m_filePath, target);
}
