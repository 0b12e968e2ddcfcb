#include "findermenu/FinderMenuIconFactory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include "findermenu/model/FinderMenuIconNames.h"
#include "foundation/SafeDataFile.h"
#include "kit/AppColor.h"

#include <optional>

#include <sys/stat.h>

namespace FinderMenuIconFactory {

namespace {

constexpr double canvas = 16.0;

QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QColor builtInColor(FinderNewFileTemplate t)
{
    switch (t) {
    case FinderNewFileTemplate::txt: return rgb(0.48, 0.52, 0.58);
    case FinderNewFileTemplate::markdown: return rgb(0.20, 0.24, 0.30);
    case FinderNewFileTemplate::word: return rgb(0.16, 0.44, 0.90);
    case FinderNewFileTemplate::excel: return rgb(0.13, 0.56, 0.32);
    case FinderNewFileTemplate::csv: return rgb(0.14, 0.68, 0.34);
    case FinderNewFileTemplate::powerpoint: return rgb(0.88, 0.34, 0.16);
    case FinderNewFileTemplate::json: return rgb(0.56, 0.32, 0.88);
    case FinderNewFileTemplate::blank: return rgb(0.12, 0.62, 0.72);
    case FinderNewFileTemplate::python: return rgb(0.21, 0.46, 0.68);
    case FinderNewFileTemplate::html: return rgb(0.90, 0.36, 0.18);
    case FinderNewFileTemplate::shell: return rgb(0.24, 0.62, 0.42);
    case FinderNewFileTemplate::rtf: return rgb(0.36, 0.46, 0.84);
    }
    return rgb(0.48, 0.52, 0.58);
}

const QColor palette[6] = {rgb(0.24, 0.52, 0.94), rgb(0.56, 0.36, 0.90), rgb(0.14, 0.66, 0.54),
                           rgb(0.90, 0.46, 0.18), rgb(0.84, 0.28, 0.52), rgb(0.18, 0.62, 0.84)};

// The drawings are given with the origin at the bottom-left corner; these
// helpers flip them into the image's top-left coordinates.
QRectF flipped(double x, double y, double w, double h) { return QRectF(x, canvas - y - h, w, h); }
QPointF flipped(double x, double y) { return QPointF(x, canvas - y); }

template <typename Draw> QImage render(int pixels, Draw draw)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // One point per 1/72 inch, so font point sizes are canvas units.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(pixels / canvas, pixels / canvas);
    painter.setPen(Qt::NoPen);
    draw(painter);
    painter.end();
    return image;
}

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

QPen strokePen(const QColor &color, double width, bool roundJoin = false)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, roundJoin ? Qt::RoundJoin : Qt::MiterJoin);
    return pen;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What identifies a file's present content without reading it: any write
// to it or in its place changes one of these.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    static std::optional<FileIdentity> of(const QString &path)
    {
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The files known to hold an icon: what they hold and the identity they had
// then. A file still of that identity is compared here, not read again.
struct KnownFile {
    QByteArray bytes;
    FileIdentity identity;
};
QHash<QString, KnownFile> &knownFiles()
{
    static QHash<QString, KnownFile> files;
    return files;
}

// 0 when the file holds `bytes` (now or already), else the error number;
// `written` tells whether it was written.
int writeIfChanged(const QString &path, const QByteArray &bytes, bool &written)
{
    written = false;
    QHash<QString, KnownFile> &known = knownFiles();
    const auto entry = known.constFind(path);
    if (entry != known.cend() && entry->bytes == bytes && FileIdentity::of(path) == entry->identity)
        return 0;
    known.remove(path);
    // A picture of ours is small: anything else at the path is replaced
    // unread (a pipe there never blocks).
    const std::optional<FileIdentity> before = FileIdentity::of(path);
    const SafeDataFile::ReadResult existing = SafeDataFile::read(path, bytes.size());
    if (existing.isRead() && existing.bytes == bytes) {
        // Known only when nothing changed it while it was read.
        if (before && FileIdentity::of(path) == before)
            known.insert(path, KnownFile{bytes, *before});
        return 0;
    }
    const int error = SafeDataFile::write(path, bytes, 0644);
    written = error == 0;
    if (written) {
        if (const std::optional<FileIdentity> identity = FileIdentity::of(path))
            known.insert(path, KnownFile{bytes, *identity});
    }
    return error;
}

} // namespace

int badgePaletteIndex(const QString &fileExtension)
{
    quint64 h = 0; // two's-complement wrapping, as a signed 64-bit value would
    for (const char byte : fileExtension.toUtf8())
        h = h * 31 + quint8(byte);
    const bool negative = (h >> 63) != 0;
    const quint64 magnitude = negative ? quint64(0) - h : h;
    return int(magnitude % 6);
}

QColor badgeColor(const FinderFileTypeDescriptor &descriptor)
{
    if (const auto builtIn = descriptor.builtIn())
        return builtInColor(*builtIn);
    return palette[badgePaletteIndex(descriptor.fileExtension())];
}

double badgeFontSize(const QString &badgeText) { return badgeText.size() <= 3 ? 5.2 : 4.4; }

QImage icon(const FinderFileTypeDescriptor &descriptor, int pixels)
{
    const QColor color = badgeColor(descriptor);
    const QString text = descriptor.badgeText();
    return render(pixels, [&](QPainter &painter) {
        const QRectF badge = flipped(2, 1.2, 12, 13.6);
        fillRounded(painter, badge, 2.6, color);
        QFont font;
        font.setBold(true);
        font.setPointSizeF(badgeFontSize(text));
        // The text as outlines, so it takes exactly the room it is measured
        // to take at this tiny size (hinted glyphs come out wider). This
        // system's sans-serif runs wider than the badge was drawn for: a
        // text that would touch the badge's sides is set smaller, to keep
        // 1 point clear on each side.
        const double room = badge.width() - 2;
        QPainterPath glyphs;
        glyphs.addText(0, 0, font, text);
        if (glyphs.boundingRect().width() > room) {
            font.setPointSizeF(font.pointSizeF() * room / glyphs.boundingRect().width());
            glyphs = QPainterPath();
            glyphs.addText(0, 0, font, text);
        }
        const QFontMetricsF metrics(font);
        const QPointF centre = badge.center();
        const QPointF origin(centre.x() - glyphs.boundingRect().center().x(),
                             centre.y() - metrics.height() / 2 + metrics.ascent());
        painter.fillPath(glyphs.translated(origin), Qt::white);
    });
}

QImage newFileIcon(int pixels)
{
    return render(pixels, [](QPainter &painter) {
        fillRounded(painter, flipped(2.5, 1.5, 10.5, 13), 2.2, rgb(0.16, 0.52, 0.98));
        fillRounded(painter, flipped(4.3, 4, 6.9, 8.5), 1.2, whiteColor(0.95));
        painter.setBrush(rgb(0.16, 0.74, 0.36));
        painter.drawEllipse(flipped(8.8, 1, 6.2, 6.2));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(Qt::white, 1.2));
        const double cx = 11.9, cy = 4.1;
        painter.drawLine(flipped(cx - 1.6, cy), flipped(cx + 1.6, cy));
        painter.drawLine(flipped(cx, cy - 1.6), flipped(cx, cy + 1.6));
    });
}

QImage terminalIcon(int pixels)
{
    return render(pixels, [](QPainter &painter) {
        fillRounded(painter, flipped(1.5, 2, 13, 12), 2.8, rgb(0.14, 0.16, 0.19));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(rgb(0.24, 0.84, 0.44), 1.35, true));
        const QPointF chevron[] = {flipped(4.2, 9.8), flipped(6.8, 7.8), flipped(4.2, 5.8)};
        painter.drawPolyline(chevron, 3);
        painter.setPen(strokePen(whiteColor(0.92), 1.3));
        painter.drawLine(flipped(8.2, 5.8), flipped(11.6, 5.8));
    });
}

QImage copyPathIcon(int pixels)
{
    return render(pixels, [](QPainter &painter) {
        fillRounded(painter, flipped(1.5, 2, 13, 12), 2.8, rgb(0.16, 0.56, 0.98));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(Qt::white, 1.5));
        painter.drawLine(flipped(6.5, 4.8), flipped(9.5, 11.2));
    });
}

QString userHicolorDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icons/hicolor");
}

int installIcons(const FinderMenuPreferences &preferences, const QString &hicolorDirectory, int *failed)
{
    // Rendered PNGs by name and size: a broadcast with nothing new draws
    // nothing.
    static QHash<QString, QByteArray> rendered;
    struct Entry {
        QString name;
        std::function<QImage(int)> draw;
    };
    QList<Entry> entries{{FinderMenuIconNames::newFile(), newFileIcon},
                         {FinderMenuIconNames::terminal(), terminalIcon},
                         {FinderMenuIconNames::copyPath(), copyPathIcon}};
    for (const FinderFileTypeDescriptor &descriptor : preferences.allDescriptorsInOrder())
        entries.append({FinderMenuIconNames::forDescriptor(descriptor),
                        [descriptor](int pixels) { return icon(descriptor, pixels); }});

    int written = 0;
    int failures = 0;
    QString firstFailure;
    for (const int pixels : {16, 32}) {
        const QString folder = hicolorDirectory + QStringLiteral("/%1x%1/apps").arg(pixels);
        for (const Entry &entry : entries) {
            const QString key = entry.name + QLatin1Char('@') + QString::number(pixels);
            auto cached = rendered.find(key);
            if (cached == rendered.end())
                cached = rendered.insert(key, pngBytes(entry.draw(pixels)));
            const QString path = folder + QLatin1Char('/') + entry.name + QStringLiteral(".png");
            bool changed = false;
            if (const int error = writeIfChanged(path, *cached, changed)) {
                if (failures++ == 0)
                    firstFailure = path + QStringLiteral(" (") + SafeDataFile::errorText(error) + QLatin1Char(')');
            } else if (changed) {
                ++written;
            }
        }
    }
    if (failures > 0) // the icons already there stay as they were
        qWarning("File-manager menu: %d icon(s) could not be written, first %s", failures, qPrintable(firstFailure));
    if (failed)
        *failed = failures;
    return written;
}

} // namespace FinderMenuIconFactory
