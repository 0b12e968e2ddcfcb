/*
 * Keeps reminders as iCalendar files, one folder per list under a root folder, and serves them
 * through the ReminderStore interface. A fetch scans the files on a pool thread and commits an
 * index from identifier to file and task. Writes look a task up in that index, read its file
 * again, edit the text and replace the file. Shared, under its mutex, joins the two sides and can
 * outlive the store. Completing a repeating task also starts a search thread, whose queued answer
 * writes the next occurrence. A folder watcher and a signature of the files turn changes into
 * announcements.
 */
#include "platform/linux/ICalReminderStore.h"

#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"
#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderCalendar.h"
#include "platform/linux/ICalReminderFiles.h"
#include "foundation/WorkThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// Domain of the store's own failures: code 1 is a file that can't be read as tasks, code 2 a list
// that doesn't exist. System errors go under POSIX with their errno instead.
constexpr const char *errorDomain = "ICalReminderStore";
// The folder name doubles as the list's identifier; the title and colour below go into small files
// inside that folder.
constexpr const char *defaultListFolder = "tasks";
constexpr const char *defaultListTitle = "提醒事项";
constexpr const char *defaultListColor = "#F58F29";

QString posixErrorText(int error)
{
    // strerror answers in the encoding of the current locale, which need not be UTF-8.
    return QString::fromLocal8Bit(std::strerror(error));
}

ReminderWriteResult posixFailure(int error)
{
    return ReminderWriteResult::failure(QStringLiteral("POSIX"), error, posixErrorText(error));
}

ReminderWriteResult unreadableFailure()
{
    return ReminderWriteResult::failure(QString::fromLatin1(errorDomain), 1, QStringLiteral("无法读取提醒事项文件"));
}

ICalReminderStore::FolderPermissions probeWithAccess(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    // The first answer is for reading, the second for writing. Both also ask for X_OK, since files
    // in a folder can't be reached without search permission. AT_EACCESS checks the effective
    // user, the one that opening a file would be judged by. For an ordinary owner, mode 0500 gives
    // true and false, which authorizationStatus reports as readOnly.
    return {::faccessat(AT_FDCWD, p.constData(), R_OK | X_OK, AT_EACCESS) == 0,
            ::faccessat(AT_FDCWD, p.constData(), W_OK | X_OK, AT_EACCESS) == 0};
}

} // namespace

// ---- state shared with the pool ---------------------------------------------------

struct ICalReminderStore::Shared {
    // Guards every field below: pool threads commit reads while the store's own methods look up
    // and note writes.
    QMutex mutex;
    // One cancel flag for each read still registered. The number of entries also tells commit
    // whether other reads are running.
    QHash<quint64, std::shared_ptr<std::atomic<bool>>> requests;
    // The last committed scan with later writes applied. A task missing here can't be completed or
    // removed.
    QHash<QString, TaskLocation> index;
    // Unreadable files and unknown zones met by committed reads; each new read is handed a copy.
    QSet<QString> reported;
    // Each read works on its own copy of this cache and puts it back on commit. setCompleted also
    // takes from it the overrides that other files keep apart.
    ParseCache parsed;
    // Writes since the reads still running started: applied over their index.
    quint64 writeSequence = 0;
    struct IndexChange {
        quint64 sequence;
        QString identifier;
        std::optional<TaskLocation> location; // nothing: removed
    };
    // Kept in the order of the writes, so that a replay ends with the latest state of an
    // identifier.
    QList<IndexChange> recentWrites;

    // Call it once the file is written or gone. It changes the index at once, so the next write
    // finds the task without a new read, and logs the change for reads that may have scanned the
    // folder too early to see it.
    void noteWrite(const QString &identifier, std::optional<TaskLocation> location)
    {
        QMutexLocker lock(&mutex);
        ++writeSequence;
        if (location)
            index.insert(identifier, *location);
        else
            index.remove(identifier);
        recentWrites.append({writeSequence, identifier, std::move(location)});
    }

    // Replaces the index with the scan, then replays the writes the scan may have missed. For a
    // read that started at sequence 4, change 4 is skipped because its file was already in place,
    // while 5 and 6 are applied again. Without the replay a task saved during the scan would
    // vanish from the index until the next read.
    void commit(const ScanOutput &out, quint64 startedAt, ParseCache *cache)
    {
        QMutexLocker lock(&mutex);
        index = out.index;
        for (const IndexChange &change : std::as_const(recentWrites)) {
            if (change.sequence <= startedAt)
                continue;
            if (change.location)
                index.insert(change.identifier, *change.location);
            else
                index.remove(change.identifier);
        }
        reported.unite(out.unreadable);
        reported.unite(out.unknownZones);
        if (cache)
            parsed = std::move(*cache);
        // Changes older than every running read are no longer needed.
        if (requests.size() <= 1)
            recentWrites.clear();
    }
};

// ---- the store ------------------------------------------------------------------

std::unique_ptr<ReminderStore> ReminderStore::create()
{
    return std::make_unique<ICalReminderStore>();
}

ICalReminderStore::ICalReminderStore(QObject *parent)
    : ReminderStore(parent)
    , m_probe(probeWithAccess)
    , m_shared(std::make_shared<Shared>())
{
}

ICalReminderStore::~ICalReminderStore()
{
    {
        // Running reads are told to stop but are not waited for: they hold Shared by shared_ptr
        // and nothing of the store itself.
        QMutexLocker lock(&m_shared->mutex);
        for (const auto &flag : std::as_const(m_shared->requests))
            flag->store(true);
    }
    // A search gives up at its next step; what it posted to the store goes
    // with the store.
    for (Search &search : m_searches)
        search.cancelled->store(true);
    // Joined in a second loop, after all flags are raised, so the searches wind down side by side.
    // Destroying a std::thread that is still joinable would end the program.
    for (Search &search : m_searches)
        search.thread.join();
}

QString ICalReminderStore::defaultRootPath()
{
    return AppIdentity::dataDirectory() + QStringLiteral("/reminders");
}

QString ICalReminderStore::rootPath() const
{
    // An override comes first, then the folder from the user's settings, then the default. Roots
    // are compared as strings elsewhere, so cleanPath matters: "/srv/tasks/" and "/srv/tasks" must
    // come out the same.
    if (!m_rootOverride.isEmpty())
        return QDir::cleanPath(m_rootOverride);
    const QString chosen = UserDefaults::standard().stringValue(QString::fromLatin1(folderKey)).value_or(QString());
    return chosen.trimmed().isEmpty() ? defaultRootPath() : QDir::cleanPath(chosen);
}

ReminderAuthorizationStatus ICalReminderStore::authorizationStatus() const
{
    // The status is worked out from the disk at each call and not cached, so it follows folders
    // that appear, vanish or change permissions.
    const QString root = rootPath();
    const bool chosen = root != defaultRootPath();
    struct stat st {};
    if (::stat(QFile::encodeName(root).constData(), &st) != 0) {
        // A missing default folder is notDetermined, which requestFullAccess answers by creating
        // it. A missing chosen folder is unavailable and is not created. ENOTDIR, where part of
        // the path is not a folder, counts as missing for the default root alone.
        if (errno == ENOENT || (errno == ENOTDIR && !chosen))
            return chosen ? ReminderAuthorizationStatus::unavailable : ReminderAuthorizationStatus::notDetermined;
        // The folder may exist, but one of its parents can't be searched.
        if (errno == EACCES)
            return ReminderAuthorizationStatus::denied;
        return ReminderAuthorizationStatus::unavailable;
    }
    if (!S_ISDIR(st.st_mode))
        return ReminderAuthorizationStatus::unavailable;
    const FolderPermissions permissions = m_probe(root);
    if (permissions.readable && permissions.writable)
        return ReminderAuthorizationStatus::fullAccess;
    if (permissions.writable)
        return ReminderAuthorizationStatus::writeOnly;
    if (permissions.readable)
        return ReminderAuthorizationStatus::readOnly;
    return ReminderAuthorizationStatus::denied;
}

// Creates the default folder and its first list when nothing is there yet, and otherwise reports
// the present status. The else-if chain stops at the first failure, and its text goes to the
// answer. EEXIST from mkdir or from the two small files is accepted, so a folder, title or colour
// that turned up in the meantime stays as it is.
void ICalReminderStore::requestFullAccess(std::function<void(bool, std::optional<QString>)> answer)
{
    using namespace ICalReminderFiles;
    std::optional<QString> error;
    if (authorizationStatus() == ReminderAuthorizationStatus::notDetermined) {
        const QString root = rootPath();
        const QString list = root + u'/' + QString::fromLatin1(defaultListFolder);
        QFileInfo parent(root);
        if (const int made = SafeDataFile::makePrivateFolder(parent.absolutePath()))
            error = QStringLiteral("%1: %2").arg(parent.absolutePath(), posixErrorText(made));
        else if (::mkdir(QFile::encodeName(root).constData(), 0700) != 0 && errno != EEXIST)
            error = QStringLiteral("%1: %2").arg(root, posixErrorText(errno));
        else if (::mkdir(QFile::encodeName(list).constData(), 0700) != 0 && errno != EEXIST)
            error = QStringLiteral("%1: %2").arg(list, posixErrorText(errno));
        else if (auto e = writeAtomically(list, QStringLiteral("displayname"), QByteArray(defaultListTitle), 0600, false);
                 e && *e != EEXIST)
            error = QStringLiteral("%1: %2").arg(list, posixErrorText(*e));
        else if (auto e = writeAtomically(list, QStringLiteral("color"), QByteArray(defaultListColor), 0600, false);
                 e && *e != EEXIST)
            error = QStringLiteral("%1: %2").arg(list, posixErrorText(*e));
        if (!error)
            ensureWatching();
    }
    // Asked again after the folders were made: a root that exists may still be read-only, and then
    // access is refused without an error text.
    const bool granted = !error && authorizationStatus() == ReminderAuthorizationStatus::fullAccess;
    // Queued, so the answer doesn't run inside this call, and Qt drops it if the store is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [answer = std::move(answer), granted, error] { answer(granted, error); }, Qt::QueuedConnection);
}

QList<ReminderList> ICalReminderStore::lists() const
{
    return ICalReminderFiles::readLists(rootPath());
}

std::optional<ReminderList> ICalReminderStore::defaultListForNewReminders() const
{
    const QList<ReminderList> all = lists();
    if (all.isEmpty())
        return std::nullopt;
    // The setting may be empty or name a list that has since been deleted; the first list then
    // stands in.
    const QString wanted =
        UserDefaults::standard().stringValue(QString::fromLatin1(defaultListKey)).value_or(QString());
    for (const ReminderList &list : all) {
        if (list.identifier == wanted)
            return list;
    }
    return all.first();
}

quint64 ICalReminderStore::fetchReminders(FetchCompletion completion)
{
    using namespace ICalReminderFiles;
    // Watching starts before the scan, so that a change made while the files are being read still
    // raises an event.
    ensureWatching();
    const QString root = rootPath();
    // Leftover temporary files are cleared once per root, and just when the folder is writable.
    // Without full access m_sweptRoot stays unset, so a later fetch tries again.
    if (m_sweptRoot != root && authorizationStatus() == ReminderAuthorizationStatus::fullAccess) {
        m_sweptRoot = root;
        for (const QString &list : subfolders(root))
            removeStaleTemporaries(root + u'/' + list);
    }
    const quint64 request = ++m_nextRequest;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    QSet<QString> reported;
    quint64 startedAt = 0;
    ParseCache parsed;
    {
        QMutexLocker lock(&m_shared->mutex);
        // Registered under the same lock that copies writeSequence. Another read committing from
        // now on counts at least two requests and keeps recentWrites, which this read will need
        // for its own replay.
        m_shared->requests.insert(request, flag);
        reported = m_shared->reported;
        startedAt = m_shared->writeSequence;
        parsed = m_shared->parsed;
    }
    // Captures the shared state and not the store, so the read may finish after the store is gone.
    // The completion runs on this pool thread, and its receiver has to move to its own thread if
    // it needs to.
    WorkThreads::pool().start([shared = m_shared, root, flag, request, reported, startedAt,
                                          parsed = std::move(parsed), completion = std::move(completion)]() mutable {
        const ScanOutput out = scan(root, flag.get(), reported, &parsed);
        // Loaded again because the cancel may come after the scan's last look at the flag. A
        // cancelled read commits nothing and its completion isn't called.
        const bool cancelled = out.cancelled || flag->load();
        if (!cancelled)
            shared->commit(out, startedAt, &parsed);
        {
            // Taken out after commit, which counts this read too: a size of one there means that
            // no other read is running.
            QMutexLocker lock(&shared->mutex);
            shared->requests.remove(request);
        }
        if (!cancelled)
            completion(out.result);
    });
    return request;
}

void ICalReminderStore::cancelFetchRequest(quint64 request)
{
    QMutexLocker lock(&m_shared->mutex);
    // A finished or unknown request yields a null flag, so cancelling late does nothing.
    if (const auto flag = m_shared->requests.value(request))
        flag->store(true);
}

std::optional<ICalReminderStore::TaskLocation> ICalReminderStore::locationOf(const QString &identifier) const
{
    // Returns a copy made under the lock, since a commit on a pool thread may replace the whole
    // index right afterwards.
    QMutexLocker lock(&m_shared->mutex);
    const auto it = m_shared->index.constFind(identifier);
    if (it == m_shared->index.constEnd())
        return std::nullopt;
    return *it;
}

// Builds a new calendar holding one task, writes it as a file of its own, and enters it in the
// index so that it can be completed or removed before the next read.
ReminderWriteResult ICalReminderStore::save(const NewReminder &reminder, const ReminderList &list,
                                            const QDateTime &now)
{
    using namespace ICalReminderCalendar;
    using namespace ICalReminderFiles;
    const QString root = rootPath();
    // The list must be one of ours as it is now, never a path from outside.
    if (!subfolders(root).contains(list.identifier))
        return ReminderWriteResult::failure(QString::fromLatin1(errorDomain), 2, QStringLiteral("提醒事项列表不存在"));
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);

    ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//com.personal.Tarrowin//Tarrowin//ZH"));
    // Belongs to the calendar once it is added, as the properties and the alarm belong to their
    // parents; ComponentPtr frees the whole tree.
    icalcomponent *todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
    icalcomponent_add_component(calendar.get(), todo);
    icalcomponent_add_property(todo, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(todo, icalproperty_new_created(icalUtc(now)));
    stamp(todo, now, true);
    icalcomponent_add_property(todo, icalproperty_new_summary(reminder.title.toUtf8().constData()));
    if (reminder.notes)
        icalcomponent_add_property(todo, icalproperty_new_description(reminder.notes->toUtf8().constData()));
    if (reminder.location)
        icalcomponent_add_property(todo, icalproperty_new_location(reminder.location->toUtf8().constData()));
    if (reminder.due)
        icalcomponent_add_property(todo, icalproperty_new_due(icalComponents(*reminder.due)));
    // iCalendar priorities run from 1, the highest, to 9, and 0 means undefined. A reminder with 0
    // or a value out of range gets no PRIORITY line.
    if (reminder.priority >= 1 && reminder.priority <= 9)
        icalcomponent_add_property(todo, icalproperty_new_priority(reminder.priority));
    // Each category gets a property of its own, and blank ones are left out.
    for (const QString &category : reminder.categories) {
        if (!category.trimmed().isEmpty())
            icalcomponent_add_property(todo, icalproperty_new_categories(category.toUtf8().constData()));
    }
    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    // A due date without a time of day names no moment to ring at, so it gets no alarm.
    if (reminder.addsAlarmAtDue && reminder.due && reminder.due->hasTime()) {
        icalcomponent *alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(reminder.title.toUtf8().constData()));
        // With a null time libical writes the trigger as a duration, here zero. RELATED=END counts
        // it from the end of the task, which for a to-do is its DUE, so the alarm falls exactly at
        // the due time. Without that parameter it would count from the start.
        icaltriggertype trigger {};
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_null_duration();
        icalproperty *p = icalproperty_new_trigger(trigger);
        icalproperty_add_parameter(p, icalparameter_new_related(ICAL_RELATED_END));
        icalcomponent_add_property(alarm, p);
        icalcomponent_add_component(todo, alarm);
    }

    const QString dir = root + u'/' + list.identifier;
    const QString name = uid + QStringLiteral(".ics");
    // Has to come before the file is touched; see beginOwnWrite.
    beginOwnWrite();
    if (const auto error = writeAtomically(dir, name, serialized(calendar.get()), 0600, false))
        return posixFailure(*error);
    const QString identifier = list.identifier + u'/' + uid;
    // The file holds this one task, hence position 0 and no occurrence.
    m_shared->noteWrite(identifier, TaskLocation {dir + u'/' + name, {uid, 0, {}}});
    noteOwnWrite();
    return ReminderWriteResult::saved(identifier);
}

namespace {

// A task file read for a write: its text for the edit, libical's reading
// for the meaning, and the task the write is for in both.
struct TaskForWrite {
    QByteArray bytes;
    ICalReminderCalendar::ComponentPtr top;
    std::optional<ICalTaskText::Document> doc;
    // When set, the fields that come from later steps are still empty, so callers return it before
    // using anything else.
    std::optional<ReminderWriteResult> failure;
    qsizetype position = -1;            // among the file's tasks
    qsizetype taskCount = 0;
    // Borrowed from top, as override is, while the two text pointers belong to doc. They are valid
    // as long as this struct keeps both.
    icalcomponent *todo = nullptr;      // libical's reading of the task
    ICalTaskText::Component *text = nullptr; // the task's lines
    // The override of the task's current occurrence, when it has one: what
    // is shown of the task.
    icalcomponent *override = nullptr;
    ICalTaskText::Component *overrideText = nullptr;
    // The write is for that one occurrence (the override), not the task.
    bool isOccurrence = false;
};

// Reads the file once and parses it twice, then pairs libical's components with the text's by
// their index. Callers judge the task by the first and edit the second, so the lines they don't
// touch stay as written.
TaskForWrite readForWrite(const QString &path, const ICalReminderCalendar::TaskLocator &locator)
{
    using namespace ICalReminderCalendar;
    TaskForWrite task;
    // A link is never read through nor replaced (it became one since the
    // last read).
    struct stat st {};
    // A failed lstat is let through: the read below then reports the file as missing or unreadable
    // itself.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        task.failure = unreadableFailure();
        return task;
    }
    const SafeDataFile::ReadResult read = SafeDataFile::read(path, ICalReminderFiles::maximumTaskFileBytes);
    if (read.status == SafeDataFile::ReadResult::Status::missing) {
        task.failure = ReminderWriteResult::notFound();
        return task;
    }
    if (!read.isRead()) {
        task.failure = ReminderWriteResult::failure(QStringLiteral("POSIX"), EIO, read.problem);
        return task;
    }
    task.bytes = read.bytes;
    task.top = parseCalendar(read.bytes);
    if (task.top)
        task.doc = ICalTaskText::Document::parse(read.bytes);
    if (!task.top || !task.doc) {
        task.failure = unreadableFailure();
        return task;
    }
    const QList<icalcomponent *> meant = tasks(task.top.get());
    const QList<ICalTaskText::Component *> lines = tasks(*task.doc);
    // The pairing goes by index alone. If libical saw 3 tasks and the text 2, index 1 could mean
    // different tasks and the wrong one would be edited.
    if (meant.size() != lines.size()) {
        task.failure = unreadableFailure(); // libical and the text disagree on the tasks
        return task;
    }
    task.taskCount = meant.size();
    task.position = locate(*task.doc, locator);
    // The file is still there, but the task has left it since the index was made.
    if (task.position < 0) {
        task.failure = ReminderWriteResult::notFound();
        return task;
    }
    task.todo = meant.at(task.position);
    task.text = lines.at(task.position);
    icalcomponent *shown = nullptr;
    const QList<icalcomponent *> overrides = overridesIn(task.top.get());
    // For a whole task the current override is optional and may be null. For a single occurrence a
    // missing override means there is nothing to write to.
    if (locator.occurrence.isEmpty()) {
        shown = currentOverride(task.top.get(), task.todo, overrides);
    } else {
        // One occurrence of the task: the override that stands for it.
        for (icalcomponent *o : overridesOf(task.todo, overrides)) {
            if (instantText(icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY), task.top.get())
                == locator.occurrence) {
                shown = o;
                break;
            }
        }
        if (!shown) {
            task.failure = ReminderWriteResult::notFound();
            return task;
        }
        task.isOccurrence = true;
    }
    if (shown) {
        // Looked up among all to-dos, because task.position counts tasks alone. With the task
        // first and its override second, at is 1 and the override's lines are all.at(1). The sizes
        // must agree for the same reason as above.
        const qsizetype at = allTodos(task.top.get()).indexOf(shown);
        const QList<ICalTaskText::Component *> all = task.doc->todos();
        if (at < 0 || all.size() != allTodos(task.top.get()).size()) {
            task.failure = unreadableFailure();
            return task;
        }
        task.override = shown;
        task.overrideText = all.at(at);
    }
    return task;
}

// The names we give the occurrences we make.
bool isOurUid(const QByteArray &uid)
{
    // The form of QUuid without braces, in lower case. setCompleted turns the value, read from a
    // task file, into a file name, and this form holds no slash or dot that could lead to another
    // folder.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return form.match(QString::fromLatin1(uid)).hasMatch();
}

QString titleOf(icalcomponent *todo)
{
    const QString title = ICalReminderCalendar::text(icalcomponent_get_summary(todo));
    return title.isEmpty() ? QStringLiteral("未命名提醒") : title;
}

} // namespace

// A completed occurrence of a repeating task waiting for its next one.
struct ICalReminderStore::SeriesWrite {
    // Everything the search and the later write need is carried along, so the search thread
    // doesn't read the store's shared state.
    QString identifier;
    QString path;
    ICalReminderCalendar::TaskLocator task;
    QString title;
    mode_t mode = 0600;
    // Compared byte for byte with the file when the search is over, to tell whether anyone changed
    // it meanwhile.
    QByteArray written; // the completed file as we wrote it
    ICalReminderCalendar::SeriesQuery query;
    // Files of the list that keep overrides of the series apart, as last read.
    QList<QByteArray> overridesApart;
    QDateTime now;
    // Filled in by the search thread and read by continueSeries after the queued call.
    ICalReminderCalendar::NextTimes found;
};

// Completes or reopens a task, or one occurrence of it, and writes the file at once. For a
// repeating task the next occurrence isn't part of the answer: it is searched for afterwards and
// written by continueSeries. Reopening undoes that step when the next occurrence is still as it
// was made.
ReminderWriteResult ICalReminderStore::setCompleted(const QString &identifier, bool completed, const QDateTime &now)
{
    using namespace ICalReminderCalendar;
    using namespace ICalReminderFiles;
    const std::optional<TaskLocation> location = locationOf(identifier);
    if (!location)
        return ReminderWriteResult::notFound();
    const QString *path = &location->path;
    // Read again: edits made since the last read stay.
    TaskForWrite task = readForWrite(*path, location->task);
    if (task.failure)
        return *task.failure;
    icalcomponent *todo = task.todo;
    ICalTaskText::Document &doc = *task.doc;
    ICalTaskText::Component *text = task.text;

    struct stat st {};
    // The replaced file keeps its permissions. The mask drops the file type: 0100644 becomes 0644.
    const mode_t mode = ::stat(QFile::encodeName(*path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    const QFileInfo info(*path);
    const QString dir = info.absolutePath();
    ReminderWriteResult result = ReminderWriteResult::saved(identifier);

    std::optional<SeriesQuery> series;
    QString madeIdentifier; // the occurrence this reopening removes
    QString madePath;
    // What is shown of the task: its current occurrence's override when it
    // has one (that occurrence is completed or reopened there, as other
    // clients read it, and in the task itself, which stands for the same
    // occurrence); or the one occurrence the write is for.
    icalcomponent *shown = task.override ? task.override : todo;
    // A cancelled task is never completed (nor reopened).
    if (isCancelled(shown))
        return ReminderWriteResult::notFound();
    const bool shownCompleted = recordFor(shown).isCompleted;
    if (shownCompleted == completed)
        return result; // as asked already: nothing is written
    // Kept apart from shownCompleted, because an override and its task can differ. A task that is
    // already completed must not start its series a second time.
    const bool taskCompleted = recordFor(todo).isCompleted;
    if (task.overrideText) {
        if (completed)
            markCompleted(doc, task.overrideText, now);
        else
            markPending(doc, task.overrideText, now);
    }
    if (task.isOccurrence) {
        // That occurrence alone: the series goes on as it was. When it is
        // the first day of a change of it and the later ones that the task
        // has gone past, the task takes the change on (a file an earlier
        // version left so), so that todoman shows the days after it changed.
        if (completed && !taskCompleted && changesLaterOccurrences(task.override)
            && rangeOverride(task.top.get(), todo, overridesIn(task.top.get())) == task.override)
            takeOnChangeInPlace(doc, task.position, task.top.get(), task.override, now);
    } else if (completed) {
        if (!taskCompleted) {
            // Taken from libical's reading, which the text edits don't alter. When it comes back
            // empty, no search is started.
            series = seriesQuery(task.top.get(), todo);
            markCompleted(doc, text, now);
        }
    } else if (taskCompleted) {
        // The completed file names the occurrence that followed it and keeps a digest of that
        // file. If the digest still matches, the series is taken back and the follower removed. If
        // the follower was changed or can't be read, both stay and the user gets a notice. If it
        // is missing, the task is simply reopened.
        const QByteArray next = propertyText(text, nextOccurrenceProperty).trimmed();
        const QByteArray digest = propertyText(text, nextDigestProperty).trimmed();
        if (isOurUid(next)) {
            const QString candidate = dir + u'/' + QString::fromLatin1(next) + QStringLiteral(".ics");
            const SafeDataFile::ReadResult made = SafeDataFile::read(candidate, maximumTaskFileBytes);
            if (made.isRead() && digestOf(made.bytes) == digest) {
                // Nobody changed it: the series goes on from this one again.
                if (takeBackSeries(doc, text, made.bytes)) {
                    madePath = candidate;
                    // The list folder is the part before the first slash: "tasks/abc" gives
                    // "tasks".
                    madeIdentifier = identifier.section(u'/', 0, 0) + u'/' + QString::fromLatin1(next);
                }
            } else if (made.status != SafeDataFile::ReadResult::Status::missing) {
                result.notice = QStringLiteral("已恢复“%1”。它的下一次已被改动，两项都保留，没有丢失任何内容。")
                                    .arg(titleOf(todo));
            }
        }
        markPending(doc, text, now);
    }

    beginOwnWrite();
    const QByteArray bytes = doc.bytes();
    if (const auto error = writeAtomically(dir, info.fileName(), bytes, mode, true))
        return posixFailure(*error);
    // Removed after the reopened file is on disk. In the other order a failed write would lose the
    // next occurrence while the task stayed completed.
    if (!madePath.isEmpty() && ::unlink(QFile::encodeName(madePath).constData()) == 0)
        m_shared->noteWrite(madeIdentifier, std::nullopt);
    noteOwnWrite();

    if (series) {
        auto write = std::make_shared<SeriesWrite>();
        write->identifier = identifier;
        write->path = *path;
        // The position comes from the read just made and not from the index, which may be older
        // than the file.
        write->task = {location->task.uid, int(task.position), {}};
        write->title = titleOf(todo);
        write->mode = mode;
        write->written = bytes;
        write->query = std::move(*series);
        // Overrides of the series other files of the list keep apart (as
        // the last read found them: nothing is read here).
        const QStringList uids = seriesUids(todo);
        {
            QMutexLocker lock(&m_shared->mutex);
            // A file with several tasks appears several times in the index, but its overrides are
            // wanted once.
            QSet<QString> seen;
            for (const TaskLocation &other : std::as_const(m_shared->index)) {
                if (other.path == *path || seen.contains(other.path) || !uids.contains(other.task.uid)
                    || QFileInfo(other.path).absolutePath() != dir)
                    continue;
                seen.insert(other.path);
                const QByteArray bytes = m_shared->parsed.value(other.path).overridesApart;
                if (!bytes.isEmpty())
                    write->overridesApart.append(bytes);
            }
        }
        write->now = now;
        searchNextOccurrence(std::move(write));
    }
    return result;
}

void ICalReminderStore::searchNextOccurrence(std::shared_ptr<SeriesWrite> write)
{
    // A thread of its own: a rule libical walks slowly never holds up the
    // main thread nor a thread of the shared pool. The store owns it: the
    // answer is posted to the store and the store joins the thread before
    // it goes.
    for (auto it = m_searches.begin(); it != m_searches.end();) {
        // Threads that have raised finished are joined here, so the wait is negligible. One still
        // searching is left for a later call or the destructor.
        if (!it->finished->load()) {
            ++it;
            continue;
        }
        it->thread.join(); // it has nothing left to do
        it = m_searches.erase(it);
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    QPointer<ICalReminderStore> self(this);
    std::thread thread([this, self, write = std::move(write), cancelled, finished] {
        if (!write->overridesApart.isEmpty())
            ICalReminderCalendar::addOverriddenApart(write->query, write->written, write->task, write->overridesApart);
        // The step limit bounds a rule without a near next time, and the flag lets the destructor
        // cut the search short.
        write->found = ICalReminderCalendar::findNext(write->query, ICalReminderCalendar::maximumSearchSteps,
                                                      cancelled.get());
        if (!cancelled->load()) {
            // Posting to the store is possible from here because its destructor joins this thread
            // first. The call is queued, so continueSeries runs on the store's own thread.
            QMetaObject::invokeMethod(
                this,
                [self, write] {
                    if (self)
                        self->continueSeries(write);
                },
                Qt::QueuedConnection);
        }
        // Raised last, after the answer is posted, so that whoever sees it knows the thread has no
        // work left.
        finished->store(true);
    });
    // The lambda holds its own copies of both flags, so they can be moved from here.
    m_searches.push_back(Search{std::move(thread), std::move(cancelled), std::move(finished)});
}

// Second half of completing a repeating task, run when the search has an answer. It writes two
// files: the next occurrence as a new one, then the completed file updated to go with it.
void ICalReminderStore::continueSeries(const std::shared_ptr<SeriesWrite> &write)
{
    using namespace ICalReminderCalendar;
    using namespace ICalReminderFiles;
    using Outcome = NextTimes::Outcome;
    // Emitted on every way out, the stale and failed ones too, so a listener can rely on it to
    // know that the search is over.
    const auto finish = qScopeGuard([&] { emit occurrenceSearchFinished(write->identifier); });
    // Stale when the completed file changed since (reopened, edited).
    const SafeDataFile::ReadResult now = SafeDataFile::read(write->path, maximumTaskFileBytes);
    // Ends quietly: after a reopening or an edit the times found no longer belong to what is in
    // the file.
    if (!now.isRead() || now.bytes != write->written)
        return;
    if (write->found.outcome == Outcome::notFound) {
        emit notice(write->identifier, QStringLiteral("“%1”已完成。它的重复规则在 %2 年内没有下一次，因此没有新建下一次。")
                        .arg(write->title)
                        .arg(searchYears));
        return;
    }
    // The rule has come to its regular end, which needs no notice, unlike a search that found
    // nothing within its range of years.
    if (write->found.outcome == Outcome::ended)
        return;
    const QString nextUid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<SeriesStep> step = continuedSeries(write->written, write->task, write->found, nextUid, write->now,
                                                         write->overridesApart);
    if (!step)
        return;
    const QByteArray *next = &step->next;

    const QFileInfo info(write->path);
    const QString dir = info.absolutePath();
    const QString nextName = nextUid + QStringLiteral(".ics");
    beginOwnWrite();
    // The next occurrence first: a failure leaves the series as it was.
    if (const auto error = writeAtomically(dir, nextName, *next, write->mode, false)) {
        emit notice(write->identifier, QStringLiteral("“%1”已完成，但无法写入它的下一次：%2").arg(write->title, posixErrorText(*error)));
        return;
    }
    // If this second write fails the new file is taken away again. Otherwise the next occurrence
    // would stand beside a completed file that knows nothing of it, and reopening could not take
    // it back.
    if (const auto error = writeAtomically(dir, info.fileName(), step->completedAfter, write->mode, true)) {
        ::unlink(QFile::encodeName(dir + u'/' + nextName).constData());
        emit notice(write->identifier, QStringLiteral("“%1”已完成，但无法写入它的下一次：%2").arg(write->title, posixErrorText(*error)));
        return;
    }
    // Entered in the index when both files are in place, since a failure above may still remove
    // the new one.
    m_shared->noteWrite(write->identifier.section(u'/', 0, 0) + u'/' + nextUid,
                        TaskLocation {dir + u'/' + nextName, {nextUid, 0, {}}});
    noteOwnWrite();
}

// Takes one of three ways: a single occurrence is cut out of its series, a task sharing its file
// is cut out of the text, and a task alone in its file goes with the file.
ReminderWriteResult ICalReminderStore::remove(const QString &identifier)
{
    const std::optional<TaskLocation> location = locationOf(identifier);
    if (!location)
        return ReminderWriteResult::notFound();
    const QString &path = location->path;
    TaskForWrite task = readForWrite(path, location->task);
    if (task.failure) {
        // The task is gone already, so its index entry goes as well. Other failures keep the
        // entry, because the task may still be there.
        if (task.failure->status == ReminderWriteResult::Status::notFound)
            m_shared->noteWrite(identifier, std::nullopt);
        return *task.failure;
    }
    // Includes the task's overrides, which would otherwise stay behind in the file without their
    // series.
    QList<const ICalTaskText::Component *> own = ICalReminderCalendar::taskWithOverrides(*task.doc, task.position);
    bool keepFile = task.taskCount > 1;
    if (task.isOccurrence) {
        // One occurrence goes: its override, and the series names it in
        // EXDATE, so that no client brings it back.
        icalproperty *rid = icalcomponent_get_first_property(task.override, ICAL_RECURRENCEID_PROPERTY);
        // EXDATE has to repeat the form of the RECURRENCE-ID, with its zone and its date-only
        // flag. A date with a time would not match an all-day occurrence, and clients would show
        // it again.
        icalproperty *exdate = icalproperty_new_exdate(ICalReminderCalendar::valueOf(rid));
        if (icalparameter *tz = icalproperty_get_first_parameter(rid, ICAL_TZID_PARAMETER))
            icalproperty_add_parameter(exdate, icalparameter_new_clone(tz));
        if (ICalReminderCalendar::valueOf(rid).is_date)
            icalproperty_add_parameter(exdate, icalparameter_new_value(ICAL_VALUE_DATE));
        task.text->insert("EXDATE", ICalReminderCalendar::lineOf(*task.doc, exdate));
        ICalReminderCalendar::stampText(*task.doc, task.text, Scheduler::instance().wallClock(), true);
        // Just the override's lines are removed; the series stays, so the file must stay too, even
        // when it holds no other task.
        own = {task.overrideText};
        keepFile = true;
    }
    beginOwnWrite();
    if (keepFile) {
        // The file's other tasks stay as they are written.
        struct stat st {};
        const mode_t mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
        task.doc->removeTodos(own);
        const QFileInfo info(path);
        if (const auto error =
                ICalReminderFiles::writeAtomically(info.absolutePath(), info.fileName(), task.doc->bytes(), mode, true))
            return posixFailure(*error);
    } else if (::unlink(QFile::encodeName(path).constData()) != 0) {
        // Someone else deleted the file first: the caller hears notFound, and the stale entry is
        // dropped.
        if (errno == ENOENT) {
            m_shared->noteWrite(identifier, std::nullopt);
            return ReminderWriteResult::notFound();
        }
        return posixFailure(errno);
    }
    m_shared->noteWrite(identifier, std::nullopt);
    noteOwnWrite();
    return ReminderWriteResult::saved(identifier);
}

// ---- watching ----------------------------------------------------------------------

QByteArray ICalReminderStore::folderSignature() const
{
    using namespace ICalReminderFiles;
    const QString root = rootPath();
    // One line per list and one per file, with name, size, modification time and inode. Equal
    // signatures are taken to mean that nothing changed. The inode tells apart a file replaced by
    // another of the same size and time.
    QByteArray signature;
    QStringList lists = subfolders(root);
    // Sorted, so that the same folders give the same bytes whatever order they are listed in.
    lists.sort();
    for (const QString &list : std::as_const(lists)) {
        signature += QFile::encodeName(list) + '\n';
        for (const FileStamp &f : listFiles(root + u'/' + list)) {
            signature += ' ' + QFile::encodeName(f.name) + ' ' + QByteArray::number(f.size) + ' '
                + QByteArray::number(f.mtimeNs) + ' ' + QByteArray::number(f.inode) + '\n';
        }
    }
    return signature;
}

void ICalReminderStore::ensureWatching()
{
    const QString root = rootPath();
    // Nothing to watch yet. Fetching and settling call this again, as does requestFullAccess after
    // creating the folder.
    if (!QFileInfo(root).isDir())
        return;
    if (!m_watcher || m_watchedRoot != root) {
        delete m_watcher;
        m_watcher = new QFileSystemWatcher(this);
        m_watchedRoot = root;
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scheduleSettle(); });
        // The starting point for later comparisons, so files present when watching begins aren't
        // announced as changes.
        m_knownSignature = folderSignature();
    }
    // The root is watched for lists that come and go, each list folder for its files. Paths are
    // just added here, as QFileSystemWatcher drops deleted folders itself.
    QStringList wanted {root};
    for (const QString &list : ICalReminderFiles::subfolders(root))
        wanted.append(root + u'/' + list);
    const QStringList watched = m_watcher->directories();
    QStringList toAdd;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            toAdd.append(path);
    }
    if (!toAdd.isEmpty())
        m_watcher->addPaths(toAdd);
}

void ICalReminderStore::scheduleSettle()
{
    // Folder events and our own writes both set the timer again. What changed is judged once, from
    // the signature, when it fires.
    m_settle.set(Scheduler::instance().after(settleSeconds, this, [this] {
        // Runs before the signature is taken, so a new list folder is watched by then and a file
        // added to it later raises an event.
        ensureWatching();
        const QByteArray signature = folderSignature();
        // After our own write alone the signature equals the known one, so outside is false and
        // announceChange gets true. An edit by another program makes them differ and it gets
        // false, as it does when both happened before the timer fired. An event that changed no
        // list or task file announces nothing.
        const bool outside = m_outsideChangePending || signature != m_knownSignature;
        const bool announce = outside || m_ownChangePending;
        m_outsideChangePending = false;
        m_ownChangePending = false;
        m_knownSignature = signature;
        if (announce)
            announceChange(!outside);
    }));
}

// Goes before the first file change of each write, with noteOwnWrite after the last. noteOwnWrite
// replaces the known signature, and an outside edit still waiting for its timer would be taken for
// ours if it were not remembered here.
void ICalReminderStore::beginOwnWrite()
{
    // An outside change seen before this write is still announced.
    if (m_settle.isPending() && folderSignature() != m_knownSignature)
        m_outsideChangePending = true;
}

void ICalReminderStore::noteOwnWrite()
{
    // Taken after the write, so that the timer doesn't count our own files as an outside change.
    m_knownSignature = folderSignature();
    // Announced like any other change, after the same settling: every
    // reader (the alarms above all) follows what we wrote.
    m_ownChangePending = true;
    // Set here as well, so the announcement doesn't depend on an event from the watcher.
    scheduleSettle();
}
