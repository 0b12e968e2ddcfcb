// The about page's model and the feedback mail: texts, the diagnostics copy
// on the virtual clock, following the store, and the mail's encoding.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/MemoryPasteboard.h"
#include "settingswindow/about/AboutViewModel.h"
#include "settingswindow/about/FeedbackMail.h"
#include "support/TestSupport.h"

namespace {

// Puts the process in a given time zone for as long as the object lives and then restores the
// earlier setting. TZ belongs to the whole process, and the C library keeps its own parsed copy,
// so both the change and the restore are followed by tzset().
class ScopedZone {
public:
    // Both members are initialised before the constructor body runs, so they hold the setting from
    // before the override. The flag is needed because qgetenv() gives an empty array both for an
    // unset variable and for one set to nothing.
    explicit ScopedZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedZone()
    {
        // An empty TZ is read as UTC while an unset one means the system's own zone, so a variable
        // that was absent is removed again and not written back empty.
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had;
    QByteArray m_previous;
};

// Ties a diagnostic store on a temporary defaults file to an in-memory pasteboard, with time and
// zone both fixed. Tests record failures into the store, let a model read them, and check the
// model's state, the pasteboard and the timers still pending on the virtual clock.
class AboutModelTest : public ::testing::Test {
protected:
    // The zone member is already constructed when this body runs, so 15:00 is Shanghai time.
    // Failures dated 2 March 2026 therefore belong to the clock's current day.
    AboutModelTest() { clock.setWallClock(QDateTime(QDate(2026, 3, 2), QTime(15, 0), Qt::LocalTime)); }

    // Builds a model on the fixture's store and pasteboard, with fixed system texts so that the
    // expected strings don't depend on the machine. The short system name comes first; the second,
    // with the code name, is the one that appears in the copied report. The model isn't observing
    // the store yet: a test that needs updates calls startObservingDiagnostics() itself.
    std::unique_ptr<AboutViewModel> makeModel()
    {
        auto model = std::make_unique<AboutViewModel>(&store, &pasteboard);
        model->setSystemTexts(QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                              QStringLiteral("x86_64"));
        return model;
    }
    // Records one failure at 14:03:27 on the clock's day. Passing std::nullopt leaves the detail
    // out, which removes the second line of the help text.
    void recordFailure(const std::optional<QString> &detail = QStringLiteral("Permission denied (13)"))
    {
        store.record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), detail,
                     QDateTime(QDate(2026, 3, 2), QTime(14, 3, 27), Qt::LocalTime));
    }

    // Declared first so that the zone is in force before the clock and the store are built, and is
    // restored after they are gone.
    ScopedZone zone{"Asia/Shanghai"};
    VirtualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    // Refers to the defaults above it, which in turn use the temporary directory, so these three
    // members must stay in this order.
    AppDiagnosticStore store{defaults};
    MemoryPasteboard pasteboard;
};

TEST_F(AboutModelTest, SubtitleAndHelpTexts)
{
    const QDateTime today(QDate(2026, 3, 2), QTime(14, 3, 27), Qt::LocalTime);
    const QDateTime earlier(QDate(2026, 2, 27), QTime(9, 5, 0), Qt::LocalTime);
    // Each row gives an error, the expected subtitle and the expected help text. A failure of the
    // same day shows its time with seconds, as in 14:03:27, while one from 27 February shows
    // month, day and minutes, 02-27 09:05. The detail appears in the help text and never in the
    // subtitle.
    const struct {
        std::optional<AppDiagnosticError> error;
        const char *subtitle;
        // With no error there is no help text at all, which differs from an empty one. An error
        // whose detail is an empty string gives the summary alone, without a trailing line break.
        std::optional<QString> help;
    } cases[] = {
        {std::nullopt, "当前暂无异常记录，出现报错后可一键复制用于排查", std::nullopt},
        {AppDiagnosticError{"文件", "移动文件失败", std::nullopt, today}, "最近异常（14:03:27 · 文件）：移动文件失败",
         QStringLiteral("移动文件失败")},
        {AppDiagnosticError{"文件", "移动文件失败", QStringLiteral("Permission denied"), today},
         "最近异常（14:03:27 · 文件）：移动文件失败", QStringLiteral("移动文件失败\nPermission denied")},
        {AppDiagnosticError{"歌词", "缓存打不开", QString(), earlier}, "最近异常（02-27 09:05 · 歌词）：缓存打不开",
         QStringLiteral("缓存打不开")},
        {AppDiagnosticError{"设置", "保存设置失败", QStringLiteral("disk full"), earlier},
         "最近异常（02-27 09:05 · 设置）：保存设置失败", QStringLiteral("保存设置失败\ndisk full")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AboutViewModel::diagnosticRowSubtitle(c.error), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(AboutViewModel::diagnosticHelpText(c.error), c.help) << c.subtitle;
    }
}

TEST_F(AboutModelTest, NothingIsCopiedWithoutAFailure)
{
    auto model = makeModel();
    EXPECT_FALSE(model->hasDiagnosticError());
    // Copying with nothing recorded must leave the pasteboard alone and must not start the
    // confirmation timer, hence the check for zero pending tasks.
    model->copyDiagnosticInformation();
    EXPECT_TRUE(pasteboard.writes.isEmpty());
    EXPECT_FALSE(model->didCopyDiagnostics());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(AboutModelTest, TheReportIsCopiedExactly)
{
    // The failure is recorded before the model exists and observing is never started, so the copy
    // relies on the model reading what the store already holds.
    recordFailure();
    auto model = makeModel();
    model->copyDiagnosticInformation();
    ASSERT_EQ(pasteboard.writes.size(), 1);
    // The text is compared whole, including the blank line and the missing final line break. The
    // +0800 comes from the fixture's zone. Version and build are taken from the model since they
    // change with the build; the two-argument arg() fills both places in one pass.
    EXPECT_EQ(pasteboard.text(), QStringLiteral("Tarrowin: %1 (%2)\n"
                                                "系统: Debian GNU/Linux 12 (bookworm)\n"
                                                "Architecture: x86_64\n"
                                                "\n"
                                                "最近一次异常记录：\n"
                                                "- 时间：2026-03-02 14:03:27 +0800\n"
                                                "- 模块：文件\n"
                                                "- 摘要：移动文件失败\n"
                                                "- 详情：Permission denied (13)")
                                     .arg(model->version(), model->build()));
}

TEST_F(AboutModelTest, ConfirmationLastsUntilAfterTheLatestCopy)
{
    recordFailure();
    auto model = makeModel();
    model->copyDiagnosticInformation();
    EXPECT_TRUE(model->didCopyDiagnostics());
    clock.advance(1.0);
    model->copyDiagnosticInformation();
    // This is 2.7 s after the first copy but 1.7 s after the second, so the confirmation is still
    // up only if the second copy restarted the time.
    clock.advance(1.7);
    EXPECT_TRUE(model->didCopyDiagnostics()) << "1.8 s after the first copy";
    clock.advance(0.09);
    EXPECT_TRUE(model->didCopyDiagnostics());
    // The steps add up to 1.7 + 0.09 + 0.02 = 1.81 s since the second copy, just past the limit,
    // where the previous check stood at 1.79 s.
    clock.advance(0.02);
    EXPECT_FALSE(model->didCopyDiagnostics()) << "1.8 s after the second copy";
    EXPECT_EQ(pasteboard.writes.size(), 2);

    // Leaving the page clears it at once; coming back shows nothing.
    model->copyDiagnosticInformation();
    // Cancelling has to drop the pending timer as well as the flag, otherwise a task would stay on
    // the clock after the page is gone.
    model->cancelTasks();
    EXPECT_FALSE(model->didCopyDiagnostics());
    EXPECT_EQ(clock.pendingCount(), 0);
    model->startObservingDiagnostics();
    EXPECT_FALSE(model->didCopyDiagnostics());
}

TEST_F(AboutModelTest, ObservingTwiceKeepsOneSubscription)
{
    auto model = makeModel();
    QSignalSpy refreshed(model.get(), &AboutViewModel::lastErrorRefreshed);
    model->startObservingDiagnostics();
    model->startObservingDiagnostics();
    // Each start refreshes the model once during the call, even when it is already observing, so
    // two starts give two signals.
    EXPECT_EQ(refreshed.size(), 2);
    refreshed.clear();
    recordFailure();
    // The event loop runs before counting so that a second delivery still waiting in the queue
    // would show up. A doubled subscription would make the count 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshed.size(), 1);
    EXPECT_TRUE(model->hasDiagnosticError());

    // Hidden: a new failure is picked up when the page shows again.
    model->cancelTasks();
    store.record(QStringLiteral("歌词"), QStringLiteral("另一条"), std::nullopt,
                 QDateTime(QDate(2026, 3, 2), QTime(14, 30), Qt::LocalTime));
    QCoreApplication::processEvents();
    // After cancelTasks() the model keeps the error it last read; the newer record becomes visible
    // with the refresh made by the next start.
    EXPECT_EQ(model->lastError()->summary, QStringLiteral("移动文件失败"));
    model->startObservingDiagnostics();
    EXPECT_EQ(model->lastError()->summary, QStringLiteral("另一条"));
}

// One area's failure does not hide another's: the row names the latest,
// its help text also names the other areas' last failures.
TEST_F(AboutModelTest, TheHelpTextNamesEachOtherAreasLastFailure)
{
    auto model = makeModel();
    model->startObservingDiagnostics();
    store.record(QStringLiteral("剪贴板"), QStringLiteral("保存剪贴板历史失败"), QStringLiteral("磁盘已满"),
                 QDateTime(QDate(2026, 3, 2), QTime(14, 0), Qt::LocalTime));
    // This record is the latest both by its time and by the order of recording, so the row takes
    // its module from here.
    store.record(QStringLiteral("设置"), QStringLiteral("保存设置失败"), std::nullopt,
                 QDateTime(QDate(2026, 3, 2), QTime(14, 1), Qt::LocalTime));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->lastError()->module, QStringLiteral("设置"));
    // The latest failure comes first and without its module name. After a blank line the other
    // area follows as module, summary and then its detail on a line of its own.
    EXPECT_EQ(model->diagnosticHelpText(), QStringLiteral("保存设置失败\n\n剪贴板：保存剪贴板历史失败\n磁盘已满"));
}

TEST_F(AboutModelTest, AFailureRecordedOnAWorkerReachesTheModel)
{
    auto model = makeModel();
    model->startObservingDiagnostics();
    // The spy is attached after observing has begun, so the refresh made by the start isn't
    // counted.
    QSignalSpy changed(model.get(), &AboutViewModel::lastErrorChanged);
    std::thread worker([this] { recordFailure(std::nullopt); });
    // Once the worker has been joined the record is complete, and what remains is its delivery to
    // the model's thread. The next line runs the event loop until that has happened or the time is
    // up.
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(model->hasDiagnosticError(), TestSupport::eventBoundMs);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model->diagnosticHelpText(), QStringLiteral("移动文件失败"));
}

// --- The feedback mail ----------------------------------------------------------------

const FeedbackMail::Environment environment{QStringLiteral("0.1.0"), QStringLiteral("412"),
                                            QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                            QStringLiteral("x86_64")};

TEST(FeedbackMailTest, EachCategoryMailIsExact)
{
    // The block expected in each mail, whatever the category. Its labels differ from those of the
    // copied report, so the two texts can't share one constant.
    const QString environmentBlock = QStringLiteral("---\n设备与版本信息：\n- Tarrowin: 0.1.0 (Build 412)\n"
                                                    "- 系统: Debian GNU/Linux 12 (bookworm)\n- 架构: x86_64");
    const struct {
        FeedbackCategory category;
        const char *subject;
        const char *start;
    } cases[] = {
        {FeedbackCategory::bug, "Tarrowin 问题反馈",
         "您好，我想反馈 Tarrowin 使用中遇到的问题：\n\n问题描述：\n\n复现步骤：\n1.\n2.\n3.\n\n期望效果："},
        {FeedbackCategory::feature, "Tarrowin 功能建议",
         "您好，我想为 Tarrowin 提一个功能建议：\n\n使用场景：\n\n希望实现的效果："},
        {FeedbackCategory::support, "Tarrowin 授权与技术支持",
         "您好，我需要关于 Tarrowin 授权或使用方面的支持：\n\n需要帮助的内容："},
    };
    const QString section = QStringLiteral("最近一次异常记录：\n- 时间：2026-03-02 14:03:27 +0800\n- 模块：文件\n- 摘要：移动文件失败");
    for (const auto &c : cases) {
        EXPECT_EQ(FeedbackCategories::mailSubject(c.category), QString::fromUtf8(c.subject));
        // A body is the category's opening text, a blank line and the environment block. Without a
        // diagnostics section it ends there, with no blank line left over; with one, another blank
        // line and the section follow.
        EXPECT_EQ(FeedbackMail::body(c.category, environment, std::nullopt),
                  QString::fromUtf8(c.start) + QStringLiteral("\n\n") + environmentBlock);
        EXPECT_EQ(FeedbackMail::body(c.category, environment, section),
                  QString::fromUtf8(c.start) + QStringLiteral("\n\n") + environmentBlock + QStringLiteral("\n\n") + section);
    }
    // Lists are compared element by element, so a changed order fails here just as a missing
    // category does.
    EXPECT_EQ(FeedbackCategories::allCases(),
              (QList<FeedbackCategory>{FeedbackCategory::bug, FeedbackCategory::feature, FeedbackCategory::support}));
}

TEST(FeedbackMailTest, EveryByteOutsideTheUnreservedSetIsEncoded)
{
    // Letters, digits and - . _ ~ pass unchanged. A space becomes %20 and not a plus sign, a plus
    // becomes %2B, and 中 is encoded as its three UTF-8 bytes E4 B8 AD. A line feed is kept as a
    // single %0A here; turning it into CRLF is left to mailURL().
    EXPECT_EQ(FeedbackMail::encodeComponent(QStringLiteral("aZ09-._~ +&=#%?/\n中")),
              QByteArray("aZ09-._~%20%2B%26%3D%23%25%3F%2F%0A%E4%B8%AD"));
    const std::optional<QString> url =
        FeedbackMail::mailURL(QStringLiteral("support@tarrowin.app"), QStringLiteral("S"), QStringLiteral("a\nb\r\nc"));
    ASSERT_TRUE(url);
    // Both the lone line feed and the existing CRLF come out as one %0D%0A, so a body that already
    // has CRLF doesn't gain a second carriage return.
    EXPECT_EQ(*url, QStringLiteral("mailto:support@tarrowin.app?subject=S&body=a%0D%0Ab%0D%0Ac"));
    // The URL survives QUrl unchanged (what the opener receives).
    EXPECT_EQ(QUrl::fromEncoded(url->toLatin1(), QUrl::StrictMode).toString(QUrl::FullyEncoded), *url);
    // These addresses give no URL at all. Some lack the @ or hold characters such as ?, & and #,
    // which would end the address or add fields to the URL; the last has a domain label that
    // starts with a hyphen.
    for (const char *address : {"", "a", "a@b?cc=x", "a b@c.d", "x@y&body=z", "<a@b>", "a@b#c", "a@-b.c"})
        EXPECT_FALSE(FeedbackMail::mailURL(QString::fromUtf8(address), QStringLiteral("S"), QStringLiteral("B")))
            << address;
}

TEST(FeedbackMailTest, PythonDecodesTheExactSubjectAndBody)
{
    const QString subject = QStringLiteral("Tarrowin 问题反馈 & more = yes");
    // The section holds characters with a meaning in URLs and shells. If one were left unencoded,
    // the decoded query would have an extra field, a cut value or a changed character.
    const QString body = FeedbackMail::body(FeedbackCategory::bug, environment,
                                            QStringLiteral("最近一次异常记录：\n- 时间：2026-03-02 14:03:27 +0800\n"
                                                           "- 摘要：a&cc=x = # % + ; $(touch x)\n- 详情：100% done#frag"));
    const std::optional<QString> url = FeedbackMail::mailURL(QStringLiteral("support@tarrowin.app"), subject, body);
    ASSERT_TRUE(url);
    QProcess python;
    // QProcess hands the arguments over as a list without a shell, so the $(touch x) in the body
    // remains plain text. The script reads the URL as sys.argv[1], and strict parsing turns a
    // malformed query field into an error and a non-zero exit code.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, urllib.parse as p\n"
                                 "u = sys.argv[1]\n"
                                 "s = p.urlsplit(u)\n"
                                 "q = p.parse_qs(s.query, keep_blank_values=True, strict_parsing=True)\n"
                                 "print(json.dumps({'scheme': s.scheme, 'to': p.unquote(s.path), 'q': q}))\n"),
                  *url});
    ASSERT_TRUE(python.waitForFinished(TestSupport::eventBoundMs));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QJsonObject decoded = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(decoded.value(QStringLiteral("scheme")).toString(), QStringLiteral("mailto"));
    EXPECT_EQ(decoded.value(QStringLiteral("to")).toString(), QStringLiteral("support@tarrowin.app"));
    const QJsonObject query = decoded.value(QStringLiteral("q")).toObject();
    // QJsonObject returns its keys sorted, so body comes before subject although the URL has them
    // the other way round. Exactly two keys also shows that &cc=x in the body did not become a
    // field.
    EXPECT_EQ(query.keys(), (QStringList{QStringLiteral("body"), QStringLiteral("subject")}));
    EXPECT_EQ(query.value(QStringLiteral("subject")).toArray().size(), 1);
    EXPECT_EQ(query.value(QStringLiteral("subject")).toArray().first().toString(), subject);
    // The mail carries CRLF line ends, so the original body is converted before it is compared.
    QString crlf = body;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(query.value(QStringLiteral("body")).toArray().first().toString(), crlf);
    // Makes sure the compared text really holds a plus sign. parse_qs() reads a bare plus as a
    // space, so +0800 survives only when it was sent as %2B.
    EXPECT_TRUE(crlf.contains(QStringLiteral("+0800")));
}

} // namespace
