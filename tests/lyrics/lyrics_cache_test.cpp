/*
 * Checks the lyrics cache, which keeps entries in a small memory layer and in an SQLite store
 * behind it. The service answers through callbacks, so the fixture's helpers wait for each one and
 * make the tests read as sequential steps. The fixture also owns the clock, and tests age entries
 * by changing it. Tests that look at the stored rows first wait until the service is idle, because
 * deletions and maintenance go on after a read or write has been answered. Fresh service objects
 * on the same path serve to bypass the memory layer.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "lyrics/LyricsCacheService.h"
#include "lyrics/LyricsCacheStore.h"
#include "lyrics/LyricsTestSupport.h"

using LyricsTest::line;
using LyricsTest::waitUntil;

TEST(LyricsCacheKey, Keys)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A non-empty track ID replaces all other parts; an empty one counts as absent. The rest is
    // lowercased and trimmed, runs of spaces shrink to one, and brackets turn into dashes. The
    // duration is rounded, 295.5 to 296, and left out when it is zero, negative or not finite. 0.4
    // is positive, so it stays and is written as 0.
    const struct {
        std::optional<QString> trackID;
        QString title, artist, album;
        double duration;
        QString key;
    } cases[] = {
        {std::nullopt, "hello", "adele", "", 295.5, "lyrics_v2_hello_adele_296"},
        {std::nullopt, "", "", "", 0, "lyrics_v2"},
        {QStringLiteral("42"), "Any", "Title", "", 10, "lyrics_v2_itunes_42"},
        {QString(), "Hello (Live)", "A  B", "  Album（豪华）  ", -3, "lyrics_v2_hello -live-_a b_album-豪华-"},
        {std::nullopt, "t", "", "", nan, "lyrics_v2_t"},
        {std::nullopt, "t", "", "", inf, "lyrics_v2_t"},
        {std::nullopt, "t", "", "", 0.4, "lyrics_v2_t_0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lyricsCacheKey(c.trackID, c.title, c.artist, c.album, c.duration), c.key) << qPrintable(c.key);
    EXPECT_EQ(NoOpLyricsCacheService().cacheKey(std::nullopt, "hello", "adele", "", 200), QString());
}

class LyricsCacheTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Current time in seconds, shared by the service's clock and the seeded rows so that ages
    // agree.
    double now = 1'800'000'000;
    QStringList failures;
    // Runs on across calls of seed(), so later rows get new keys instead of replacing earlier
    // ones.
    int serial = 0;

    QString path() const { return dir.filePath(QStringLiteral("LyricsCache.sqlite")); }

    LyricsCacheService::Options options(bool persistent = true)
    {
        // An empty path gives a service without a store. The clock reads `now` on each call, so a
        // change in a test takes effect at once, in whole milliseconds.
        return {persistent ? path() : QString(),
                [this] { return QDateTime::fromMSecsSinceEpoch(qint64(now * 1000), Qt::UTC); },
                [this](const QString &message) { failures.append(message); }};
    }

    std::optional<QList<LyricLine>> get(LyricsCaching &cache, const QString &key,
                                        double maxAge = LyricsCaching::defaultMaxAge)
    {
        bool done = false;
        std::optional<QList<LyricLine>> result;
        // Declared last, so it is destroyed before the variables the callback refers to.
        QObject context;
        cache.get(key, maxAge, &context, [&](std::optional<QList<LyricLine>> lines) {
            result = std::move(lines);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }

    void set(LyricsCaching &cache, const QString &key, const QList<LyricLine> &lines)
    {
        bool done = false;
        QObject context;
        cache.set(key, QStringLiteral("Title"), QStringLiteral("Artist"), lines, &context, [&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
    }

    // Waits for work that the service has queued beyond its answers, such as deleting a stale row
    // or a maintenance pass.
    void idle(LyricsCacheService &cache)
    {
        bool done = false;
        QObject context;
        cache.whenIdle(&context, [&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
    }

    // Rows written straight into the store file, `age` seconds old.
    void seed(int count, double age, const QByteArray &data = R"([{"startTimeMS":0,"words":"w"}])")
    {
        auto store = LyricsCacheStore::open(path());
        ASSERT_TRUE(store);
        // Each row is a millisecond older than the one before it, which gives the rows of one call
        // a definite order by age.
        for (int i = 0; i < count; ++i)
            store->replace(QStringLiteral("seed_%1").arg(++serial), {}, {}, data, now - age - i * 0.001);
    }

    int rows()
    {
        auto store = LyricsCacheStore::open(path());
        // -1 tells a store that cannot be opened from an empty one.
        return store ? store->rowCount() : -1;
    }
};

TEST_F(LyricsCacheTest, StoresAndReadsBothLayers)
{
    const QList<LyricLine> lyrics{line(0, QStringLiteral("一")), line(1000, QStringLiteral("二"))};
    {
        LyricsCacheService cache(options());
        set(cache, QStringLiteral("k"), lyrics);
        const auto cached = get(cache, QStringLiteral("k"));
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->size(), 2);
        EXPECT_TRUE(cache.hasStore());
        EXPECT_FALSE(get(cache, QStringLiteral("other")));
    }
    // A new service starts with an empty memory layer, so this answer has to come from the file.
    LyricsCacheService reopened(options());
    const auto fromDisk = get(reopened, QStringLiteral("k"));
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(fromDisk->at(1).words, QStringLiteral("二"));
    // Line ids are not restored from the store; decoding creates new ones.
    EXPECT_NE(fromDisk->at(1).id, lyrics[1].id);
}

TEST_F(LyricsCacheTest, EntryExactlyMaxAgeOldIsStale)
{
    {
        LyricsCacheService cache(options());
        set(cache, QStringLiteral("k"), {line(0, QStringLiteral("a"))});
        now += 99.999;
        EXPECT_TRUE(get(cache, QStringLiteral("k"), 100)); // memory layer
        now += 0.001;
        // The age is now 100, equal to the limit, and that already counts as too old.
        EXPECT_FALSE(get(cache, QStringLiteral("k"), 100));
        idle(cache);
    }
    EXPECT_EQ(rows(), 0); // the stale row was deleted on that read

    now = 1'800'000'000;
    LyricsCacheService cache(options());
    set(cache, QStringLiteral("j"), {line(0, QStringLiteral("a"))});
    // The second service has never held the entry in memory, so the age check on the stored row is
    // what gets tested.
    LyricsCacheService second(options());
    now += 99.999;
    EXPECT_TRUE(get(second, QStringLiteral("j"), 100)); // disk layer
}

TEST_F(LyricsCacheTest, TwentyFifthEntryEvictsLeastRecentlyUsed)
{
    // Without a store, an entry evicted from memory cannot come back from disk and hide the
    // eviction.
    LyricsCacheService cache(options(false));
    for (int i = 0; i < 24; ++i)
        set(cache, QStringLiteral("k%1").arg(i), {line(0, QStringLiteral("x"))});
    // Reading k0 makes it the most recently used, which leaves k1 as the one to go when k24
    // arrives.
    EXPECT_TRUE(get(cache, QStringLiteral("k0")));
    set(cache, QStringLiteral("k24"), {line(0, QStringLiteral("x"))});
    EXPECT_TRUE(get(cache, QStringLiteral("k0")));
    EXPECT_FALSE(get(cache, QStringLiteral("k1")));
    EXPECT_TRUE(get(cache, QStringLiteral("k24")));
    EXPECT_FALSE(cache.hasStore());
}

TEST_F(LyricsCacheTest, EmptySetRemovesBothLayers)
{
    LyricsCacheService cache(options());
    set(cache, QStringLiteral("k"), {line(0, QStringLiteral("a"))});
    set(cache, QStringLiteral("k"), {});
    EXPECT_FALSE(get(cache, QStringLiteral("k")));
    idle(cache);
    EXPECT_EQ(rows(), 0);
}

TEST_F(LyricsCacheTest, UndecodableRowReadsEmptyAndIsDeleted)
{
    seed(1, 10, "garbage");
    // This is valid JSON but holds no lines, and it is treated like the unreadable row before it.
    seed(1, 10, "[]");
    LyricsCacheService cache(options());
    EXPECT_FALSE(get(cache, QStringLiteral("seed_1")));
    EXPECT_FALSE(get(cache, QStringLiteral("seed_2")));
    idle(cache);
    EXPECT_EQ(rows(), 0);
}

TEST_F(LyricsCacheTest, MaintenanceRunsHourlyOnReadsAndAfterEveryWrite)
{
    // 300 rows are 44 above the store's limit of 256.
    seed(300, 10);
    LyricsCacheService cache(options());
    get(cache, QStringLiteral("x")); // the first read starts a pass
    idle(cache);
    EXPECT_EQ(rows(), 256);

    seed(10, 5);
    now += 10;
    get(cache, QStringLiteral("x"));
    idle(cache);
    // Only 10 s have passed since the last pass, so the read leaves the ten extra rows alone: 256
    // + 10.
    EXPECT_EQ(rows(), 266);

    now += 10;
    set(cache, QStringLiteral("new"), {line(0, QStringLiteral("a"))});
    idle(cache);
    // The write makes 267 rows and starts a pass regardless of the hour, which cuts them back to
    // the limit.
    EXPECT_EQ(rows(), 256);
    EXPECT_TRUE(get(cache, QStringLiteral("new")));

    // A full hour after the pass that followed the write, so the next read may start one again.
    now += 3600;
    seed(5, 5);
    get(cache, QStringLiteral("x"));
    idle(cache);
    EXPECT_EQ(rows(), 256);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(LyricsCacheTest, StoreRemovesExpiredRowsFirstThenTheOldestBeyondTheLimit)
{
    // A batch removes at most 64 rows and does not mix the two kinds. With 300 fresh and 10
    // expired rows, the first batch takes the 10 and the second takes the 300 - 256 = 44 left
    // over. With 250 fresh and 80 expired, it takes 64 and 16, and the rest is under the limit.
    const struct {
        int fresh;
        int expired;
        std::vector<int> batches;
    } cases[] = {
        {300, 0, {44, 0}},
        {200, 100, {64, 36, 0}},
        {250, 80, {64, 16, 0}},
        {300, 10, {10, 44, 0}},
    };
    for (const auto &c : cases) {
        // Each case needs its own file, or rows of the case before would be counted too.
        QFile::remove(path());
        seed(c.fresh, 10);
        seed(c.expired, LyricsCacheStore::diskMaxAge + 10);
        auto store = LyricsCacheStore::open(path());
        ASSERT_TRUE(store);
        std::vector<int> batches;
        // 0 means nothing is left to remove. No case needs more than three calls, and the bound
        // stops a store that would never report 0.
        for (int i = 0; i < 5; ++i) {
            const auto removed = store->removeDiskBatch(now);
            ASSERT_TRUE(std::holds_alternative<int>(removed));
            batches.push_back(std::get<int>(removed));
            if (batches.back() == 0)
                break;
        }
        EXPECT_EQ(batches, c.batches) << c.fresh << "+" << c.expired;
    }
    // An entry exactly 30 days old is not yet expired.
    QFile::remove(path());
    seed(1, LyricsCacheStore::diskMaxAge);
    EXPECT_EQ(std::get<int>(LyricsCacheStore::open(path())->removeDiskBatch(now)), 0);
}

TEST_F(LyricsCacheTest, FailedMaintenanceIsReported)
{
    // The first read and its pass run while the table is still intact, so the failure counted
    // below belongs to the later write.
    LyricsCacheService cache(options());
    get(cache, QStringLiteral("x"));
    idle(cache);
    {
        auto store = LyricsCacheStore::open(path());
        ASSERT_TRUE(store);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("break"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE CachedLyrics")));
        // The table exists again under its name but lacks the other columns, so the service's
        // statements fail while its file stays open.
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE CachedLyrics (cacheKey TEXT)")));
        db.close();
    }
    // Qt wants the database and query objects gone before their connection is removed, hence the
    // scope above.
    QSqlDatabase::removeDatabase(QStringLiteral("break"));
    set(cache, QStringLiteral("k"), {line(0, QStringLiteral("a"))});
    idle(cache);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(get(cache, QStringLiteral("k"))); // the memory layer still answers
}

TEST_F(LyricsCacheTest, DamagedStoreIsKeptAsideAndTheCacheRunsFromMemory)
{
    const QByteArray damaged = QByteArray("this is not a database").repeated(100);
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    LyricsCacheService cache(options());
    set(cache, QStringLiteral("k"), {line(0, QStringLiteral("a"))});
    EXPECT_TRUE(get(cache, QStringLiteral("k")));
    // The service does not create a new store in place of the damaged one; it goes on with memory
    // alone.
    EXPECT_FALSE(cache.hasStore());
    const QString aside = cache.damagedStorePath();
    ASSERT_TRUE(aside.startsWith(path() + QStringLiteral(".damaged-"))) << qPrintable(aside);
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file is moved with its bytes unchanged, and nothing is left at the old path.
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(LyricsCacheTest, NoOpCacheFindsNothing)
{
    NoOpLyricsCacheService cache;
    set(cache, QStringLiteral("k"), {line(0, QStringLiteral("a"))});
    EXPECT_FALSE(get(cache, QStringLiteral("k")));
}
