// tarrowin-pdf-render PAGE WIDTH HEIGHT [--sizes]: draws page PAGE (counted
// from 0) of the PDF whose path is on its standard input (the path's bytes,
// up to the end of the input), fitted into WIDTH × HEIGHT pixels with its
// proportions, on white paper, and writes to its standard output:
//
//   tarrowin-pdf 1\n
//   pages N\n                  the document's page count
//   size W H\n                 (with --sizes) each page's size in points, N lines
//   page W H\n                 the drawn page's size in points
//   image W H\n                then W × H × 4 bytes: premultiplied ARGB32
//                              pixels in the machine's byte order, row by row
//
// Exit status 0 when the page was drawn, 1 when the document cannot be read
// (not a regular file, larger than 512 MiB, damaged) or has no such page, 2
// for a command line it does not know, 3 when the document is encrypted and
// needs a password to be opened.
//
// Tarrowin runs it for every PDF picture it shows, so that a page that takes
// minutes to draw (QtPdf cannot stop a render, and holds one lock for every
// document of a process) never holds Tarrowin itself: Tarrowin kills it
// (SIGKILL) when it has used too much processor time, and it dies with
// Tarrowin. It opens the file itself, so a file on a disk that answers
// slowly or never holds only this process, never Tarrowin while it starts
// it, and reads it whole in large blocks: a slow network mount answers each
// read late, whatever its size.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maximumEdge = 16384;
// Files larger than this are not read.
constexpr qint64 maximumFileBytes = 512LL * 1024 * 1024;
// Each read asks for this much: a slow mount answers every read late.
constexpr qint64 blockBytes = 8LL * 1024 * 1024;
constexpr qint64 maximumPathBytes = 64 * 1024;

// Reads `fd` to its end, at most `limit` bytes; false on an error or more.
bool readAll(int fd, qint64 limit, qint64 block, QByteArray *into)
{
    for (;;) {
        const qint64 at = into->size();
        const qint64 want = std::min(block, limit + 1 - at);
        if (want <= 0)
            return false;
        into->resize(at + want);
        const ssize_t got = ::read(fd, into->data() + at, size_t(want));
        if (got < 0 && errno == EINTR) {
            into->resize(at);
            continue;
        }
        if (got < 0) {
            into->resize(at);
            return false;
        }
        into->resize(at + got);
        if (got == 0)
            return true;
    }
}

// The regular file at `path` whole, or nothing. The file stays open while
// the process lives: /proc shows which file it draws.
std::optional<QByteArray> readRegularFile(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0'))
        return std::nullopt;
    // Without blocking: a pipe in the file's place never holds the render.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maximumFileBytes;
    if (ok) {
        bytes.reserve(qsizetype(st.st_size) + 1);
        ok = readAll(fd, maximumFileBytes, blockBytes, &bytes);
    }
    if (!ok) {
        ::close(fd);
        return std::nullopt;
    }
    return bytes;
}

bool parseInt(const char *text, int lowest, int highest, int *value)
{
    char *end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < lowest || parsed > highest)
        return false;
    *value = int(parsed);
    return true;
}

bool writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false; // Tarrowin no longer reads
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool writeLine(const std::string &line)
{
    return writeAll(line.data(), line.size());
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

bool usable(QSizeF size)
{
    return size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height());
}

} // namespace

int main(int argc, char **argv)
{
    int page = 0;
    int width = 0;
    int height = 0;
    if (argc < 4 || argc > 5 || !parseInt(argv[1], 0, 1 << 24, &page) || !parseInt(argv[2], 1, maximumEdge, &width)
        || !parseInt(argv[3], 1, maximumEdge, &height))
        return 2;
    const bool sizes = argc == 5 && std::string(argv[4]) == "--sizes";
    if (argc == 5 && !sizes)
        return 2;
    QCoreApplication app(argc, argv);

    QByteArray path;
    if (!readAll(STDIN_FILENO, maximumPathBytes, maximumPathBytes, &path))
        return 1;
    std::optional<QByteArray> contents = readRegularFile(path);
    if (!contents)
        return 1;
    QBuffer input(&*contents);
    if (!input.open(QIODevice::ReadOnly))
        return 1;
    QPdfDocument document;
    document.load(&input); // a buffer (not a stream) loads at once
    if (document.status() != QPdfDocument::Status::Ready)
        return document.error() == QPdfDocument::Error::IncorrectPassword ? 3 : 1;
    if (document.pageCount() <= page)
        return 1;
    const int pages = document.pageCount();
    const QSizeF points = document.pagePointSize(page);
    if (!usable(points))
        return 1;
    if (!writeLine("tarrowin-pdf 1\npages " + std::to_string(pages) + "\n"))
        return 1;
    if (sizes) {
        for (int i = 0; i < pages; ++i) {
            const QSizeF size = document.pagePointSize(i);
            if (!writeLine("size " + number(size.width()) + ' ' + number(size.height()) + '\n'))
                return 1;
        }
    }
    if (!writeLine("page " + number(points.width()) + ' ' + number(points.height()) + '\n'))
        return 1;

    const double s = std::min(width / points.width(), height / points.height());
    const QSize pixels(std::clamp(int(std::ceil(points.width() * s)), 1, width),
                       std::clamp(int(std::ceil(points.height() * s)), 1, height));
    const QImage rendered = document.render(page, pixels);
    if (rendered.isNull())
        return 1;
    // The renderer leaves the paper itself transparent: the page goes on
    // white, as paper is.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), pixels), rendered);
    }
    if (!writeLine("image " + std::to_string(pixels.width()) + ' ' + std::to_string(pixels.height()) + '\n'))
        return 1;
    for (int y = 0; y < image.height(); ++y) {
        if (!writeAll(reinterpret_cast<const char *>(image.constScanLine(y)), size_t(image.width()) * 4))
            return 1;
    }
    return 0;
}
