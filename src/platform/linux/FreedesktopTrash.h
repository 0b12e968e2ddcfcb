#pragma once

#include <QByteArray>
#include <QString>

// The freedesktop Trash, written by hand so that every item comes back as it
// was: the `.trashinfo` holds the original path percent-encoded byte for
// byte (a name with "%", a newline or bytes that are not UTF-8 restores
// unchanged) and the local deletion date; the record's name is taken
// atomically and the item never replaces anything in the Trash.
//
// Items on the home volume go to $XDG_DATA_HOME/Trash; items on another
// volume to its `.Trash/$uid` (when that is a real, sticky folder) or its
// `.Trash-$uid`, with the path relative to the volume's top.
namespace FreedesktopTrash {

struct Result {
    // Where the item now lies; empty on failure.
    QByteArray trashedPath;
    // errno of the failure, 0 on success.
    int error = 0;
};

// Moves the item at `nativePath` (the file system's bytes) into the Trash.
// Blocking: call it off the main thread.
Result moveToTrash(const QByteArray &nativePath);

// The value of a `Path=` line: every byte but the unreserved ones and "/"
// as %XX.
QByteArray encodePath(const QByteArray &path);

} // namespace FreedesktopTrash
