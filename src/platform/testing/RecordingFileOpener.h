#pragma once

#include <QStringList>

#include "platform/FileOpener.h"

// Records the paths it was asked to open and answers `succeeds` at once;
// installs itself as the shared opener while it lives.
class RecordingFileOpener final : public FileOpener {
public:
    RecordingFileOpener() { FileOpener::setShared(this); }
    ~RecordingFileOpener() override { FileOpener::setShared(nullptr); }

    void open(const QString &path, std::function<void(bool)> done) override
    {
        opened << path;
        if (done)
            done(succeeds);
    }

    QStringList opened;
    bool succeeds = true;
};
