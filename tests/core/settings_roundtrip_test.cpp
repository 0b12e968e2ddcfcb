// The stored settings format: a defaults file written by an earlier build is
// read and written back byte for byte. The two files under fixtures/ were
// written before the settings were declared in one table; they must never be
// regenerated from the current code.
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/FakeLoginItemService.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(":/settings/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // The default file folder lies in this machine's documents folder.
    const QString documents =
        QUrl::fromLocalFile(FileDataLocation::documentsDirectory() + QStringLiteral("/Tarrowin/FileData/"))
            .toString(QUrl::FullyEncoded);
    bytes.replace("@DOCUMENTS_FILE_DATA_URL@", documents.toUtf8());
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Loads `source` into settings, then writes every setting they hold into a
// new, empty defaults file and answers its bytes.
QByteArray writtenBack(const QByteArray &source, LoginItemService::Status loginItem)
{
    VirtualScheduler clock;
    QTemporaryDir dir;
    const QString inPath = dir.path() + QStringLiteral("/in.json");
    const QString outPath = dir.path() + QStringLiteral("/out.json");
    TestSupport::writeFile(inPath, source);
    FakeLoginItemService loginItems;
    loginItems.setStatus(loginItem);
    UserDefaults in(inPath);
    IslandSettings settings(in, loginItems);
    {
        UserDefaults out(outPath);
        settings.storeAll(out);
        out.flush();
    }
    return readAll(outPath);
}

} // namespace

TEST(IslandSettingsStoredFormat, ChangedSettingsRoundTripByteIdentical)
{
    const QByteArray original = fixture("every-setting-changed.json");
    ASSERT_FALSE(original.isEmpty());
    EXPECT_EQ(writtenBack(original, LoginItemService::Status::enabled), original);
}

TEST(IslandSettingsStoredFormat, DefaultsRoundTripByteIdentical)
{
    const QByteArray original = fixture("all-defaults.json");
    ASSERT_FALSE(original.isEmpty());
    EXPECT_EQ(writtenBack(original, LoginItemService::Status::notRegistered), original);
    // A first start (no file at all) stores exactly the defaults.
    EXPECT_EQ(writtenBack(QByteArray("{}"), LoginItemService::Status::notRegistered), original);
}
