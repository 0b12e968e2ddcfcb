#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class QFile;

// Reading and writing the files the app keeps (and reading the pictures it
// decodes) without trusting what is found at their path.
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

// ---- writing ----------------------------------------------------------------
//
// Every file the app writes goes through `write`: the bytes go into a new
// hidden file beside the target (".<name>.tmp-<hex>", created with `mode`),
// every write's result is checked, the file is flushed to the disk (fsync)
// and closed, and only then renamed over the target. The rename replaces the
// entry itself, so a link at the path is replaced, never written through.
// When any step fails (a full disk, a quota, a file size limit, a folder we
// may not write) the temporary file is removed, the old file stays exactly
// as it was, and the error number is answered, so the caller can say so.
// Missing folders on the way are created private (0700), unless the caller
// says they must exist. Any thread.

// How `write` treats an entry already at the path.
enum class Existing {
    replace, // the new file takes its place
    keep,    // nothing is replaced: EEXIST
};

// Whether `write` creates the missing folders above the file.
enum class Folders {
    create,    // each missing folder is made with mode 0700
    mustExist, // a missing folder is ENOENT (a folder shared with other programs)
};

// 0 on success, else the error number of the step that failed.
int write(const QString &path, const QByteArray &bytes, mode_t mode = 0600, Existing existing = Existing::replace,
          Folders folders = Folders::create);

// The system's text for an error number `write` answered.
QString errorText(int error);

// Creates `path` and every missing folder above it, each with mode 0700.
// 0 when `path` is (now) a folder, else the error number.
int makePrivateFolder(const QString &path);

// What a write killed half-way leaves behind is a temporary file; one
// untouched this long belongs to no write still running.
constexpr qint64 staleTemporarySeconds = 10 * 60;

// Removes the stale temporary files of `write` in `dir` (hidden names of
// its form, or names `alsoOurs` accepts): regular files (never a link)
// owned by this user, untouched for `staleTemporarySeconds`. Answers how
// many were removed.
int removeStaleTemporaries(const QString &dir, const std::function<bool(const QString &name)> &alsoOurs = {});

} // namespace SafeDataFile
