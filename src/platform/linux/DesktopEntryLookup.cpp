/*
 * Keeps a searchable list of the installed desktop entries, copying selected fields from what
 * DesktopEntryIndex::scanFolder() returns for each folder. The lookups refresh the list before
 * they search it, and a changed folder time discards it as a whole. Returned pointers therefore
 * last only until a lookup rebuilds the list.
 */
#include "platform/linux/DesktopEntryLookup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include "platform/DesktopEntryIndex.h"

QStringList DesktopEntryLookup::applicationFolders()
{
    return DesktopEntryIndex::applicationFolders();
}

void DesktopEntryLookup::refreshIfNeeded()
{
    const QStringList folders = applicationFolders();
    QHash<QString, QDateTime> times;
    for (const QString &folder : folders)
        times.insert(folder, QFileInfo(folder).lastModified());
    // m_loaded forces the first scan; after that, one folder with a different time is enough for a
    // full rebuild.
    if (m_loaded && times == m_folderTimes)
        return;
    m_folderTimes = times;
    m_loaded = true;
    m_entries.clear();
    // The highest-ranked copy of each desktop-file ID stands for it.
    const QStringList locales = DesktopEntryFile::preferredLocaleCandidates();
    QSet<QString> seen;
    for (const QString &folder : folders) {
        for (const DesktopEntry &desktopEntry : DesktopEntryIndex::scanFolder(folder)) {
            if (seen.contains(desktopEntry.id))
                continue;
            // Recorded before the hidden test: a hidden entry must also suppress the lower-ranked
            // copies of its id, not just itself.
            seen.insert(desktopEntry.id);
            if (desktopEntry.hidden)
                continue;
            Entry entry;
            entry.id = desktopEntry.id;
            entry.name = desktopEntry.localizedName(locales);
            entry.startupWMClass = desktopEntry.startupWMClass;
            entry.icon = desktopEntry.icon;
            entry.categories = desktopEntry.categories;
            const auto args = DesktopEntryFile::splitExec(desktopEntry.exec);
            // When splitExec() gives no result or no words, the program stays empty. Such an entry
            // can still be found by id or window class, but byExecutable() passes over it.
            entry.executable = args && !args->isEmpty() ? args->first() : QString();
            m_entries.append(std::move(entry));
        }
    }
}

const DesktopEntryLookup::Entry *DesktopEntryLookup::byId(const QString &id)
{
    refreshIfNeeded();
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const DesktopEntryLookup::Entry *DesktopEntryLookup::byWindowClass(const QString &windowClass)
{
    if (windowClass.isEmpty())
        return nullptr;
    refreshIfNeeded();
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.startupWMClass.compare(windowClass, Qt::CaseInsensitive) == 0)
            return &entry;
    // Reached only when no StartupWMClass fits; "editor" then finds the id "org.example.Editor"
    // through its last dotted part.
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.id.compare(windowClass, Qt::CaseInsensitive) == 0
            || entry.id.section(QLatin1Char('.'), -1).compare(windowClass, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

const DesktopEntryLookup::Entry *DesktopEntryLookup::byExecutable(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    refreshIfNeeded();
    const QString name = QFileInfo(path).fileName();
    // The full path goes first, so that of two programs with the same file name the one at this
    // very path is preferred.
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.executable == path)
            return &entry;
    for (const Entry &entry : std::as_const(m_entries))
        if (!entry.executable.isEmpty() && QFileInfo(entry.executable).fileName() == name)
            return &entry;
    return nullptr;
}
