#include "core/image/PictureFile.h"

#include <QFile>
#include <QImageReader>
#include <QPixelFormat>

#include <algorithm>
#include <memory>

#include "core/image/DownsampledPngReader.h"
#include "core/image/ImageDecodeBound.h"
#include "foundation/SafeDataFile.h"

namespace {

// Formats the reader scales wrongly: 1-bit and palette pictures (see
// drawable()) and pictures with straight (not premultiplied) alpha, whose
// hidden colours it lets bleed into the edges. These are read whole,
// brought to 32 bits and scaled after. A reader that does not say what it
// gives is left to scale.
bool readerScalesWell(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return true;
    const QPixelFormat pixel = QImage::toPixelFormat(format);
    return format != QImage::Format_Indexed8 && pixel.bitsPerPixel() >= 8
        && (pixel.alphaUsage() == QPixelFormat::IgnoresAlpha || pixel.premultiplied() == QPixelFormat::Premultiplied);
}

// The name of a picture format the image reader has no plugin for, from the
// file's first bytes: HEIF pictures (a phone's HEIC photos) and AVIF, both
// an ISO media file whose "ftyp" box names the brand.
QString unreadableFormatName(QIODevice &device)
{
    if (!device.seek(0))
        return {};
    const QByteArray head = device.read(64);
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return {};
    const quint32 boxSize = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16)
                            | (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
    const qsizetype end = std::min<qsizetype>(head.size(), qsizetype(std::max<quint32>(boxSize, 12)));
    QList<QByteArray> brands{head.mid(8, 4)};
    for (qsizetype at = 16; at + 4 <= end; at += 4)
        brands.append(head.mid(at, 4));
    const auto any = [&brands](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&brands](const char *name) { return brands.contains(name); });
    };
    if (any({"avif", "avis"}))
        return QStringLiteral("AVIF");
    if (any({"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"}))
        return QStringLiteral("HEIC");
    if (any({"mif1", "msf1"}))
        return QStringLiteral("HEIF");
    return {};
}

QSize bounded(QSize stored, int maxPixelSize, PictureFile::Fit fit)
{
    if (maxPixelSize <= 0 || std::max(stored.width(), stored.height()) <= maxPixelSize)
        return stored;
    return fit == PictureFile::Fit::nearest
               ? DownsampledPngReader::downsampledSize(stored, maxPixelSize)
               : stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

namespace PictureFile {

QImage drawable(QImage image)
{
    if (image.isNull())
        return image;
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

std::optional<QImage> readFile(QFile &file, const std::function<QSize(QSize)> &sizeFor, QString *refusal)
{
    const auto refuse = [refusal](QSize size) -> std::optional<QImage> {
        if (refusal)
            *refusal = ImageDecodeBound::tooLargeText(size);
        return std::nullopt;
    };
    // A PNG is read by libpng straight at the size wanted (every colour type
    // and bit depth right, and little memory for a large one); PNGs carry
    // no orientation.
    DownsampledPngReader::Result png = DownsampledPngReader::readDescriptorAtSize(int(file.handle()), sizeFor);
    if (png.status == DownsampledPngReader::Status::decoded)
        return std::move(png.image);
    if (png.status == DownsampledPngReader::Status::failed)
        return png.refusedSize.isValid() ? refuse(png.refusedSize) : std::nullopt;
    if (!file.seek(0))
        return std::nullopt;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        if (const QString name = unreadableFormatName(file); refusal && !name.isEmpty())
            *refusal = unsupportedFormatText(name);
        return std::nullopt;
    }
    // The reader scales before it turns the picture upright; the bound is
    // on the longer side, so the turn does not change the size asked for.
    const QSize stored = reader.size();
    // A drawing (SVG) is drawn at the size asked for, whatever it declares.
    const bool drawing = reader.format().startsWith("svg");
    if (stored.isValid() && !drawing && !ImageDecodeBound::allowsSource(stored))
        return refuse(stored);
    const QSize wanted = stored.isValid() ? sizeFor(stored) : QSize();
    const bool smaller = wanted.isValid() && !wanted.isEmpty() && wanted != stored;
    // Held whole for a moment in the format the reader gives: refused from
    // the header when that passes the reader's own limit (the reader would
    // refuse it with no word of why).
    const QImage::Format format = reader.imageFormat();
    QSize scaleAfterReading;
    if (smaller && !readerScalesWell(format)) {
        if (!ImageDecodeBound::allowsHoldingWhole(stored, format))
            return refuse(stored);
        scaleAfterReading = wanted;
    } else if (smaller) {
        // A reader that cannot decode scaled reads whole, then scales.
        if (!drawing && !reader.supportsOption(QImageIOHandler::ScaledSize) && !ImageDecodeBound::allowsHoldingWhole(stored, format))
            return refuse(stored);
        reader.setScaledSize(wanted);
    } else if (stored.isValid() && !drawing && !ImageDecodeBound::allowsHoldingWhole(stored, format)) {
        return refuse(stored);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    image = drawable(std::move(image));
    if (scaleAfterReading.isValid()) {
        // Turned upright meanwhile: a quarter turn swaps the sides.
        const QSize size = image.size() == stored                ? scaleAfterReading
                           : image.size() == stored.transposed() ? scaleAfterReading.transposed()
                                                                 : QSize();
        if (size.isValid())
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const int limit = smaller ? std::max(wanted.width(), wanted.height()) : 0;
    if (limit > 0 && std::max(image.width(), image.height()) > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> readAtMost(const QString &path, int maxPixelSize, Fit fit, QString *refusal)
{
    const std::unique_ptr<QFile> file = SafeDataFile::openRegular(path, SafeDataFile::maximumPictureFileSize);
    if (!file)
        return std::nullopt;
    return readFile(*file, [&](QSize stored) { return bounded(stored, maxPixelSize, fit); }, refusal);
}

QString unsupportedFormatText(const QString &formatName)
{
    return QStringLiteral("不支持 %1 格式的图片。").arg(formatName);
}

std::optional<QString> sizeRefusal(const QString &path)
{
    const std::unique_ptr<QFile> file = SafeDataFile::openRegular(path, SafeDataFile::maximumPictureFileSize);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    if (!reader.canRead()) {
        const QString name = unreadableFormatName(*file);
        return name.isEmpty() ? std::nullopt : std::optional<QString>(unsupportedFormatText(name));
    }
    const QSize size = reader.size();
    if (!size.isValid() || reader.format().startsWith("svg"))
        return std::nullopt;
    // Past the work bound, or (read smaller) too large to hold whole where
    // the reader cannot read it scaled.
    const QImage::Format format = reader.imageFormat();
    const bool readWhole = !readerScalesWell(format) || !reader.supportsOption(QImageIOHandler::ScaledSize);
    if (ImageDecodeBound::allowsSource(size) && (!readWhole || ImageDecodeBound::allowsHoldingWhole(size, format)))
        return std::nullopt;
    return ImageDecodeBound::tooLargeText(size);
}

} // namespace PictureFile
