#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

namespace {
struct DefaultsFixture : ::testing::Test {
    VirtualScheduler clock;
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/sub/defaults.json"; }
};
} // namespace

TEST_F(DefaultsFixture, TypedValuesSurviveARestartAndStayDistinct)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    {
        UserDefaults d(path());
        d.setInteger("int", 3);
        d.setString("text", "3");
        d.setBool("flag", false);
        d.setDouble("half", 0.5);
        d.setDouble("whole", 650.0);
        d.setData("blob", QByteArray("\x00\x01\xff", 3));
        d.setDate("when", when);
        d.setStringArray("list", {"a", "b"});
        d.setDictionary("dict", {{"k", 1}, {"bytes", QByteArray("xy")}});
        EXPECT_TRUE(d.flush());
    }
    UserDefaults d(path());
    EXPECT_EQ(d.integerValue("int"), 3);
    EXPECT_FALSE(d.stringValue("int").has_value());
    EXPECT_EQ(d.stringValue("text"), QString("3"));
    EXPECT_FALSE(d.integerValue("text").has_value());
    EXPECT_EQ(d.boolValue("flag"), false);
    EXPECT_FALSE(d.doubleValue("flag").has_value()) << "a Boolean is not a number";
    EXPECT_EQ(d.doubleValue("half"), 0.5);
    EXPECT_FALSE(d.integerValue("half").has_value());
    EXPECT_EQ(d.doubleValue("whole"), 650.0);
    EXPECT_EQ(d.dataValue("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.dateValue("when"), when);
    EXPECT_EQ(d.stringArrayValue("list"), (QStringList{"a", "b"}));
    ASSERT_TRUE(d.dictionaryValue("dict").has_value());
    EXPECT_EQ(d.dictionaryValue("dict")->value("bytes").toByteArray(), QByteArray("xy"));
    EXPECT_FALSE(d.boolValue("missing").has_value());
}

TEST_F(DefaultsFixture, FileFormatIsPlainJsonWithTaggedDataAndDates)
{
    UserDefaults d(path());
    d.setData("blob", "hi");
    d.setDate("when", QDateTime::fromSecsSinceEpoch(10, Qt::UTC));
    d.setStringArray("AppleLanguages", {"zh-Hans"});
    d.flush();
    const QByteArray json = TestSupport::readFile(path());
    EXPECT_TRUE(json.contains("\"$data\": \"aGk=\"")) << json.constData();
    EXPECT_TRUE(json.contains("\"$date\": 10")) << json.constData();
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(DefaultsFixture, AssignmentsPersistOnTheNextTurnOnceForABurst)
{
    UserDefaults d(path());
    int writes = 0;
    QObject::connect(&d, &UserDefaults::valueChanged, [&] { ++writes; });
    for (int i = 0; i < 60; ++i)
        d.setDouble("x", i);
    EXPECT_EQ(writes, 60);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(d.hasUnsavedChanges());
    clock.runPending();
    EXPECT_FALSE(d.hasUnsavedChanges());
    UserDefaults reread(path());
    EXPECT_EQ(reread.doubleValue("x"), 59.0);
}

TEST_F(DefaultsFixture, AStreamOfChangesIsWrittenAtMostFourTimesASecond)
{
    UserDefaults d(path());
    d.setDouble("x", 1);
    clock.runPending();
    EXPECT_FALSE(d.hasUnsavedChanges()) << "the first change after a quiet spell is written at once";
    clock.advance(1.0 / 60);
    d.setDouble("x", 2);
    clock.advance(1.0 / 60);
    EXPECT_TRUE(d.hasUnsavedChanges());
    clock.advanceTo(UserDefaults::minimumWriteInterval);
    EXPECT_FALSE(d.hasUnsavedChanges());
    EXPECT_EQ(UserDefaults(path()).doubleValue("x"), 2.0);
}

TEST_F(DefaultsFixture, DamagedFileIsKeptAsideAndNeverOverwritten)
{
    TestSupport::writeFile(path(), "{ not json");
    UserDefaults d(path());
    EXPECT_TRUE(d.keys().isEmpty());
    ASSERT_FALSE(d.damagedFileBackupPath().isEmpty());
    EXPECT_EQ(TestSupport::readFile(d.damagedFileBackupPath()), QByteArray("{ not json"));
    d.setBool("a", true);
    d.flush();
    EXPECT_EQ(TestSupport::readFile(d.damagedFileBackupPath()), QByteArray("{ not json"));
    const auto entries = QDir(dir.path() + "/sub").entryList(QDir::Files);
    EXPECT_EQ(entries.size(), 2);
}

TEST_F(DefaultsFixture, RemoveAndCrashFlush)
{
    UserDefaults d(path());
    d.setBool("a", true);
    d.setBool("b", true);
    d.remove("a");
    EXPECT_TRUE(d.flushFromCrashHandler());
    UserDefaults reread(path());
    EXPECT_FALSE(reread.contains("a"));
    EXPECT_EQ(reread.boolValue("b"), true);
}
