/*
 * Turns folders of desktop entries into the launcher's sorted list in two stages. `scanDirectory`
 * reads one folder and keeps the best copy of each identity; `makeItems` takes those results for
 * several folders, again keeps one copy per identity, and builds or reuses the items. Both stages
 * choose with `prefers`, so folder rank, version and path weigh the same within a folder and
 * across folders. The text helpers supply the names and the comparison that the final sort uses.
 */
#include "launcher/ApplicationScan.h"

#include "foundation/TrimmedText.h"

#include <QCollator>
#include <QLocale>
#include <QDir>
#include <QFileInfo>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// A folder that does not exist has no canonical path; its cleaned path stands in, so the result
// can still be compared.
QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// The index of the first priority folder that contains the path, or the list's size when none
// does, which ranks it last. The added slash keeps /opt/app from matching /opt/apps/x.
int rankOf(const QString &resolvedPath, const QStringList &priorities)
{
    for (int i = 0; i < priorities.size(); ++i) {
        const QString &folder = priorities.at(i);
        if (resolvedPath.startsWith(folder + u'/'))
            return i;
        // The path has its links followed, so a priority folder that is itself reached through a
        // link matches in its canonical form.
        const QString canonical = canonicalFolder(folder);
        if (canonical != folder && resolvedPath.startsWith(canonical + u'/'))
            return i;
    }
    return int(priorities.size());
}

std::optional<QDateTime> birthTime(const QString &path)
{
    struct statx sx {};
    const QByteArray encoded = QFile::encodeName(path);
    // The call can succeed on a file system that records no creation time; the mask tells whether
    // the field was filled.
    if (statx(AT_FDCWD, encoded.constData(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000,
                                          Qt::UTC);
}

QCollator &nameCollator()
{
    // One collator per thread, so threads that compare names at the same time share no collator
    // state. Numeric mode puts "App 2" before "App 10".
    thread_local QCollator collator = [] {
        // The C locale compares code points; names want the natural order.
        const QLocale system;
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}
} // namespace

namespace ApplicationScan {

QStringList applicationDirectories()
{
    return DesktopEntryIndex::applicationFolders();
}

int compareVersions(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            QString da = a.mid(i, ei - i), db = b.mid(j, ej - j);
            // Leading zeros go, but one digit stays, so "000" becomes "0". After that the longer
            // run is the larger number, and runs of equal length compare as text, with no integer
            // that could overflow.
            while (da.size() > 1 && da.startsWith(u'0'))
                da.remove(0, 1);
            while (db.size() > 1 && db.startsWith(u'0'))
                db.remove(0, 1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// The lower folder rank wins, then the higher version, then the smaller path. The path makes the
// choice independent of the order in which copies are met, which matters because `scanDirectory`
// returns them in hash order.
bool prefers(const ApplicationCandidate &candidate, const ApplicationCandidate &kept)
{
    if (candidate.directoryRank != kept.directoryRank)
        return candidate.directoryRank < kept.directoryRank;
    if (const int v = compareVersions(candidate.version, kept.version); v != 0)
        return v > 0;
    return candidate.url < kept.url;
}

QList<ApplicationCandidate> scanDirectory(const QString &folder, const QStringList &priorities,
                                          const std::function<bool()> &isCancelled)
{
    QHash<QString, ApplicationCandidate> byIdentity;
    const QStringList desktops = DesktopEntryIndex::currentDesktops();
    for (DesktopEntry &entry : DesktopEntryIndex::scanFolder(folder, isCancelled)) {
        ApplicationCandidate candidate;
        candidate.url = entry.path;
        candidate.resolvedURL = entry.resolvedPath;
        // An entry without an ID is identified by its resolved path, so two links to one file
        // still count as copies.
        candidate.identity = entry.id.isEmpty() ? QStringLiteral("app:") + entry.resolvedPath
                                                : QStringLiteral("bundle:") + entry.id;
        candidate.directoryRank = rankOf(entry.resolvedPath, priorities);
        candidate.listed = DesktopEntryIndex::isListed(entry, desktops);
        // Moved last, because the lines above still read from `entry`.
        candidate.entry = std::move(entry);
        const auto it = byIdentity.find(candidate.identity);
        if (it == byIdentity.end())
            byIdentity.insert(candidate.identity, std::move(candidate));
        else if (prefers(candidate, *it))
            *it = std::move(candidate);
    }
    return byIdentity.values();
}

// Tries the localized name first, then the file name, each without a trailing ".desktop" in any
// letter case. A localized name that is nothing but that suffix counts as empty and falls through
// to the file name.
QString displayName(const DesktopEntry &entry, const QStringList &localeCandidates)
{
    const auto suffixStep = [](QString name) {
        if (name.compare(QLatin1String(".desktop"), Qt::CaseInsensitive) == 0)
            return QString();
        if (name.toLower().endsWith(QLatin1String(".desktop")))
            name.chop(8);
        return name;
    };
    if (const auto localized = trimmedNonEmpty(entry.localizedName(localeCandidates))) {
        const QString name = suffixStep(*localized);
        if (!name.isEmpty())
            return name;
    }
    const QString fileName = QFileInfo(entry.path).fileName();
    const QString stripped = suffixStep(fileName);
    if (!stripped.isEmpty())
        return stripped;
    return QFileInfo(entry.path).completeBaseName();
}

QString phoneticSortName(const QString &name)
{
    // Creating a transliterator is costly, so each thread keeps its own. Han characters become
    // Latin with tone marks, NFD splits the marks off, and they are removed, so 北京 sorts as "bei
    // jing". If creation fails, names are returned unchanged.
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            "Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            t.reset();
        return t;
    }();
    if (!transliterator)
        return name;
    icu::UnicodeString text(reinterpret_cast<const char16_t *>(name.utf16()), int32_t(name.size()));
    transliterator->transliterate(text);
    QString out(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    out = out.trimmed();
    return out.isEmpty() ? name : out;
}

int compareText(const QString &a, const QString &b)
{
    return nameCollator().compare(a, b);
}

// Names that differ only in case compare as equal in the collator; the id then decides, so two
// different items never tie.
bool nameLess(const ApplicationItem &a, const ApplicationItem &b)
{
    const int c = nameCollator().compare(a.name, b.name);
    if (c != 0)
        return c < 0;
    return a.id < b.id;
}

QList<ApplicationItem> makeItems(const QHash<QString, QList<ApplicationCandidate>> &indexed,
                                 const QStringList &directories, const QSet<QString> &dirty,
                                 const QHash<QString, ApplicationItem> &displayed,
                                 const std::function<bool()> &isCancelled)
{
    struct Kept {
        // Points into `indexed`, which must stay unchanged while this runs.
        const ApplicationCandidate *candidate;
        QString folder;
    };
    QHash<QString, Kept> kept;
    QStringList order; // identities in first-seen order, for a stable walk
    for (const QString &folder : directories) {
        const auto it = indexed.constFind(folder);
        if (it == indexed.constEnd())
            continue;
        for (const ApplicationCandidate &candidate : *it) {
            const auto k = kept.find(candidate.identity);
            if (k == kept.end()) {
                kept.insert(candidate.identity, Kept{&candidate, folder});
                order << candidate.identity;
            } else if (prefers(candidate, *k->candidate)) {
                *k = Kept{&candidate, folder};
            }
        }
    }
    const QStringList locales = DesktopEntryFile::preferredLocaleCandidates();
    QList<ApplicationItem> items;
    items.reserve(order.size());
    for (const QString &identity : order) {
        // A cancelled run returns an empty list, which looks the same as finding no applications;
        // the caller has to check for cancellation itself.
        if (isCancelled && isCancelled())
            return {};
        const Kept &k = kept[identity];
        const ApplicationCandidate &c = *k.candidate;
        // Tested after the copies are merged: an unlisted copy of rank 0 hides a listed copy of
        // rank 1 instead of letting it through.
        if (!c.listed)
            continue; // the winning copy hides the application
        // In a folder that has not changed, the item already shown is reused, which keeps its
        // measured size and avoids working out its names and creation date again. The lookup by
        // `c.url` works when `displayed` is keyed by item id, as the id is that path.
        if (!dirty.contains(k.folder)) {
            if (const auto d = displayed.constFind(c.url); d != displayed.constEnd()) {
                items << *d;
                continue;
            }
        }
        ApplicationItem item;
        item.id = c.url;
        item.name = displayName(c.entry, locales);
        item.phoneticSortName = phoneticSortName(item.name);
        item.catalogIdentity = c.identity;
        item.url = c.resolvedURL;
        item.creationDate = birthTime(c.resolvedURL);
        item.entry = c.entry;
        item.folderClass = DesktopEntryIndex::folderClass(k.folder);
        items << std::move(item);
    }
    std::stable_sort(items.begin(), items.end(), nameLess);
    return items;
}
} // namespace ApplicationScan
