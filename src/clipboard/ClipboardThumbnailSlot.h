#pragma once

#include <QImage>
#include <QSizeF>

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
    ClipboardThumbnailSlot() = default;

    // How a view draws a thumbnail in its box.
    enum class Fit {
        within,         // fitted inside, never enlarged
        withinEnlarged, // fitted inside, enlarged to fill it
        covering,       // covering it (cut at its edges)
    };
    // The longer side, in device pixels, that `item`'s picture is decoded at
    // to be drawn in a box of `box` logical pixels at `ratio` device pixels
    // a logical one: what it is drawn at, no more (the box's longer side
    // when the record does not say its size).
    static int pixelSizeFor(const ClipboardItem &item, QSizeF box, Fit fit, qreal ratio);

    const std::optional<QImage> &image() const { return m_image; }
    bool hasImage() const { return m_image.has_value(); }
    // A thumbnail that can be drawn.
    bool isDrawable() const { return m_image && !m_image->isNull(); }

    // Forgets the thumbnail (the widget shows another record or image).
    void forget();
    // When `item` is an image record whose thumbnail at `pixelSize` (see
    // pixelSizeFor()) the slot does not hold yet: takes it from the store's
    // cache at once, else starts the load (the thumbnail held meanwhile
    // stays until it ends);
    // `loaded(presenceChanged)` runs when it ends (presenceChanged: the slot
    // went from no image to one or back), unless `context` is gone.
    void load(ClipboardStore &store, const ClipboardItem &item, int pixelSize, QObject *context,
              std::function<void(bool presenceChanged)> loaded);

private:
    std::optional<QImage> m_image;
    std::optional<QString> m_for;
    int m_pixelSize = 0;
    quint64 m_request = 0;
};
