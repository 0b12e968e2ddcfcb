// The shelf model's visible list: removed entries, search, category, custom
// order and sorting, and the stored orders and removed entries.
#include "shelf/FileDataProvider.h"

#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"
#include "foundation/UserDefaults.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
// One collator, built on first use, makes the keys for names and kinds alike. Sort keys can be
// compared only when they come from the same collator settings.
QCollator &collator()
{
    static QCollator instance = [] {
        // The C locale compares code points and ignores case settings.
        const QLocale system = QLocale::system();
        QCollator c{system.language() == QLocale::C ? QLocale(QLocale::English) : system};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return instance;
}

// Positions of the ids of one custom order; a repeated id counts at its
// first position.
QHash<QString, int> positions(const QStringList &order)
{
    QHash<QString, int> result;
    result.reserve(order.size());
    // Going backwards lets the earlier position overwrite the later one. For x, y, x it writes
    // x=2, y=1, x=0 and ends with x=0, y=1.
    for (int i = order.size() - 1; i >= 0; --i)
        result[order[i]] = i;
    return result;
}

// Puts items in the order's sequence. Items the order does not name go to the end and keep their
// present sequence, as the sort is stable.
void sortByOrder(QList<StagingFileItem> &items, const QStringList &order)
{
    const QHash<QString, int> position = positions(order);
    // One past the last valid position. With the order b, a, the items a, n, b get 1, 2, 0 and
    // come out as b, a, n.
    const int missing = int(order.size());
    std::stable_sort(items.begin(), items.end(), [&](const StagingFileItem &a, const StagingFileItem &b) {
        return position.value(a.id, missing) < position.value(b.id, missing);
    });
}
} // namespace

// The index is a position in m_filteredFiles as of the last rebuild. An id that was filtered out
// gives nullopt, even if the file is in m_files.
std::optional<int> FileDataProvider::filteredIndex(const QString &id) const
{
    const auto found = m_filteredFileIndexByID.constFind(id);
    if (found == m_filteredFileIndexByID.cend())
        return std::nullopt;
    return found.value();
}

// Changes only the set in memory. The recorded identities and the stored copy are left to the
// callers, which call storeRemovedFileIDs afterwards.
void FileDataProvider::setRemovedFileIDs(QSet<QString> ids)
{
    if (ids == m_removedFileIDs)
        return;
    m_removedFileIDs = std::move(ids);
    emit removedFileIDsChanged();
    requestRebuild();
}

void FileDataProvider::setRemovedFromList(bool removed, const QString &fileID)
{
    if (m_removedFileIDs.contains(fileID) == removed)
        return;
    // Edited as a copy: setRemovedFileIDs compares against the member, and would see no change and
    // skip the signal if the member were edited here.
    QSet<QString> ids = m_removedFileIDs;
    if (removed) {
        ids.insert(fileID);
        // A listed file already carries its identity. For one not in the list it is obtained from
        // the path. An empty identity is not recorded, and the entry then stands by path alone.
        const auto listed = m_fileIndexByID.constFind(fileID);
        const QByteArray identity = listed != m_fileIndexByID.cend() ? m_files.at(*listed).identity
                                                                    : StagingFileItem::fileIdentity(QFile::encodeName(fileID));
        if (!identity.isEmpty())
            m_removedFileIdentities.insert(fileID, identity);
    } else {
        ids.remove(fileID);
        m_removedFileIdentities.remove(fileID);
    }
    setRemovedFileIDs(std::move(ids));
    storeRemovedFileIDs();
}

void FileDataProvider::storeRemovedFileIDs()
{
    // A set has no fixed order, so sorting makes equal sets give the same stored array.
    QStringList sorted(m_removedFileIDs.cbegin(), m_removedFileIDs.cend());
    std::sort(sorted.begin(), sorted.end());
    defaults().setStringArray(QString::fromLatin1(removedFilePathsKey), sorted);
    QVariantMap identities;
    for (auto it = m_removedFileIdentities.cbegin(); it != m_removedFileIdentities.cend(); ++it)
        identities.insert(it.key(), QString::fromLatin1(it.value()));
    // Without identities the key is removed rather than stored empty. The array of ids above is
    // written even when empty.
    if (identities.isEmpty())
        defaults().remove(QString::fromLatin1(removedFileIdentitiesKey));
    else
        defaults().setDictionary(QString::fromLatin1(removedFileIdentitiesKey), identities);
}

// A removed entry names a path, and the identity tells whether that path still holds the same
// file. Entries whose path is not in m_files are left alone, so a file missing from this list
// stays marked.
void FileDataProvider::forgetRemovedEntriesOfReplacedFiles()
{
    if (m_removedFileIDs.isEmpty())
        return;
    QSet<QString> ids = m_removedFileIDs;
    bool changed = false;
    for (const StagingFileItem &item : std::as_const(m_files)) {
        // Without an identity there is nothing to compare, so the entry is kept.
        if (!ids.contains(item.id) || item.identity.isEmpty())
            continue;
        const auto recorded = m_removedFileIdentities.constFind(item.id);
        // An entry with no recorded identity takes that of the file found now and stays removed.
        // Later calls can then compare against it.
        if (recorded == m_removedFileIdentities.cend()) {
            m_removedFileIdentities.insert(item.id, item.identity);
            changed = true;
        } else if (*recorded != item.identity) {
            // Another file has taken the path, so it is no longer hidden. If A was recorded and
            // the item now has B, both the id and the identity go.
            ids.remove(item.id);
            m_removedFileIdentities.remove(item.id);
            changed = true;
        }
    }
    if (!changed)
        return;
    // When only identities were filled in, the set is equal and this returns early. The store
    // below is still needed to write them.
    setRemovedFileIDs(std::move(ids));
    storeRemovedFileIDs();
}

void FileDataProvider::setSortOption(FileSortOption option)
{
    Batch batch(*this);
    if (m_sortOption != option) {
        m_sortOption = option;
        emit sortOptionChanged();
        requestRebuild();
    }
    // Runs even when the option did not change. A custom order takes precedence in
    // rebuildFilteredFiles, so picking the current option again is what brings its sorting back.
    clearManualOrder();
}

void FileDataProvider::clearManualOrder()
{
    // Drops the order of the current directory only. When there was none, nothing is signalled or
    // written.
    if (!m_customFileOrder.remove(m_currentDirectory))
        return;
    emit customFileOrderChanged();
    requestRebuild();
    saveCustomOrder();
}

// Builds a name's key once per id and keeps it for later rebuilds. The returned reference points
// into the hash, so it must not be held across a call that may insert another key.
const QCollatorSortKey &FileDataProvider::nameSortKey(const StagingFileItem &item)
{
    if (!m_nameKeys)
        m_nameKeys = std::make_unique<QHash<QString, QCollatorSortKey>>();
    auto found = m_nameKeys->find(item.id);
    if (found == m_nameKeys->end())
        found = m_nameKeys->insert(item.id, collator().sortKey(item.name));
    return found.value();
}

// Filters m_files, sorts what is left, then replaces the visible list and its lookup tables before
// signalling. The sorts are stable, so equal items keep their sequence from m_files.
void FileDataProvider::rebuildFilteredFiles()
{
    QList<StagingFileItem> list;
    list.reserve(m_files.size());
    // Removed entries stay in the list while m_showsRemovedFiles is set.
    const bool dropRemoved = !m_showsRemovedFiles && !m_removedFileIDs.isEmpty();
    for (const StagingFileItem &item : std::as_const(m_files)) {
        if (dropRemoved && m_removedFileIDs.contains(item.id))
            continue;
        if (!m_searchText.isEmpty() && !item.name.contains(m_searchText, Qt::CaseInsensitive))
            continue;
        if (m_category != FileCategory::all
            && FileCategories::category(item.typeIdentifier, item.isDirectory) != m_category)
            continue;
        list.append(item);
    }

    const auto custom = m_customFileOrder.constFind(m_currentDirectory);
    // The custom order applies only to the view without search or category. While either narrows
    // the list, the sort option decides, and the custom order stays stored.
    if (custom != m_customFileOrder.cend() && m_searchText.isEmpty() && m_category == FileCategory::all) {
        sortByOrder(list, custom.value());
    } else {
        switch (m_sortOption) {
        case FileSortOption::name: {
            // Keys are made first: inserting may move the stored ones.
            for (const StagingFileItem &item : std::as_const(list))
                nameSortKey(item);
            // Every key exists by now, so the calls below insert nothing and the pointers stay
            // valid through the sort.
            QHash<QString, const QCollatorSortKey *> byID;
            byID.reserve(list.size());
            for (const StagingFileItem &item : std::as_const(list))
                byID.insert(item.id, &nameSortKey(item));
            std::stable_sort(list.begin(), list.end(), [&](const StagingFileItem &a, const StagingFileItem &b) {
                return byID.value(a.id)->compare(*byID.value(b.id)) < 0;
            });
            break;
        }
        case FileSortOption::date:
            // Newest first.
            std::stable_sort(list.begin(), list.end(),
                             [](const StagingFileItem &a, const StagingFileItem &b) { return a.date > b.date; });
            break;
        case FileSortOption::size:
            // Largest first.
            std::stable_sort(list.begin(), list.end(),
                             [](const StagingFileItem &a, const StagingFileItem &b) { return a.size > b.size; });
            break;
        case FileSortOption::kind: {
            // One key per distinct kind: two hundred items of three kinds need only three keys.
            QHash<QString, QCollatorSortKey> kindKeys;
            for (const StagingFileItem &item : std::as_const(list))
                if (!kindKeys.contains(item.kind))
                    kindKeys.insert(item.kind, collator().sortKey(item.kind));
            std::stable_sort(list.begin(), list.end(), [&](const StagingFileItem &a, const StagingFileItem &b) {
                // Equal kinds are settled without a lookup. For the rest both keys are present,
                // since the loop above added the kind of each item in the list.
                return a.kind != b.kind && kindKeys.find(a.kind)->compare(*kindKeys.find(b.kind)) < 0;
            });
            break;
        }
        }
    }

    m_filteredFiles = std::move(list);
    // Ids and indexes are rebuilt from the new list before the signal, so receivers find all three
    // in agreement.
    m_filteredFileIDs.clear();
    m_filteredFileIDs.reserve(m_filteredFiles.size());
    m_filteredFileIndexByID.clear();
    m_filteredFileIndexByID.reserve(m_filteredFiles.size());
    for (int i = 0; i < m_filteredFiles.size(); ++i) {
        m_filteredFileIDs.append(m_filteredFiles[i].id);
        m_filteredFileIndexByID.insert(m_filteredFiles[i].id, i);
    }
    emit filteredFilesChanged();
}

void FileDataProvider::loadCustomOrder()
{
    // Set before anything can return, so it holds also when nothing is stored or the stored value
    // cannot be read.
    m_hasLoadedCustomOrder = true;
    const QString key = QString::fromLatin1(customOrderKey);
    if (!defaults().contains(key))
        return;
    // If the key exists but yields no bytes, the document stays empty and the value counts as
    // unreadable.
    const std::optional<QByteArray> data = defaults().dataValue(key);
    QJsonParseError error{};
    const QJsonDocument document = data ? QJsonDocument::fromJson(*data, &error) : QJsonDocument();
    bool valid = data && error.error == QJsonParseError::NoError && document.isObject();
    QHash<QString, QStringList> orders;
    if (valid) {
        const QJsonObject object = document.object();
        // Expects one array of id strings per directory. A single wrong value rejects everything:
        // {"/a": ["/a/x", 3]} loads no order at all, not a shortened one.
        for (auto it = object.constBegin(); it != object.constEnd() && valid; ++it) {
            if (!it.value().isArray()) {
                valid = false;
                break;
            }
            QStringList ids;
            for (const QJsonValue &value : it.value().toArray()) {
                if (!value.isString()) {
                    valid = false;
                    break;
                }
                ids.append(value.toString());
            }
            // Also reached after a bad entry ended the inner loop. The partial result does no
            // harm, as orders is used only when valid is still true.
            orders.insert(it.key(), ids);
        }
    }
    if (!valid) {
        // An order we cannot read is kept aside before a later move writes
        // new orders over it.
        const QByteArray raw = data ? *data : QJsonDocument::fromVariant(defaults().object(key)).toJson();
        const QString aside = SafeDataFile::keepCopyAside(AppIdentity::dataDirectory(),
                                                          QStringLiteral("FileDataCustomOrder"), raw);
        // Without a copy the stored order is never written over.
        m_customOrderBlocked = aside.isEmpty();
        qWarning("The stored custom file order could not be read; %s", aside.isEmpty()
                     ? "it could not be kept aside and is left as it is"
                     : qPrintable(QStringLiteral("kept aside as ") + aside));
        // The orders in memory stay as they were, and no change is signalled.
        return;
    }
    m_customFileOrder = std::move(orders);
    emit customFileOrderChanged();
}

// Writes the orders of all directories as one JSON object, replacing the stored value whole.
void FileDataProvider::saveCustomOrder()
{
    const QString key = QString::fromLatin1(customOrderKey);
    if (m_customOrderBlocked)
        return;
    // With no orders left the key itself goes, and the next load stops at its first check.
    if (m_customFileOrder.isEmpty()) {
        defaults().remove(key);
        return;
    }
    QJsonObject object;
    for (auto it = m_customFileOrder.constBegin(); it != m_customFileOrder.constEnd(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    defaults().setData(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Sorts m_files itself, not just the visible list, so the custom sequence is also what the stable
// sorts fall back on for equal items. Files the order does not know go last.
void FileDataProvider::applyCustomOrderIfNeeded()
{
    const auto custom = m_customFileOrder.constFind(m_currentDirectory);
    if (custom == m_customFileOrder.cend())
        return;
    QList<StagingFileItem> files = m_files;
    sortByOrder(files, custom.value());
    setFiles(std::move(files));
}
