#pragma once

#include <QColor>
#include <QString>

#include <optional>

#include "core/settings/IslandPanelModule.h"
#include "settingswindow/SettingsPages.h"

// How the home page names and colours the island's module cards.
namespace HomeModuleStyle {
// An opaque colour per module, the same in light and dark appearance.
QColor accentColor(IslandPanelModule module);
// The order sheet's row texts and symbol.
QString title(IslandPanelModule module);
QString symbol(IslandPanelModule module);
QString description(IslandPanelModule module);
} // namespace HomeModuleStyle

// How a card switch shows a card kind.
namespace HomeWidgetCard {
QString title(SettingsWidget widget);
// "配置", "来源", or none when the kind has no settings button.
std::optional<QString> settingsLabel(SettingsWidget widget);
std::optional<IslandPanelModule> panelModule(SettingsWidget widget);
} // namespace HomeWidgetCard
