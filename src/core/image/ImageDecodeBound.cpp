/*
 * Checks a picture's declared sides and byte cost against fixed bounds and Qt's process-wide
 * allocation limit, which allowsHolding() reads afresh on each call.
 */
#include "core/image/ImageDecodeBound.h"

#include <QImageReader>
#include <QPixelFormat>

namespace ImageDecodeBound {

bool allowsSource(quint64 width, quint64 height)
{
    // Both sides are capped at 2^18 before the multiplication, so the product stays within 2^36
    // and cannot wrap.
    return width > 0 && height > 0 && width <= quint64(maximumSourceSide) && height <= quint64(maximumSourceSide)
        && width * height <= quint64(maximumSourcePixels);
}

bool allowsHolding(quint64 bytes)
{
    const int limitMiB = QImageReader::allocationLimit();
    return limitMiB <= 0 || bytes <= (quint64(limitMiB) << 20);
}

quint64 bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    // Bits round up to whole bytes: 64 bits give 8, while 1 bit gives 1 and is raised to 4.
    return qMax<quint64>(4, (QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8);
}

QString tooLargeText(QSize size)
{
    return QStringLiteral("图片过大（%1 × %2 像素）").arg(size.width()).arg(size.height());
}

void applyToImageReader()
{
    // Written only when it changes: the pictures read meanwhile on other
    // threads read it.
    const int limitMiB = int(maximumBytes >> 20);
    const int current = QImageReader::allocationLimit();
    if (current > 0 && current < limitMiB)
        QImageReader::setAllocationLimit(limitMiB);
}

} // namespace ImageDecodeBound
