#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// Reading the files the app keeps (and the pictures it decodes) without
// trusting what is found at their path.
//
// Only regular files are read, directly or through a link: a named pipe,
// socket, device or folder is refused without ever blocking (the file is
// opened non-blocking and checked before a byte is read), and so is a file
// larger than the caller's limit (also when it grows while being read). A
// file that cannot be used is moved aside as "<path>.damaged-<UTC time>"
// (the entry itself: a link stays a link, its target is never touched), so
// it is kept and never written over.
//
// Any thread.
namespace SafeDataFile {

struct ReadResult {
    enum class Status {
        read,    // `bytes` holds the whole file
        missing, // nothing at the path (or a link to nothing)
        refused, // not a regular file, over the limit, or unreadable
    };
    Status status = Status::missing;
    QByteArray bytes;
    // Why it was refused, in English for the log.
    QString problem;

    bool isRead() const { return status == Status::read; }
};

// The whole regular file at `path`, at most `maximumBytes` long.
ReadResult read(const QString &path, qint64 maximumBytes);

// The regular file at `path` opened for reading (blocking reads from then
// on), when it is at most `maximumBytes` long; else null, with the reason in
// `problem` when given. For decoders that read a file as they go.
std::unique_ptr<QFile> openRegular(const QString &path, qint64 maximumBytes, QString *problem = nullptr);
// The same as a file descriptor (close-on-exec, blocking), or -1; the
// caller closes it.
int openRegularDescriptor(const QString &path, qint64 maximumBytes, QString *problem = nullptr);

// Far above any picture the app shows (a photo, a scanned PDF): the limit
// for every file opened to be decoded.
constexpr qint64 maximumPictureFileSize = 512LL * 1024 * 1024;

// Moves the entry at `path` to "<path>.damaged-<UTC time>" (a "-2", "-3" …
// suffix when taken; never replacing anything) and logs `reason`. Returns
// the new path, or empty when it could not be moved: the caller then never
// writes over the file.
QString keepAside(const QString &path, const QString &reason);

// Keeps a stored value that did not read (from a file shared with other
// values, which is not itself moved): writes `bytes` as a new file
// "<name>.damaged-<UTC time>.json" ("-2", "-3" … when taken) with mode 0600
// into `folder`, created when missing. Returns its path, or empty when it
// could not be written: the caller then never writes over the value and
// tells the user.
QString keepCopyAside(const QString &folder, const QString &name, const QByteArray &bytes);

// The outcome of `readOrKeepAside`.
struct LoadResult {
    // The bytes of a file that was read (empty when missing or refused).
    QByteArray bytes;
    bool found = false;     // a regular file was read
    QString keptAsidePath;  // where a refused file was moved
    bool blocked = false;   // refused and could not be moved: never overwrite
};

// `read`, then a refused file is kept aside. A caller whose content does
// not decode calls `keepAside` itself.
LoadResult readOrKeepAside(const QString &path, qint64 maximumBytes);

// True for a plain file name: not empty, not "." or "..", no "/", no NUL.
// Every name read from a data file must be one before it is joined to a
// folder.
bool isPlainName(const QString &name);

} // namespace SafeDataFile
