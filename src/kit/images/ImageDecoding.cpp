// Pictures of file contents: images decoded straight at the needed size,
// the first page of a PDF (drawn in a process of its own), and the
// desktop's shared thumbnail cache.
#include "kit/images/ThreadSafeImageCache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

#include <sys/stat.h>

#include "core/image/DownsampledPngReader.h"
#include "core/image/PictureFile.h"
#include "foundation/SafeDataFile.h"
#include "kit/images/PdfPageRenderer.h"

namespace {
int maximumPixelSize(QSizeF targetSize)
{
    return int(std::ceil(std::max(targetSize.width(), targetSize.height()) * ThreadSafeImageCache::scale));
}

// The pixels fitted into the target size in points (aspect kept); a picture
// with a zero dimension gets the target size.
QImage fitted(QImage image, QSizeF targetSize)
{
    if (image.width() <= 0 || image.height() <= 0)
        return image;
    const double s = std::min(targetSize.width() / image.width(), targetSize.height() / image.height());
    image.setDevicePixelRatio(1.0 / s);
    return image;
}

// Only regular files are decoded, opened without blocking (a pipe in the
// shelf would otherwise hold the cache's only thread for good).
std::unique_ptr<QFile> openPictureFile(const QString &path)
{
    return SafeDataFile::openRegular(path, SafeDataFile::maximumPictureFileSize);
}
} // namespace

std::optional<QImage> ThreadSafeImageCache::imageThumbnail(const QString &path, QSizeF targetSize,
                                                           const ImageRequestToken &token)
{
    if (token.isCancelled())
        return std::nullopt;
    // Large PNGs are read row by row straight at the size needed.
    DownsampledPngReader::Result png = DownsampledPngReader::read(path, maximumPixelSize(targetSize));
    if (png.status == DownsampledPngReader::Status::decoded)
        return fitted(std::move(png.image), targetSize);
    if (png.status == DownsampledPngReader::Status::failed)
        return std::nullopt;
    const std::optional<QImage> image =
        PictureFile::readAtMost(path, maximumPixelSize(targetSize), PictureFile::Fit::truncated);
    if (!image)
        return std::nullopt;
    return fitted(*image, targetSize);
}

namespace {
// Drawn in the renderer's own process, fitted into the target size in
// pixels, on white paper (dark text would vanish on the dark tile).
PdfPageRenderer::Request pdfThumbnailRequest(const QString &path, QSizeF targetSize)
{
    PdfPageRenderer::Request request;
    request.nativePath = QFile::encodeName(path);
    request.box = QSize(qMax(1, int(std::ceil(targetSize.width() * ThreadSafeImageCache::scale))),
                        qMax(1, int(std::ceil(targetSize.height() * ThreadSafeImageCache::scale))));
    return request;
}

QImage pdfThumbnailPicture(PdfPageRenderer::Result rendered, QSizeF targetSize)
{
    const QSizeF page = rendered.pagePoints;
    const double s = std::min(targetSize.height() / page.height(), targetSize.width() / page.width());
    QImage image = std::move(rendered.image);
    // The point size is page × s (within the rounding up to whole pixels).
    image.setDevicePixelRatio(
        std::max(image.width() / (page.width() * s), image.height() / (page.height() * s)));
    return image;
}
} // namespace

std::optional<QImage> ThreadSafeImageCache::pdfThumbnail(const QString &path, QSizeF targetSize,
                                                         const ImageRequestToken &token, bool *gaveUp)
{
    if (token.isCancelled())
        return std::nullopt;
    std::optional<PdfPageRenderer::Result> rendered = PdfPageRenderer::renderAndWait(
        pdfThumbnailRequest(path, targetSize), [token] { return token.isCancelled(); }, gaveUp);
    if (token.isCancelled() || !rendered || rendered->image.isNull())
        return std::nullopt;
    return pdfThumbnailPicture(std::move(*rendered), targetSize);
}

struct ThreadSafeImageCache::PdfDrawing {
    QString key;
    QString path;
    QSizeF targetSize;
    ImageRequestToken token;
    Later later;
};

void ThreadSafeImageCache::drawPdfLater(const QString &key, const QString &path, QSizeF targetSize,
                                        const ImageRequestToken &token, Later later)
{
    m_pdfQueue.append(std::make_shared<PdfDrawing>(PdfDrawing{key, path, targetSize, token, std::move(later)}));
    drawNextPdfs();
}

void ThreadSafeImageCache::drawNextPdfs()
{
    while (m_pdfDrawing < pdfThumbnailsAtOnce && !m_pdfQueue.isEmpty() && !m_shuttingDown) {
        const std::shared_ptr<PdfDrawing> next = m_pdfQueue.takeFirst();
        // A tile that left the screen meanwhile asks again when it comes back.
        if (next->token.isCancelled())
            continue;
        {
            QMutexLocker lock(&m_mutex);
            if (m_thumbnailCache.contains(next->key))
                continue;
        }
        ++m_pdfDrawing;
        PdfPageRenderer::shared().render(
            pdfThumbnailRequest(next->path, next->targetSize), nullptr,
            [this, alive = m_alive, next](std::optional<PdfPageRenderer::Result> rendered,
                                          PdfPageRenderer::Failure failure) {
                if (!alive->load())
                    return;
                --m_pdfDrawing;
                if (failure == PdfPageRenderer::Failure::tooMuchWork)
                    rememberGivenUp(next->key);
                if (rendered && !rendered->image.isNull()) {
                    const QImage image = pdfThumbnailPicture(std::move(*rendered), next->targetSize);
                    {
                        QMutexLocker lock(&m_mutex);
                        m_thumbnailCache.insert(next->key, image, cacheCost(image));
                    }
                    if (!next->token.isCancelled())
                        next->later(image);
                }
                drawNextPdfs();
            });
    }
}

std::optional<QImage> ThreadSafeImageCache::desktopCacheThumbnail(const QString &path, QSizeF targetSize,
                                                                  const ImageRequestToken &token,
                                                                  const QByteArray &givenUri)
{
    if (token.isCancelled())
        return std::nullopt;
    struct stat st {};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (::stat(QFile::encodeName(absolute).constData(), &st) != 0)
        return std::nullopt;
    const QByteArray uri = givenUri.isEmpty() ? QUrl::fromLocalFile(absolute).toEncoded() : givenUri;
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + ".png";
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails/";
    const int maxPixels = maximumPixelSize(targetSize);
    const QStringList folders = maxPixels > 128 ? QStringList{"x-large", "large", "normal"}
                                                : QStringList{"normal", "large", "x-large"};
    for (const QString &folder : folders) {
        const std::unique_ptr<QFile> file = openPictureFile(base + folder + u'/' + name);
        if (!file)
            continue;
        QImageReader reader(file.get(), "png");
        if (!reader.canRead())
            continue;
        // The keys contain "::", which the reader's own text lookup cannot
        // tell from its separator: they are read from the decoded image.
        QImage image = PictureFile::drawable(reader.read());
        if (image.isNull() || image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri
            || image.text(QStringLiteral("Thumb::MTime")) != QString::number(qint64(st.st_mtim.tv_sec)))
            continue;
        if (image.width() > maxPixels || image.height() > maxPixels)
            image = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return fitted(image, targetSize);
    }
    return std::nullopt;
}
