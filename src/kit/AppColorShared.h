#pragma once

#include <QColor>

// The colours that views of several areas share, the same in both schemes:
// tokens of the application's palette (AppColor.h), each made once on first
// use in AppColor.cpp.
namespace AppColor {

const QColor &mediaRed();           // music and lyrics: their accent, badge and previews
const QColor &todoOrange();         // to-dos: their accent
const QColor &appsBlue();           // the quick apps: their accent
const QColor &shortcutsTeal();      // the shortcuts: their accent
const QColor &clipboardPurple();    // the clipboard: its badge
const QColor &lyricsGreen();        // the sung part of a lyric line in the previews
const QColor &liveGreen();          // a lyric's progress on the dark desktop, a live camera
const QColor &neutralGray();        // a player badge without a logo
const QColor &mutedSymbol();        // a symbol that is switched off; a file without a picture
const QColor &tileSymbol();         // a symbol standing in for a file's or application's picture
const QColor &alertOrange();        // a warning alert; the orange highlight of a to-do
const QColor &pinOrange();          // a pinned clipboard item's pin
const QColor &selectionBlue();      // the selected day and the menus of the to-do panels
const QColor &rowHoverLight();      // a hovered light row of the settings cards
const QColor &liftedSurfaceDark();  // a lifted dark row; the card behind the image card
const QColor &sheetDark();          // a dark sheet: the file preview's card, the to-do panel's buttons
const QColor &popoverDark();        // an opaque dark popover of the reminder panel
const QColor &panelBackgroundDark(); // the to-do panel's own background
const QColor &islandCardTop();      // the island's cards: their fill from the top…
const QColor &islandCardBottom();   // …to the bottom

} // namespace AppColor
