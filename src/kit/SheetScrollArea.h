#pragma once

#include <QScrollArea>

// The scrolling body of a sheet: a frameless area that scrolls `content`
// vertically (never sideways) under a thin overlay bar. Neither the viewport
// nor the content fills its background, so the sheet's page colour shows
// through. The area owns `content`.
QScrollArea *makeSheetScrollArea(QWidget *content);
