// The licence notices against the built program and its installation.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "settingswindow/about/LicenseNotices.h"
#include "support/TestSupport.h"

namespace {

// The DT_NEEDED entries of an ELF file, as readelf lists them.
QStringList neededLibraries(const QString &binary)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), binary});
    // A missing readelf, a timeout and an unreadable file all end as an empty list, which the
    // caller treats as a failure.
    if (!readelf.waitForFinished(TestSupport::eventBoundMs) || readelf.exitCode() != 0)
        return {};
    // From a line ending in "(NEEDED) Shared library: [libQt6Core.so.6]" this captures
    // libQt6Core.so.6.
    static const QRegularExpression needed(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    QStringList libraries;
    auto it = needed.globalMatch(QString::fromUtf8(readelf.readAllStandardOutput()));
    while (it.hasNext())
        libraries.append(it.next().captured(1));
    return libraries;
}

// The C and C++ runtime, the loader and the sanitizer libraries, which the test below excuses from
// having a notice. Matching by prefix ignores the version: libm.so.6 matches "libm.so", while
// libmount.so.1 does not, because the ".so" is part of the prefix.
bool isRuntime(const QString &soname)
{
    for (const char *prefix : {"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "libpthread.so", "libdl.so",
                               "librt.so", "ld-linux", "libasan.so", "libubsan.so"})
        if (soname.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

TEST(LicenseNoticesTest, EveryLinkedLibraryHasANotice)
{
    // The helper programs are looked for beside the main binary; one that is not there is skipped.
    const QDir installed = QFileInfo(QStringLiteral(TARROWIN_BINARY)).dir();
    const QString adapter = installed.filePath(QStringLiteral("tarrowin-media-adapter"));
    const QString pdfRenderer = installed.filePath(QStringLiteral("tarrowin-pdf-render"));
    for (const QString &binary : {QStringLiteral(TARROWIN_BINARY), adapter, pdfRenderer}) {
        if (!QFileInfo::exists(binary))
            continue;
        const QStringList libraries = neededLibraries(binary);
        // Without this check an empty list would pass the loop below with nothing compared.
        ASSERT_FALSE(libraries.isEmpty()) << binary.toStdString();
        for (const QString &library : libraries) {
            if (isRuntime(library))
                continue;
            EXPECT_TRUE(LicenseNotices::noticeForLibrary(library)) << library.toStdString() << " in "
                                                                    << binary.toStdString();
        }
    }
    // A library with no notice must give none, otherwise the loop above would prove nothing.
    EXPECT_FALSE(LicenseNotices::noticeForLibrary(QStringLiteral("libzstd.so.1")));
    EXPECT_EQ(LicenseNotices::noticeForLibrary(QStringLiteral("libQt6Core.so.6"))->name, QStringLiteral("Qt"));
}

TEST(LicenseNoticesTest, InstallingPutsEveryNoticeTextInPlace)
{
    QTemporaryDir prefix;
    QProcess install;
    // Installs only the licenses component, into a throwaway prefix, so the machine's own folders
    // stay untouched.
    install.start(QStringLiteral(TARROWIN_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(TARROWIN_BUILD_DIR), QStringLiteral("--prefix"),
                   prefix.path(), QStringLiteral("--component"), QStringLiteral("licenses")});
    ASSERT_TRUE(install.waitForFinished(TestSupport::scaledMs(120'000)));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().constData();
    const QString folder = prefix.path() + QStringLiteral("/share/doc/tarrowin/licenses/");
    for (const ComponentNotice &notice : LicenseNotices::all()) {
        // A notice that lists no files would slip through the inner loop unchecked.
        ASSERT_FALSE(notice.licenseFiles.isEmpty()) << notice.name.toStdString();
        for (const QString &file : notice.licenseFiles) {
            const QFileInfo info(folder + file);
            // The size bound turns down an empty file or a mere stub under the right name.
            EXPECT_TRUE(info.isFile() && info.size() > 100) << notice.name.toStdString() << ": " << file.toStdString();
        }
    }
    // Qt's own licence is among them.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("LGPL-3.0.txt")).size() > 5000);
}

// The licence page names a folder that holds the texts, for the way this
// copy runs: the build's copies for a program in its build folder (as
// scripts/run starts it), the installed folder for an installed one.
TEST(LicenseNoticesTest, TheNamedFolderHoldsTheTextsForTheWayTheProgramRuns)
{
    // The argument is the folder the program runs from, not the program's own path.
    const LicenseTexts fromBuild = LicenseNotices::licenseTextsFor(QStringLiteral(TARROWIN_BUILD_DIR) + "/src/app");
    EXPECT_EQ(fromBuild.place, LicenseTextsPlace::buildFolder);
    for (const ComponentNotice &notice : LicenseNotices::all())
        for (const QString &file : notice.licenseFiles)
            EXPECT_TRUE(QFileInfo(fromBuild.directory + QLatin1Char('/') + file).isFile()) << file.toStdString();
    // Asks for the running program, which here is this test itself, so only the folder's existence
    // is checked and not which place was chosen.
    const LicenseTexts here = LicenseNotices::licenseTexts();
    EXPECT_TRUE(QFileInfo(here.directory).isDir()) << here.directory.toStdString();
    // Even for a program folder that belongs to neither the build nor an installation, the answer
    // must name a directory that exists.
    const LicenseTexts elsewhere = LicenseNotices::licenseTextsFor(QStringLiteral("/opt/somewhere/bin"));
    EXPECT_TRUE(QFileInfo(elsewhere.directory).isDir()) << elsewhere.directory.toStdString();
}
