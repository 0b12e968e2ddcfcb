// The shared libraries the built application loads when it starts.
#include <gtest/gtest.h>

#include <QProcess>
#include "support/TestSupport.h"

TEST(StartupLibrariesTest, GioAndWhatItBringsAreLoadedOnlyWhenFirstUsed)
{
    // ldd lists every library the dynamic loader maps before main.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TARROWIN_BINARY)});
    ASSERT_TRUE(ldd.waitForFinished(TestSupport::eventBoundMs));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().constData();
    const QString loaded = QString::fromUtf8(ldd.readAllStandardOutput());
    ASSERT_TRUE(loaded.contains(QLatin1String("libQt6Core.so.6"))) << loaded.toStdString();
    for (const char *library : {"libgio-2.0.so", "libgobject-2.0.so", "libgmodule-2.0.so", "libffi.so", "libmount.so",
                                "libblkid.so", "libselinux.so"})
        EXPECT_FALSE(loaded.contains(QLatin1String(library))) << library;
}
