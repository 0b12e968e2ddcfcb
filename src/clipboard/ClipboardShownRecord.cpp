#include "clipboard/ClipboardShownRecord.h"

#include <QWidget>

#include "clipboard/ClipboardAgeClock.h"
#include "clipboard/ClipboardWindowTexts.h"

ClipboardShownRecord::ClipboardShownRecord(ClipboardStore &store, QWidget *view)
    : m_store(store), m_view(view)
{
    ClipboardAgeClock::shared().watch(m_view, [this] { return m_item.createdAt; });
}

ClipboardShownRecord::~ClipboardShownRecord()
{
    ClipboardAgeClock::shared().unwatch(m_view);
}

void ClipboardShownRecord::setItem(const ClipboardItem &item)
{
    const bool imageChanged = item.imageFileName != m_item.imageFileName || item.id != m_item.id;
    const bool timeChanged = item.createdAt != m_item.createdAt;
    m_item = item;
    if (timeChanged)
        ClipboardAgeClock::shared().recordChanged(m_view);
    if (imageChanged)
        m_thumbnail.forget();
}

void ClipboardShownRecord::loadThumbnail(QSizeF box, ClipboardThumbnailSlot::Fit fit,
                                         std::function<void(bool presenceChanged)> loaded)
{
    if (m_item.kind != ClipboardItemKind::image)
        return;
    const int pixelSize = ClipboardThumbnailSlot::pixelSizeFor(m_item, box, fit, m_view->devicePixelRatioF());
    m_thumbnail.load(m_store, m_item, pixelSize, m_view, std::move(loaded));
}

QString ClipboardShownRecord::ageText() const
{
    return ClipboardWindowTexts::ageText(m_item.createdAt, ClipboardAgeClock::shared().now());
}
