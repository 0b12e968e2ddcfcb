#pragma once

#include <QString>

#include <functional>
#include <memory>

// Opens a file in the application the desktop's default-application rules
// choose for its type. `done` runs on the main thread with whether an
// application took the file: no application for the type, a missing file or
// a failed start all answer false. `path` may also be a file URI, which
// carries a name that is not UTF-8 by its bytes.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void open(const QString &path, std::function<void(bool opened)> done) = 0;

    // The desktop's opener (`gio open`). The application makes one and hands
    // it to what opens files; tests hand a RecordingFileOpener.
    static std::unique_ptr<FileOpener> create();
};
