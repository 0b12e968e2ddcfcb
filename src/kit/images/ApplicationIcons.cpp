// Application icons for the launcher: the desktop entry's Icon= file or
// theme name, generic and invisible icons recognised from small samples.
#include "kit/images/ThreadSafeImageCache.h"

#include "core/image/PictureFile.h"
#include "kit/SymbolRegistry.h"
#include "platform/linux/XdgIconThemeLookup.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Generic icons are sampled from renders of this size, and systemApplicationIcon() asks for at
// least as much, so a small tile is not compared through a coarser drawing.
constexpr int sampleRenderPixels = 128;

// Gives premultiplied pixels, or a null image when the file cannot be read. Only the suffix
// decides whether a file is treated as a drawing.
QImage readIconFile(const QString &path, int pixels)
{
    const bool vector = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
                        || path.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
    if (!vector) {
        // A picture only made smaller, as every picture file is read
        // (1-bit and palette icons included).
        const std::optional<QImage> image = PictureFile::readAtMost(path, pixels, PictureFile::Fit::truncated);
        return image ? image->convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A 24 by 48 drawing asked for at 128 is rendered at 64 by 128; one that reports no size is
    // rendered as a square.
    const QSize native = reader.size();
    // A drawing is rendered at the size wanted.
    reader.setScaledSize(native.isValid() ? native.scaled(pixels, pixels, Qt::KeepAspectRatio) : QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage pixmapsFolderIcon(const QString &name, int pixels)
{
    // A slash would let the name lead out of the folder.
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    // The empty suffix comes first, for names that already carry their extension. A file that
    // exists but cannot be decoded does not end the search.
    for (const char *suffix : {"", ".png", ".svg", ".xpm"}) {
        const QString path = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(suffix);
        if (QFileInfo(path).isFile())
            if (QImage image = readIconFile(path, pixels); !image.isNull())
                return image;
    }
    return {};
}

// The pixels fitted into `targetSize` points at `ratio`, redrawn smaller when
// larger than needed.
QImage fittedIcon(const QImage &image, QSizeF targetSize, double ratio)
{
    if (image.width() <= 0 || image.height() <= 0)
        return image;
    // The smaller factor makes both sides fit. A 128 pixel square for 48 points at ratio 2 gets s
    // = 0.375, so 96 pixels are wanted and it is redrawn at that size.
    const double s = std::min(targetSize.width() / image.width(), targetSize.height() / image.height());
    const QSizeF points(image.width() * s, image.height() * s);
    const QSize wanted(qMax(1, int(std::ceil(points.width() * ratio))), qMax(1, int(std::ceil(points.height() * ratio))));
    QImage result = image;
    if (image.width() > wanted.width() || image.height() > wanted.height())
        result = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Taken from the pixels really present, because small icons are not enlarged: 64 pixels shown
    // at 48 points get a ratio of 1.33 and still cover 48 points.
    result.setDevicePixelRatio(result.width() / points.width());
    return result;
}
} // namespace

// Draws in plain pixels and leaves the device pixel ratio to the caller. At 100 pixels the tile
// spans 8 to 92 and the symbol 28 to 72.
QImage ThreadSafeImageCache::placeholderApplicationIcon(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(pixels * 0.08, pixels * 0.08, pixels * 0.84, pixels * 0.84);
    QPainterPath path;
    path.addRoundedRect(box, pixels * 0.2, pixels * 0.2);
    p.fillPath(path, QColor(120, 126, 138));
    SymbolRegistry::paint(p, box.adjusted(pixels * 0.2, pixels * 0.2, -pixels * 0.2, -pixels * 0.2),
                          QStringLiteral("app"), Qt::white);
    return image;
}

// Shrinks the picture to a fixed square of raw bytes, so that icons can be compared byte for byte
// and their alpha read cheaply. A null image gives an empty array, which callers treat as no
// sample.
QByteArray ThreadSafeImageCache::applicationIconSample(const QImage &image)
{
    if (image.isNull())
        return {};
    const int n = applicationIconSampleSize;
    // This format has the same byte order on every machine, with alpha as the fourth byte of each
    // pixel; visibleApplicationIcon() indexes the bytes on that basis.
    QImage sample(n, n, QImage::Format_RGBA8888_Premultiplied);
    sample.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the rows are read.
        QPainter painter(&sample);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QImage source = image;
        source.setDevicePixelRatio(1);
        painter.drawImage(QRect(0, 0, n, n), source);
    }
    QByteArray bytes;
    bytes.reserve(n * n * 4);
    for (int y = 0; y < n; ++y)
        bytes.append(reinterpret_cast<const char *>(sample.constScanLine(y)), n * 4);
    return bytes;
}

// Gives nothing for an icon with no visible pixel. A square icon with opaque corners is inset and
// rounded, and other icons come back unchanged. A caller that already has the sample passes it to
// spare a second scaling.
std::optional<QImage> ThreadSafeImageCache::visibleApplicationIcon(const QImage &image,
                                                                   std::optional<QByteArray> sample)
{
    if (image.isNull())
        return std::nullopt;
    const QByteArray bytes = sample ? *sample : applicationIconSample(image);
    if (bytes.size() != applicationIconSampleSize * applicationIconSampleSize * 4)
        return std::nullopt;
    bool anyVisible = false;
    for (int i = 3; i < bytes.size(); i += 4)
        anyVisible = anyVisible || quint8(bytes[i]) != 0;
    if (!anyVisible)
        return std::nullopt;
    const auto alpha = [&bytes](int index) { return quint8(bytes[index]); };
    // These are the corner alphas of a 16 by 16 sample: a row takes 64 bytes, so the last one
    // starts at 960 and its first alpha is byte 963. The limit of 250 lets nearly opaque corners
    // count as opaque.
    if (image.width() == image.height() && alpha(3) >= 250 && alpha(63) >= 250 && alpha(963) >= 250
        && alpha(1023) >= 250) {
        QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 100 pixel icon is drawn into an 84 pixel box with a corner radius of about 18.5; the
        // margin stays transparent.
        const double inset = image.width() * 0.08;
        const QRectF box = QRectF(0, 0, image.width(), image.height()).adjusted(inset, inset, -inset, -inset);
        QPainterPath clip;
        clip.setFillRule(Qt::WindingFill);
        clip.addRoundedRect(box, box.width() * 0.22, box.width() * 0.22);
        painter.setClipPath(clip);
        QImage source = image;
        source.setDevicePixelRatio(1);
        painter.drawImage(box, source);
        painter.end();
        // The drawing was done in pixels, so the ratio is put back to keep the icon's size in
        // points.
        result.setDevicePixelRatio(image.devicePixelRatio());
        return result;
    }
    return image;
}

QImage ThreadSafeImageCache::applicationThemeIcon(const QString &name, int pixels)
{
    ThemeIconLookup lookup;
    {
        // Held only to copy the function: the lookup and the file reading run unlocked, so a slow
        // disk does not block users of the caches.
        QMutexLocker lock(&m_mutex);
        lookup = m_themeLookup;
    }
    if (lookup) {
        QImage image = lookup({name}, pixels);
        return image.isNull() ? pixmapsFolderIcon(name, pixels) : image;
    }
    const QString path = XdgIconThemeLookup::shared().findIcon(name, pixels);
    return path.isEmpty() ? QImage() : readIconFile(path, pixels);
}

// Builds the set on the first call and keeps it. m_genericMutex stays locked meanwhile, and
// applicationThemeIcon() takes m_mutex inside it, so a caller must not hold m_mutex here.
QSet<QByteArray> ThreadSafeImageCache::genericSystemIconSamples()
{
    QMutexLocker lock(&m_genericMutex);
    if (!m_genericSamples) {
        QSet<QByteArray> samples;
        // Application, executable, data, folder and any item.
        for (const char *name : {"application-x-executable", "application-x-sharedlib", "application-octet-stream",
                                 "folder", "unknown", "text-x-generic"}) {
            const QImage icon = applicationThemeIcon(QString::fromLatin1(name), sampleRenderPixels);
            // A name the theme lacks yields an empty sample and is left out.
            if (const QByteArray sample = applicationIconSample(icon); !sample.isEmpty())
                samples.insert(sample);
        }
        m_genericSamples = samples;
    }
    return *m_genericSamples;
}

std::optional<QImage> ThreadSafeImageCache::systemApplicationIcon(const QString &iconValue, QSizeF targetSize,
                                                                  double ratio)
{
    if (iconValue.isEmpty() || iconValue.contains(u'/'))
        return std::nullopt;
    // 48 points at ratio 2 need 96 pixels but are rendered at 128; 80 points need 160 and get 160.
    // fittedIcon() shrinks the result afterwards.
    const int pixels = qMax(sampleRenderPixels, int(std::ceil(std::max(targetSize.width(), targetSize.height()) * ratio)));
    const QImage image = applicationThemeIcon(iconValue, pixels);
    if (image.isNull())
        return std::nullopt;
    const QByteArray sample = applicationIconSample(image);
    // An icon that looks just like a generic one says nothing about the application, so it counts
    // as not found.
    if (sample.isEmpty() || genericSystemIconSamples().contains(sample))
        return std::nullopt;
    std::optional<QImage> visible = visibleApplicationIcon(image, sample);
    if (!visible)
        return std::nullopt;
    return fittedIcon(*visible, targetSize, ratio);
}

QImage ThreadSafeImageCache::applicationIcon(const QString &resolvedEntryPath, const QString &iconValue,
                                             QSize targetSize, double devicePixelRatio)
{
    // Infinity passes the test above zero, hence the separate check for a finite ratio.
    const bool usable = targetSize.isValid() && !targetSize.isEmpty() && devicePixelRatio > 0
                        && std::isfinite(devicePixelRatio);
    if (usable)
        if (std::optional<QImage> found = findApplicationIcon(resolvedEntryPath, iconValue, targetSize, devicePixelRatio))
            return *found;
    const double ratio = usable ? devicePixelRatio : scale;
    const int pixels = usable ? qMax(1, int(std::ceil(std::max(targetSize.width(), targetSize.height()) * ratio)))
                              : int(64 * scale);
    // Reached for an unusable size as well as for a missing icon, so the caller gets a picture
    // either way. The placeholder is not put in the cache.
    QImage placeholder = placeholderApplicationIcon(pixels);
    placeholder.setDevicePixelRatio(ratio);
    return placeholder;
}

std::optional<QImage> ThreadSafeImageCache::findApplicationIcon(const QString &resolvedEntryPath,
                                                                const QString &iconValue, QSize targetSize,
                                                                double devicePixelRatio)
{
    if (!targetSize.isValid() || targetSize.isEmpty() || !(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        return std::nullopt;
    const QSizeF points(targetSize);
    QString key = cacheKey(resolvedEntryPath, points, QStringLiteral("application-icon"));
    // The ratio enters the key only when it differs from the default, so icons of different
    // densities do not share an entry.
    if (devicePixelRatio != scale)
        key += u'@' + QString::number(devicePixelRatio);
    // Icons looked up before the themes changed are not used again.
    key += u'#' + QString::number(XdgIconThemeLookup::shared().generation()) + u'|' + iconValue;
    {
        // Even a lookup needs the lock, since a hit moves its entry to the front of the list. It
        // is released before decoding, so two threads may prepare the same icon; the later insert
        // then replaces the earlier one.
        QMutexLocker lock(&m_mutex);
        if (std::optional<QImage> hit = m_iconCache.object(key))
            return *hit;
    }
    const int pixels = qMax(1, int(std::ceil(std::max(points.width(), points.height()) * devicePixelRatio)));
    std::optional<QImage> found;
    // The entry's own icon file stands in for the bundle's icon.
    if (iconValue.startsWith(u'/') && QFileInfo(iconValue).isFile()) {
        QImageReader reader(iconValue);
        do {
            QImage image = readIconFile(iconValue, pixels);
            // In a file of several pictures the reader's current one is used, at its own size, and
            // the first with visible pixels ends the loop.
            if (reader.imageCount() > 1) {
                reader.setAutoTransform(true);
                image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
            if (std::optional<QImage> visible = visibleApplicationIcon(image)) {
                found = fittedIcon(*visible, points, devicePixelRatio);
                break;
            }
        } while (reader.imageCount() > 1 && reader.jumpToNextImage());
    }
    // Serves theme names. An absolute path whose file gave no icon is refused there because of its
    // slash.
    if (!found)
        found = systemApplicationIcon(iconValue, points, devicePixelRatio);
    // Misses are not remembered, so the next request searches again.
    if (!found)
        return std::nullopt;
    QMutexLocker lock(&m_mutex);
    m_iconCache.insert(key, *found, cacheCost(*found));
    return found;
}
