#include <gtest/gtest.h>

#include "platform/linux/GSettingsReader.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace {

constexpr const char *readerTestSchema = "org.gnome.desktop.interface";

bool runGSettingsTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    return process.waitForFinished(TestSupport::eventBoundMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Processes events until `done` holds (at most 5 s): GIO's keyfile backend
// notices another process's writes through a file monitor.
bool waitForGSettings(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(TestSupport::eventBoundMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(GSettingsReaderTest, ReadsStringKeysThroughGioLoadedOnFirstUse)
{
    // GIO's keyfile backend under this test's XDG_CONFIG_HOME, for this
    // process and the gsettings tool alike (before GIO's first use).
    qputenv("GSETTINGS_BACKEND", "keyfile");
    const GSettingsReader &reader = GSettingsReader::shared();
    ASSERT_TRUE(reader.isAvailable());
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    const std::optional<QString> schemaDefault = reader.string(readerTestSchema, "icon-theme");
    if (!schemaDefault)
        GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    EXPECT_FALSE(schemaDefault->isEmpty());

    ASSERT_TRUE(runGSettingsTool({QStringLiteral("set"), QLatin1String(readerTestSchema), QStringLiteral("icon-theme"),
                                  QStringLiteral("Mine")}));
    EXPECT_TRUE(waitForGSettings([&] { return reader.userString(readerTestSchema, "icon-theme") == u"Mine"; }));
    EXPECT_EQ(reader.string(readerTestSchema, "icon-theme"), u"Mine");

    // Reset: no user value, the schema's default again.
    ASSERT_TRUE(runGSettingsTool({QStringLiteral("reset"), QLatin1String(readerTestSchema), QStringLiteral("icon-theme")}));
    EXPECT_TRUE(waitForGSettings([&] { return !reader.userString(readerTestSchema, "icon-theme"); }));
    EXPECT_EQ(reader.string(readerTestSchema, "icon-theme"), schemaDefault);

    // None for what is not there or not a string.
    EXPECT_FALSE(reader.string("org.example.not.installed", "icon-theme"));
    EXPECT_FALSE(reader.string(readerTestSchema, "no-such-key"));
    EXPECT_FALSE(reader.string(readerTestSchema, "text-scaling-factor"));
}

TEST(GSettingsReaderTest, AMissingLibraryOrFunctionReadsNothing)
{
    // No such library; GLib has GVariant but none of GSettings' functions.
    for (const char *library : {"libtarrowin-no-such-gio.so.0", "libglib-2.0.so.0"}) {
        const GSettingsReader reader(library);
        EXPECT_FALSE(reader.isAvailable()) << library;
        EXPECT_FALSE(reader.string(readerTestSchema, "icon-theme")) << library;
        EXPECT_FALSE(reader.userString(readerTestSchema, "icon-theme")) << library;
    }
}
