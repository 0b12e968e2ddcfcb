#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/settings/SettingsHomeSideIcon.h"
#include "kit/settings/SettingsLayoutTier.h"

// The two sides of the capsule.
enum class HomeSideSlot { left, right };

// The filters of the side-icon grid, in the order of the filter bar.
enum class HomeSideIconCategory { featured, weather, time, system, all };

namespace HomeSideIconCatalog {
QString rawValue(HomeSideSlot slot);
std::optional<HomeSideSlot> slotFromRaw(const QString &raw);
QString rawValue(HomeSideIconCategory category);
std::optional<HomeSideIconCategory> categoryFromRaw(const QString &raw);
const QList<HomeSideIconCategory> &allCategories();
QString title(HomeSideIconCategory category);
// The icons offered under `category`; `none` only under featured and all.
const QList<SettingsHomeSideIcon> &options(HomeSideIconCategory category);
// 2 columns compact, 4 otherwise.
int columnCount(SettingsLayoutTier tier);
int rowCount(HomeSideIconCategory category, SettingsLayoutTier tier);
// The dot beside a category: shown when it is not the selected one and
// offers the edited side's icon; `all` has none.
bool showsDot(HomeSideIconCategory category, HomeSideIconCategory selected, SettingsHomeSideIcon edited);
// "对侧" marks an unselected tile holding the other side's icon (never `none`).
bool showsOppositeMark(SettingsHomeSideIcon item, SettingsHomeSideIcon edited, SettingsHomeSideIcon opposite);
} // namespace HomeSideIconCatalog
