#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The desktop's Trash (the freedesktop Trash layout): the item is
// moved into $XDG_DATA_HOME/Trash/files, or the `.Trash-$uid` folder of its
// own volume, with a `.trashinfo` record of its original path and deletion
// date, so the file manager can restore it. Asynchronous: the move runs off
// the main thread and `done` runs on the main thread, unless `context` was
// destroyed first.
class Trash {
public:
    struct Outcome {
        // Where the item now lies inside the Trash; empty when nothing moved.
        QString trashedPath;
        // The system's description of a failure.
        std::optional<QString> errorDescription;
    };

    virtual ~Trash() = default;
    virtual void moveToTrash(const QString &path, QObject *context, std::function<void(Outcome)> done) = 0;
    // The same for a path given by its bytes (a name that is not UTF-8).
    virtual void moveNativePathToTrash(const QByteArray &path, QObject *context, std::function<void(Outcome)> done)
    {
        moveToTrash(QFile::decodeName(path), context, std::move(done));
    }

    // The desktop's Trash.
    static std::unique_ptr<Trash> create();
};
