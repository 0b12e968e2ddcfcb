#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>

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
// written atomically (temporary file, then rename) with mode 0600. A file
// that does not parse is renamed aside as "<name>.damaged-<time>" and the
// store starts empty; it is never deleted or overwritten.
//
// Used on the main thread; `flushFromCrashHandler()` alone may run anywhere.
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
    bool hasUnsavedChanges() const;

    // Encoding used in the file, exposed for tests and tools.
    static QByteArray encode(const QVariantMap &values);
    static std::optional<QVariantMap> decode(const QByteArray &json);

Q_SIGNALS:
    void valueChanged(const QString &key);
    // A write to disk failed (message for logs and diagnostics).
    void persistenceFailed(const QString &message);

private:
    void load();
    void store(const QString &key, const QVariant &value);
    void scheduleFlush();
    bool writeLocked(const QVariantMap &snapshot);

    QString m_path;
    QString m_damagedBackup;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_dirty = false;
    TaskHandle m_pendingFlush;
    double m_lastWriteTime = -std::numeric_limits<double>::infinity();
};
