#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

#include "clipboard/ClipboardModels.h"
#include "clipboard/ClipboardThumbnailSlot.h"

class ClipboardStore;
class QWidget;

// The record a clipboard item widget (a popup card, an island grid card, a
// settings history row) shows, with what goes with showing it: the
// thumbnail of an image record and the age, which the shared age clock
// keeps current while the widget is visible.
class ClipboardShownRecord final {
public:
    ClipboardShownRecord(ClipboardStore &store, QWidget *view);
    ~ClipboardShownRecord();
    ClipboardShownRecord(const ClipboardShownRecord &) = delete;
    ClipboardShownRecord &operator=(const ClipboardShownRecord &) = delete;

    ClipboardStore &store() const { return m_store; }
    const ClipboardItem &item() const { return m_item; }
    const ClipboardThumbnailSlot &thumbnail() const { return m_thumbnail; }

    // Shows `item`: a new time brings the shown ages up to date, another
    // record or image lets the thumbnail go.
    void setItem(const ClipboardItem &item);
    // Takes or starts the thumbnail of an image record, decoded to be drawn
    // in `box` (logical pixels, drawn as `fit` says) at the view's device
    // pixel ratio (see `ClipboardThumbnailSlot::load`); `loaded` runs unless
    // the view is gone.
    void loadThumbnail(QSizeF box, ClipboardThumbnailSlot::Fit fit, std::function<void(bool presenceChanged)> loaded);
    // The age as shown ("刚刚", "3分钟前"), to the shared age clock.
    QString ageText() const;

private:
    ClipboardStore &m_store;
    QWidget *m_view;
    ClipboardItem m_item;
    ClipboardThumbnailSlot m_thumbnail;
};
