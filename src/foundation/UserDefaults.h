#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>

#include "foundation/FailedWriteRetry.h"
#include "foundation/Scheduler.h"

// Typed key-value store of the user's preferences, kept in one JSON file.
//
// Values are bool, double, integer, string, data (bytes), date, array and
// dictionary. In the file data is {"$data": base64} and a date is
// {"$date": seconds since 1970}; everything else is plain JSON. Each typed
// read answers nullopt when the key is missing or holds another type, so a
// caller's default applies and the integer 3 and the text "3" stay distinct.
// A whole number read as double is fine; a fractional one is not an integer.
//
// Writes are persisted promptly: an assignment schedules one flush on the
// next scheduler turn (a burst inside one turn is written once); while
// changes keep coming, the file is rewritten at most every
// `minimumWriteInterval` seconds. The file is
// written through `SafeDataFile::write` (a private temporary file, every
// write checked, fsync, then rename) with mode 0600, in a private folder;
// temporary files a killed write left are removed when the store loads, once
// they are ten minutes old. When the
// path is a symbolic link, the link itself is replaced by the new file (its
// target, wherever it lies, is never written). A file that does not parse,
// is larger than `maximumFileSize` or is not a regular file at all (a named
// pipe, socket, device or folder, directly or through a link; never opened
// in a way that could block) is renamed aside as "<name>.damaged-<time>"
// and the store starts empty; it is never deleted or overwritten, and while
// it cannot be moved aside nothing is written over it.
//
// A tagged value that does not decode (data that is not base64, a date
// outside the representable range) reads as missing, and so does a value
// nested more than `maximumNesting` deep (damaged input: logged once at
// load, never built or re-encoded); the rest of the file is read as usual.
//
// Each key keeps the text it had in the file, byte for byte, until the app
// assigns it another value or removes it: a write re-encodes only what the
// app changed, so keys of other versions (and whatever they hold) stay as
// they were and a rewrite costs what the file costs. What the app assigns is
// written indented; it nests at most `maximumNesting` deep (a deeper value
// is refused with a warning and the key keeps what it had), so indentation
// grows the file by a bounded factor, never with the square of the depth.
//
// Before the file is replaced, the bytes are read back as a load would read
// them: a document the next start would refuse (larger than
// `maximumFileSize`, or not one it can read) is not written; the old file
// stays and the failure is reported like any other failed write.
//
// A write that fails is retried with the next change and on its own
// (FailedWriteRetry): within a second of the disk having room for it again,
// later and later while it fails for another cause. A document the next
// start would refuse is not retried until it changes. The first failure
// after a success is logged and announced by `persistenceFailed`.
//
// Used on the main thread; the members that say so may run on any thread.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // $XDG_CONFIG_HOME/com.personal.Tarrowin/defaults.json
    static QString standardFilePath();
    // The process-wide store at the standard path, created on first use;
    // tests may install their own.
    static UserDefaults &standard();
    static void setStandard(UserDefaults *defaults);

    static constexpr double minimumWriteInterval = 0.25;
    // Far above any real settings file; a larger file counts as damaged.
    static constexpr qint64 maximumFileSize = 16 * 1024 * 1024;
    // Far above what the app stores (two levels: a dictionary of lists);
    // deeper is damaged input. At this depth an indented line carries at
    // most 256 bytes of indentation.
    static constexpr int maximumNesting = 64;

    QString filePath() const { return m_path; }
    // When loading found a damaged file: where it was moved (else empty).
    QString damagedFileBackupPath() const { return m_damagedBackup; }

    bool contains(const QString &key) const;
    QStringList keys() const;
    // The raw value: bool, double, qlonglong, QString, QByteArray, QDateTime,
    // QVariantList or QVariantMap; invalid when missing.
    QVariant object(const QString &key) const;

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QVariantList> arrayValue(const QString &key) const;
    std::optional<QStringList> stringArrayValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setDouble(const QString &key, double value);
    void setInteger(const QString &key, qint64 value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void setDate(const QString &key, const QDateTime &value);
    void setArray(const QString &key, const QVariantList &value);
    void setStringArray(const QString &key, const QStringList &value);
    void setDictionary(const QString &key, const QVariantMap &value);
    // Stores any supported QVariant as is (see `object`).
    void setObject(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Writes the file now when anything changed; answers false on failure.
    bool flush();
    // For the crash handler: never waits for the lock, writes synchronously.
    bool flushFromCrashHandler();
    // For the crash handler, from any thread: stores the value without
    // signals or a scheduled write and never waits for the lock (false when
    // it is busy). Follow with flushFromCrashHandler().
    bool setDataFromCrashHandler(const QString &key, const QByteArray &value);
    // From any thread: stores the value at once (a flush from then on writes
    // it) without announcing it; follow with announceStoredChange() once the
    // caller's own locks are released.
    void storeDataWithoutAnnouncing(const QString &key, const QByteArray &value);
    // From any thread: schedules the write and emits valueChanged(key), at
    // once on the store's own thread, else queued there (dropped when the
    // store is gone by then).
    void announceStoredChange(const QString &key);
    bool hasUnsavedChanges() const;

    // Encoding used in the file, exposed for tests and tools.
    static QByteArray encode(const QVariantMap &values);
    static std::optional<QVariantMap> decode(const QByteArray &json);

Q_SIGNALS:
    void valueChanged(const QString &key);
    // A write to disk failed after the previous one had succeeded (or after
    // loading): a message for logs and diagnostics. Not repeated while the
    // writes keep failing.
    void persistenceFailed(const QString &message);

private:
    void load();
    void store(const QString &key, const QVariant &value);
    void scheduleFlush();
    // Writes the values (the unchanged ones as they were read); answers 0,
    // an errno of the disk, or one of the refusals below.
    int writeLocked();
    // What writeLocked answers when it writes nothing of its own accord
    // (never an errno: those are positive).
    static constexpr int refusedTooLarge = -1;   // the next load would refuse its size
    static constexpr int refusedUnreadable = -2; // the next load would not read it back
    static constexpr int refusedDamagedFile = -3; // a damaged file that could not be moved aside
    // Looks again at a write that failed: writes when the disk has room.
    void retryFailedWrite();

    QString m_path;
    QString m_damagedBackup;
    // A damaged file that could not be moved aside: never written over.
    bool m_blockedByDamagedFile = false;
    bool m_lastWriteFailed = false;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    // Each key's member as the file had it ("key": value, as written there),
    // written back as it is until the app assigns or removes the key.
    QHash<QString, QByteArray> m_stored;
    // Keys whose stored text did not decode, wholly or in part.
    QSet<QString> m_undecoded;
    bool m_dirty = false;
    TaskHandle m_pendingFlush;
    TaskHandle m_retryTask;
    FailedWriteRetry m_retry;
    // The size of the last document written or tried.
    qint64 m_lastDocumentSize = 0;
    double m_lastWriteTime = -std::numeric_limits<double>::infinity();
};
