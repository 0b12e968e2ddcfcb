// tarrowin-pdf-render PAGE WIDTH HEIGHT [--sizes]: draws page PAGE (counted
// from 0) of the PDF on its standard input, fitted into WIDTH × HEIGHT
// pixels with its proportions, on white paper, and writes to its standard
// output:
//
//   tarrowin-pdf 1\n
//   pages N\n                  the document's page count
//   size W H\n                 (with --sizes) each page's size in points, N lines
//   page W H\n                 the drawn page's size in points
//   image W H\n                then W × H × 4 bytes: premultiplied ARGB32
//                              pixels in the machine's byte order, row by row
//
// Exit status 0 when the page was drawn, 1 when the document cannot be read
// or has no such page, 2 for a command line it does not know, 3 when the
// document is encrypted and needs a password to be opened.
//
// Tarrowin runs it for every PDF picture it shows, so that a page that takes
// minutes to draw (QtPdf cannot stop a render, and holds one lock for every
// document of a process) never holds Tarrowin itself: Tarrowin kills it
// (SIGKILL) when it has used too much processor time, and it dies with
// Tarrowin.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

constexpr int maximumEdge = 16384;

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

    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
        return 1;
    QPdfDocument document;
    document.load(&input); // a file (not a stream) loads at once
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
