#include "foundation/UserDefaults.h"

#include "foundation/AppIdentity.h"
#include "foundation/JsonMembers.h"
#include "foundation/SafeDataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

UserDefaults *g_standard = nullptr;

QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{QStringLiteral("$date"), double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0}};
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const auto &s : value.toStringList())
            array.append(s);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const auto &v : value.toList())
            array.append(toJson(v));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const auto map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

// A tagged value that does not decode sets `lossy` and reads as missing
// (an invalid QVariant; left out of dictionaries).
QVariant fromJson(const QJsonValue &value, bool &lossy)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers that fit are integers; the typed readers convert.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
            return QVariant(qlonglong(d));
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const auto &v : value.toArray())
            list.append(fromJson(v, lossy));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(QLatin1String("$data")) && object.value(QLatin1String("$data")).isString()) {
            const QString text = object.value(QLatin1String("$data")).toString();
            auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok)
                return decoded.decoded;
            lossy = true;
            return {};
        }
        if (object.size() == 1 && object.contains(QLatin1String("$date")) && object.value(QLatin1String("$date")).isDouble()) {
            const double milliseconds = object.value(QLatin1String("$date")).toDouble() * 1000.0;
            if (std::fabs(milliseconds) < 9.0e18) {
                const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(milliseconds)), Qt::UTC);
                if (date.isValid())
                    return date;
            }
            lossy = true;
            return {};
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            QVariant v = fromJson(it.value(), lossy);
            if (v.isValid() || it.value().isNull())
                map.insert(it.key(), std::move(v));
        }
        return map;
    }
    default:
        return {};
    }
}

QVariant fromJson(const QJsonValue &value)
{
    bool lossy = false;
    return fromJson(value, lossy);
}

// Containers nested in `value` as the file writes it (data and dates are
// one-member objects there); counting stops past `limit`.
int nesting(const QVariant &value, int limit)
{
    if (limit < 0)
        return 0;
    switch (value.typeId()) {
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        return 1;
    case QMetaType::QStringList:
        return 1;
    case QMetaType::QVariantList: {
        int deepest = 0;
        for (const auto &v : value.toList()) {
            deepest = std::max(deepest, nesting(v, limit - 1));
            if (deepest >= limit)
                break;
        }
        return deepest + 1;
    }
    case QMetaType::QVariantMap: {
        int deepest = 0;
        const auto map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            deepest = std::max(deepest, nesting(it.value(), limit - 1));
            if (deepest >= limit)
                break;
        }
        return deepest + 1;
    }
    default:
        return 0;
    }
}

// One JSON value alone: through Qt's reader, wrapped in an array so that
// texts, numbers and literals parse too.
std::optional<QJsonValue> parseValue(QByteArrayView text)
{
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

struct Decoded {
    QVariantMap values;
    QHash<QString, QByteArray> stored;
    QSet<QString> undecoded;
    QStringList tooDeep;
};

// The document's members one by one: a value nested past the limit is
// neither parsed nor built, only kept as text; any other malformed member
// makes the whole document unreadable.
std::optional<Decoded> decodeDocument(QByteArrayView json)
{
    const std::optional<QList<JsonMembers::Member>> members = JsonMembers::read(json);
    if (!members)
        return std::nullopt;
    Decoded result;
    result.stored.reserve(members->size());
    for (const JsonMembers::Member &member : *members) {
        const std::optional<QJsonValue> keyValue = parseValue(member.keyText);
        if (!keyValue || !keyValue->isString())
            return std::nullopt;
        const QString key = keyValue->toString();
        // Of the same key twice, the later one counts.
        result.values.remove(key);
        result.undecoded.remove(key);
        result.tooDeep.removeAll(key);
        QByteArray text;
        text.reserve(member.keyText.size() + 2 + member.valueText.size());
        text.append(member.keyText).append(": ").append(member.valueText);
        result.stored.insert(key, std::move(text));
        if (member.depth > UserDefaults::maximumNesting) {
            result.undecoded.insert(key);
            result.tooDeep.append(key);
            continue;
        }
        const std::optional<QJsonValue> value = parseValue(member.valueText);
        if (!value)
            return std::nullopt;
        bool lossy = false;
        QVariant v = fromJson(*value, lossy);
        if (lossy)
            result.undecoded.insert(key);
        if (v.isValid() || !lossy)
            result.values.insert(key, std::move(v));
    }
    return result;
}

// `key` and `value` as one indented member ("key": value) of the top-level
// object, the way Qt indents it there.
QByteArray memberText(const QString &key, const QVariant &value)
{
    // "{\n    \"key\": value\n}\n"
    const QByteArray document =
        QJsonDocument(QJsonObject{{key, toJson(value)}}).toJson(QJsonDocument::Indented);
    constexpr qsizetype head = 6; // "{\n" and the member's indentation
    constexpr qsizetype tail = 3; // "\n}\n"
    return document.mid(head, document.size() - head - tail);
}

// The file: the members in key order, each indented by four spaces;
// `count` gets how many there are.
QByteArray documentText(const QVariantMap &values, const QHash<QString, QByteArray> &stored,
                        qsizetype *count = nullptr)
{
    QStringList keys = values.keys();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!values.contains(it.key()))
            keys.append(it.key());
    }
    std::sort(keys.begin(), keys.end());
    if (count)
        *count = keys.size();
    QByteArray document = "{\n";
    bool first = true;
    for (const QString &key : keys) {
        if (!first)
            document += ",\n";
        first = false;
        document += "    ";
        const auto kept = stored.constFind(key);
        document += kept != stored.cend() ? *kept : memberText(key, values.value(key));
    }
    document += first ? "}\n" : "\n}\n";
    return document;
}

QString errorText(int error)
{
    return SafeDataFile::errorText(error);
}

bool isNumber(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int || t == QMetaType::LongLong
        || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_path(filePath)
{
    load();
}

UserDefaults::~UserDefaults()
{
    m_pendingFlush.cancel();
    flush();
    if (g_standard == this)
        g_standard = nullptr;
}

QString UserDefaults::standardFilePath()
{
    return AppIdentity::configDirectory() + QStringLiteral("/defaults.json");
}

UserDefaults &UserDefaults::standard()
{
    if (!g_standard)
        g_standard = new UserDefaults(standardFilePath());
    return *g_standard;
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    g_standard = defaults;
}

QByteArray UserDefaults::encode(const QVariantMap &values)
{
    return documentText(values, {});
}

std::optional<QVariantMap> UserDefaults::decode(const QByteArray &json)
{
    if (auto decoded = decodeDocument(json))
        return std::move(decoded->values);
    return std::nullopt;
}

void UserDefaults::load()
{
    // Writes killed half-way leave their temporary files beside the file:
    // the hidden ones of today's writes and "defaults.json.XXXXXX" of
    // earlier versions.
    const QFileInfo info(m_path);
    const QString legacyPrefix = info.fileName() + QLatin1Char('.');
    SafeDataFile::removeStaleTemporaries(info.absolutePath(), [&legacyPrefix](const QString &name) {
        if (name.size() != legacyPrefix.size() + 6 || !name.startsWith(legacyPrefix))
            return false;
        for (qsizetype i = legacyPrefix.size(); i < name.size(); ++i)
            if (name.at(i).unicode() > 127 || !name.at(i).isLetterOrNumber())
                return false;
        return true;
    });
    // Never blocks: a named pipe (or a link to one) is refused, as is
    // anything else that is not a regular file, and so is an oversized file.
    SafeDataFile::ReadResult read = SafeDataFile::read(m_path, maximumFileSize);
    if (read.status == SafeDataFile::ReadResult::Status::missing)
        return; // nothing stored yet (or a link to nothing, replaced on the first write)
    if (read.isRead()) {
        if (auto decoded = decodeDocument(read.bytes)) {
            m_values = std::move(decoded->values);
            m_stored = std::move(decoded->stored);
            m_undecoded = std::move(decoded->undecoded);
            for (const QString &key : std::as_const(decoded->tooDeep))
                qWarning("UserDefaults: %s: the value of \"%s\" nests deeper than %d levels; kept in the file as "
                         "it is and not read",
                         qPrintable(m_path), qPrintable(key), maximumNesting);
            return;
        }
        read.problem = QStringLiteral("not a settings document");
    }
    // Unreadable or damaged: keep it aside and start from defaults.
    m_damagedBackup = SafeDataFile::keepAside(m_path, read.problem);
    m_blockedByDamagedFile = m_damagedBackup.isEmpty();
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = object(key);
    if (isNumber(v))
        return v.toDouble();
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toLongLong();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    if (v.typeId() == QMetaType::QStringList)
        return v.toList();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArrayValue(const QString &key) const
{
    const auto list = arrayValue(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const auto &v : *list) {
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(v.toString());
    }
    return out;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

void UserDefaults::setBool(const QString &key, bool value) { store(key, QVariant(value)); }
void UserDefaults::setDouble(const QString &key, double value) { store(key, QVariant(value)); }
void UserDefaults::setInteger(const QString &key, qint64 value) { store(key, QVariant(qlonglong(value))); }
void UserDefaults::setString(const QString &key, const QString &value) { store(key, QVariant(value)); }
void UserDefaults::setData(const QString &key, const QByteArray &value) { store(key, QVariant(value)); }
void UserDefaults::setDate(const QString &key, const QDateTime &value) { store(key, QVariant(value.toUTC())); }
void UserDefaults::setArray(const QString &key, const QVariantList &value) { store(key, QVariant(value)); }
void UserDefaults::setDictionary(const QString &key, const QVariantMap &value) { store(key, QVariant(value)); }

void UserDefaults::setStringArray(const QString &key, const QStringList &value)
{
    QVariantList list;
    list.reserve(value.size());
    for (const auto &s : value)
        list.append(s);
    store(key, list);
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        remove(key);
        return;
    }
    if (nesting(value, maximumNesting + 1) > maximumNesting) {
        store(key, value); // refused there, with the warning
        return;
    }
    // Normalise through the file encoding so reads match what a restart gives.
    store(key, fromJson(toJson(value)));
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key) && !m_stored.contains(key))
            return;
        m_values.remove(key);
        m_stored.remove(key);
        m_undecoded.remove(key);
        m_dirty = true;
    }
    scheduleFlush();
    Q_EMIT valueChanged(key);
}

void UserDefaults::store(const QString &key, const QVariant &value)
{
    // The next load would take it for damaged input: not kept, and the key
    // keeps what it had.
    if (nesting(value, maximumNesting + 1) > maximumNesting) {
        qWarning("UserDefaults: the value for \"%s\" nests deeper than %d levels; not stored", qPrintable(key),
                 maximumNesting);
        return;
    }
    bool changed = true;
    bool unsaved = false;
    {
        QMutexLocker lock(&m_mutex);
        unsaved = m_dirty;
        // The same value of the same type is already what the file holds
        // (or will hold): nothing to write. Start-up re-asserts a few keys
        // on every launch, and a write then would put a disk flush before
        // the first frame.
        const auto known = m_values.constFind(key);
        changed = known == m_values.cend() || m_undecoded.contains(key) || known->metaType() != value.metaType()
            || *known != value;
        if (changed) {
            m_values.insert(key, value);
            m_stored.remove(key);
            m_undecoded.remove(key);
            m_dirty = true;
        }
    }
    // A write that failed is retried with the next assignment, changed or not.
    if (changed || unsaved)
        scheduleFlush();
    Q_EMIT valueChanged(key);
}

void UserDefaults::scheduleFlush()
{
    if (m_pendingFlush.isPending())
        return;
    // The first change after a quiet spell is written on the next turn; a
    // stream of changes (a slider dragged at 60 Hz) is written at most every
    // minimumWriteInterval, so the main thread never waits on the disk per frame.
    Scheduler &scheduler = Scheduler::instance();
    const double delay = std::max(0.0, m_lastWriteTime + minimumWriteInterval - scheduler.now());
    m_pendingFlush = scheduler.after(delay, this, [this]() { flush(); });
}

bool UserDefaults::hasUnsavedChanges() const
{
    QMutexLocker lock(&m_mutex);
    return m_dirty;
}

bool UserDefaults::flush()
{
    m_pendingFlush.cancel();
    m_retryTask.cancel();
    QMutexLocker lock(&m_mutex);
    if (!m_dirty)
        return true;
    const int error = writeLocked();
    const bool firstFailure = error != 0 && !m_lastWriteFailed;
    m_lastWriteFailed = error != 0;
    if (error == 0)
        m_dirty = false;
    lock.unlock();
    Scheduler &scheduler = Scheduler::instance();
    m_lastWriteTime = scheduler.now();
    if (error == 0) {
        m_retry.succeeded();
    } else if (error > 0) {
        // The disk's failure: tried again on its own, not only with the
        // next change. What this store refuses to write waits for a change.
        m_retryTask = scheduler.after(m_retry.failed(error), this, [this] { retryFailedWrite(); });
    }
    if (firstFailure) {
        // Said once per run of failures.
        const QString message = QStringLiteral("无法写入设置文件：") + m_path + QStringLiteral("（")
            + (error == refusedDamagedFile   ? QStringLiteral("无法读取的旧文件未能移开")
                   : error == refusedTooLarge   ? QStringLiteral("设置超过 16 MB，下次启动将无法读取；原文件保留")
                   : error == refusedUnreadable ? QStringLiteral("写出的内容下次启动无法读回；原文件保留")
                                                : errorText(error))
            + QStringLiteral("）");
        qWarning("UserDefaults: %s", qPrintable(message));
        Q_EMIT persistenceFailed(message);
    }
    return error == 0;
}

void UserDefaults::retryFailedWrite()
{
    if (!hasUnsavedChanges())
        return;
    qint64 size = 0;
    {
        QMutexLocker lock(&m_mutex);
        size = m_lastDocumentSize;
    }
    if (!m_retry.shouldWrite(FailedWriteRetry::hasRoom(QFileInfo(m_path).absolutePath(), size))) {
        m_retryTask = Scheduler::instance().after(FailedWriteRetry::lookInterval, this, [this] { retryFailedWrite(); });
        return;
    }
    flush();
}

bool UserDefaults::flushFromCrashHandler()
{
    if (!m_mutex.tryLock())
        return false;
    bool ok = true;
    if (m_dirty) {
        ok = writeLocked() == 0;
        if (ok)
            m_dirty = false;
    }
    m_mutex.unlock();
    return ok;
}

bool UserDefaults::setDataFromCrashHandler(const QString &key, const QByteArray &value)
{
    if (!m_mutex.tryLock())
        return false;
    m_values.insert(key, QVariant(value));
    m_stored.remove(key);
    m_undecoded.remove(key);
    m_dirty = true;
    m_mutex.unlock();
    return true;
}

void UserDefaults::storeDataWithoutAnnouncing(const QString &key, const QByteArray &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, QVariant(value));
    m_stored.remove(key);
    m_undecoded.remove(key);
    m_dirty = true;
}

void UserDefaults::announceStoredChange(const QString &key)
{
    if (QThread::currentThread() == thread()) {
        scheduleFlush();
        Q_EMIT valueChanged(key);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, key]() {
            scheduleFlush();
            Q_EMIT valueChanged(key);
        },
        Qt::QueuedConnection);
}

int UserDefaults::writeLocked()
{
    if (m_blockedByDamagedFile)
        return refusedDamagedFile;
    qsizetype count = 0;
    const QByteArray bytes = documentText(m_values, m_stored, &count);
    m_lastDocumentSize = bytes.size();
    // Read back as the next load reads it: what it would refuse (or read
    // with keys missing) is not written, and the old file stays.
    if (bytes.size() > maximumFileSize)
        return refusedTooLarge;
    const std::optional<Decoded> back = decodeDocument(bytes);
    if (!back || back->stored.size() != count)
        return refusedUnreadable;
    // A new private file beside the old one, renamed over the path only once
    // it is wholly on the disk: the old file stays when anything fails.
    return SafeDataFile::write(QFileInfo(m_path).absoluteFilePath(), bytes, 0600);
}
