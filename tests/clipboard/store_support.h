/*
 * Sets up a clipboard store with fakes around it, plus small helpers shared by the tests. A test
 * creates the fixture, writes any preferences or files it needs under the temporary folder, then
 * calls make(). The store is handed pointers to the fixture's own members, so the fixture has to
 * outlive every store made from it. The free functions make PNG bytes, turn records into
 * comparable strings and read permission bits.
 */
#pragma once

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/FakeFrontApplicationSource.h"
#include "platform/testing/FakeSleepMonitor.h"
#include "platform/testing/FakeSystemClipboard.h"
#include "platform/testing/FakeWindowManagerObserver.h"

// A store over fakes, in a private folder, on the virtual clock.
struct ClipboardStoreFixture {
    explicit ClipboardStoreFixture(bool reportsChanges = true) : clipboard(reportsChanges) {}

    QTemporaryDir dir;
    VirtualScheduler scheduler;
    // Its path is built from `dir`, so `dir` must stay declared above it: members are initialised
    // in order of declaration.
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeSystemClipboard clipboard;
    FakeFrontApplicationSource front;
    FakeWindowManagerObserver windowManager;
    FakeSleepMonitor sleep;
    // The desktop's automatic pasting (none on the offscreen platform), as
    // the application hands it to the clipboard windows.
    std::unique_ptr<AutoPasteService> desktop = AutoPasteService::create();
    // Dereferences `desktop` while being built, so it must stay below it.
    ClipboardAutoPaster autoPaster{*desktop};

    QString storage() const { return dir.filePath(QStringLiteral("ClipboardHistory")); }
    QString historyFile() const { return storage() + QStringLiteral("/history.json"); }

    // `readHistory`: how the store reads its history file (unset: the file
    // itself).
    std::unique_ptr<ClipboardStore> make(
        std::function<std::optional<QByteArray>(const QString &)> readHistory = {})
    {
        // Each call builds a separate store over the same folder, defaults and fakes.
        return std::make_unique<ClipboardStore>(
            storage(), defaults,
            ClipboardStore::Services{&clipboard, &front, &windowManager, &sleep, std::move(readHistory)});
    }

    void storePreferences(const ClipboardPreferences &preferences)
    {
        defaults.setData(ClipboardPreferences::defaultsKey, preferences.toJson());
    }

    // Hidden files are listed too, so a leftover dot file shows up in a comparison. The names come
    // sorted, and a missing folder gives an empty list.
    QStringList entries(const QString &folder) const
    {
        return QDir(storage() + QLatin1Char('/') + folder)
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

inline QByteArray pngBytes(int width, int height, QRgb color = qRgb(200, 30, 30))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QStringList texts(const QList<ClipboardItem> &items)
{
    QStringList result;
    for (const ClipboardItem &item : items)
        result << item.textContent.value_or(item.fileSummaryText());
    return result;
}

// The permission bits of a file or folder (-1 when missing).
inline int fileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type bits and keeps the set-id and sticky bits: a regular file with
    // st_mode 0100600 gives 0600.
    return int(info.st_mode & 07777);
}
