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
    if (!reader.canRead())
        return std::nullopt;
    // The reader scales before it turns the picture upright; the bound is
    // on the longer side, so the turn does not change the size asked for.
    const QSize stored = reader.size();
    // A drawing (SVG) is drawn at the size asked for, whatever it declares.
    const bool drawing = reader.format().startsWith("svg");
    if (stored.isValid() && !drawing && !ImageDecodeBound::allowsSource(stored))
        return refuse(stored);
    const QSize wanted = stored.isValid() ? sizeFor(stored) : QSize();
    const bool smaller = wanted.isValid() && !wanted.isEmpty() && wanted != stored;
    QSize scaleAfterReading;
    if (smaller && !readerScalesWell(reader.imageFormat())) {
        // Whole at 32 bits for a moment: refused from the header when
        // that passes the reader's own limit.
        if (!ImageDecodeBound::allowsHoldingWhole(stored))
            return refuse(stored);
        scaleAfterReading = wanted;
    } else if (smaller) {
        // A reader that cannot decode scaled reads whole, then scales.
        if (!drawing && !reader.supportsOption(QImageIOHandler::ScaledSize)
            && !ImageDecodeBound::allowsHoldingWhole(stored))
            return refuse(stored);
        reader.setScaledSize(wanted);
    } else if (stored.isValid() && !drawing && !ImageDecodeBound::allowsHoldingWhole(stored)) {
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

std::optional<QString> sizeRefusal(const QString &path)
{
    const std::unique_ptr<QFile> file = SafeDataFile::openRegular(path, SafeDataFile::maximumPictureFileSize);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    const QSize size = reader.size();
    if (!size.isValid() || reader.format().startsWith("svg") || ImageDecodeBound::allowsSource(size))
        return std::nullopt;
    return ImageDecodeBound::tooLargeText(size);
}

} // namespace PictureFile
