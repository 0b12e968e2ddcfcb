/*
 * Saves the raw bytes of an unreadable stored value as a file in the data folder and records what
 * happened. An identical copy from before is looked for first; without one a new file is written,
 * and its success or failure decides which message is recorded. The returned path is empty only
 * when writing the copy failed.
 */
#include "core/diagnostics/DamagedStoredValue.h"

#include <QDir>
#include <QFileInfo>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/SafeDataFile.h"
#include "foundation/Scheduler.h"

namespace {
// A copy of `bytes` kept before under `name` in `folder`, else empty.
QString earlierCopy(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QFileInfoList copies = QDir(folder).entryInfoList({name + QStringLiteral(".damaged-*.json")},
                                                            QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &copy : copies) {
        // The size comes with the listing, so copies of another length are ruled out without being
        // opened; only equal lengths need the byte comparison.
        if (copy.size() != bytes.size())
            continue;
        const SafeDataFile::ReadResult read = SafeDataFile::read(copy.filePath(), bytes.size());
        if (read.isRead() && read.bytes == bytes)
            return copy.filePath();
    }
    return {};
}
} // namespace

namespace DamagedStoredValue {

QString keepAside(AppDiagnosticStore &diagnostics, const QString &module, const QString &name,
                  const QByteArray &bytes, const QString &subject, const QString &outcome)
{
    const QString folder = AppIdentity::dataDirectory();
    // Returns before anything is recorded, so finding the same bytes again adds no second
    // diagnostic.
    if (const QString kept = earlierCopy(folder, name, bytes); !kept.isEmpty())
        return kept;
    const QString copy = SafeDataFile::keepCopyAside(folder, name, bytes);
    if (copy.isEmpty()) {
        // No file exists to point to here, so the detail is the folder. With nothing kept, a later
        // call with the same bytes tries and records again.
        diagnostics.record(module,
                           subject + QStringLiteral("无法读取，也未能另存一份副本；为免丢失，原数据保持不变，")
                               + outcome,
                           std::optional<QString>(folder), Scheduler::instance().wallClock());
        return {};
    }
    diagnostics.record(module,
                       subject + QStringLiteral("无法读取，已保留为 ") + QFileInfo(copy).fileName()
                           + QStringLiteral("，") + outcome,
                       std::optional<QString>(copy), Scheduler::instance().wallClock());
    return copy;
}

} // namespace DamagedStoredValue
