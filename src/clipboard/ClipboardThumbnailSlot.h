#pragma once

#include <QImage>

#include <functional>
#include <optional>

#include "clipboard/ClipboardModels.h"

class ClipboardStore;
class QObject;

// The thumbnail one clipboard item widget shows: which image it is for, the
// image once it is there, and the load under way (a load that ends after the
// widget moved to another record is dropped).
class ClipboardThumbnailSlot final {
public:
    explicit ClipboardThumbnailSlot(int pixelSize) : m_pixelSize(pixelSize) {}

    const std::optional<QImage> &image() const { return m_image; }
    bool hasImage() const { return m_image.has_value(); }
    // A thumbnail that can be drawn.
    bool isDrawable() const { return m_image && !m_image->isNull(); }

    // Forgets the thumbnail (the widget shows another record or image).
    void forget();
    // When `item` is an image record whose thumbnail the slot does not hold
    // yet: takes it from the store's cache at once, else starts the load;
    // `loaded(presenceChanged)` runs when it ends (presenceChanged: the slot
    // went from no image to one or back), unless `context` is gone.
    void load(ClipboardStore &store, const ClipboardItem &item, QObject *context,
              std::function<void(bool presenceChanged)> loaded);

private:
    int m_pixelSize;
    std::optional<QImage> m_image;
    std::optional<QString> m_for;
    quint64 m_request = 0;
};
