#include "platform/linux/ICalReminderStore.h"

#include "foundation/SafeDataFile.h"
#include "platform/linux/ICalReminderCalendar.h"
#include "platform/linux/ICalReminderFiles.h"

// Reading the folder (ICalReminderStore::scan): every list's task files,
// each task and each occurrence shown on its own, and what cannot be read.

ICalReminderStore::ScanOutput ICalReminderStore::scan(const QString &root, const std::atomic<bool> *cancelled,
                                                      const QSet<QString> &alreadyReported, ParseCache *cache)
{
    using namespace ICalReminderCalendar;
    using namespace ICalReminderFiles;
    ScanOutput out;
    ParseCache before;
    if (cache)
        before = std::exchange(*cache, {});
    for (const ReminderList &list : readLists(root)) {
        const QString dir = root + u'/' + list.identifier;
        QSet<QString> uids;
        for (const FileStamp &file : listFiles(dir)) {
            if (cancelled && cancelled->load(std::memory_order_relaxed)) {
                out.cancelled = true;
                return out;
            }
            if (!isTaskFileName(file.name))
                continue;
            const QString path = dir + u'/' + file.name;
            if (file.kind != FileStamp::Kind::regular) {
                // A link (whose target lies who knows where) or a special
                // file: never opened, never replaced.
                const QString key = path + u'\n' + QString::number(file.mtimeNs);
                out.unreadable.insert(key);
                const QString named =
                    path + (file.kind == FileStamp::Kind::link ? QStringLiteral("（是一个链接，未读取，保持原样）")
                                                                : QStringLiteral("（不是普通文件，未读取，保持原样）"));
                out.result.unreadableFiles.append(named);
                if (!alreadyReported.contains(key))
                    out.result.newlyUnreadableFiles.append(named);
                continue;
            }
            const QByteArray stamp = QByteArray::number(file.size) + ' ' + QByteArray::number(file.mtimeNs) + ' '
                + QByteArray::number(file.inode);
            ParsedFile parsed;
            if (const auto it = before.constFind(path); it != before.constEnd() && it->stamp == stamp) {
                parsed = *it;
            } else {
                const SafeDataFile::ReadResult read = SafeDataFile::read(path, maximumTaskFileBytes);
                if (read.status == SafeDataFile::ReadResult::Status::missing)
                    continue; // gone since the listing
                parsed.stamp = stamp;
                // A content line over 1 MiB is never handed to the parser.
                // The folder is other programs' too: the file stays where
                // and as it is (they may read it well).
                if (read.isRead() && ICalTaskText::hasLineLongerThan(read.bytes)) {
                    parsed.problem = QStringLiteral("（有一行超过 1 MiB，未读取，保持原样）");
                } else {
                    // A file we may not open counts as unreadable, as does
                    // one that is not an iCalendar file.
                    const ComponentPtr top = read.isRead() ? parseCalendar(read.bytes) : nullptr;
                    if (top) {
                        parsed.readable = true;
                        parsed.unknownZones = unknownZonesIn(top.get());
                        if (holdsOverrideApart(top.get()))
                            parsed.overridesApart = read.bytes;
                        QHash<QString, QList<icalcomponent *>> overridesByUid;
                        for (icalcomponent *o : overridesIn(top.get()))
                            overridesByUid[text(icalcomponent_get_uid(o))].append(o);
                        const QList<icalcomponent *> found = tasks(top.get());
                        for (int ordinal = 0; ordinal < found.size(); ++ordinal) {
                            icalcomponent *todo = found.at(ordinal);
                            const QString uid = text(icalcomponent_get_uid(todo));
                            parsed.uids.append(uid);
                            const QList<icalcomponent *> own = overridesOf(todo, overridesByUid.value(uid));
                            // A cancelled task (or occurrence) is not shown.
                            icalcomponent *current = currentOverride(top.get(), todo, own);
                            // An earlier occurrence's change of it and the
                            // later ones shows in the task too.
                            icalcomponent *range = current ? nullptr : rangeOverride(top.get(), todo, own);
                            if (!isCancelled(current ? current : range ? range : todo))
                                parsed.tasks.append({uid, ordinal, {}, taskRecord(top.get(), todo, own)});
                            // Every other occurrence an override stands for
                            // shows on its own date.
                            QSet<QString> occurrences;
                            for (icalcomponent *o : own) {
                                if (o == current || isCancelled(o))
                                    continue;
                                ReminderRecord r = occurrenceRecord(top.get(), o);
                                if (r.occurrence.isEmpty() || occurrences.contains(r.occurrence))
                                    continue;
                                occurrences.insert(r.occurrence);
                                const QString occurrence = r.occurrence;
                                parsed.tasks.append({uid, ordinal, occurrence, std::move(r)});
                            }
                        }
                    }
                }
            }
            if (cache)
                cache->insert(path, parsed);
            if (!parsed.readable) {
                const QString key = path + u'\n' + QString::number(file.mtimeNs);
                out.unreadable.insert(key);
                out.result.unreadableFiles.append(path + parsed.problem);
                if (!alreadyReported.contains(key))
                    out.result.newlyUnreadableFiles.append(path + parsed.problem);
                continue;
            }
            // A zone nobody knows is said once (its times read as this
            // machine's wall clock).
            for (const QString &zone : std::as_const(parsed.unknownZones)) {
                const QString key = QStringLiteral("\ntime zone\n") + zone;
                if (out.unknownZones.contains(key))
                    continue;
                out.unknownZones.insert(key);
                if (!alreadyReported.contains(key))
                    out.result.newlyUnknownTimeZones.append(zone + u'（' + path + u'）');
            }
            QStringList keys; // of the file's tasks, by place
            for (int ordinal = 0; ordinal < parsed.uids.size(); ++ordinal) {
                const QString &uid = parsed.uids.at(ordinal);
                QString key = uid;
                if (key.isEmpty() || uids.contains(key))
                    key = ordinal == 0 ? file.name : file.name + u'#' + QString::number(ordinal + 1);
                uids.insert(uid);
                keys.append(key);
            }
            for (const ParsedTask &task : std::as_const(parsed.tasks)) {
                ReminderRecord record = task.record;
                // One occurrence of a task: the task's key and that occurrence.
                const QString key = task.occurrence.isEmpty() ? keys.value(task.ordinal)
                                                              : keys.value(task.ordinal) + u'@' + task.occurrence;
                record.identifier = list.identifier + u'/' + key;
                record.listIdentifier = list.identifier;
                if (out.index.contains(record.identifier))
                    continue;
                out.index.insert(record.identifier, {path, {task.uid, task.ordinal, task.occurrence}});
                out.result.reminders.append(std::move(record));
            }
        }
    }
    return out;
}
