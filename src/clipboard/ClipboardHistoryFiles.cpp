#include "clipboard/ClipboardHistoryFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>

#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"

namespace {
bool clipboardIsRealFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops each file name of `item` that leads out of its folder. False when
// the record is left without its content (a picture whose file name was
// dropped); a text keeps its text without the rich copies.
bool clipboardDropNamesLeadingOut(ClipboardItem &item, bool *dropped)
{
    for (std::optional<QString> *name : {&item.imageFileName, &item.rtfFileName, &item.htmlFileName}) {
        if (*name && !SafeDataFile::isPlainName(**name)) {
            name->reset();
            *dropped = true;
        }
    }
    return item.kind != ClipboardItemKind::image || item.imageFileName;
}
} // namespace

namespace ClipboardHistoryFiles {

QString defaultStorageDirectory()
{
    const QString data = AppIdentity::dataDirectory();
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        return {};
    return data + QStringLiteral("/ClipboardHistory");
}

bool ensurePrivateDirectory(const QString &path)
{
    if (path.isEmpty() || SafeDataFile::makePrivateFolder(path) != 0)
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

int writePrivateFile(const QString &path, const QByteArray &data)
{
    return SafeDataFile::write(path, data, 0600);
}

QByteArray encode(const QList<ClipboardItem> &items)
{
    QJsonArray array;
    for (const ClipboardItem &item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

Decoded decode(const QByteArray &json)
{
    Decoded result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return result;
    result.isArray = true;
    const QJsonArray array = document.array();
    result.elementCount = array.size();
    for (const QJsonValue &element : array) {
        std::optional<ClipboardItem> item = ClipboardItem::fromJson(element);
        bool dropped = false;
        if (item && clipboardDropNamesLeadingOut(*item, &dropped))
            result.items.append(std::move(*item));
        if (dropped)
            ++result.repairedCount;
    }
    return result;
}

BackupOutcome backUpHistoryFile(const QString &storageDirectory, const QDateTime &localNow, QString *keptAs)
{
    const QString history = storageDirectory + QLatin1Char('/') + historyFileName;
    struct stat st {};
    if (::lstat(QFile::encodeName(history).constData(), &st) != 0)
        return BackupOutcome::failed;
    // Only a small regular file is read to be copied.
    const bool copyable = S_ISREG(st.st_mode) && st.st_size <= maximumHistoryFileSize;
    const QString stamp = QLocale::c().toString(localNow, QStringLiteral("yyyyMMdd-HHmmss"));
    const QString random = ClipboardItem::idText(QUuid::createUuid()).left(6);
    const QString backup =
        storageDirectory + QLatin1Char('/') + backupPrefix + stamp + QLatin1Char('-') + random + QStringLiteral(".json");
    BackupOutcome outcome = BackupOutcome::failed;
    if (copyable && QFile::copy(history, backup))
        outcome = BackupOutcome::copied;
    else if (QFile::rename(history, backup))
        outcome = BackupOutcome::moved;
    if (outcome == BackupOutcome::copied || (outcome == BackupOutcome::moved && S_ISREG(st.st_mode)))
        ::chmod(QFile::encodeName(backup).constData(), 0600);
    if (keptAs && outcome != BackupOutcome::failed)
        *keptAs = backup;
    trimBackups(storageDirectory);
    return outcome;
}

void trimBackups(const QString &storageDirectory, int keep)
{
    QDir dir(storageDirectory);
    if (!dir.exists())
        return;
    QFileInfoList backups;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries)
        if (entry.fileName().startsWith(backupPrefix) && entry.suffix() == QLatin1String("json"))
            backups.append(entry);
    const auto time = [](const QFileInfo &info) {
        const QDateTime birth = info.birthTime();
        return birth.isValid() ? birth : info.lastModified();
    };
    std::stable_sort(backups.begin(), backups.end(), [&time](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = time(a), tb = time(b);
        if (ta != tb)
            return ta > tb;
        return a.fileName() > b.fileName();
    });
    for (qsizetype i = keep; i < backups.size(); ++i)
        QFile::remove(backups.at(i).absoluteFilePath());
}

void pruneFolder(const QString &folder, const QSet<QString> &keep, const QDateTime &writtenSince)
{
    if (!clipboardIsRealFolder(folder))
        return;
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (keep.contains(entry.fileName()) || entry.lastModified() >= writtenSince)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void deleteFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        if (clipboardIsRealFolder(QFileInfo(path).path()))
            QFile::remove(path);
}

qsizetype folderCount(const QStringList &paths)
{
    qsizetype folders = 0;
    for (const QString &path : paths) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            ++folders;
    }
    return folders;
}

} // namespace ClipboardHistoryFiles
