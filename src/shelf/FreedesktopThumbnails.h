#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>


// Pictures of files Qt cannot draw itself (video frames, audio covers,
// office documents): from the freedesktop thumbnail cache
// ($XDG_CACHE_HOME/thumbnails, an entry counting only while its Thumb::URI
// and Thumb::MTime match the file), else made by a thumbnailer the system
// has installed (<data dir>/thumbnailers/*.thumbnailer, e.g.
// ffmpegthumbnailer) and then stored in the cache's "large" folder for the
// next time.
//
// Any thread; `thumbnail()` blocks while the thumbnailer runs, so it runs
// as a `UserFileReads` read, never on Qt's global pool (painting waits for
// that one). Only regular files are handed to a thumbnailer (never a pipe
// or a device), through its own program without a shell, bounded by its
// processor time (`cpuBoundSeconds`), niced, and dying with the
// application. Thumbnailer files are read only when they are
// regular files of at most `maximumThumbnailerBytes` (a pipe or a huge file
// named "*.thumbnailer" is skipped unread), and cached pictures only when
// they are regular files.
namespace FreedesktopThumbnails {

// Far above any real thumbnailer file (a few hundred bytes).
constexpr qint64 maximumThumbnailerBytes = 64 * 1024;

struct Thumbnailer {
    QString tryExec;
    QString exec;
    QStringList mimeTypes;
};

// The [Thumbnailer Entry] of a thumbnailer file; nothing without Exec or
// MimeType.
std::optional<Thumbnailer> parse(const QByteArray &contents);
// The thumbnailer file at `path`, when it is a regular file of at most
// `maximumThumbnailerBytes` and its TryExec (if any) is installed.
std::optional<Thumbnailer> read(const QString &path);
// The installed thumbnailers, first data dir first.
QList<Thumbnailer> installed();
// The first that takes `mimeType` or one of its ancestors; nothing when none.
std::optional<Thumbnailer> forMimeType(const QString &mimeType, const QList<Thumbnailer> &thumbnailers);
// The command of `thumbnailer` for one file: %i path, %u URI, %o output,
// %s size, %% a percent sign.
QStringList command(const Thumbnailer &thumbnailer, const QString &path, const QString &output, int size);
// "<cache>/thumbnails/<folder>/<md5 of the file's URI>.png".
QString cachePath(const QString &path, const QString &folder);

// The processor time a thumbnailer may use, in seconds: far more than a
// video's frame takes (about half a second). One that used it up is killed
// (the kernel's limit: SIGXCPU). Time spent waiting (for a slow disk, for the
// processor on a busy machine) counts for nothing.
constexpr double standardCpuSeconds = 10;
// The bound now: `standardCpuSeconds` unless set otherwise for the whole
// process (any thread; 0 or less goes back to the standard).
double cpuBoundSeconds();
void setCpuBoundSeconds(double seconds);

std::optional<QImage> cached(const QString &path);
// Blocks while the thumbnailer runs, however long that takes within its
// processor time; gives up (killing it) when the reads close at quit.
std::optional<QImage> thumbnail(const QString &path, int size = 256);

} // namespace FreedesktopThumbnails
