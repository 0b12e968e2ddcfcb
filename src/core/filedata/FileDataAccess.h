#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "core/settings/FileDataLocation.h"

// Why the shelf folder cannot be used.
enum class FileDataLocationError { authorizationRequired, invalidDefaultSelection, outsideSelectedFolder, notWritable };

// A failure of opening or authorising the shelf folder: one of the
// FileDataLocationError cases, or a file-system error with its text.
struct FileDataError {
    std::optional<FileDataLocationError> kind;
    QString fileSystemDescription;

    // The user text of the failure.
    QString localizedDescription() const;
    static QString text(FileDataLocationError kind);
};

// An opened shelf folder. On Linux, reaching a folder the user confirmed
// needs no grant, so starting and stopping access does nothing; the type
// still marks for how long a holder uses the folder.
class FileDataAccess {
public:
    QString root;          // the shelf root, cleaned
    QString scopedFolder;  // the confirmed folder the root lies in
    bool didStartAccessing = false;

    // True when `candidate` is `folder` itself or lies anywhere below it,
    // both with symbolic links resolved; "/a/bc" is not inside "/a/b".
    static bool contains(const QString &candidate, const QString &folder);
    // `path` with links resolved as far as it exists, the rest appended, cleaned.
    static QString resolvedPath(const QString &path);

    // Opens a location: its confirmed folder must still exist and the root
    // must lie inside it. Never creates the root.
    static std::shared_ptr<FileDataAccess> open(const FileDataLocation &location, FileDataError *error = nullptr);

    // Turns a folder the user picked into an authorised location, creating
    // the root and checking that it is writable. In default mode only
    // Documents, Documents/Tarrowin and Documents/Tarrowin/FileData are taken.
    static std::optional<FileDataLocation> authorizedSelection(const QString &pickedFolder, bool useDefault,
                                                               FileDataError *error = nullptr);
};
