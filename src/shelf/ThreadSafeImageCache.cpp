/*
 * Finds application icons by trying several sources in turn and keeps what it finds in a QCache
 * guarded by a mutex. Each helper returns a null image when it has nothing, which sends
 * applicationIcon on to the next source. The lock is held for the lookup and again for the insert,
 * not during the loading between them.
 */
#include "shelf/ThreadSafeImageCache.h"

#include "kit/SymbolRegistry.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace {
QImage readScaled(const QString &path, int pixels)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize native = reader.size();
    // Set before read() so that the picture is decoded at the reduced size: 512 × 256 with pixels
    // 128 becomes 128 × 64. Smaller pictures keep their own size here.
    if (native.isValid() && (native.width() > pixels || native.height() > pixels))
        reader.setScaledSize(native.scaled(pixels, pixels, Qt::KeepAspectRatio));
    else if (!native.isValid() && path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage themedIcon(const QString &name, int pixels)
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    const QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        return {};
    const QPixmap pixmap = icon.pixmap(QSize(pixels, pixels));
    if (pixmap.isNull())
        return {};
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage pixmapsFolderIcon(const QString &name, int pixels)
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    // The empty suffix comes first, for names that already carry their extension. A file that
    // cannot be decoded does not end the search.
    for (const char *suffix : {"", ".png", ".svg", ".xpm"}) {
        const QString path = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(suffix);
        if (QFileInfo(path).isFile())
            if (QImage image = readScaled(path, pixels); !image.isNull())
                return image;
    }
    return {};
}
} // namespace

ThreadSafeImageCache &ThreadSafeImageCache::shared()
{
    static ThreadSafeImageCache cache;
    return cache;
}

QImage ThreadSafeImageCache::placeholderApplicationIcon(int pixels)
{
    if (QImage themed = themedIcon(QStringLiteral("application-x-executable"), pixels); !themed.isNull())
        return themed;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With pixels 100 the box is 84 wide, and the symbol, inset by 20 on each side, is 44 wide.
    const QRectF box(pixels * 0.08, pixels * 0.08, pixels * 0.84, pixels * 0.84);
    QPainterPath path;
    path.addRoundedRect(box, pixels * 0.2, pixels * 0.2);
    p.fillPath(path, QColor(120, 126, 138));
    SymbolRegistry::paint(p, box.adjusted(pixels * 0.2, pixels * 0.2, -pixels * 0.2, -pixels * 0.2),
                          QStringLiteral("app"), Qt::white);
    return image;
}

QImage ThreadSafeImageCache::applicationIcon(const QString &resolvedEntryPath, const QString &iconValue,
                                             QSize targetSize, double devicePixelRatio)
{
    // Written as !(x > 0) so that a NaN ratio is caught too.
    if (!targetSize.isValid() || targetSize.isEmpty() || !(devicePixelRatio > 0))
        return placeholderApplicationIcon(64);
    const int pixels = qMax(1, qRound(qMax(targetSize.width(), targetSize.height()) * devicePixelRatio));
    // The key holds the final pixel count, so 32 points at 2.0 and 64 points at 1.0 share an
    // entry.
    const QString key = QStringLiteral("app|") + resolvedEntryPath + u'|' + iconValue + u'|' + QString::number(pixels);
    {
        QMutexLocker lock(&m_mutex);
        // Copied while locked: the cache owns the object and may delete it on a later insert.
        if (const QImage *cached = m_images.object(key))
            return *cached;
    }
    QImage image;
    if (!iconValue.isEmpty() && iconValue.startsWith(u'/') && QFileInfo(iconValue).isFile())
        image = readScaled(iconValue, pixels);
    if (image.isNull())
        image = themedIcon(iconValue, pixels);
    if (image.isNull())
        image = pixmapsFolderIcon(iconValue, pixels);
    if (image.isNull())
        return placeholderApplicationIcon(pixels);
    // A 48 × 48 icon is enlarged to 128 × 128 for pixels 128, while a 128 × 64 one already fills
    // one side and stays.
    if (image.width() != pixels && image.height() != pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QMutexLocker lock(&m_mutex);
    // The cache takes ownership of the new QImage. A 128 × 128 picture of 4 bytes a pixel costs
    // 64, and the minimum of 1 keeps tiny ones from counting as free.
    m_images.insert(key, new QImage(image), int(qMax<qint64>(1, image.sizeInBytes() / 1024)));
    return image;
}

int ThreadSafeImageCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_images.size());
}

void ThreadSafeImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    // Images already handed out stay valid, since each QImage copy shares ownership of its pixels.
    m_images.clear();
}
