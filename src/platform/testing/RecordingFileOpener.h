#pragma once

#include <QStringList>

#include "platform/FileOpener.h"

// Records the paths it was asked to open and answers `succeeds` at once.
class RecordingFileOpener final : public FileOpener {
public:
    void open(const QString &path, std::function<void(bool)> done) override
    {
        opened << path;
        if (done)
            done(succeeds);
    }

    QStringList opened;
    bool succeeds = true;
};
