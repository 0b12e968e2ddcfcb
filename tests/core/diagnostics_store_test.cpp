/*
 * Tests how AppDiagnosticStore takes in failures, keeps them, announces them and writes them out.
 * A record is normalised and cut, held in memory, put as JSON into UserDefaults and announced
 * through didChange; UserDefaults reaches the disk on flush or when the virtual clock runs its
 * pending save. A store reads earlier records when it is constructed, so many tests open a second
 * UserDefaults on the same path and build another store to see what really persisted. Records from
 * other threads are stored at once, but their announcement waits for the main thread's posted
 * events. The last tests cover uncaught exceptions, ending with a child process that really
 * terminates.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

// Hands out the store's own mutex so that a test can hold it while calling into the store. It
// stays outside the unnamed namespace, where it would be a type local to this source that no
// header could name.
struct AppDiagnosticStoreTestAccess {
    static QMutex &lock(AppDiagnosticStore &store) { return store.m_lock; }
};

namespace {

const QString key = QString::fromLatin1(AppDiagnosticStore::lastErrorKey);
// Stored timestamps are seconds relative to this instant, with fractions, and negative for earlier
// dates.
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Each test gets its own folder, settings file and clock, so no record leaks from one test into
// the next.
class DiagnosticsStoreTest : public ::testing::Test {
protected:
    QString defaultsPath() const { return dir.filePath(QStringLiteral("defaults.json")); }

    // Members are built in this order and destroyed in reverse. The virtual clock exists before
    // the defaults whose delayed saves it drives, and the folder must exist before defaultsPath()
    // is used to build them.
    VirtualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults{defaultsPath()};
    // Passed explicitly to record(). It is separate from the clock's own wall time, which stamps
    // the records the store makes by itself.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15), Qt::UTC);
};

// Gives an empty object both when no data is stored under the key and when the bytes do not parse
// to a JSON object.
QJsonObject storedJson(const UserDefaults &defaults)
{
    const auto data = defaults.dataValue(key);
    if (!data)
        return {};
    return QJsonDocument::fromJson(*data).object();
}

// The unit may be several code units long, so count means copies of a whole character and not the
// length of the result.
QString repeated(const QString &unit, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

// --- Normalisation and limits -------------------------------------------------

struct NormalisationCase {
    const char *name;
    QString module;
    QString summary;
    // A null string stands for "no detail passed" and is turned into std::nullopt before
    // recording. Blank text is different: it is passed on, and record() has to drop it.
    QString detail;
    QString expectedModule;
    QString expectedSummary;
    std::optional<QString> expectedDetail;
};

TEST_F(DiagnosticsStoreTest, NormalisesAndLimitsEveryTextByUserPerceivedCharacters)
{
    const QString combining = QStringLiteral("e\u0301");             // two code units, one character
    const QString family = QStringLiteral("👨‍👩‍👧");                       // one character, many code units
    // The limits are 40, 180 and 500 characters including the ellipsis: 41 characters become 39
    // plus the ellipsis, again 40. Collapsing comes before cutting: 40 copies of "a " shrink to 79
    // characters, of which the first 39, ending in an "a", are kept. The ideographic and no-break
    // spaces count as whitespace too.
    const NormalisationCase cases[] = {
        {"module of 40 is kept", repeated(QStringLiteral("文"), 40), QStringLiteral("s"), {},
         repeated(QStringLiteral("文"), 40), QStringLiteral("s"), std::nullopt},
        {"module of 41 is cut", repeated(QStringLiteral("文"), 41), QStringLiteral("s"), {},
         repeated(QStringLiteral("文"), 39) + QStringLiteral("…"), QStringLiteral("s"), std::nullopt},
        {"combining marks count once", repeated(combining, 40), QStringLiteral("s"), {}, repeated(combining, 40),
         QStringLiteral("s"), std::nullopt},
        {"cut never splits a character", repeated(family, 41), QStringLiteral("s"), {},
         repeated(family, 39) + QStringLiteral("…"), QStringLiteral("s"), std::nullopt},
        {"summary of 180 is kept", QStringLiteral("m"), repeated(QStringLiteral("a"), 180), {}, QStringLiteral("m"),
         repeated(QStringLiteral("a"), 180), std::nullopt},
        {"summary of 181 is cut", QStringLiteral("m"), repeated(QStringLiteral("a"), 181), {}, QStringLiteral("m"),
         repeated(QStringLiteral("a"), 179) + QStringLiteral("…"), std::nullopt},
        {"detail of 500 is kept", QStringLiteral("m"), QStringLiteral("s"), repeated(QStringLiteral("d"), 500),
         QStringLiteral("m"), QStringLiteral("s"), repeated(QStringLiteral("d"), 500)},
        {"detail of 501 is cut", QStringLiteral("m"), QStringLiteral("s"), repeated(QStringLiteral("d"), 501),
         QStringLiteral("m"), QStringLiteral("s"), repeated(QStringLiteral("d"), 499) + QStringLiteral("…")},
        {"whitespace collapses", QStringLiteral("  文件 "), QStringLiteral(" one\r\ntwo\t  three  "),
         QStringLiteral("\u3000a\u00a0\r b\n\nc\r"), QStringLiteral("文件"), QStringLiteral("one two three"),
         QStringLiteral("a b c")},
        {"whitespace-only detail is no detail", QStringLiteral("m"), QStringLiteral("s"),
         QStringLiteral(" \r\n\t "), QStringLiteral("m"), QStringLiteral("s"), std::nullopt},
        {"cut applies after collapsing", repeated(QStringLiteral("a "), 40), QStringLiteral("s"), {},
         repeated(QStringLiteral("a "), 19) + QStringLiteral("a…"), QStringLiteral("s"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> detail = c.detail.isNull() ? std::nullopt : std::optional<QString>(c.detail);
        // The defaults are shared by all cases, so this store starts with the previous case's
        // record, and the new one has to replace it as the last error.
        AppDiagnosticStore store(defaults);
        store.record(c.module, c.summary, detail, now);
        const auto error = store.lastError();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->module, c.expectedModule);
        EXPECT_EQ(error->summary, c.expectedSummary);
        EXPECT_EQ(error->detail, c.expectedDetail);
        EXPECT_EQ(error->timestamp, now);
    }
}

TEST_F(DiagnosticsStoreTest, EmptyModuleOrSummaryRecordsAndAnnouncesNothing)
{
    AppDiagnosticStore store(defaults);
    store.record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), std::nullopt, now);
    const auto before = store.lastError();
    // The raw bytes are compared later as well, because a rewrite could leave the decoded error
    // looking the same.
    const QByteArray storedBefore = *defaults.dataValue(key);
    // Attached after the first record, so the count starts at zero for the calls under test.
    QSignalSpy changes(&store, &AppDiagnosticStore::didChange);

    // The module is good and the summary is blank here, then the other way round, then both are
    // null. Either one being empty after normalisation is enough to refuse the record, even with a
    // usable detail.
    store.record(QStringLiteral("文件"), QStringLiteral("  \r\n \t\n"), QStringLiteral("d"), now.addSecs(5));
    store.record(QStringLiteral(" \n "), QStringLiteral("摘要"), QStringLiteral("d"), now.addSecs(5));
    store.record(QString(), QString(), std::nullopt, now.addSecs(5));

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store.lastError(), before);
    EXPECT_EQ(*defaults.dataValue(key), storedBefore);
}

// --- Errors and cancellation ---------------------------------------------------

TEST_F(DiagnosticsStoreTest, CancellationErrorsAreNeverRecorded)
{
    AppDiagnosticStore store(defaults);
    store.record(QStringLiteral("天气"), QStringLiteral("定位失败"), std::nullopt, now);
    const auto before = store.lastError();
    QSignalSpy changes(&store, &AppDiagnosticStore::didChange);

    // Cancellation arrives in three shapes: the program's own task error, the URL error domain
    // with code -999, and Qt's cancelled network reply. All of them are dropped, so the earlier
    // failure stays the last error.
    const SystemError cancellations[] = {
        SystemError::taskCancelled(),
        SystemError{QStringLiteral("NSURLErrorDomain"), -999, QStringLiteral("cancelled")},
        SystemError::networkError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled")),
    };
    for (const auto &error : cancellations) {
        EXPECT_TRUE(error.isCancellation());
        store.record(QStringLiteral("歌词"), QStringLiteral("下载失败"), error, now.addSecs(1));
    }
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(store.lastError(), before);
}

TEST_F(DiagnosticsStoreTest, ErrorDetailIsDomainCodeAndTrimmedDescription)
{
    struct Case {
        SystemError error;
        QString expectedDetail;
    };
    // The layout is domain, code in brackets, colon, description. With an empty description the
    // blank after the colon is trimmed away. The second domain merely contains the word
    // TaskCancelled and is still recorded, so a loose match on the name would lose real errors.
    const Case cases[] = {
        {{QStringLiteral("NSURLErrorDomain"), -1001, QStringLiteral("  The request timed out.\n")},
         QStringLiteral("NSURLErrorDomain (-1001): The request timed out.")},
        {{QStringLiteral("Tarrowin.TaskCancelled.Other"), 1, QStringLiteral("x")},
         QStringLiteral("Tarrowin.TaskCancelled.Other (1): x")},
        {SystemError::networkError(QNetworkReply::HostNotFoundError, QStringLiteral("Host lyrics.example not found")),
         QStringLiteral("QNetworkReply (3): Host lyrics.example not found")},
        {{QStringLiteral("NSPOSIXErrorDomain"), 13, QString()}, QStringLiteral("NSPOSIXErrorDomain (13):")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expectedDetail.toStdString());
        EXPECT_FALSE(c.error.isCancellation());
        AppDiagnosticStore store(defaults);
        store.record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), c.error, now);
        ASSERT_TRUE(store.lastError().has_value());
        EXPECT_EQ(store.lastError()->detail, c.expectedDetail);
    }
}

// --- Persistence -----------------------------------------------------------------

TEST_F(DiagnosticsStoreTest, PersistsCompactJsonAsDataAndReloadsIt)
{
    const QDateTime timestamp = referenceDate.addMSecs(86401500); // 86401.5 s after the reference date
    {
        AppDiagnosticStore store(defaults);
        store.record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), QStringLiteral("磁盘已满"), timestamp);
    }
    const auto data = defaults.dataValue(key);
    ASSERT_TRUE(data.has_value()) << "stored as data, not as text";
    // Neither text recorded above contains a line break or a colon followed by a space, so finding
    // one would mean indented JSON.
    EXPECT_FALSE(data->contains('\n'));
    EXPECT_FALSE(data->contains(": "));
    const QJsonObject object = storedJson(defaults);
    // QJsonObject returns its keys sorted, so this checks which members exist and not the order
    // they were written in.
    EXPECT_EQ(object.keys(), (QStringList{"detail", "module", "summary", "timestamp"}));
    EXPECT_EQ(object.value("module").toString(), QStringLiteral("文件"));
    EXPECT_EQ(object.value("summary").toString(), QStringLiteral("移动文件失败"));
    EXPECT_EQ(object.value("detail").toString(), QStringLiteral("磁盘已满"));
    EXPECT_DOUBLE_EQ(object.value("timestamp").toDouble(), 86401.5);

    // Survives a restart of the whole defaults file.
    ASSERT_TRUE(defaults.flush());
    UserDefaults reopened(defaultsPath());
    AppDiagnosticStore reloaded(reopened);
    ASSERT_TRUE(reloaded.lastError().has_value());
    EXPECT_EQ(*reloaded.lastError(),
              (AppDiagnosticError{QStringLiteral("文件"), QStringLiteral("移动文件失败"), QStringLiteral("磁盘已满"), timestamp}));
}

TEST_F(DiagnosticsStoreTest, WithoutDetailTheMemberIsLeftOut)
{
    AppDiagnosticStore store(defaults);
    store.record(QStringLiteral("待办"), QStringLiteral("同步失败"), QStringLiteral("   "), now);
    // The member is absent altogether, not stored as null or as an empty string.
    EXPECT_FALSE(storedJson(defaults).contains("detail"));
}

TEST_F(DiagnosticsStoreTest, LoadingTakesMembersByNameAndKeepsUndecodableDataUntouched)
{
    struct Case {
        const char *name;
        QByteArray stored;
        std::optional<AppDiagnosticError> expected;
    };
    // Module, summary and a numeric timestamp are required, and one member of the wrong type
    // rejects the whole record. A null detail is accepted as none. The timestamp -5.25 lies before
    // the reference date and loads as -5250 milliseconds.
    const Case cases[] = {
        {"other member order and unknown members",
         R"({"timestamp":10,"extra":[1],"summary":"s","module":"m"})",
         AppDiagnosticError{"m", "s", std::nullopt, referenceDate.addSecs(10)}},
        {"null detail is no detail", R"({"module":"m","summary":"s","detail":null,"timestamp":-5.25})",
         AppDiagnosticError{"m", "s", std::nullopt, referenceDate.addMSecs(-5250)}},
        {"missing summary", R"({"module":"m","timestamp":1})", std::nullopt},
        {"timestamp as text", R"({"module":"m","summary":"s","timestamp":"1"})", std::nullopt},
        {"detail as number", R"({"module":"m","summary":"s","detail":3,"timestamp":1})", std::nullopt},
        {"not JSON", "\x01\x02garbage", std::nullopt},
        {"an array", "[1,2]", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes must be in place before the store is built, since it loads them in its
        // constructor.
        defaults.setData(key, c.stored);
        AppDiagnosticStore store(defaults);
        EXPECT_EQ(store.lastError(), c.expected);
        // Loading must not write back: data that cannot be decoded stays byte for byte as it was
        // found.
        EXPECT_EQ(*defaults.dataValue(key), c.stored);
    }

    // A stored text (not data) is not a record either.
    defaults.setString(key, QStringLiteral(R"({"module":"m","summary":"s","timestamp":1})"));
    EXPECT_FALSE(AppDiagnosticStore(defaults).lastError().has_value());
}

TEST_F(DiagnosticsStoreTest, ValueThatCannotBeEncodedStaysInMemoryAndIsStillAnnounced)
{
    AppDiagnosticStore store(defaults);
    store.record(QStringLiteral("文件"), QStringLiteral("第一次"), std::nullopt, now);
    const QByteArray persisted = *defaults.dataValue(key);
    QSignalSpy changes(&store, &AppDiagnosticStore::didChange);

    // An invalid date has no number to store. The new failure therefore lives in memory alone,
    // while the defaults keep the previous record instead of losing it.
    store.record(QStringLiteral("文件"), QStringLiteral("第二次"), std::nullopt, QDateTime());

    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store.lastError()->summary, QStringLiteral("第二次"));
    EXPECT_EQ(*defaults.dataValue(key), persisted);
}

// --- Report and mail section -----------------------------------------------------

TEST_F(DiagnosticsStoreTest, ReportAndMailSectionAreAbsentWhileNothingIsRecorded)
{
    AppDiagnosticStore store(defaults);
    EXPECT_FALSE(store.lastError().has_value());
    // Returns no value rather than a report with an empty error part, so callers have to handle
    // the absence.
    EXPECT_FALSE(store.formattedDiagnosticReport("1.0", "7", "x86_64", "Debian GNU/Linux 12 (bookworm)").has_value());
    EXPECT_FALSE(store.formattedFeedbackMailErrorSection().has_value());
}

TEST_F(DiagnosticsStoreTest, ReportHasEightOrNineLinesAndMailSectionFourOrFive)
{
    struct Case {
        std::optional<QString> detail;
        int reportLines;
        int mailLines;
    };
    for (const auto &c : {Case{std::nullopt, 8, 4}, Case{QStringLiteral("磁盘已满"), 9, 5}}) {
        SCOPED_TRACE(c.reportLines);
        AppDiagnosticStore store(defaults);
        // Same module as the next record, so it must be replaced. If it survived as a separate
        // entry, the line counts below would grow.
        store.record(QStringLiteral("文件"), QStringLiteral("被替换"), QStringLiteral("旧"), now.addDays(-1));
        store.record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), c.detail, now);

        const auto report = store.formattedDiagnosticReport("1.2.0", "42", "x86_64", "Debian GNU/Linux 12 (bookworm)");
        ASSERT_TRUE(report.has_value());
        const QStringList lines = report->split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), c.reportLines);
        // Three header lines, a blank line, then the error block of four lines, or five with a
        // detail.
        QStringList expected{
            QStringLiteral("Tarrowin: 1.2.0 (42)"),
            QStringLiteral("系统: Debian GNU/Linux 12 (bookworm)"),
            QStringLiteral("Architecture: x86_64"),
            QString(),
            QStringLiteral("最近一次异常记录："),
            QStringLiteral("- 时间：") + AppDiagnosticStore::fullTimestampText(now),
            QStringLiteral("- 模块：文件"),
            QStringLiteral("- 摘要：移动文件失败"),
        };
        if (c.detail)
            expected.append(QStringLiteral("- 详情：磁盘已满"));
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(report->endsWith(QLatin1Char('\n')));

        const auto mail = store.formattedFeedbackMailErrorSection();
        ASSERT_TRUE(mail.has_value());
        // The mail section is exactly the report from its fifth line on, so the two formats cannot
        // drift apart.
        EXPECT_EQ(mail->split(QLatin1Char('\n')), expected.mid(4));
        EXPECT_EQ(mail->split(QLatin1Char('\n')).size(), c.mailLines);
    }
}

// --- Timestamps --------------------------------------------------------------------

class ScopedTimeZone {
public:
    // Switches the process to another zone. The old value is read in the initialisers, before TZ
    // is overwritten, and tzset makes the C library take up the change.
    explicit ScopedTimeZone(const char *zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    // Runs at the end of each loop pass, also when a failed assertion leaves the scope early, so
    // later tests see the original zone.
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    // Kept apart from the value because an unset TZ means the system's zone, which is not the same
    // as TZ set to an empty string.
    bool m_had;
    QByteArray m_previous;
};

TEST_F(DiagnosticsStoreTest, FullTimestampShowsLocalTimeAndSignedOffset)
{
    const QDateTime instant(QDate(2026, 3, 1), QTime(16, 5, 9), Qt::UTC);
    struct Case {
        const char *zone;
        QString expected;
    };
    // Shanghai pushes the instant past midnight, so the date must change with the hour: 16:05 +
    // 8:00 is 00:05 on the next day. St. John's tests a negative offset with minutes, 16:05 − 3:30
    // = 12:35, and UTC is written +0000 rather than Z.
    for (const auto &c : {Case{"Asia/Shanghai", "2026-03-02 00:05:09 +0800"},
                          Case{"America/St_Johns", "2026-03-01 12:35:09 -0330"},
                          Case{"UTC", "2026-03-01 16:05:09 +0000"}}) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(AppDiagnosticStore::fullTimestampText(instant), c.expected);
    }
}

TEST_F(DiagnosticsStoreTest, ShortTimestampIsTimeTodayAndMonthDayOtherwise)
{
    // shortTimestampText takes no current time, so "today" comes from the virtual clock. Local
    // times on both sides keep the result independent of the machine's zone.
    clock.setWallClock(QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::LocalTime));
    struct Case {
        QDateTime date;
        QString expected;
    };
    // The calendar day decides, not the age: 23:59:30 is about twelve hours before noon yet
    // already shows month and day. That form leaves out the seconds, and the year too, as the 2025
    // date shows.
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 2), QTime(10, 11, 12), Qt::LocalTime), "10:11:12"},
        {QDateTime(QDate(2026, 3, 2), QTime(0, 0, 1), Qt::LocalTime), "00:00:01"},
        {QDateTime(QDate(2026, 3, 1), QTime(23, 59, 30), Qt::LocalTime), "03-01 23:59"},
        {QDateTime(QDate(2025, 12, 9), QTime(8, 5), Qt::LocalTime), "12-09 08:05"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(AppDiagnosticStore::shortTimestampText(c.date), c.expected);
    }
}

// --- Threads ---------------------------------------------------------------------------

TEST_F(DiagnosticsStoreTest, RecordOnAnotherThreadIsAnnouncedLaterOnTheMainThread)
{
    AppDiagnosticStore store(defaults);
    QThread *announcedOn = nullptr;
    int announcements = 0;
    // Connected without a context object, so the lambda runs on whichever thread emits the signal,
    // and announcedOn shows where that was.
    QObject::connect(&store, &AppDiagnosticStore::didChange, [&]() {
        announcedOn = QThread::currentThread();
        ++announcements;
    });

    std::thread worker([&]() { store.record(QStringLiteral("媒体播放"), QStringLiteral("适配进程退出"), std::nullopt, now); });
    // After the join the worker has finished, so the reads below need no lock, and a missing
    // announcement cannot be a matter of timing.
    worker.join();

    EXPECT_EQ(store.lastError()->summary, QStringLiteral("适配进程退出")); // readable at once
    EXPECT_EQ(announcements, 0);                                             // but announced later
    // No event loop runs here; this delivers the call that the worker left queued for the store.
    QCoreApplication::sendPostedEvents(&store);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(announcedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(storedJson(defaults).value("summary").toString(), QStringLiteral("适配进程退出"));
}

TEST_F(DiagnosticsStoreTest, RecordOnAnotherThreadJustBeforeQuittingReachesTheDisk)
{
    AppDiagnosticStore store(defaults);
    // The worker itself has to put the record into the defaults. If that step were queued for the
    // main thread like the announcement, the flush below would miss it.
    std::thread worker([&]() { store.record(QStringLiteral("天气"), QStringLiteral("定位失败"), std::nullopt, now); });
    worker.join();
    // Quitting in the same turn: no queued call runs before the last write.
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    ASSERT_TRUE(defaults.flush());

    UserDefaults onDisk(defaultsPath());
    const auto persisted = AppDiagnosticStore(onDisk).lastError();
    ASSERT_TRUE(persisted.has_value());
    EXPECT_EQ(persisted->summary, QStringLiteral("定位失败"));
}

TEST_F(DiagnosticsStoreTest, SettingsThatCannotBeSavedAreRecordedOncePerRunOfFailures)
{
    AppDiagnosticStore store(defaults);
    QSignalSpy changes(&store, &AppDiagnosticStore::didChange);
    // A directory at the target path makes the save fail, and it does so even for a user whom file
    // permissions would not stop.
    ASSERT_TRUE(QDir().mkpath(defaultsPath())); // a folder where the file belongs: every write fails
    defaults.setBool("a", true);
    // Runs the save that setBool left pending. It fails, the store records that failure, and the
    // record is itself a change to the defaults, which leaves another save pending.
    clock.advance(1);
    clock.advance(1); // the record's own write fails again, quietly
    ASSERT_TRUE(store.lastError().has_value());
    EXPECT_EQ(store.lastError()->module, QStringLiteral("设置"));
    EXPECT_EQ(store.lastError()->summary, QStringLiteral("保存设置失败"));
    EXPECT_TRUE(store.lastError()->detail->contains(defaultsPath())) << store.lastError()->detail->toStdString();
    // Recording the second failure as well would bring a new change, a new save and a new failure
    // without end, so a run of failures yields one record.
    EXPECT_EQ(changes.count(), 1);

    defaults.setBool("a", false);
    // A fresh change fails to save again, but no save has succeeded in between, so nothing new is
    // announced.
    clock.advance(1);
    EXPECT_EQ(changes.count(), 1) << "still the same run of failures";
    // With the directory gone the next save can succeed, and it writes the changes that piled up
    // during the failures.
    ASSERT_TRUE(QDir().rmdir(defaultsPath()));
    defaults.setBool("a", true);
    clock.advance(1);
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(UserDefaults(defaultsPath()).boolValue("a"), true);
}

// On a full disk the clipboard's failure is recorded, and writing that
// record fails the settings' save: both are kept, each as its area's last
// failure, the settings' (the latest) first. The report names both; a new
// start reads both back.
TEST_F(DiagnosticsStoreTest, EachAreaKeepsItsLastFailure)
{
    {
        AppDiagnosticStore store(defaults);
        // Replaced by the next clipboard failure, because an area holds one error. The size of two
        // checked below depends on that.
        store.record(QStringLiteral("剪贴板"), QStringLiteral("更早的失败"), std::nullopt, now.addSecs(-60));
        ASSERT_TRUE(QDir().mkpath(defaultsPath())); // every write fails from here on
        store.record(QStringLiteral("剪贴板"), QStringLiteral("保存剪贴板历史失败"), QStringLiteral("磁盘已满"), now);
        // A single step is enough: the clipboard record changed the defaults, and saving that
        // change fails and creates the settings' own record.
        clock.advance(1); // the settings' save fails
        ASSERT_TRUE(store.lastError());
        EXPECT_EQ(store.lastError()->module, QStringLiteral("设置"));
        const QList<AppDiagnosticError> areas = store.areaErrors();
        ASSERT_EQ(areas.size(), 2);
        EXPECT_EQ(areas[0], *store.lastError());
        EXPECT_EQ(areas[1].module, QStringLiteral("剪贴板"));
        EXPECT_EQ(areas[1].summary, QStringLiteral("保存剪贴板历史失败"));

        const QStringList lines = store.formattedFeedbackMailErrorSection()->split(QLatin1Char('\n'));
        // The older area follows after a blank line and a heading of its own, with its full
        // detail.
        const QStringList expectedTail{
            QString(),
            QStringLiteral("其他模块的最近异常："),
            QStringLiteral("- 时间：") + AppDiagnosticStore::fullTimestampText(now),
            QStringLiteral("- 模块：剪贴板"),
            QStringLiteral("- 摘要：保存剪贴板历史失败"),
            QStringLiteral("- 详情：磁盘已满"),
        };
        // The five lines in front are the heading and the settings error with time, module,
        // summary and detail.
        ASSERT_EQ(lines.size(), 5 + expectedTail.size());
        // The settings record was stamped by the store itself, so its time is read back and not
        // assumed.
        EXPECT_EQ(lines.mid(0, 3), (QStringList{QStringLiteral("最近一次异常记录："),
                                               QStringLiteral("- 时间：") + AppDiagnosticStore::fullTimestampText(
                                                   store.lastError()->timestamp),
                                               QStringLiteral("- 模块：设置")}));
        EXPECT_EQ(lines.mid(5), expectedTail);
        // The obstacle must go before the flush below, or nothing would reach the disk for the
        // second store to read.
        ASSERT_TRUE(QDir().rmdir(defaultsPath()));
        // A third area moves to the front and pushes the others back without removing them.
        store.record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), std::nullopt, now.addSecs(5));
        ASSERT_TRUE(defaults.flush());
    }
    UserDefaults reread(defaultsPath());
    AppDiagnosticStore again(reread);
    QStringList modules;
    for (const AppDiagnosticError &error : again.areaErrors())
        modules << error.module;
    // Latest first: the three areas were recorded in the order clipboard, settings, files and come
    // back reversed.
    EXPECT_EQ(modules, (QStringList{QStringLiteral("文件"), QStringLiteral("设置"), QStringLiteral("剪贴板")}));
    EXPECT_EQ(again.lastError()->module, QStringLiteral("文件"));
}

// A settings file that cannot be read is named to the user with the place
// it was kept; a good file, or none, records nothing.
TEST_F(DiagnosticsStoreTest, ASettingsFileThatCouldNotBeReadIsRecordedWithWhereItWasKept)
{
    const QString path = dir.filePath(QStringLiteral("damaged/defaults.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    TestSupport::writeFile(path, "{ not json at all");
    // Reading happens in this constructor. The text does not parse, so the file is set aside under
    // a new name and the defaults start out fresh.
    UserDefaults damaged(path);
    ASSERT_FALSE(damaged.damagedFileBackupPath().isEmpty());
    // Nothing calls record() here: the store finds the backup path in the defaults and records the
    // problem while it is being built.
    AppDiagnosticStore store(damaged);
    ASSERT_TRUE(store.lastError().has_value());
    // The summary shows the bare file name to keep the sentence short; the detail carries the full
    // path.
    const QString kept = QFileInfo(damaged.damagedFileBackupPath()).fileName();
    EXPECT_TRUE(kept.startsWith(QStringLiteral("defaults.json.damaged-"))) << kept.toStdString();
    EXPECT_EQ(store.lastError()->module, QStringLiteral("设置"));
    EXPECT_EQ(store.lastError()->summary,
              QStringLiteral("设置文件无法读取，已保留为 ") + kept + QStringLiteral("，已改用默认设置"));
    EXPECT_EQ(store.lastError()->detail, damaged.damagedFileBackupPath());
    // The kept file has to hold the original bytes, since it is what the user has left of the old
    // settings.
    EXPECT_EQ(TestSupport::readFile(damaged.damagedFileBackupPath()), QByteArray("{ not json at all"));

    // An empty array stands for no file at all, as nothing is written in that case; "{}" is a
    // valid file without settings.
    for (const QByteArray &good : {QByteArray(), QByteArray("{}")}) {
        // The size in the folder name, good0 and good2, gives the two cases separate paths.
        const QString goodPath = dir.filePath(QStringLiteral("good%1/defaults.json").arg(good.size()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(goodPath).absolutePath()));
        if (!good.isEmpty())
            TestSupport::writeFile(goodPath, good);
        UserDefaults fine(goodPath);
        EXPECT_FALSE(AppDiagnosticStore(fine).lastError().has_value()) << good.constData();
    }
}

TEST_F(DiagnosticsStoreTest, ConcurrentRecordsKeepTheLatestAndAnnounceEach)
{
    AppDiagnosticStore store(defaults);
    QSignalSpy changes(&store, &AppDiagnosticStore::didChange);
    std::vector<std::thread> workers;
    // Each thread gets its own copy of t, because the loop variable changes while the threads run.
    // The store and now are shared, and now is only read.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&store, t, this]() {
            for (int i = 0; i < 50; ++i)
                store.record(QStringLiteral("文件"), QStringLiteral("失败 %1-%2").arg(t).arg(i), std::nullopt, now);
        });
    for (auto &w : workers)
        w.join();
    // The announcements wait in the queue until here. Four threads with 50 records each make 200,
    // so queued calls must not be merged into one.
    QCoreApplication::sendPostedEvents(&store);
    EXPECT_EQ(changes.count(), 200);
    // Which record wins depends on thread timing, so memory is compared with storage instead of
    // with a fixed text. They would differ if two threads updated memory and defaults in a
    // different order.
    EXPECT_EQ(storedJson(defaults).value("summary").toString(), store.lastError()->summary);
}

TEST_F(DiagnosticsStoreTest, AnnouncementIsDroppedWhenTheStoreIsGone)
{
    // Declared outside the block so that the lambda's reference stays valid after the store is
    // destroyed.
    int announcements = 0;
    {
        AppDiagnosticStore store(defaults);
        QObject::connect(&store, &AppDiagnosticStore::didChange, [&]() { ++announcements; });
        std::thread worker([&]() { store.record(QStringLiteral("m"), QStringLiteral("s"), std::nullopt, now); });
        // The worker must be done with the store before the block ends and destroys it.
        worker.join();
    }
    // Qt removes the events still queued for an object when it is destroyed, so even delivering
    // everything that is pending finds no call for the store.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(announcements, 0);
}

// --- Uncaught exceptions ---------------------------------------------------------------

TEST_F(DiagnosticsStoreTest, UncaughtExceptionDetailDropsAbsentPartsAndKeepsFourFrames)
{
    struct Case {
        const char *name;
        QString exceptionName;
        std::optional<QString> reason;
        QStringList stack;
        QString expectedDetail;
    };
    // Name, reason and frames are joined by a dash, and a missing or empty part takes its dash
    // with it. Of the six frames f0 to f5 the first four remain, separated by bars.
    const Case cases[] = {
        {"name only", "std::bad_alloc", std::nullopt, {}, "std::bad_alloc"},
        {"empty reason dropped", "E", QString(), {"f0"}, "E — f0"},
        {"four frames of six", "std::runtime_error", QStringLiteral("boom"), {"f0", "f1", "f2", "f3", "f4", "f5"},
         "std::runtime_error — boom — f0 | f1 | f2 | f3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppDiagnosticStore store(defaults);
        QSignalSpy changes(&store, &AppDiagnosticStore::didChange);
        store.recordUncaughtException(c.exceptionName, c.reason, c.stack);
        ASSERT_TRUE(store.lastError().has_value());
        EXPECT_EQ(store.lastError()->module, QStringLiteral("系统异常"));
        EXPECT_EQ(store.lastError()->summary, QStringLiteral("未捕获异常：") + c.exceptionName);
        EXPECT_EQ(store.lastError()->detail, c.expectedDetail);
        // The method takes no time argument, so the stamp comes from the virtual clock.
        EXPECT_EQ(store.lastError()->timestamp, clock.wallClock());
        EXPECT_EQ(changes.count(), 1);
        EXPECT_FALSE(defaults.hasUnsavedChanges()) << "written to disk before returning";
        // Reads the file afresh: a process about to end will not live to see a delayed save, so
        // the record must be on disk already.
        UserDefaults onDisk(defaultsPath());
        EXPECT_EQ(AppDiagnosticStore(onDisk).lastError(), store.lastError());
    }
}

TEST_F(DiagnosticsStoreTest, UncaughtExceptionOnAThreadHoldingTheStoreLockStillReachesTheDisk)
{
    AppDiagnosticStore store(defaults);
    store.record(QStringLiteral("文件"), QStringLiteral("之前"), std::nullopt, now);
    QMutex &lock = AppDiagnosticStoreTestAccess::lock(store);
    // Taken on the same thread that makes the call below. A plain wait for a non-recursive mutex
    // would never end here, so the method must finish without getting the lock.
    lock.lock(); // as if the failure struck inside the store
    store.recordUncaughtException(QStringLiteral("std::logic_error"), QStringLiteral("inside"), {});
    lock.unlock();

    // The disk is what counts, since the memory of a crashing process is lost anyway.
    UserDefaults onDisk(defaultsPath());
    const auto persisted = AppDiagnosticStore(onDisk).lastError();
    ASSERT_TRUE(persisted.has_value());
    EXPECT_EQ(persisted->summary, QStringLiteral("未捕获异常：std::logic_error"));
}

// Parent and child process must work out the same path, so this cannot be a temporary folder with
// a random name.
QString crashDefaultsPath()
{
    return TestSupport::outputDirectory(QStringLiteral("diagnostics")) + QStringLiteral("/crash-defaults.json");
}

// Globals, because a terminate handler is a plain function without captures.
int g_announcements = 0;
int g_previousHandlerCalls = 0;

// Stands in for a handler that was installed earlier. It reports the counters on stderr, where the
// death test looks for them, and leaves with a code of its own that an abort would not give.
[[noreturn]] void previousTerminateHandler()
{
    ++g_previousHandlerCalls;
    std::fprintf(stderr, "previous handler: calls=%d announcements=%d\n", g_previousHandlerCalls, g_announcements);
    // _exit ends the process without flushing stdio buffers or running destructors.
    std::fflush(stderr);
    ::_exit(3);
}

[[noreturn]] void throwUncaught()
{
    // Comes before the first use of shared(), so that the record lands in the file that the parent
    // process reads afterwards.
    UserDefaults::setStandard(new UserDefaults(crashDefaultsPath()));
    QObject::connect(&AppDiagnosticStore::shared(), &AppDiagnosticStore::didChange, []() { ++g_announcements; });
    // Must be set before the install below, which is to find this handler as the previous one and
    // pass control on to it.
    std::set_terminate(previousTerminateHandler);
    AppDiagnosticStore::installUncaughtExceptionHandler();
    // The second install must change nothing. If it took the store's own handler for the previous
    // one, the handler would chain to itself.
    AppDiagnosticStore::installUncaughtExceptionHandler();
    // Terminating inside the catch block keeps the exception current, which lets the handler find
    // out its type and message.
    try {
        throw std::runtime_error("disk on fire");
    } catch (...) {
        std::terminate(); // as when an exception leaves a noexcept function
    }
}

TEST(DiagnosticsStoreDeathTest, HandlerInstalledOnceRecordsAndChainsOnce)
{
    // This style starts the test program anew for the child instead of continuing from a fork,
    // which matters when other threads may already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The path is the same on every run, so a record left by an earlier one could otherwise pass
    // the checks below.
    QFile::remove(crashDefaultsPath());
    // One announcement has already been counted when the previous handler prints, so the store
    // records and announces before it passes control on.
    EXPECT_EXIT(throwUncaught(), ::testing::ExitedWithCode(3), "previous handler: calls=1 announcements=1");

    UserDefaults written(crashDefaultsPath());
    AppDiagnosticStore store(written);
    const auto error = store.lastError();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->module, QStringLiteral("系统异常"));
    EXPECT_EQ(error->summary, QStringLiteral("未捕获异常：std::runtime_error"));
    ASSERT_TRUE(error->detail.has_value());
    EXPECT_TRUE(error->detail->startsWith(QStringLiteral("std::runtime_error — disk on fire — "))) << error->detail->toStdString();
    // The stack is the failing code's, below the handler and the runtime.
    EXPECT_EQ(error->detail->count(QStringLiteral(" | ")), 3);
    EXPECT_FALSE(error->detail->contains(QStringLiteral("libstdc++"))) << error->detail->toStdString();
}

} // namespace
