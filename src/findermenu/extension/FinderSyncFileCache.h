#pragma once

#include <QString>

#include "findermenu/extension/FinderSyncPorts.h"

// The menu module's cache file: a JSON object whose one key,
// "finderSync.cachedPreferences.v1", holds {"$data": base64}, written
// atomically. A file that does not parse, is not a regular file (read
// without ever blocking) or is over 1 MiB is renamed to
// "<file>.damaged-<UTC time>" and never overwritten.
class FinderSyncFileCache final : public FinderSyncCache {
public:
    explicit FinderSyncFileCache(QString filePath);

    // "$XDG_CONFIG_HOME/com.personal.Tarrowin/file-manager-extension.json".
    static QString defaultFilePath();

    const QString &filePath() const { return m_filePath; }

    std::optional<QByteArray> read() override;
    // Written through SafeDataFile::write (mode 0600); a failed write keeps
    // the old file and is logged.
    bool write(const QByteArray &data) override;
    void setAside() override;

private:
    QString m_filePath;
    bool m_blocked = false; // an unreadable file could not be moved aside
};
