#include "platform/linux/ICalReminderStore.h"

#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"
#include "foundation/UserDefaults.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimeZone>
#include <QUuid>

#include <libical/ical.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char *errorDomain = "ICalReminderStore";
constexpr const char *defaultListFolder = "tasks";
constexpr const char *defaultListTitle = "提醒事项";
constexpr const char *defaultListColor = "#F58F29";

ReminderStore *g_installedReminderStore = nullptr;

QString posixErrorText(int error)
{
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

// ---- files -------------------------------------------------------------------

bool isHidden(const char *name)
{
    return name[0] == '.';
}

bool isTaskFileName(const QString &name)
{
    return !name.startsWith(u'.') && name.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive);
}

// A list's `displayname` or `color`: a small regular file, else nothing
// (a pipe or device there is never opened for a blocking read).
QString readSmallText(const QString &path)
{
    const SafeDataFile::ReadResult read = SafeDataFile::read(path, 4096);
    return read.isRead() ? QString::fromUtf8(read.bytes).trimmed() : QString();
}

// No task file comes near this; anything larger is not read.
constexpr qint64 maximumTaskFileBytes = 16 * 1024 * 1024;

// Writes `bytes` through a hidden temporary file in `dir` renamed to `name`.
// Without `replace` an existing file of that name is never touched.
std::optional<int> writeAtomically(const QString &dir, const QString &name, const QByteArray &bytes, mode_t mode,
                                   bool replace)
{
    const QByteArray dirPath = QFile::encodeName(dir);
    const QByteArray finalPath = dirPath + '/' + QFile::encodeName(name);
    const QByteArray tempPath = dirPath + "/." + QFile::encodeName(name) + ".tmp-"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    auto fail = [&](int error) {
        ::unlink(tempPath.constData());
        return std::optional<int>(error);
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        written += n;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (replace) {
        if (::rename(tempPath.constData(), finalPath.constData()) != 0)
            return fail(errno);
    } else if (::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD, finalPath.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return fail(errno);
        // File systems without the flag: a hard link never replaces.
        if (::link(tempPath.constData(), finalPath.constData()) != 0)
            return fail(errno);
        ::unlink(tempPath.constData());
    }
    return std::nullopt;
}

// ---- iCalendar ---------------------------------------------------------------

struct ComponentDeleter {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Parses a whole file; nothing when it is not UTF-8 or libical reports errors.
ComponentPtr parseCalendar(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder(bytes));
    if (decoder.hasError() || bytes.contains('\0'))
        return nullptr;
    ComponentPtr top(icalparser_parse_string(bytes.constData()));
    if (!top || icalcomponent_count_errors(top.get()) > 0)
        return nullptr;
    return top;
}

icalcomponent *firstTodo(icalcomponent *top)
{
    if (icalcomponent_isa(top) == ICAL_VTODO_COMPONENT)
        return top;
    return icalcomponent_get_first_component(top, ICAL_VTODO_COMPONENT);
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

QString valueText(icalcomponent *todo, icalproperty_kind kind, const char *(*getter)(const icalproperty *))
{
    icalproperty *p = icalcomponent_get_first_property(todo, kind);
    return p ? text(getter(p)) : QString();
}

QDateTime utcMoment(const icaltimetype &t)
{
    if (icaltime_is_null_time(t) || t.is_date)
        return {};
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::utc());
}

std::optional<ReminderDateComponents> dateComponents(icalproperty *p, icaltimetype t)
{
    if (!p || icaltime_is_null_time(t))
        return std::nullopt;
    ReminderDateComponents c;
    c.date = QDate(t.year, t.month, t.day);
    if (!c.date.isValid())
        return std::nullopt;
    if (t.is_date)
        return c;
    c.time = QTime(t.hour, t.minute, t.second);
    if (!c.time->isValid())
        return std::nullopt;
    if (icalparameter *tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
        c.anchor = ReminderDateComponents::Anchor::zone;
        c.timeZoneId = QByteArray(icalparameter_get_tzid(tz));
    } else if (icaltime_is_utc(t)) {
        c.anchor = ReminderDateComponents::Anchor::utc;
    }
    return c;
}

QList<ReminderAlarmTrigger> alarmTriggers(icalcomponent *todo)
{
    QList<ReminderAlarmTrigger> result;
    for (icalcomponent *alarm = icalcomponent_get_first_component(todo, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(todo, ICAL_VALARM_COMPONENT)) {
        ReminderAlarmTrigger trigger;
        if (icalproperty *p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype t = icalproperty_get_trigger(p);
            if (!icaltime_is_null_time(t.time)) {
                trigger.relation = ReminderAlarmTrigger::Relation::absolute;
                trigger.absolute = utcMoment(t.time);
            } else {
                icalparameter *related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
                trigger.relation = related && icalparameter_get_related(related) == ICAL_RELATED_END
                    ? ReminderAlarmTrigger::Relation::end
                    : ReminderAlarmTrigger::Relation::start;
                trigger.offsetSeconds = icaldurationtype_as_int(t.duration);
            }
        }
        result.append(trigger);
    }
    return result;
}

ReminderRecord recordFor(icalcomponent *todo)
{
    ReminderRecord r;
    r.title = valueText(todo, ICAL_SUMMARY_PROPERTY, icalproperty_get_summary);
    r.notes = valueText(todo, ICAL_DESCRIPTION_PROPERTY, icalproperty_get_description);
    r.location = valueText(todo, ICAL_LOCATION_PROPERTY, icalproperty_get_location);
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY))
        r.due = dateComponents(p, icalproperty_get_due(p));
    if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY))
        r.start = dateComponents(p, icalproperty_get_dtstart(p));
    r.alarms = alarmTriggers(todo);
    icalproperty *completed = icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY);
    icalproperty *status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY);
    r.isCompleted = completed || (status && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED);
    if (completed) {
        const QDateTime when = utcMoment(icalproperty_get_completed(completed));
        if (when.isValid())
            r.completionDate = when;
    }
    if (icalproperty *created = icalcomponent_get_first_property(todo, ICAL_CREATED_PROPERTY)) {
        const QDateTime when = utcMoment(icalproperty_get_created(created));
        if (when.isValid())
            r.creationDate = when;
    }
    return r;
}

icaltimetype icalUtc(const QDateTime &moment)
{
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

icaltimetype icalComponents(const ReminderDateComponents &c)
{
    icaltimetype t = icaltime_null_time();
    t.year = c.date.year();
    t.month = c.date.month();
    t.day = c.date.day();
    if (!c.time) {
        t.is_date = 1;
        return t;
    }
    t.hour = c.time->hour();
    t.minute = c.time->minute();
    t.second = c.time->second();
    if (c.anchor == ReminderDateComponents::Anchor::utc)
        t.zone = icaltimezone_get_utc_timezone();
    return t;
}

void removeAll(icalcomponent *c, icalproperty_kind kind)
{
    while (icalproperty *p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

void replaceProperty(icalcomponent *c, icalproperty *p)
{
    removeAll(c, icalproperty_isa(p));
    icalcomponent_add_property(c, p);
}

// DTSTAMP, LAST-MODIFIED and SEQUENCE after a change made at `now`.
void stamp(icalcomponent *todo, const QDateTime &now, bool isNew)
{
    replaceProperty(todo, icalproperty_new_dtstamp(icalUtc(now)));
    replaceProperty(todo, icalproperty_new_lastmodified(icalUtc(now)));
    int sequence = 0;
    if (!isNew) {
        if (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_SEQUENCE_PROPERTY))
            sequence = icalproperty_get_sequence(p) + 1;
    }
    replaceProperty(todo, icalproperty_new_sequence(sequence));
}

// libical splits a list of categories into one property per value and
// writes them back that way; todoman (and other clients) read only one
// CATEGORIES line. Both forms are gathered into one comma-separated line.
void joinCategories(icalcomponent *todo)
{
    icalproperty *first = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY);
    if (!first || !icalcomponent_get_next_property(todo, ICAL_CATEGORIES_PROPERTY))
        return;
    QStringList values;
    for (icalproperty *p = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_CATEGORIES_PROPERTY)) {
        const QString value = text(icalproperty_get_categories(p));
        if (!value.isEmpty())
            values.append(value);
    }
    icalproperty *joined = icalproperty_new_clone(first); // keeps the first one's parameters
    icalproperty_set_categories(joined, values.join(u',').toUtf8().constData());
    replaceProperty(todo, joined);
}

QByteArray serialized(icalcomponent *top)
{
    if (icalcomponent_isa(top) == ICAL_VTODO_COMPONENT)
        joinCategories(top);
    for (icalcomponent *c = icalcomponent_get_first_component(top, ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(top, ICAL_VTODO_COMPONENT))
        joinCategories(c);
    char *s = icalcomponent_as_ical_string_r(top);
    QByteArray bytes(s ? s : "");
    free(s);
    return bytes;
}

// ---- recurring tasks -----------------------------------------------------------

// The first time `rule`, anchored at `from`, recurs after `from`, in the
// same wall-clock time and zone; nothing when the series ends there.
std::optional<icaltimetype> nextRecurrence(const icalrecurrencetype &rule, icaltimetype from)
{
    const icaltimezone *zone = from.zone;
    from.zone = nullptr;
    icalrecur_iterator *it = icalrecur_iterator_new(rule, from);
    if (!it)
        return std::nullopt;
    std::optional<icaltimetype> next;
    // Bounded: a rule that yields nothing later gives up.
    for (int i = 0; i < 1000; ++i) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        if (icaltime_compare(t, from) > 0) {
            next = t;
            break;
        }
    }
    icalrecur_iterator_free(it);
    if (next)
        next->zone = zone;
    return next;
}

// Completing one occurrence of a repeating task (as todoman does): the
// next occurrence becomes a task of its own, a copy of the file under a new
// UID with its due and start moved on by the rule (absolute alarms move
// with them), pending and new; the completed one keeps no rule. Nothing
// when the task does not repeat or its series ends with this occurrence.
ComponentPtr nextOccurrence(icalcomponent *top, const QString &uid, const QDateTime &now)
{
    icalcomponent *todo = firstTodo(top);
    icalproperty *rrule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    if (!rrule)
        return nullptr;
    icalrecurrencetype rule = icalproperty_get_rrule(rrule);
    icalproperty *due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    icalproperty *start = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY);
    const std::optional<icaltimetype> nextDue = due ? nextRecurrence(rule, icalproperty_get_due(due)) : std::nullopt;
    const std::optional<icaltimetype> nextStart =
        start ? nextRecurrence(rule, icalproperty_get_dtstart(start)) : std::nullopt;
    if (!nextDue && !nextStart)
        return nullptr;

    ComponentPtr copy(icalcomponent_new_clone(top));
    icalcomponent *next = firstTodo(copy.get());
    if (next != copy.get()) {
        // Only the task itself: other tasks of the file stay with the original.
        QList<icalcomponent *> others;
        for (icalcomponent *c = icalcomponent_get_first_component(copy.get(), ICAL_VTODO_COMPONENT); c;
             c = icalcomponent_get_next_component(copy.get(), ICAL_VTODO_COMPONENT)) {
            if (c != next)
                others.append(c);
        }
        for (icalcomponent *other : std::as_const(others)) {
            icalcomponent_remove_component(copy.get(), other);
            icalcomponent_free(other);
        }
    }
    qint64 moved = 0;
    if (icalproperty *p = icalcomponent_get_first_property(next, ICAL_DUE_PROPERTY)) {
        if (nextDue) {
            moved = qint64(icaltime_as_timet(*nextDue)) - qint64(icaltime_as_timet(icalproperty_get_due(p)));
            icalproperty_set_due(p, *nextDue);
        } else {
            removeAll(next, ICAL_DUE_PROPERTY);
        }
    }
    if (icalproperty *p = icalcomponent_get_first_property(next, ICAL_DTSTART_PROPERTY)) {
        if (nextStart) {
            if (!nextDue)
                moved = qint64(icaltime_as_timet(*nextStart)) - qint64(icaltime_as_timet(icalproperty_get_dtstart(p)));
            icalproperty_set_dtstart(p, *nextStart);
        } else {
            removeAll(next, ICAL_DTSTART_PROPERTY);
        }
    }
    for (icalcomponent *alarm = icalcomponent_get_first_component(next, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(next, ICAL_VALARM_COMPONENT)) {
        icalproperty *p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!p)
            continue;
        icaltriggertype trigger = icalproperty_get_trigger(p);
        if (icaltime_is_null_time(trigger.time))
            continue; // relative: follows the due date by itself
        trigger.time = icaltime_add(trigger.time, icaldurationtype_from_int(int(moved)));
        icalproperty_set_trigger(p, trigger);
    }
    // The occurrence completed now no longer counts towards COUNT.
    if (rule.count > 0) {
        rule.count -= 1;
        icalproperty_set_rrule(icalcomponent_get_first_property(next, ICAL_RRULE_PROPERTY), rule);
    }
    replaceProperty(next, icalproperty_new_uid(uid.toUtf8().constData()));
    replaceProperty(next, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    removeAll(next, ICAL_COMPLETED_PROPERTY);
    removeAll(next, ICAL_PERCENTCOMPLETE_PROPERTY);
    replaceProperty(next, icalproperty_new_created(icalUtc(now)));
    stamp(next, now, true);
    return copy;
}

// ---- folder listing ----------------------------------------------------------

QStringList subfolders(const QString &root)
{
    QStringList names;
    DIR *d = ::opendir(QFile::encodeName(root).constData());
    if (!d)
        return names;
    while (dirent *e = ::readdir(d)) {
        if (isHidden(e->d_name))
            continue;
        struct stat st {};
        if (::fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            names.append(QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    return names;
}

QCollator titleCollator()
{
    QCollator c;
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

QList<ReminderList> readLists(const QString &root)
{
    QList<ReminderList> lists;
    for (const QString &name : subfolders(root)) {
        ReminderList list;
        list.identifier = name;
        const QString dir = root + u'/' + name;
        list.title = readSmallText(dir + QStringLiteral("/displayname"));
        if (list.title.isEmpty())
            list.title = name;
        const QString color = readSmallText(dir + QStringLiteral("/color"));
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$"));
        if (hex.match(color).hasMatch())
            list.color = color.left(7).toUpper();
        lists.append(list);
    }
    const QCollator collator = titleCollator();
    std::stable_sort(lists.begin(), lists.end(), [&](const ReminderList &a, const ReminderList &b) {
        const int byTitle = collator.compare(a.title, b.title);
        return byTitle != 0 ? byTitle < 0 : a.identifier < b.identifier;
    });
    return lists;
}

struct FileStamp {
    QString name;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
};

QList<FileStamp> listFiles(const QString &dir)
{
    QList<FileStamp> files;
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return files;
    while (dirent *e = ::readdir(d)) {
        if (isHidden(e->d_name))
            continue;
        struct stat st {};
        if (::fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.append({QFile::decodeName(e->d_name), qint64(st.st_size),
                      qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)});
    }
    ::closedir(d);
    std::sort(files.begin(), files.end(), [](const FileStamp &a, const FileStamp &b) { return a.name < b.name; });
    return files;
}

// A write killed half-way leaves its temporary file (see writeAtomically);
// one untouched this long belongs to no write still running.
constexpr qint64 staleTemporarySeconds = 10 * 60;

// Removes our own stale temporary files in `dir`: hidden names of the form
// writeAtomically gives, regular files (never a link) owned by us.
void removeStaleTemporaries(const QString &dir)
{
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.tmp-[0-9a-f]{1,16}$"));
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return;
    const qint64 now = qint64(::time(nullptr));
    while (dirent *e = ::readdir(d)) {
        if (!isHidden(e->d_name) || !ours.match(QFile::decodeName(e->d_name)).hasMatch())
            continue;
        struct stat st {};
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || now - qint64(st.st_mtim.tv_sec) < staleTemporarySeconds)
            continue;
        ::unlinkat(dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

ICalReminderStore::FolderPermissions probeWithAccess(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    return {::faccessat(AT_FDCWD, p.constData(), R_OK | X_OK, AT_EACCESS) == 0,
            ::faccessat(AT_FDCWD, p.constData(), W_OK | X_OK, AT_EACCESS) == 0};
}

} // namespace

// ---- state shared with the pool ---------------------------------------------------

struct ICalReminderStore::Shared {
    QMutex mutex;
    QHash<quint64, std::shared_ptr<std::atomic<bool>>> requests;
    QHash<QString, QString> index;
    QSet<QString> reported;
    // Writes since the reads still running started: applied over their index.
    quint64 writeSequence = 0;
    struct IndexChange {
        quint64 sequence;
        QString identifier;
        std::optional<QString> path; // nothing: removed
    };
    QList<IndexChange> recentWrites;

    void noteWrite(const QString &identifier, std::optional<QString> path)
    {
        QMutexLocker lock(&mutex);
        ++writeSequence;
        if (path)
            index.insert(identifier, *path);
        else
            index.remove(identifier);
        recentWrites.append({writeSequence, identifier, std::move(path)});
    }

    void commit(const ScanOutput &out, quint64 startedAt)
    {
        QMutexLocker lock(&mutex);
        index = out.index;
        for (const IndexChange &change : std::as_const(recentWrites)) {
            if (change.sequence <= startedAt)
                continue;
            if (change.path)
                index.insert(change.identifier, *change.path);
            else
                index.remove(change.identifier);
        }
        reported.unite(out.unreadable);
        // Changes older than every running read are no longer needed.
        if (requests.size() <= 1)
            recentWrites.clear();
    }
};

// ---- the store ------------------------------------------------------------------

ReminderStore &ReminderStore::shared()
{
    if (g_installedReminderStore)
        return *g_installedReminderStore;
    static ICalReminderStore *real = new ICalReminderStore();
    return *real;
}

void ReminderStore::setShared(ReminderStore *store)
{
    g_installedReminderStore = store;
}

ICalReminderStore::ICalReminderStore(QObject *parent)
    : ReminderStore(parent)
    , m_probe(probeWithAccess)
    , m_shared(std::make_shared<Shared>())
{
}

ICalReminderStore::~ICalReminderStore()
{
    QMutexLocker lock(&m_shared->mutex);
    for (const auto &flag : std::as_const(m_shared->requests))
        flag->store(true);
}

QString ICalReminderStore::defaultRootPath()
{
    return AppIdentity::dataDirectory() + QStringLiteral("/reminders");
}

QString ICalReminderStore::rootPath() const
{
    if (!m_rootOverride.isEmpty())
        return QDir::cleanPath(m_rootOverride);
    const QString chosen = UserDefaults::standard().stringValue(QString::fromLatin1(folderKey)).value_or(QString());
    return chosen.trimmed().isEmpty() ? defaultRootPath() : QDir::cleanPath(chosen);
}

ReminderAuthorizationStatus ICalReminderStore::authorizationStatus() const
{
    const QString root = rootPath();
    const bool chosen = root != defaultRootPath();
    struct stat st {};
    if (::stat(QFile::encodeName(root).constData(), &st) != 0) {
        if (errno == ENOENT || (errno == ENOTDIR && !chosen))
            return chosen ? ReminderAuthorizationStatus::unavailable : ReminderAuthorizationStatus::notDetermined;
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

void ICalReminderStore::requestFullAccess(std::function<void(bool, std::optional<QString>)> answer)
{
    std::optional<QString> error;
    if (authorizationStatus() == ReminderAuthorizationStatus::notDetermined) {
        const QString root = rootPath();
        const QString list = root + u'/' + QString::fromLatin1(defaultListFolder);
        QFileInfo parent(root);
        if (!QDir().mkpath(parent.absolutePath()))
            error = QStringLiteral("%1: %2").arg(parent.absolutePath(), posixErrorText(errno ? errno : EIO));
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
    const bool granted = !error && authorizationStatus() == ReminderAuthorizationStatus::fullAccess;
    QMetaObject::invokeMethod(
        this, [answer = std::move(answer), granted, error] { answer(granted, error); }, Qt::QueuedConnection);
}

QList<ReminderList> ICalReminderStore::lists() const
{
    return readLists(rootPath());
}

std::optional<ReminderList> ICalReminderStore::defaultListForNewReminders() const
{
    const QList<ReminderList> all = lists();
    if (all.isEmpty())
        return std::nullopt;
    const QString wanted =
        UserDefaults::standard().stringValue(QString::fromLatin1(defaultListKey)).value_or(QString());
    for (const ReminderList &list : all) {
        if (list.identifier == wanted)
            return list;
    }
    return all.first();
}

ICalReminderStore::ScanOutput ICalReminderStore::scan(const QString &root, const std::atomic<bool> *cancelled,
                                                      const QSet<QString> &alreadyReported)
{
    ScanOutput out;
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
            const SafeDataFile::ReadResult read = SafeDataFile::read(path, maximumTaskFileBytes);
            if (read.status == SafeDataFile::ReadResult::Status::missing)
                continue; // gone since the listing
            // A file we may not open counts as unreadable, as does one
            // that is not an iCalendar file.
            const ComponentPtr top = read.isRead() ? parseCalendar(read.bytes) : nullptr;
            if (!top) {
                const QString key = path + u'\n' + QString::number(file.mtimeNs);
                out.unreadable.insert(key);
                if (!alreadyReported.contains(key))
                    out.result.newlyUnreadableFiles.append(path);
                continue;
            }
            icalcomponent *todo = firstTodo(top.get());
            if (!todo)
                continue;
            ReminderRecord record = recordFor(todo);
            const QString uid = text(icalcomponent_get_uid(todo));
            const QString key = uid.isEmpty() || uids.contains(uid) ? file.name : uid;
            uids.insert(uid);
            record.identifier = list.identifier + u'/' + key;
            record.listIdentifier = list.identifier;
            out.index.insert(record.identifier, path);
            out.result.reminders.append(std::move(record));
        }
    }
    return out;
}

quint64 ICalReminderStore::fetchReminders(FetchCompletion completion)
{
    ensureWatching();
    const QString root = rootPath();
    if (m_sweptRoot != root && authorizationStatus() == ReminderAuthorizationStatus::fullAccess) {
        m_sweptRoot = root;
        for (const QString &list : subfolders(root))
            removeStaleTemporaries(root + u'/' + list);
    }
    const quint64 request = ++m_nextRequest;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    QSet<QString> reported;
    quint64 startedAt = 0;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->requests.insert(request, flag);
        reported = m_shared->reported;
        startedAt = m_shared->writeSequence;
    }
    QThreadPool::globalInstance()->start([shared = m_shared, root, flag, request, reported, startedAt,
                                          completion = std::move(completion)] {
        const ScanOutput out = scan(root, flag.get(), reported);
        const bool cancelled = out.cancelled || flag->load();
        if (!cancelled)
            shared->commit(out, startedAt);
        {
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
    if (const auto flag = m_shared->requests.value(request))
        flag->store(true);
}

std::optional<QString> ICalReminderStore::pathForIdentifier(const QString &identifier) const
{
    QMutexLocker lock(&m_shared->mutex);
    const auto it = m_shared->index.constFind(identifier);
    if (it == m_shared->index.constEnd())
        return std::nullopt;
    return *it;
}

ReminderWriteResult ICalReminderStore::save(const NewReminder &reminder, const ReminderList &list,
                                            const QDateTime &now)
{
    const QString root = rootPath();
    // The list must be one of ours as it is now, never a path from outside.
    if (!subfolders(root).contains(list.identifier))
        return ReminderWriteResult::failure(QString::fromLatin1(errorDomain), 2, QStringLiteral("提醒事项列表不存在"));
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);

    ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//com.personal.Tarrowin//Tarrowin//ZH"));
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
    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    if (reminder.addsAlarmAtDue && reminder.due && reminder.due->hasTime()) {
        icalcomponent *alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(reminder.title.toUtf8().constData()));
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
    beginOwnWrite();
    if (const auto error = writeAtomically(dir, name, serialized(calendar.get()), 0600, false))
        return posixFailure(*error);
    const QString identifier = list.identifier + u'/' + uid;
    m_shared->noteWrite(identifier, dir + u'/' + name);
    noteOwnWrite();
    return ReminderWriteResult::saved(identifier);
}

ReminderWriteResult ICalReminderStore::setCompleted(const QString &identifier, bool completed, const QDateTime &now)
{
    const std::optional<QString> path = pathForIdentifier(identifier);
    if (!path)
        return ReminderWriteResult::notFound();
    // Read again: edits made since the last read stay.
    const SafeDataFile::ReadResult read = SafeDataFile::read(*path, maximumTaskFileBytes);
    if (read.status == SafeDataFile::ReadResult::Status::missing)
        return ReminderWriteResult::notFound();
    if (!read.isRead())
        return ReminderWriteResult::failure(QStringLiteral("POSIX"), EIO, read.problem);
    const ComponentPtr top = parseCalendar(read.bytes);
    if (!top)
        return unreadableFailure();
    icalcomponent *todo = firstTodo(top.get());
    if (!todo)
        return ReminderWriteResult::notFound();

    ComponentPtr next;
    const QString nextUid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (completed) {
        next = nextOccurrence(top.get(), nextUid, now);
        if (next)
            removeAll(todo, ICAL_RRULE_PROPERTY);
        replaceProperty(todo, icalproperty_new_status(ICAL_STATUS_COMPLETED));
        replaceProperty(todo, icalproperty_new_completed(icalUtc(now)));
        replaceProperty(todo, icalproperty_new_percentcomplete(100));
    } else {
        replaceProperty(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        removeAll(todo, ICAL_COMPLETED_PROPERTY);
        removeAll(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    }
    stamp(todo, now, false);

    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(*path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    const QFileInfo info(*path);
    const QString dir = info.absolutePath();
    const QString nextName = nextUid + QStringLiteral(".ics");
    beginOwnWrite();
    // The next occurrence first: a failure leaves the series as it was.
    if (next) {
        if (const auto error = writeAtomically(dir, nextName, serialized(next.get()), mode, false))
            return posixFailure(*error);
    }
    if (const auto error = writeAtomically(dir, info.fileName(), serialized(top.get()), mode, true)) {
        if (next)
            ::unlink(QFile::encodeName(dir + u'/' + nextName).constData());
        return posixFailure(*error);
    }
    if (next)
        m_shared->noteWrite(identifier.section(u'/', 0, 0) + u'/' + nextUid, dir + u'/' + nextName);
    noteOwnWrite();
    return ReminderWriteResult::saved(identifier);
}

ReminderWriteResult ICalReminderStore::remove(const QString &identifier)
{
    const std::optional<QString> path = pathForIdentifier(identifier);
    if (!path)
        return ReminderWriteResult::notFound();
    beginOwnWrite();
    if (::unlink(QFile::encodeName(*path).constData()) != 0) {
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
    const QString root = rootPath();
    QByteArray signature;
    QStringList lists = subfolders(root);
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
    if (!QFileInfo(root).isDir())
        return;
    if (!m_watcher || m_watchedRoot != root) {
        delete m_watcher;
        m_watcher = new QFileSystemWatcher(this);
        m_watchedRoot = root;
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scheduleSettle(); });
        m_knownSignature = folderSignature();
    }
    QStringList wanted {root};
    for (const QString &list : subfolders(root))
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
    m_settle.set(Scheduler::instance().after(settleSeconds, this, [this] {
        ensureWatching();
        const QByteArray signature = folderSignature();
        const bool outside = m_outsideChangePending || signature != m_knownSignature;
        const bool announce = outside || m_ownChangePending;
        m_outsideChangePending = false;
        m_ownChangePending = false;
        m_knownSignature = signature;
        if (announce)
            announceChange(!outside);
    }));
}

void ICalReminderStore::beginOwnWrite()
{
    // An outside change seen before this write is still announced.
    if (m_settle.isPending() && folderSignature() != m_knownSignature)
        m_outsideChangePending = true;
}

void ICalReminderStore::noteOwnWrite()
{
    m_knownSignature = folderSignature();
    // Announced like any other change, after the same settling: every
    // reader (the alarms above all) follows what we wrote.
    m_ownChangePending = true;
    scheduleSettle();
}
