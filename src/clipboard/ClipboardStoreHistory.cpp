// History: order, pins and limits, filtering, removal, and the history file.

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "clipboard/ClipboardHistoryFiles.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardThumbnails.h"
#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardWorkQueue.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/text/TextNormalization.h"
#include "foundation/FailedWriteRetry.h"
#include "foundation/SafeDataFile.h"

#include <QCoreApplication>
#include <QPointer>

#include <cerrno>

#include <sys/stat.h>

namespace {

// No value means the read failed, not that the history is empty: loadHistoryFromDisk then tries to
// keep the file aside, so that a later save does not replace records nobody could read.
std::optional<QByteArray> readHistoryFile(const QString &path)
{
    // Never blocks on a pipe nor reads a device without end.
    SafeDataFile::ReadResult read = SafeDataFile::read(path, ClipboardHistoryFiles::maximumHistoryFileSize);
    if (!read.isRead()) {
        qWarning("Clipboard history %s cannot be read: %s", qPrintable(path), qPrintable(read.problem));
        return std::nullopt;
    }
    return std::move(read.bytes);
}

// A text longer than the capture keeps is cut on loading too, as a copy of
// it would have been.
void cutLoadedText(ClipboardItem &item)
{
    // The caller must have checked that textContent holds a value, since it is dereferenced here.
    // A text within the limit leaves the record untouched, with its stored hash.
    bool cut = false;
    QString text = ClipboardText::truncatedToCharacters(*item.textContent, ClipboardText::maxTextCharacters, &cut);
    if (!cut)
        return;
    item.textContent = std::move(text);
    item.isTextCut = true;
    // The hash has to be built exactly as recordText builds it (the "text:" bytes, then "|cut"),
    // so that copying the same long text again refreshes this record instead of adding a second
    // one. With an RTF or HTML form the hash also covers that form's bytes, which are not loaded
    // here, so the stored hash stays.
    if (!item.rtfFileName && !item.htmlFileName)
        item.contentHash = ClipboardText::sha256Hex(QByteArrayLiteral("text:") + item.textContent->toUtf8()
                                                        + QByteArrayLiteral("|cut"),
                                                    QStringLiteral("txt:"));
}

// A record's file: a regular file right in its folder, never a link.
bool clipboardAssetIsRegularFile(const QString &folder, const QString &name)
{
    // lstat looks at the link itself where stat would follow it, so a link to a regular file is
    // refused; a missing file fails the same test.
    struct stat st {};
    return ::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// What a retry's write answers when the disk still lacks the room for it
// (it wrote nothing; never an errno).
constexpr int historyWriteWaitsForRoom = -1;

} // namespace

// ---- order, pins, limits ----

void ClipboardStore::sortItems()
{
    // Pinned records come first, and within each group the newest. The sort is stable, so records
    // with equal times keep their order: insertItem prepends, which puts the later of two copies
    // with the same time in front.
    std::stable_sort(m_items.begin(), m_items.end(), [](const ClipboardItem &a, const ClipboardItem &b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        return a.createdAt > b.createdAt;
    });
}

qint64 ClipboardStore::pinnedCount() const
{
    return std::count_if(m_items.cbegin(), m_items.cend(), [](const ClipboardItem &item) { return item.isPinned; });
}

// Relies on m_items being sorted already: the walk meets the newest pins first, so the ones that
// lose their pin are the oldest. With a quota of 3 and five pinned records, the fourth and fifth
// are unpinned.
void ClipboardStore::enforcePinnedQuota()
{
    const qint64 quota = ClipboardLimits::pinQuota(m_preferences.maxHistoryCount);
    qint64 pinned = 0;
    bool changed = false;
    for (ClipboardItem &item : m_items) {
        if (!item.isPinned)
            continue;
        if (++pinned > quota) {
            item.isPinned = false;
            changed = true;
        }
    }
    // Records that lost their pin still stand among the pinned ones; sorting moves them to their
    // place by date, which trimToMaxCount needs before it cuts the tail.
    if (changed)
        sortItems();
}

// Expects a sorted list, because it cuts from the end, where the oldest unpinned records are.
// Callers emit itemsChanged and schedule the save themselves.
void ClipboardStore::trimToMaxCount()
{
    // Pins are settled before the cut, so a record that has just lost its pin competes by date
    // with the other unpinned ones.
    enforcePinnedQuota();
    const qint64 limit = ClipboardPreferences::clampedHistoryCount(m_preferences.maxHistoryCount);
    if (m_items.size() > limit) {
        // With a limit of 100 and 103 records, those at indexes 100 to 102 go. They are copied out
        // and the list shortened before removeAssets runs, since it spares every file that a
        // record in m_items still refers to.
        const QList<ClipboardItem> removed = m_items.mid(limit);
        m_items.resize(limit);
        for (const ClipboardItem &item : removed)
            removeAssets(item);
    }
    // The active record may have been among those cut; an id that names no record must not stay
    // behind.
    if (m_activeItemId && std::none_of(m_items.cbegin(), m_items.cend(), [this](const ClipboardItem &item) {
            return item.id == *m_activeItemId;
        }))
        setActiveItem(std::nullopt);
}

QList<ClipboardItem> ClipboardStore::filteredItems(ClipboardFilterMode mode, const QString &query) const
{
    return filter(m_items, mode, query);
}

// Works on the list it is given, not on the store's own, and keeps its order. A record must pass
// the mode first and then match the query in at least one of the fields tried below.
QList<ClipboardItem> ClipboardStore::filter(const QList<ClipboardItem> &items, ClipboardFilterMode mode,
                                            const QString &query)
{
    // A query of spaces alone becomes empty, and then the mode alone decides.
    const QString needle = query.trimmed();
    const auto contains = [&needle](const QString &text) { return text.contains(needle, Qt::CaseInsensitive); };
    QList<ClipboardItem> result;
    for (const ClipboardItem &item : items) {
        // Inside this switch, continue goes on to the next record of the loop, while break only
        // leaves the switch and lets the record reach the query test.
        switch (mode) {
        case ClipboardFilterMode::all: break;
        case ClipboardFilterMode::text: if (item.kind != ClipboardItemKind::text) continue; break;
        case ClipboardFilterMode::image: if (item.kind != ClipboardItemKind::image) continue; break;
        case ClipboardFilterMode::file: if (item.kind != ClipboardItemKind::file) continue; break;
        case ClipboardFilterMode::pinned: if (!item.isPinned) continue; break;
        }
        if (needle.isEmpty()) {
            result.append(item);
            continue;
        }
        bool match = (item.textContent && contains(*item.textContent)) || (item.sourceAppName && contains(*item.sourceAppName));
        if (!match && item.filePaths)
            match = std::any_of(item.filePaths->cbegin(), item.filePaths->cend(), contains);
        if (!match)
            if (const std::optional<QString> size = item.imageDimensionsText())
                match = contains(*size);
        // Badges and size texts are worked out for each record, so they are tried only after the
        // stored texts and paths gave no match.
        if (!match) {
            const QStringList badges = item.formatBadges();
            match = std::any_of(badges.cbegin(), badges.cend(), contains);
        }
        // The query is looked for inside this list of words, not the other way round: "imag" finds
        // every image record, but "png image" finds none by this line, as the words stand in
        // another order.
        if (!match && item.kind == ClipboardItemKind::image)
            match = contains(QStringLiteral("图片 image png"));
        if (!match && item.kind == ClipboardItemKind::file)
            match = contains(QStringLiteral("文件 文件夹 file folder"));
        if (match)
            result.append(item);
    }
    return result;
}

// ---- removal ----

void ClipboardStore::deleteItem(const QUuid &id)
{
    // An unknown id changes nothing: no signal is emitted and no save is scheduled.
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&id](const ClipboardItem &item) { return item.id == id; });
    if (found == m_items.end())
        return;
    // Copied because erasing ends the life of the element, while removeAssets needs its file names
    // and must run once the record is out of the list.
    const ClipboardItem removed = *found;
    m_items.erase(found);
    if (m_activeItemId == id)
        setActiveItem(std::nullopt);
    removeAssets(removed);
    emit itemsChanged();
    schedulePersist();
}

// Keeps pinned records in their present order, so no new sort is needed. When there is nothing to
// remove it neither signals nor saves.
void ClipboardStore::clearUnpinned()
{
    QList<ClipboardItem> removed;
    QList<ClipboardItem> kept;
    for (const ClipboardItem &item : std::as_const(m_items))
        (item.isPinned ? kept : removed).append(item);
    if (removed.isEmpty())
        return;
    m_items = kept;
    if (m_activeItemId && std::none_of(m_items.cbegin(), m_items.cend(), [this](const ClipboardItem &item) {
            return item.id == *m_activeItemId;
        }))
        setActiveItem(std::nullopt);
    // By now m_items holds only the kept records, so a file shared with a pinned one is still
    // found to be in use and survives.
    for (const ClipboardItem &item : std::as_const(removed))
        removeAssets(item);
    emit itemsChanged();
    schedulePersist();
}

// Removes pinned records too, unlike clearUnpinned.
void ClipboardStore::clearAll()
{
    if (m_items.isEmpty())
        return;
    // The list is emptied first, so removeAssets finds no file still referred to; only the
    // protected ones are put off.
    const QList<ClipboardItem> removed = std::exchange(m_items, {});
    m_thumbnails->clearThumbnails();
    setActiveItem(std::nullopt);
    for (const ClipboardItem &item : removed)
        removeAssets(item);
    emit itemsChanged();
    schedulePersist();
}

// The result tells whether the change was made, whether the record is pinned now, and, on refusal,
// the message to show. Neither refusal touches the list.
ClipboardPinToggleResult ClipboardStore::togglePin(const QUuid &id)
{
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&id](const ClipboardItem &item) { return item.id == id; });
    if (found == m_items.end())
        return {false, false, QStringLiteral("未找到对应的剪贴板记录。")};
    // The quota limits pinning only; unpinning is possible even when the count is above it. With a
    // quota of 10, the tenth pin is accepted (9 are counted before it) and the eleventh is
    // refused.
    if (!found->isPinned) {
        const qint64 quota = ClipboardLimits::pinQuota(m_preferences.maxHistoryCount);
        if (pinnedCount() >= quota)
            return {false, false,
                    QStringLiteral("最多可置顶 ") + QString::number(quota)
                        + QStringLiteral(" 条记录，请先取消部分置顶或调大历史容量。")};
    }
    found->isPinned = !found->isPinned;
    // Read before the sort: sorting moves records between places, so afterwards `found` may point
    // at another one.
    const bool pinned = found->isPinned;
    sortItems();
    emit itemsChanged();
    schedulePersist();
    return {true, pinned, std::nullopt};
}

// ---- assets ----

QStringList ClipboardStore::assetPaths(const ClipboardItem &item) const
{
    // The picture's path, when there is one, must come first: removeAssets takes the first path
    // for it. Without a storage directory there are no files and the list is empty.
    QStringList paths;
    if (m_storageDirectory.isEmpty())
        return paths;
    if (item.imageFileName)
        paths << imagesDirectory() + QLatin1Char('/') + *item.imageFileName;
    if (item.rtfFileName)
        paths << representationsDirectory() + QLatin1Char('/') + *item.rtfFileName;
    if (item.htmlFileName)
        paths << representationsDirectory() + QLatin1Char('/') + *item.htmlFileName;
    return paths;
}

// Reflects m_items at the moment of the call, so a record being removed must have left the list
// beforehand, or its own files count as in use.
QSet<QString> ClipboardStore::pathsReferencedByItems() const
{
    QSet<QString> paths;
    for (const ClipboardItem &item : m_items)
        for (const QString &path : assetPaths(item))
            paths.insert(path);
    return paths;
}

// Call it after the record has left m_items. Each file then has one of three fates: kept while
// another record uses it, put off while it is protected, or deleted on the queue.
void ClipboardStore::removeAssets(const ClipboardItem &item)
{
    if (item.imageFileName)
        m_unwrittenImages.remove(*item.imageFileName); // a picture not written yet never will be
    const QStringList paths = assetPaths(item);
    if (paths.isEmpty())
        return;
    const QSet<QString> referenced = pathsReferencedByItems();
    // Its thumbnails are not shown again once no record has its picture.
    if (item.imageFileName && !referenced.contains(paths.constFirst()))
        m_thumbnails->forgetImage(*item.imageFileName);
    QStringList doomed;
    for (const QString &path : paths) {
        if (referenced.contains(path))
            continue;
        // A protected file is only noted here; flushDeferredAssetDeletions deletes it once the
        // protection has ended and if no record refers to it by then.
        if (m_protectedAssetPaths.contains(path))
            m_deferredAssetDeletions.insert(path);
        else
            doomed.append(path);
    }
    deleteOnPersistenceQueue(doomed);
}

// Both conditions are checked anew, since a path may have gained a record or still be protected
// since it was noted. A path that fails either check stays in the set for the next call.
void ClipboardStore::flushDeferredAssetDeletions()
{
    if (m_deferredAssetDeletions.isEmpty())
        return;
    const QSet<QString> referenced = pathsReferencedByItems();
    QStringList doomed;
    for (auto it = m_deferredAssetDeletions.begin(); it != m_deferredAssetDeletions.end();) {
        if (!m_protectedAssetPaths.contains(*it) && !referenced.contains(*it)) {
            doomed.append(*it);
            // erase hands back the following element, so the iterator is advanced by hand only in
            // the other branch; doing both would skip a path.
            it = m_deferredAssetDeletions.erase(it);
        } else {
            ++it;
        }
    }
    deleteOnPersistenceQueue(doomed);
}

void ClipboardStore::deleteOnPersistenceQueue(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // File removal runs on the same queue as the history writes, away from the main thread. The
    // list is captured by value because the job outlives this call.
    m_persistenceQueue->post([paths] { ClipboardHistoryFiles::deleteFiles(paths); });
}

// ---- history file ----

void ClipboardStore::loadHistoryFromDisk()
{
    // Reads, decodes, checks each record against its files, then sorts and trims. A file that
    // cannot be read or is not an array ends the load early, with m_items left as it was.
    if (m_storageDirectory.isEmpty())
        return;
    const QString path = historyFilePath();
    // exists() follows links and answers false for one whose target is gone. The second test
    // catches that case, so a broken link is handled as an unreadable history and not as a first
    // run.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    const std::optional<QByteArray> data =
        m_services.readHistory ? m_services.readHistory(path) : readHistoryFile(path);
    if (!data) {
        // Never replace what could not be read.
        keepDamagedHistoryAside(false);
        return;
    }
    const ClipboardHistoryFiles::Decoded decoded = ClipboardHistoryFiles::decode(*data);
    if (!decoded.isArray) {
        keepDamagedHistoryAside(false);
        return;
    }
    // False when some records could not be decoded: the readable ones are still loaded, after the
    // whole file has been kept aside if possible.
    const bool complete = decoded.isComplete();
    if (!complete)
        keepDamagedHistoryAside(true);

    const QString representations = representationsDirectory();
    const QString images = imagesDirectory();
    QList<ClipboardItem> kept;
    // Taken by copy because the checks below alter the record. Each continue in the switch drops
    // the record from the history.
    for (ClipboardItem item : decoded.items) {
        switch (item.kind) {
        case ClipboardItemKind::text:
            // A lost RTF or HTML file costs only that form, as the plain text remains. The names
            // are cleared before cutLoadedText, which decides by them whether the hash can be
            // rebuilt.
            if (item.rtfFileName && !clipboardAssetIsRegularFile(representations, *item.rtfFileName))
                item.rtfFileName.reset();
            if (item.htmlFileName && !clipboardAssetIsRegularFile(representations, *item.htmlFileName))
                item.htmlFileName.reset();
            if (!item.textContent || ClipboardText::isBlank(*item.textContent))
                continue;
            cutLoadedText(item);
            break;
        case ClipboardItemKind::image:
            // A picture record is nothing without its file, so it is dropped.
            if (!item.imageFileName || !clipboardAssetIsRegularFile(images, *item.imageFileName))
                continue;
            break;
        case ClipboardItemKind::file:
            // Only an empty list is refused; whether the paths still exist is not checked here.
            if (!item.filePaths || item.filePaths->isEmpty())
                continue;
            break;
        }
        kept.append(std::move(item));
    }
    m_items = std::move(kept);
    // The file's order is not relied upon: trimToMaxCount needs sorted records to cut the oldest.
    sortItems();
    trimToMaxCount();
    // After a partial load, the files of records that could not be decoded would look like orphans
    // and be deleted, though the copy kept aside may still name them.
    if (complete)
        pruneOrphanAssets();
    countLoadedTexts();
    countFolders();
}

// Gathers the records without a count on the calling thread, looks at the disk on the persistence
// queue, and brings the results back to the application's thread, where m_items may be changed.
void ClipboardStore::countFolders()
{
    QList<std::pair<QUuid, QStringList>> records;
    for (const ClipboardItem &item : std::as_const(m_items))
        if (item.filePaths && !item.fileFolderCount.value)
            records.append({item.id, *item.filePaths});
    if (records.isEmpty())
        return;
    // The job only carries this pointer along; it is tested on the application's thread, as the
    // store may be destroyed while the folders are being counted.
    QPointer<ClipboardStore> store(this);
    m_persistenceQueue->post([store, records = std::move(records)] {
        QHash<QUuid, qsizetype> counts;
        for (const auto &[id, paths] : records)
            counts.insert(id, ClipboardHistoryFiles::folderCount(paths));
        // Posted to the application object, which does not depend on the store's life.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, counts = std::move(counts)] {
                if (!store)
                    return;
                bool changed = false;
                for (ClipboardItem &item : store->m_items) {
                    // Matched by id, not by position: records may have been added, moved or
                    // removed meanwhile. A count set in the meantime is left alone.
                    const auto found = counts.constFind(item.id);
                    if (found != counts.cend() && !item.fileFolderCount.value) {
                        item.fileFolderCount.value = *found;
                        // A count of zero is stored without a signal; one record with at least one
                        // folder is enough to emit itemsChanged once for all.
                        changed = changed || *found > 0;
                    }
                }
                if (changed)
                    emit store->itemsChanged();
            },
            Qt::QueuedConnection);
    });
}

// Takes the same route as countFolders, but stores the counts without emitting itemsChanged.
void ClipboardStore::countLoadedTexts()
{
    // The history file keeps no counts: the texts are counted once, away
    // from the main thread, before a window first shows them.
    QList<std::pair<QUuid, QString>> texts;
    for (const ClipboardItem &item : std::as_const(m_items))
        if (item.textContent && !item.textCharacterCount.value)
            texts.append({item.id, *item.textContent});
    if (texts.isEmpty())
        return;
    QPointer<ClipboardStore> store(this);
    m_persistenceQueue->post([store, texts = std::move(texts)] {
        QHash<QUuid, qsizetype> counts;
        for (const auto &[id, text] : texts)
            counts.insert(id, graphemeCount(text));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, counts = std::move(counts)] {
                if (!store)
                    return;
                for (ClipboardItem &item : store->m_items)
                    if (const auto found = counts.constFind(item.id); found != counts.cend() && !item.textCharacterCount.value)
                        item.textCharacterCount.value = *found;
            },
            Qt::QueuedConnection);
    });
}

// `recordsKept` affects only the wording: true when the readable records were loaded, false when
// the history starts empty. Returns false if the backup failed.
bool ClipboardStore::keepDamagedHistoryAside(bool recordsKept)
{
    QString backup;
    const ClipboardHistoryFiles::BackupOutcome outcome = ClipboardHistoryFiles::backUpHistoryFile(
        m_storageDirectory, Scheduler::instance().wallClock().toLocalTime(), &backup);
    const QString path = historyFilePath();
    const QString what = recordsKept ? QStringLiteral("剪贴板历史中有无法读取的记录")
                                     : QStringLiteral("剪贴板历史无法读取");
    QString summary;
    std::optional<QString> detail;
    if (outcome == ClipboardHistoryFiles::BackupOutcome::failed) {
        // Without a backup, the unreadable file is the sole copy of the old records, so saving is
        // blocked rather than replacing it.
        m_historyWritesBlocked = true;
        qWarning("%s could not be read nor kept aside; it is left untouched and the history is not saved",
                 qPrintable(path));
        summary = what + QStringLiteral("，也未能另存；原文件保持不动，新的历史不会保存");
        detail = path;
    } else {
        qWarning("%s could not be read and was kept as %s", qPrintable(path), qPrintable(backup));
        summary = what + QStringLiteral("，已保留为 ") + QFileInfo(backup).fileName()
            + (recordsKept ? QStringLiteral("，已读取其余记录") : QStringLiteral("，当前历史为空"));
        detail = backup;
    }
    AppDiagnosticStore::shared().record(QStringLiteral("剪贴板"), summary, detail, Scheduler::instance().wallClock());
    return outcome != ClipboardHistoryFiles::BackupOutcome::failed;
}

void ClipboardStore::schedulePersist()
{
    // The delay restarts with every change, but never past a second after
    // the oldest change not yet written: rapid copies are still saved.
    const double now = Scheduler::instance().now();
    // Only the first change since the last queued write sets this time; later ones must not move
    // it, or steady copying could put off the save without end.
    if (!m_hasDirtyHistory)
        m_firstUnwrittenChange = now;
    m_hasDirtyHistory = true;
    // Taking an interval of 1 second and a first change at 10.0: a change at 10.9 leaves at most
    // 0.1 to wait, and one at 11.2 gives -0.2, raised to 0 so that the write is due at once.
    const double delay = std::clamp(m_firstUnwrittenChange + maximumPersistInterval - now, 0.0, persistDelay);
    m_persistTask.set(Scheduler::instance().after(delay, this, [this] { enqueueHistoryWrite(); }));
}

void ClipboardStore::removeStaleTemporariesOnce()
{
    // A write killed half-way left its temporary file beside the history:
    // removed with the first work of the run on the history's folder.
    if (m_staleTemporariesRemoved || m_storageDirectory.isEmpty())
        return;
    // Set when the job is posted, not when it ends, so later calls in this run do nothing.
    m_staleTemporariesRemoved = true;
    m_persistenceQueue->post([folder = m_storageDirectory] { SafeDataFile::removeStaleTemporaries(folder); });
}

// Takes a snapshot on the main thread and does the encoding and writing on the queue; the outcome
// returns through historyWriteFinished. `onlyWithRoom` is for retries, which first check the free
// space.
void ClipboardStore::enqueueHistoryWrite(bool onlyWithRoom)
{
    // Advancing the revision makes any write still waiting in the queue outdated.
    const quint64 revision = m_revisionGate->advance();
    // Cleared when the write is queued, not when it succeeds: a change made meanwhile sets it
    // again, which is how historyWriteFinished knows that a newer save is coming.
    m_hasDirtyHistory = false;
    if (!canWriteHistory())
        return;
    removeStaleTemporariesOnce();
    QPointer<ClipboardStore> store(this);
    // Everything the job needs is captured by value, so the main thread may go on changing the
    // records, and the job itself never reaches into the store.
    m_persistenceQueue->post([store, snapshot = m_items, images = m_unwrittenImages, gate = m_revisionGate,
                              failed = m_failedRevision, revision, file = historyFilePath(),
                              folder = m_storageDirectory, imagesFolder = imagesDirectory(), onlyWithRoom,
                              historySize = m_historyFileSize] {
        // A newer write holds all that this one would have saved, so this one ends without writing
        // or reporting back.
        if (!gate->isLatest(revision))
            return;
        int error = 0;
        if (onlyWithRoom) {
            // The size of the history last tried stands for this one's: a
            // look while the disk is full costs no encoding.
            qint64 bytes = historySize->load();
            // A last history of 2 MB with unwritten pictures of 3 MB and 4 MB asks for 9 MB of
            // room.
            for (const QByteArray &image : images)
                bytes += image.size();
            if (!FailedWriteRetry::hasRoom(folder, bytes))
                error = historyWriteWaitsForRoom;
        }
        QByteArray history;
        if (error == 0) {
            history = ClipboardHistoryFiles::encode(snapshot);
            // Remembered before anything is written, so a retry after a failed write knows how
            // much room to ask for.
            historySize->store(history.size());
        }
        // Pictures first: the history never names a file that is not there.
        QStringList written;
        // Stops at the first error. Pictures written before it are still reported, so they need
        // not be written again.
        for (auto it = images.cbegin(); it != images.cend() && error == 0; ++it) {
            // When the folder cannot be made but errno is 0, EACCES stands in: an error of 0 would
            // be taken for success and the history would be written without its pictures.
            error = ClipboardHistoryFiles::ensurePrivateDirectory(imagesFolder)
                ? ClipboardHistoryFiles::writePrivateFile(imagesFolder + QLatin1Char('/') + it.key(), it.value())
                : (errno ? errno : EACCES);
            if (error == 0)
                written.append(it.key());
        }
        if (error == 0)
            error = ClipboardHistoryFiles::ensurePrivateDirectory(folder)
                ? ClipboardHistoryFiles::writePrivateFile(file, history)
                : (errno ? errno : EACCES);
        // Holds the revision that did not reach the disk, or 0 after a success; a retry still
        // waiting for room counts as not written.
        failed->store(error == 0 ? 0 : revision);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, revision, error, file, written] {
                if (store)
                    store->historyWriteFinished(revision, error, file, written);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the application's thread after each write that was not outdated. It drops the written
// pictures from memory, plans a retry if one is needed, and reports only the first of a run of
// failures.
void ClipboardStore::historyWriteFinished(quint64 revision, int error, const QString &file,
                                          const QStringList &writtenImages)
{
    // Done even when the write failed as a whole, since these pictures are on the disk already.
    for (const QString &name : writtenImages)
        m_unwrittenImages.remove(name);
    if (error == 0)
        m_historyRetry.succeeded();
    // A newer revision, or a change already waiting to be saved, carries the same records, so a
    // retry is planned only when neither exists.
    if (error != 0 && m_revisionGate->isLatest(revision) && !m_hasDirtyHistory) {
        // Nothing newer is on its way: what could not be written stays to
        // be written, on its own once the disk has room for it, with the
        // next change, or at quit.
        m_hasDirtyHistory = true;
        // The old time would make the next change look long overdue; starting from now gives it
        // the usual delay.
        m_firstUnwrittenChange = Scheduler::instance().now();
        double wait = FailedWriteRetry::lookInterval;
        if (error == historyWriteWaitsForRoom)
            m_historyRetry.shouldWrite(false);
        else
            wait = m_historyRetry.failed(error);
        // Uses the same task as schedulePersist, so a new change replaces the waiting retry with
        // an ordinary save.
        m_persistTask.set(Scheduler::instance().after(wait, this, [this] { enqueueHistoryWrite(true); }));
    }
    // A retry that waited for room wrote nothing and failed at nothing.
    if (error == historyWriteWaitsForRoom)
        return;
    // The flag falls again with the next success, so a later failure is reported anew, while
    // repeated retries stay silent.
    const bool firstFailure = error != 0 && !m_historyWriteFailing;
    m_historyWriteFailing = error != 0;
    if (!firstFailure)
        return;
    // The old file is still in place; the records stay in memory.
    const QString reason = SafeDataFile::errorText(error);
    const QString message = QStringLiteral("无法保存剪贴板历史：") + file + QStringLiteral("（") + reason + QStringLiteral("）");
    qWarning("Clipboard history: %s", qPrintable(message));
    AppDiagnosticStore::shared().record(QStringLiteral("剪贴板"), QStringLiteral("保存剪贴板历史失败"),
                                        file + QStringLiteral(": ") + reason, Scheduler::instance().wallClock());
    emit historyWriteFailed(message);
}

// Called only after a complete load, because a file that no record in m_items names is taken for a
// leftover.
void ClipboardStore::pruneOrphanAssets()
{
    QSet<QString> imageNames;
    QSet<QString> representationNames;
    for (const ClipboardItem &item : std::as_const(m_items)) {
        if (item.imageFileName)
            imageNames.insert(*item.imageFileName);
        if (item.rtfFileName)
            representationNames.insert(*item.rtfFileName);
        if (item.htmlFileName)
            representationNames.insert(*item.htmlFileName);
    }
    removeStaleTemporariesOnce();
    // Files written by this run are never pruned, whatever their names.
    const QDateTime since = m_createdAt.addSecs(-1);
    // The names are collected beforehand, so the job does not touch m_items. The limit lies one
    // second before the store was created: created at 12:00:00.6, it is 11:59:59.6, so a file
    // stamped with the whole second 12:00:00 still counts as this run's.
    m_persistenceQueue->post([images = imagesDirectory(), representations = representationsDirectory(), imageNames,
                              representationNames, since] {
        ClipboardHistoryFiles::pruneFolder(images, imageNames, since);
        ClipboardHistoryFiles::pruneFolder(representations, representationNames, since);
    });
}
