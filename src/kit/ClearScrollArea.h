#pragma once

#include "kit/ThinScrollBar.h"

class QScrollArea;
class QWidget;

// A vertical scroll area that draws nothing of its own: no frame, no
// horizontal bar, the kit's thin bar of `tone` and `placement`, and a
// viewport and content that let the surface behind show through. The
// content follows the area's width (`QScrollArea::widgetResizable`).
namespace ClearScrollArea {

QScrollArea *make(QWidget *parent, ThinScrollBar::Tone tone = ThinScrollBar::Tone::scheme,
                  ThinScrollBar::Placement placement = ThinScrollBar::Placement::overlay);
// Puts `content` in `area`; the area's making it fill its background with
// the palette's window colour is undone.
void setContent(QScrollArea *area, QWidget *content);

} // namespace ClearScrollArea
