#pragma once

#include "platform/ApplicationOpener.h"

#include <QList>

// Records what would be opened and answers with `result` (at once).
class RecordingApplicationOpener final : public ApplicationOpener {
public:
    Result result = Result::launched;
    QList<DesktopEntry> opened;

    void open(const DesktopEntry &entry, std::function<void(Result)> done) override
    {
        opened << entry;
        done(result);
    }
};
