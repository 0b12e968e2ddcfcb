#pragma once

#include "foundation/Scheduler.h"
#include "platform/ReminderStore.h"
#include "platform/linux/ICalReminderCalendar.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <list>
#include <memory>
#include <thread>

class QFileSystemWatcher;

// The reminders as a folder of iCalendar task files, laid out as todoman and
// vdirsyncer expect: the root holds one sub-folder per list (with optional
// `displayname` and `color` files) and each list its tasks in `.ics` files
// (one VTODO per file as we write them; other programs' may hold several).
// A new task's priority is written as PRIORITY, its category as one
// CATEGORIES line.
//
// Root: the folder in the defaults key "reminders.folder", else
// $XDG_DATA_HOME/com.personal.Tarrowin/reminders/. Access means the root is
// a folder we may read and write. The default root, when missing, is created
// (mode 0700) on the first access request with one list "tasks"
// ("提醒事项", #F58F29); a chosen folder is never created.
//
// A file may hold several tasks (VTODOs); each is read with its own
// alarms, and an override of one occurrence (RECURRENCE-ID) belongs to its
// task (see ICalReminderCalendar::tasks): the override of the occurrence
// the task stands for is what is read of it, and completing or reopening
// the task does so in the override as well. Every other override shows as
// a task of its own, on its own date with its own fields (as todoman and
// calendar clients show it): completing or reopening it writes that
// override alone, removing it removes that occurrence (EXDATE). A task or
// occurrence that is cancelled (STATUS:CANCELLED) is not read as a task at
// all, so no write ever touches it. A write that would change nothing
// (completing a completed task) writes nothing. Identifiers are
// "<list folder>/<UID>"; a task whose UID is missing or used before in the
// list is "<list folder>/<file name>", "…#2", "…#3" for the file's later
// tasks; an occurrence of its own is the task's identifier, "@" and the
// instant it stands for. They are resolved only through the index of the last complete
// read, so outside input never becomes a path. A write changes only its
// own task's lines: the file's other tasks stay byte for byte, and
// removing one of several tasks rewrites the file without it.
//
// Reading runs on the global thread pool, one file after the other, and
// stops between files when cancelled; a file unchanged since the last read
// (name, size, modification time, inode) is not parsed again. A file that
// is not UTF-8 or whose components libical cannot read is skipped and
// reported once; it is never rewritten, moved or deleted. A property
// libical cannot read (an empty DESCRIPTION:) is left out of what is read,
// the task stays. A file with a content line longer than 1 MiB is never
// parsed, and a task file that is a link or a special file is never
// opened: each is skipped, reported once and left where and as it is (the
// folder is shared with other programs, which may read them). Writes
// run on the main thread on the file's current content and change only
// the lines they mean to (see ICalTaskText): every other line stays byte
// for byte, including those libical could not read. The result goes
// through a hidden temporary file renamed over the original (new files
// 0600, rewritten files keep their mode).
//
// Completing one occurrence of a repeating task writes it completed at
// once; where the series goes on (its rule, RDATE and EXDATE, skipping the
// occurrences its overrides stand for) is searched on a thread of its own
// (bounded, see ICalReminderCalendar::findNext) and written as a file of
// its own when found, with the overrides of later occurrences (see
// ICalReminderCalendar::continuedSeries), unless the completed file
// changed meanwhile. Overrides of the series that another file of the list
// keeps apart (its UID, no task of it) count too, as the last complete read
// found them (nothing more is read for a completion); their files stay as
// they are. When no next occurrence is found the task stays
// completed without one and `notice` says so. The completed task names the
// file it made; reopening it takes that file back (its series lines and
// overrides come home) when nobody has changed it since, else keeps both
// and says so.
//
// The root and each list are watched; changes, outside ones and our own
// writes alike, settle 0.25 s on the scheduler, then `changed()` is emitted.
// A root we may read but not write is `readOnly`: its tasks are read, every
// write fails.
//
// A write killed half-way leaves its hidden temporary file; the first read
// of a root removes ours (".<name>.tmp-<hex>", regular, owned by us and
// untouched for ten minutes), nothing else.
class ICalReminderStore final : public ReminderStore {
    Q_OBJECT
public:
    static constexpr const char *folderKey = "reminders.folder";
    static constexpr const char *defaultListKey = "reminders.defaultList";
    static constexpr double settleSeconds = 0.25;

    // What the process may do with a folder. Tests replace the probe: mode
    // bits deny nothing to root.
    struct FolderPermissions {
        bool readable = false;
        bool writable = false;
    };
    using PermissionProbe = std::function<FolderPermissions(const QString &path)>;

    explicit ICalReminderStore(QObject *parent = nullptr);
    ~ICalReminderStore() override;

    // $XDG_DATA_HOME/com.personal.Tarrowin/reminders
    static QString defaultRootPath();
    // The chosen folder, else the default one.
    QString rootPath() const;
    // A fixed root in place of the defaults key (tools and benchmarks);
    // empty to follow the key again. A fixed root counts as chosen.
    void setRootPathOverride(const QString &path) { m_rootOverride = path; }
    void setPermissionProbe(PermissionProbe probe) { m_probe = std::move(probe); }

    ReminderAuthorizationStatus authorizationStatus() const override;
    void requestFullAccess(std::function<void(bool, std::optional<QString>)> answer) override;
    QList<ReminderList> lists() const override;
    std::optional<ReminderList> defaultListForNewReminders() const override;
    quint64 fetchReminders(FetchCompletion completion) override;
    void cancelFetchRequest(quint64 request) override;
    ReminderWriteResult save(const NewReminder &reminder, const ReminderList &list, const QDateTime &now) override;
    ReminderWriteResult setCompleted(const QString &identifier, bool completed, const QDateTime &now) override;
    ReminderWriteResult remove(const QString &identifier) override;

    // Reads the folder on the calling thread (the pool's work; benchmarks).
    // Where a task is: its file and its place in it.
    struct TaskLocation {
        QString path;
        ICalReminderCalendar::TaskLocator task;
    };
    struct ScanOutput {
        ReminderFetchResult result;
        QHash<QString, TaskLocation> index; // identifier -> task
        QSet<QString> unreadable;      // "<path>\n<mtime>" of every unreadable file
        QSet<QString> unknownZones;    // "\ntime zone\n<TZID>" of every zone nobody knows
        bool cancelled = false;
    };
    // What was read of each file, by path, to be kept while it is unchanged.
    // A task of a file, or one occurrence of it that an override stands
    // for (`occurrence`, see ICalReminderCalendar::TaskLocator).
    struct ParsedTask {
        QString uid;
        int ordinal = 0; // the task's place among the file's tasks
        QString occurrence;
        ReminderRecord record; // without identifiers
    };
    struct ParsedFile {
        QByteArray stamp; // size, modification time and inode
        bool readable = false;
        QString problem; // why it is not read, for the diagnostics (else empty)
        QStringList uids; // of every task of the file, shown or not, in order
        QList<ParsedTask> tasks; // in the file's order
        QStringList unknownZones; // TZIDs neither the file nor the system knows
        // Its text when it keeps an override apart from its series (see
        // ICalReminderCalendar::holdsOverrideApart), else empty.
        QByteArray overridesApart;
    };
    using ParseCache = QHash<QString, ParsedFile>;
    static ScanOutput scan(const QString &root, const std::atomic<bool> *cancelled,
                           const QSet<QString> &alreadyReported, ParseCache *cache = nullptr);

signals:
    // A repeating task's next occurrence was written, or the search for it
    // ended without one, or its result was dropped as stale.
    void occurrenceSearchFinished(const QString &identifier);

private:
    struct Shared; // state read and written by pool threads
    std::optional<TaskLocation> locationOf(const QString &identifier) const;
    void ensureWatching();
    void scheduleSettle();
    QByteArray folderSignature() const;
    void beginOwnWrite();
    void noteOwnWrite();
    struct SeriesWrite;
    void searchNextOccurrence(std::shared_ptr<SeriesWrite> write);
    // The searches' threads: owned, cancelled and joined when the store
    // goes, so none outlives it.
    struct Search {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<std::atomic<bool>> finished; // set as the thread's last act
    };
    std::list<Search> m_searches;
    void continueSeries(const std::shared_ptr<SeriesWrite> &write);

    PermissionProbe m_probe;
    QString m_rootOverride;
    std::shared_ptr<Shared> m_shared;
    quint64 m_nextRequest = 0;
    QFileSystemWatcher *m_watcher = nullptr;
    QString m_watchedRoot;
    QByteArray m_knownSignature;
    bool m_outsideChangePending = false;
    bool m_ownChangePending = false;
    QString m_sweptRoot; // the root whose stale temporary files were removed
    TaskSlot m_settle;
};
