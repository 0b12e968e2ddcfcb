// The list of alarms already rung, as someone else may have left it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "platform/DesktopNotifier.h"
#include "platform/testing/FakeReminderStore.h"
#include "todo/ReminderAlarms.h"

namespace {
class SilentAlarmNotifier final : public DesktopNotifier {
public:
    void notify(const QString &, const QString &) override {}
};
} // namespace

TEST(ReminderAlarmsFiles, APipeOrAnEndlessDeviceInPlaceOfTheFiredListIsKeptAsideWithoutBlocking)
{
    const struct {
        const char *name;
        void (*make)(const QByteArray &path);
        mode_t keptType;
    } cases[] = {
        {"named pipe", [](const QByteArray &p) { ASSERT_EQ(::mkfifo(p.constData(), 0600), 0); }, S_IFIFO},
        {"link to /dev/zero", [](const QByteArray &p) { ASSERT_EQ(::symlink("/dev/zero", p.constData()), 0); }, S_IFLNK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        QTemporaryDir dir;
        const QString path = dir.filePath("reminder-alarms.json");
        c.make(QFile::encodeName(path));
        FakeReminderStore store;
        SilentAlarmNotifier notifier;
        ReminderAlarms alarms(store, notifier, Calendar(), path);
        alarms.start();
        const QStringList kept = QDir(dir.path()).entryList({"reminder-alarms.json.damaged-*"}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(kept.size(), 1);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath(kept.first())).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.keptType);
    }
}
