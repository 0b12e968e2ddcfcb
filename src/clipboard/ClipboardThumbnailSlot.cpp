#include "clipboard/ClipboardThumbnailSlot.h"

#include "clipboard/ClipboardStore.h"

void ClipboardThumbnailSlot::forget()
{
    m_image.reset();
    m_for.reset();
    ++m_request;
}

void ClipboardThumbnailSlot::load(ClipboardStore &store, const ClipboardItem &item, QObject *context,
                                  std::function<void(bool presenceChanged)> loaded)
{
    if (item.kind != ClipboardItemKind::image || !item.imageFileName || m_for == item.imageFileName)
        return;
    m_for = item.imageFileName;
    if (const std::optional<QImage> cached = store.cachedThumbnail(item, m_pixelSize)) {
        m_image = cached;
        return;
    }
    const quint64 request = ++m_request;
    store.loadThumbnail(item, m_pixelSize, context,
                        [this, request, loaded = std::move(loaded)](const std::optional<QImage> &image) {
                            if (request != m_request)
                                return;
                            const bool presenceChanged = image.has_value() != m_image.has_value();
                            m_image = image;
                            loaded(presenceChanged);
                        });
}
