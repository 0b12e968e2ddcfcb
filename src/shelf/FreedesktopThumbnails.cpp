#include "shelf/FreedesktopThumbnails.h"

#include "core/filedata/UserFileReads.h"
#include "foundation/SafeDataFile.h"
#include "platform/ChildProcess.h"

#include <QBuffer>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <cmath>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace FreedesktopThumbnails {

namespace {

// How often a running thumbnailer is looked at (whether the reads closed).
constexpr int waitSliceMs = 250;

// A thumbnail is a picture of at most 1024 pixels a side.
constexpr qint64 maximumThumbnailBytes = 32 * 1024 * 1024;

QString fileUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QString mtimeText(const QFileInfo &info)
{
    return QString::number(info.lastModified().toSecsSinceEpoch());
}

// A picture from the cache or from a thumbnailer: a regular file only (a
// pipe in its place never blocks), PNG by its content.
QImage readPicture(const QString &path)
{
    const std::unique_ptr<QFile> file = SafeDataFile::openRegular(path, maximumThumbnailBytes);
    if (!file)
        return {};
    QImage image;
    image.load(file.get(), nullptr);
    return image;
}

std::optional<QImage> readValid(const QString &thumbnailPath, const QString &uri, const QString &mtime)
{
    // The keys are read from the decoded picture: the reader's own text
    // lookup splits keys at their first ':'.
    const QImage image = readPicture(thumbnailPath);
    if (image.isNull() || image.text(QStringLiteral("Thumb::URI")) != uri
        || image.text(QStringLiteral("Thumb::MTime")) != mtime)
        return std::nullopt;
    return image;
}

void store(const QImage &image, const QString &path, const QString &uri, const QString &mtime)
{
    const QString target = cachePath(path, QStringLiteral("large"));
    QImage stored = image.width() > 256 || image.height() > 256
                        ? image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : image;
    stored.setText(QStringLiteral("Thumb::URI"), uri);
    stored.setText(QStringLiteral("Thumb::MTime"), mtime);
    stored.setText(QStringLiteral("Software"), QStringLiteral("Tarrowin"));
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !stored.save(&buffer, "PNG"))
        return;
    // Only for next time: a cache that cannot be written is no failure.
    if (const int error = SafeDataFile::write(target, png, 0600))
        qInfo("Thumbnail %s not stored: %s", qPrintable(target), qPrintable(SafeDataFile::errorText(error)));
}

} // namespace

std::optional<Thumbnailer> parse(const QByteArray &contents)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray &raw : contents.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Thumbnailer Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inEntry && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    Thumbnailer t;
    t.tryExec = keys.value(QStringLiteral("TryExec"));
    t.exec = keys.value(QStringLiteral("Exec"));
    for (const QString &type : keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'))) {
        if (!type.trimmed().isEmpty())
            t.mimeTypes.append(type.trimmed());
    }
    if (t.exec.isEmpty() || t.mimeTypes.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<Thumbnailer> read(const QString &path)
{
    // Never blocks on a pipe named like one, never reads a huge or sparse
    // file.
    const SafeDataFile::ReadResult read = SafeDataFile::read(path, maximumThumbnailerBytes);
    if (!read.isRead()) {
        if (read.status == SafeDataFile::ReadResult::Status::refused)
            qInfo("Thumbnailer %s ignored: %s", qPrintable(path), qPrintable(read.problem));
        return std::nullopt;
    }
    std::optional<Thumbnailer> t = parse(read.bytes);
    if (t && !t->tryExec.isEmpty() && QStandardPaths::findExecutable(t->tryExec).isEmpty()
        && !QFileInfo(t->tryExec).isExecutable())
        return std::nullopt;
    return t;
}

QList<Thumbnailer> installed()
{
    QList<Thumbnailer> result;
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                          QStringLiteral("thumbnailers"),
                                                          QStandardPaths::LocateDirectory);
    for (const QString &folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.thumbnailer")}, QDir::Files,
                                                               QDir::Name);
        for (const QFileInfo &file : files)
            if (std::optional<Thumbnailer> thumbnailer = read(file.absoluteFilePath()))
                result.append(std::move(*thumbnailer));
    }
    return result;
}

std::optional<Thumbnailer> forMimeType(const QString &mimeType, const QList<Thumbnailer> &thumbnailers)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    QStringList names{mimeType};
    if (type.isValid())
        names += type.aliases() + type.allAncestors();
    for (const QString &name : std::as_const(names)) {
        for (const Thumbnailer &t : thumbnailers) {
            if (t.mimeTypes.contains(name))
                return t;
        }
    }
    return std::nullopt;
}

QStringList command(const Thumbnailer &thumbnailer, const QString &path, const QString &output, int size)
{
    QStringList result;
    for (const QString &part : QProcess::splitCommand(thumbnailer.exec)) {
        QString expanded;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part.at(i) != QLatin1Char('%') || i + 1 >= part.size()) {
                expanded += part.at(i);
                continue;
            }
            const QChar code = part.at(++i);
            if (code == QLatin1Char('i'))
                expanded += path;
            else if (code == QLatin1Char('u'))
                expanded += fileUri(path);
            else if (code == QLatin1Char('o'))
                expanded += output;
            else if (code == QLatin1Char('s'))
                expanded += QString::number(size);
            else if (code == QLatin1Char('%'))
                expanded += QLatin1Char('%');
        }
        result.append(expanded);
    }
    return result;
}

QString cachePath(const QString &path, const QString &folder)
{
    const QByteArray hash = QCryptographicHash::hash(fileUri(path).toUtf8(), QCryptographicHash::Md5).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails/")
        + folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".png");
}

std::optional<QImage> cached(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const QString uri = fileUri(path);
    const QString mtime = mtimeText(info);
    for (const char *folder : {"xx-large", "x-large", "large", "normal"}) {
        if (auto image = readValid(cachePath(path, QString::fromLatin1(folder)), uri, mtime))
            return image;
    }
    return std::nullopt;
}

namespace {
std::atomic<double> g_cpuSeconds{0};
} // namespace

double cpuBoundSeconds()
{
    const double set = g_cpuSeconds.load();
    return set > 0 ? set : standardCpuSeconds;
}

void setCpuBoundSeconds(double seconds)
{
    g_cpuSeconds.store(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
}

std::optional<QImage> thumbnail(const QString &path, int size)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt; // regular files only: never a pipe, a device or a folder
    if (auto image = cached(path))
        return image;
    const QString mimeType = QMimeDatabase().mimeTypeForFile(info).name();
    const std::optional<Thumbnailer> thumbnailer = forMimeType(mimeType, installed());
    if (!thumbnailer)
        return std::nullopt;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return std::nullopt;
    const QString output = scratch.filePath(QStringLiteral("thumbnail.png"));
    const QString absolute = info.absoluteFilePath();
    QStringList arguments = command(*thumbnailer, absolute, output, size);
    if (arguments.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProgram(arguments.takeFirst());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const rlim_t soft = rlim_t(std::ceil(cpuBoundSeconds()));
    ChildProcess::prepare(process, [soft] {
        // Async-signal-safe only: between fork and exec. Bounded by the
        // processor time it uses (SIGXCPU, then SIGKILL a second later),
        // never by the clock: a thumbnailer that waits for a slow disk or
        // for the processor on a busy machine is not hung.
        const rlimit cpu{soft, soft + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Dies with us (this thread waits for it as long as it runs).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A picture nobody waits for leaves the processor to the desktop.
        [[maybe_unused]] const int niceness = ::nice(10);
    });
    process.start();
    // At quit the reads are not waited for: nor is the thumbnailer, which
    // is killed then (a hung disk may keep it until it answers).
    while (!process.waitForFinished(waitSliceMs)) {
        if (process.state() == QProcess::NotRunning)
            return std::nullopt; // it could not start
        if (UserFileReads::isClosed()) {
            process.kill();
            return std::nullopt;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QImage image = readPicture(output);
    if (image.isNull())
        return std::nullopt;
    store(image, absolute, fileUri(absolute), mtimeText(info));
    return image;
}

} // namespace FreedesktopThumbnails
