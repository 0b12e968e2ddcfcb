/*
 * Builds an in-memory list of desktop entries and searches it by id, window class or program. A
 * search first calls refreshIfNeeded(), which compares the folders' modification times and
 * rebuilds the whole list when they differ. Folder order decides which copy of an id counts, and
 * list order decides which of several equal matches wins. The pointers handed out point into that
 * list, so a later lookup may invalidate them; copy what must last longer.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include "foundation/AppIdentity.h"

QStringList DesktopEntryIndex::applicationFolders()
{
    // The order is the priority: the user's own folder comes first, so its copy of an id is the
    // one refreshIfNeeded() keeps.
    QStringList folders{AppIdentity::xdgDataHome() + QStringLiteral("/applications")};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // Relative entries are dropped; "/usr/share/" gives "/usr/share/applications".
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            folders << QDir::cleanPath(dir) + QStringLiteral("/applications");
    return folders;
}

void DesktopEntryIndex::refreshIfNeeded()
{
    const QStringList folders = applicationFolders();
    QHash<QString, QDateTime> times;
    for (const QString &folder : folders)
        times.insert(folder, QFileInfo(folder).lastModified());
    if (m_loaded && times == m_folderTimes)
        return;
    m_folderTimes = times;
    m_loaded = true;
    m_entries.clear();
    QSet<QString> seen;
    for (const QString &folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(folder).relativeFilePath(path);
            // Cuts off ".desktop" (8 characters); the next step joins subfolders with dashes, so
            // "kde/foo.desktop" ends as "kde-foo".
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            // Marked before the file is read, so a hidden or unreadable copy still masks those
            // with the same id in lower-priority folders.
            seen.insert(id);
            if (std::optional<Entry> entry = read(path, id))
                m_entries.append(std::move(*entry));
        }
    }
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::read(const QString &path, const QString &id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString locale = QLocale().name();                 // zh_CN
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    Entry entry;
    entry.id = id;
    QString localizedName, languageName;
    bool inMain = false;
    bool hidden = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as "[Desktop Action new-window]", carry their own Name and Exec,
            // which must not replace the application's.
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (index -1) and lines with an empty key (index 0).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QStringLiteral("Name[%1]").arg(locale))
            localizedName = value;
        else if (key == QStringLiteral("Name[%1]").arg(language))
            languageName = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("Exec"))
            entry.executable = value.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"'));
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            hidden = true;
    }
    if (hidden)
        return std::nullopt;
    // For zh_CN, Name[zh_CN] wins over Name[zh], and the plain Name is the fallback, whatever
    // their order in the file.
    if (!localizedName.isEmpty())
        entry.name = localizedName;
    else if (!languageName.isEmpty())
        entry.name = languageName;
    return entry;
}

const DesktopEntryIndex::Entry *DesktopEntryIndex::byId(const QString &id)
{
    refreshIfNeeded();
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const DesktopEntryIndex::Entry *DesktopEntryIndex::byWindowClass(const QString &windowClass)
{
    if (windowClass.isEmpty())
        return nullptr;
    refreshIfNeeded();
    // A StartupWMClass match anywhere in the list beats an id match, hence two passes. The second
    // also tries the part after the last dot: "nautilus" finds "org.gnome.Nautilus".
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.startupWMClass.compare(windowClass, Qt::CaseInsensitive) == 0)
            return &entry;
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.id.compare(windowClass, Qt::CaseInsensitive) == 0
            || entry.id.section(QLatin1Char('.'), -1).compare(windowClass, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

const DesktopEntryIndex::Entry *DesktopEntryIndex::byExecutable(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    refreshIfNeeded();
    const QString name = QFileInfo(path).fileName();
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.executable == path)
            return &entry;
    // Exec may hold a bare command, so once no exact path fits, "/usr/bin/firefox" is matched to
    // "firefox" by file name.
    for (const Entry &entry : std::as_const(m_entries))
        if (!entry.executable.isEmpty() && QFileInfo(entry.executable).fileName() == name)
            return &entry;
    return nullptr;
}
