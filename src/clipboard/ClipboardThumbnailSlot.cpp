/*
 * Works out the pixel size a clipboard thumbnail is decoded at, and holds the one thumbnail a
 * widget shows. The result of pixelSizeFor() is what load() takes; load() answers from the store's
 * cache or starts a load that ends in a callback. Each started load, cache hit and forget() raises
 * m_request, and a callback with an older number is ignored.
 */
#include "clipboard/ClipboardThumbnailSlot.h"

#include <algorithm>
#include <cmath>

#include "clipboard/ClipboardStore.h"

int ClipboardThumbnailSlot::pixelSizeFor(const ClipboardItem &item, QSizeF box, Fit fit, qreal ratio)
{
    ratio = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    box = box.expandedTo(QSizeF(1, 1));
    QSizeF drawn = box;
    const double width = double(item.imagePixelWidth.value_or(0));
    const double height = double(item.imagePixelHeight.value_or(0));
    if (width > 0 && height > 0) {
        double scale = fit == Fit::covering ? std::max(box.width() / width, box.height() / height)
                                            : std::min(box.width() / width, box.height() / height);
        if (fit == Fit::within)
            scale = std::min(scale, 1.0);
        drawn = QSizeF(width, height) * scale;
    }
    // The 1e-6 keeps rounding noise from adding a pixel to a whole result. A 1920 × 1080 picture
    // within 100 × 50 at ratio 2 is drawn 88.9 wide, which gives 178 pixels.
    return std::max(1, int(std::ceil(std::max(drawn.width(), drawn.height()) * ratio - 1e-6)));
}

void ClipboardThumbnailSlot::forget()
{
    m_image.reset();
    m_for.reset();
    m_pixelSize = 0;
    ++m_request;
}

void ClipboardThumbnailSlot::load(ClipboardStore &store, const ClipboardItem &item, int pixelSize, QObject *context,
                                  std::function<void(bool presenceChanged)> loaded)
{
    if (item.kind != ClipboardItemKind::image || !item.imageFileName
        || (m_for == item.imageFileName && m_pixelSize == pixelSize))
        return;
    // Set before the result is there, so asking again meanwhile starts no second load.
    m_for = item.imageFileName;
    m_pixelSize = pixelSize;
    if (const std::optional<QImage> cached = store.cachedThumbnail(item, pixelSize)) {
        // Outdates a load still under way, which would otherwise replace this image when it ends.
        ++m_request;
        m_image = cached;
        return;
    }
    const quint64 request = ++m_request;
    store.loadThumbnail(item, pixelSize, context,
                        [this, request, loaded = std::move(loaded)](const std::optional<QImage> &image) {
                            if (request != m_request)
                                return;
                            const bool presenceChanged = image.has_value() != m_image.has_value();
                            m_image = image;
                            loaded(presenceChanged);
                        });
}
