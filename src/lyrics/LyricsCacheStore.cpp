/*
 * Opens a private SQLite file and reads, replaces and trims the rows of cached lyrics in it. The
 * path is first checked or created as a plain file, then opened through a Qt connection with a
 * name of its own, and only a store whose first statements all succeed is handed out. From then on
 * the methods share nothing but that connection name and look the connection up for each call.
 * Writes replace the whole row of a key; trimming goes in small batches.
 */
#include "lyrics/LyricsCacheStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/SafeDataFile.h"

namespace {
bool exec(QSqlQuery &query)
{
    return query.exec();
}

// The stamp counts whole seconds in UTC, so a second file set aside within the same second finds
// its name taken and gets "-2", the next "-3".
QString asideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    return candidate;
}
} // namespace

LyricsCacheStore::LyricsCacheStore(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

LyricsCacheStore::~LyricsCacheStore()
{
    {
        // The handle lives in an inner block because Qt expects no QSqlDatabase copy to be left
        // when removeDatabase runs. The `false` keeps the lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase LyricsCacheStore::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

std::unique_ptr<LyricsCacheStore> LyricsCacheStore::open(const QString &path, QString *asidePath)
{
    if (asidePath)
        asidePath->clear();
    SafeDataFile::makePrivateFolder(QFileInfo(path).absolutePath());
    // The store reveals what the user listens to: it is private (0600), and
    // so are the journal files the database makes next to it (they take
    // its mode). Only a regular file is opened, never blocking: anything
    // else at the path is kept aside unread.
    QString problem;
    // The descriptor serves only for the check and the mode; SQLite opens the path itself later.
    const int fd = SafeDataFile::openRegularDescriptor(path, maximumFileSize, &problem);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    } else if (problem != QLatin1String("missing")) {
        const QString aside = SafeDataFile::keepAside(path, problem);
        if (asidePath)
            *asidePath = aside;
        return nullptr;
    } else {
        // Creating the empty file here gives it mode 0600 from the start, instead of a mode left
        // to SQLite and the umask. SQLite takes an empty file as a new database. With O_EXCL
        // nothing that already stands at the path is reused.
        const int created = ::open(QFile::encodeName(path).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (created >= 0)
            ::close(created);
    }
    const bool existed = fd >= 0;
    // A fresh name for each store: addDatabase with a name in use would replace the other store's
    // connection.
    const QString name = QStringLiteral("LyricsCache-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<LyricsCacheStore> store(new LyricsCacheStore(name));
    bool usable = false;
    {
        // `db` and `query` must end with this block, before the store's destructor removes the
        // connection further down.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // SQLite reads the file lazily, so open() can succeed on something that is not a database.
        // The first SELECT forces the header to be read and shows it.
        if (db.open()) {
            QSqlQuery query(db);
            // Write-ahead log: a write costs no sync of the whole file, and a
            // crash loses at most the last entries, never the store.
            usable = query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))
                && query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
                && query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))
                && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS CachedLyrics ("
                                             "cacheKey TEXT NOT NULL UNIQUE, title TEXT NOT NULL, "
                                             "artist TEXT NOT NULL, lyricsData BLOB NOT NULL, "
                                             "fetchedAt REAL NOT NULL)"))
                && query.exec(QStringLiteral(
                    "CREATE INDEX IF NOT EXISTS CachedLyrics_fetchedAt ON CachedLyrics (fetchedAt)"));
        }
    }
    if (usable)
        return store;
    // Closes the connection before the file is renamed.
    store.reset();
    // Only a file that was there before is kept aside; one created by this call stays where it is.
    // `asidePath` is set only when the rename worked.
    if (existed && QFileInfo::exists(path)) {
        const QString aside = asideName(path);
        if (QFile::rename(path, aside) && asidePath)
            *asidePath = aside;
    }
    return nullptr;
}

std::optional<LyricsCacheStore::Row> LyricsCacheStore::fetch(const QString &key)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT lyricsData, fetchedAt FROM CachedLyrics WHERE cacheKey = ? LIMIT 1"));
    query.addBindValue(key);
    if (!exec(query) || !query.next())
        return std::nullopt;
    return Row{query.value(0).toByteArray(), query.value(1).toDouble()};
}

void LyricsCacheStore::remove(const QString &key)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM CachedLyrics WHERE cacheKey = ?"));
    query.addBindValue(key);
    exec(query);
}

bool LyricsCacheStore::replace(const QString &key, const QString &title, const QString &artist,
                               const QByteArray &lyricsData, double fetchedAt)
{
    QSqlDatabase db = database();
    db.transaction();
    // Deleting and inserting in one transaction keeps the old row when the insert fails, since the
    // rollback brings it back. A failed delete is not checked here: the old row would then make
    // the insert break the UNIQUE rule on cacheKey, which ends in the same rollback.
    remove(key);
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO CachedLyrics (cacheKey, title, artist, lyricsData, fetchedAt) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(key);
    // Null texts and data would bind as SQL NULL.
    query.addBindValue(title.isNull() ? QStringLiteral("") : title);
    query.addBindValue(artist.isNull() ? QStringLiteral("") : artist);
    // The columns are NOT NULL, so a bound NULL would fail the insert; an empty but non-null value
    // passes.
    query.addBindValue(lyricsData.isNull() ? QByteArray("") : lyricsData);
    query.addBindValue(fetchedAt);
    if (!exec(query)) {
        db.rollback();
        return false;
    }
    return db.commit();
}

std::variant<int, LyricsCacheStore::Failure> LyricsCacheStore::removeDiskBatch(double now)
{
    QSqlDatabase db = database();
    auto failure = [](const QSqlQuery &query) { return Failure{query.lastError().text()}; };
    // The rows are picked in a subquery because SQLite accepts LIMIT directly on DELETE only in
    // special builds. `values` fill the placeholders of `where`, so they are bound before the
    // limit.
    auto deleteOldest = [&](const QString &where, const QVariantList &values, int limit) -> std::variant<int, Failure> {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM CachedLyrics WHERE rowid IN (SELECT rowid FROM CachedLyrics ")
                      + where + QStringLiteral(" ORDER BY fetchedAt ASC LIMIT ?)"));
        for (const QVariant &value : values)
            query.addBindValue(value);
        query.addBindValue(limit);
        if (!exec(query))
            return failure(query);
        return query.numRowsAffected();
    };

    // A row exactly `diskMaxAge` old stays, as the comparison is strict. Any expired row removed
    // ends the step, so one call never deletes more than one batch.
    const double cutoff = now - diskMaxAge;
    const auto expired = deleteOldest(QStringLiteral("WHERE fetchedAt < ?"), {cutoff}, batchSize);
    if (std::holds_alternative<Failure>(expired) || std::get<int>(expired) > 0)
        return expired;

    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT count(*) FROM CachedLyrics")) || !count.next())
        return failure(count);
    const int rows = count.value(0).toInt();
    if (rows <= maxDiskEntries)
        return 0;
    // With 300 rows the surplus is 44 and all 44 go at once. With 400 rows it is 144, which takes
    // three calls of 64, 64 and 16 before a fourth gives 0.
    return deleteOldest(QString(), {}, std::min(rows - maxDiskEntries, batchSize));
}

// A failed query gives 0 too, so 0 does not prove that the table is empty.
int LyricsCacheStore::rowCount()
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM CachedLyrics")) || !query.next())
        return 0;
    return query.value(0).toInt();
}
