#pragma once

#include <QColor>

struct KitStyle;

// The fill of a settings card that is switched on or off as a whole (a card
// kind of the home page, a player of the music page): a raised surface when
// on, a faint control fill when off, each a little stronger while hovered.
QColor optionCardFill(const KitStyle &style, bool on, bool hovering);
