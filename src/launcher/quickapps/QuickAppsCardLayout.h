#pragma once

#include "core/settings/SettingsEnums.h"

// The quick-apps card's paging and cell geometry.
namespace QuickAppsCardLayout {
inline constexpr double columnSpacing = 14;
inline constexpr double rowSpacing = 14;
inline constexpr double maximumIconSize = 36;
inline constexpr double pageHeight = 94;
inline constexpr double pageGap = 4;
inline constexpr double pageHorizontalInset = 8;

int columns(QuickAppsColumnCount count);
int slotsPerPage(QuickAppsColumnCount count);
// 16 with two columns, 18 with three.
int capacity(QuickAppsColumnCount count);
int visibleItemCount(int storedCount, QuickAppsColumnCount count);
bool showsAddButton(int storedCount, QuickAppsColumnCount count);
int pageCount(int storedCount, QuickAppsColumnCount count);
// What a slot of the grid holds.
enum class Slot { app, addButton, empty };
Slot slot(int index, int storedCount, QuickAppsColumnCount count);

struct Cell {
    double width = 0;
    double height = 0;
    double icon = 0;
};
// The cells of a page `pageWidth` wide.
Cell cell(double pageWidth, QuickAppsColumnCount count);
} // namespace QuickAppsCardLayout
