/*
 * Gives shelf tests a real FileDataProvider working on real files below the documents directory,
 * while the fixture owns the services around it. SetUp authorises that directory and builds the
 * provider through makeProvider, which hands it plain pointers to those services, so the provider
 * has to go before they do. Tests create entries with file and folder, call loadAndSettle, and
 * then look at item, listedNames or visibleNames. Loads and moves end through the event loop, so
 * settle and waitFor spin it up to a time limit.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/FileDataAccess.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/images/PdfPageRenderer.h"
#include "platform/testing/FakeTrash.h"
#include "shelf/FileDataProvider.h"
#include "shelf/ShelfCopy.h"
#include "support/TestSupport.h"

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's own namespace,
// the global one. Failed comparisons then print quoted text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A shelf model over the authorised default shelf folder (Documents/
// Tarrowin/FileData in the isolated home), its own user defaults,
// diagnostics and image cache, a Trash double (the desktop's own once a test
// lets the double go) and the virtual clock.
struct ShelfModelFixture : ::testing::Test {
    // Kept apart from the shelf folder; its defaults.json is what carries over a relaunch.
    QTemporaryDir settingsDir;
    VirtualScheduler scheduler;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDiagnosticStore> diagnostics;
    // Resetting this makes services() pick desktopTrash, but only for a provider made afterwards,
    // for example by relaunch().
    std::unique_ptr<FakeTrash> trash = std::make_unique<FakeTrash>();
    // What the provider gets once a test lets go of the double.
    std::unique_ptr<Trash> desktopTrash = Trash::create();
    ThreadSafeImageCache images;
    FileDataLocation location;
    QString root;
    // Declared last and so destroyed first, ahead of the services it was given pointers to.
    std::unique_ptr<FileDataProvider> provider;

    void SetUp() override
    {
        // PDF pages are drawn by the renderer built with the tests.
        PdfPageRenderer::setProgram(QStringLiteral(TARROWIN_PDF_RENDERER));
        defaults = std::make_unique<UserDefaults>(settingsDir.path() + "/defaults.json");
        diagnostics = std::make_unique<AppDiagnosticStore>(*defaults);
        const QString documents = FileDataLocation::documentsDirectory();
        QDir().mkpath(documents);
        FileDataError error;
        auto authorised = FileDataAccess::authorizedSelection(documents, true, &error);
        // A failure here leaves SetUp with a null provider; TearDown still runs and copes with
        // that.
        ASSERT_TRUE(authorised) << error.localizedDescription().toStdString();
        location = *authorised;
        root = QDir::cleanPath(documents + "/Tarrowin/FileData");
        // A lookup that finds nothing keeps results independent of the icon theme installed on the
        // machine.
        images.setThemeIconLookup([](const QStringList &, int) { return QImage(); });
        provider = makeProvider();
    }
    void TearDown() override
    {
        provider.reset();
        // By the bytes: Qt's own removal skips names that are not UTF-8.
        ShelfCopy::removeNativeItem(QFile::encodeName(FileDataLocation::documentsDirectory() + "/Tarrowin"));
    }
    FileDataProvider::Services services()
    {
        Trash *chosen = trash ? static_cast<Trash *>(trash.get()) : desktopTrash.get();
        return {defaults.get(), diagnostics.get(), chosen, &images};
    }
    std::unique_ptr<FileDataProvider> makeProvider()
    {
        auto made = std::make_unique<FileDataProvider>(services());
        made->useLocation(location);
        return made;
    }
    // A new store over the same file, as after a relaunch.
    void relaunch()
    {
        // The order matters: the provider lets go of the services first, flush puts pending
        // settings on disk for the new store to read, and diagnostics goes before the defaults it
        // was built on.
        provider.reset();
        defaults->flush();
        diagnostics.reset();
        defaults = std::make_unique<UserDefaults>(settingsDir.path() + "/defaults.json");
        diagnostics = std::make_unique<AppDiagnosticStore>(*defaults);
        provider = makeProvider();
    }
    static bool settle(FileDataProvider &p)
    {
        // True at once when nothing is loading, false when the time limit passes first.
        return QTest::qWaitFor([&] { return !p.isLoading(); }, TestSupport::eventBoundMs);
    }
    bool loadAndSettle()
    {
        provider->load();
        return settle(*provider);
    }
    QString file(const QString &relative, const QByteArray &bytes = "x", qint64 mtime = 0)
    {
        const QString path = root + "/" + relative;
        TestSupport::writeFile(path, bytes);
        // Zero means "leave the time as written", so the epoch itself cannot be requested here.
        if (mtime)
            setModificationTime(path, mtime);
        return path;
    }
    static void setModificationTime(const QString &path, qint64 seconds)
    {
        // Sets access and modification time alike, to a whole second; with flags 0 a symbolic link
        // is followed and its target changed.
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    QString folder(const QString &relative)
    {
        QDir().mkpath(root + "/" + relative);
        return root + "/" + relative;
    }
    // The first entry with that exact name, or null. It points at a list entry, not a copy, so
    // look it up again after a load or move.
    const StagingFileItem *item(const QString &name) const
    {
        for (const StagingFileItem &listed : provider->files())
            if (listed.name == name)
                return &listed;
        return nullptr;
    }
    QStringList visibleNames() const
    {
        QStringList names;
        for (const StagingFileItem &listed : provider->filteredFiles())
            names << listed.name;
        return names;
    }
    QStringList listedNames() const
    {
        QStringList names;
        for (const StagingFileItem &listed : provider->files())
            names << listed.name;
        return names;
    }
    std::optional<FileOperationResult> waitFor(std::shared_ptr<std::optional<FileOperationResult>> slot)
    {
        // A timeout is recorded as a failure without stopping the test, and the caller gets an
        // empty optional.
        EXPECT_TRUE(QTest::qWaitFor([&] { return slot->has_value(); }, TestSupport::eventBoundMs)) << "the operation never ended";
        return *slot;
    }
    std::shared_ptr<std::optional<FileOperationResult>> move(const QString &itemName, const QString &folderName)
    {
        // Shared with the callback, so a result arriving after the caller stopped waiting still
        // has somewhere to go.
        auto slot = std::make_shared<std::optional<FileOperationResult>>();
        const StagingFileItem *moved = item(itemName);
        const StagingFileItem *target = item(folderName);
        EXPECT_TRUE(moved && target) << itemName.toStdString() << " / " << folderName.toStdString();
        // EXPECT_TRUE does not return, so this guards the dereferences below; the slot handed back
        // then stays empty.
        if (!moved || !target)
            return slot;
        provider->moveFile(*moved, *target, [slot](FileOperationResult r) { *slot = r; });
        return slot;
    }
};
