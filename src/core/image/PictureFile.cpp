#include "core/image/PictureFile.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <memory>

#include "core/image/DownsampledPngReader.h"
#include "foundation/SafeDataFile.h"

namespace PictureFile {

std::optional<QImage> readAtMost(const QString &path, int maxPixelSize, Fit fit)
{
    const std::unique_ptr<QFile> file = SafeDataFile::openRegular(path, SafeDataFile::maximumPictureFileSize);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    // The reader scales before it turns the picture upright; the bound is
    // on the longer side, so the turn does not change the size asked for.
    const QSize stored = reader.size();
    if (maxPixelSize > 0 && stored.isValid() && std::max(stored.width(), stored.height()) > maxPixelSize) {
        reader.setScaledSize(
            fit == Fit::nearest
                ? DownsampledPngReader::downsampledSize(stored, maxPixelSize)
                : stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace PictureFile
