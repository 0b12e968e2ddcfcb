/*
 * Turns a folder of desktop entries and executable files into a sorted list of shortcuts, and one
 * of these into the words to start it with. `scan` keeps no command: `commandLine` reads the
 * desktop entry again, so a listed shortcut can still fail there, and an edit made since the
 * listing takes effect.
 */
#include "ShortcutsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

#include "platform/DesktopEntry.h"

namespace ShortcutsFolder {
namespace {
// Goes into every identifier: with another value here, identifiers kept from earlier match no
// file.
const QUuid folderNamespace(QStringLiteral("{5d6b2f0e-8c1a-4b7e-9f3d-2a4c6e8b0d13}"));

std::optional<DesktopEntry> readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads 1 MiB at most; the parser never sees what lies beyond.
    auto entry = DesktopEntryFile::parse(file.read(1024 * 1024));
    if (!entry || entry->type != QLatin1String("Application") || entry->exec.isEmpty() || entry->hidden)
        return std::nullopt;
    return entry;
}
} // namespace

// Depends on the file name alone: editing a file or moving the folder keeps its identifier,
// renaming the file changes it.
QUuid identifierFor(const QString &fileName) { return QUuid::createUuidV5(folderNamespace, fileName); }

// Swaps character for character, so the length stays: "A\nB" becomes "A B".
QString displayName(const QString &name)
{
    QString result = name;
    for (QChar &c : result)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return result;
}

// A missing folder gives an empty list, as an empty one does.
QList<FolderShortcut> scan(const QString &folder)
{
    QList<FolderShortcut> shortcuts;
    QDir dir(folder);
    if (!dir.exists())
        return shortcuts;
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        const QString fileName = info.fileName();
        if (fileName.startsWith(QLatin1Char('.')) || !info.isFile())
            continue;
        FolderShortcut shortcut;
        shortcut.fileName = fileName;
        shortcut.path = info.filePath();
        shortcut.id = identifierFor(fileName);
        if (fileName.endsWith(QLatin1String(".desktop"))) {
            auto entry = readEntry(shortcut.path);
            if (!entry)
                continue;
            // The Chinese names are put ahead of the user's own locales.
            QStringList locales{QStringLiteral("zh_CN"), QStringLiteral("zh")};
            locales += DesktopEntryFile::preferredLocaleCandidates();
            QString name = entry->localizedName(locales);
            shortcut.name = name.trimmed().isEmpty() ? fileName : name;
            shortcut.isDesktopEntry = true;
        } else {
            // Only plain files need the execute permission; a desktop entry is listed without it.
            if (::access(QFile::encodeName(shortcut.path).constData(), X_OK) != 0)
                continue;
            shortcut.name = fileName;
        }
        // After the fallback above, so file names are cleaned too; `fileName` and `path` stay
        // exact.
        shortcut.name = displayName(shortcut.name);
        shortcuts.append(shortcut);
    }
    // Compares code units, whatever the locale: "B.sh" comes before "a.sh".
    std::sort(shortcuts.begin(), shortcuts.end(),
              [](const FolderShortcut &a, const FolderShortcut &b) { return a.fileName < b.fileName; });
    return shortcuts;
}

// `error` must not be null; it is written only on failure.
std::optional<QStringList> commandLine(const FolderShortcut &shortcut, QString *error)
{
    if (!shortcut.isDesktopEntry)
        return QStringList{shortcut.path};
    auto entry = readEntry(shortcut.path);
    if (!entry) {
        *error = QStringLiteral("无法读取快捷指令“%1”。").arg(shortcut.name);
        return std::nullopt;
    }
    auto arguments = DesktopEntryFile::splitExec(entry->exec);
    if (!arguments) {
        *error = QStringLiteral("快捷指令“%1”的 Exec 无法解析。").arg(shortcut.name);
        return std::nullopt;
    }
    QStringList expanded = DesktopEntryFile::expandFieldCodes(*arguments, entry->icon, entry->localizedName({}),
                                                              shortcut.path);
    // `readEntry` refuses an empty Exec, but one of field codes alone may expand to nothing.
    if (expanded.isEmpty()) {
        *error = QStringLiteral("快捷指令“%1”没有可执行的命令。").arg(shortcut.name);
        return std::nullopt;
    }
    return expanded;
}
} // namespace ShortcutsFolder
