#include "clipboard/ClipboardShownRecord.h"

#include <QWidget>

#include "clipboard/ClipboardAgeClock.h"
#include "clipboard/ClipboardWindowTexts.h"

ClipboardShownRecord::ClipboardShownRecord(ClipboardStore &store, QWidget *view, int thumbnailPixelSize)
    : m_store(store), m_view(view), m_thumbnail(thumbnailPixelSize)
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

void ClipboardShownRecord::loadThumbnail(std::function<void(bool presenceChanged)> loaded)
{
    m_thumbnail.load(m_store, m_item, m_view, std::move(loaded));
}

QString ClipboardShownRecord::ageText() const
{
    return ClipboardWindowTexts::ageText(m_item.createdAt, ClipboardAgeClock::shared().now());
}
