#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include "core/settings/IslandPanelModule.h"
#include "island/window/SettingsPresenter.h"

// What the sidebar, the search results and the page headers show of a page:
// its fixed Chinese title, its symbol and the opaque sRGB colour of its badge.
namespace SettingsPages {

// Every page in sidebar order, `home` first and `about` last.
const QList<SettingsPage> &allPages();
QString title(SettingsPage page);
QString sidebarIcon(SettingsPage page);
QColor badgeColor(SettingsPage page);
// The case name ("finderMenu").
QString rawValue(SettingsPage page);
// Exact, case-sensitive match of a case name.
std::optional<SettingsPage> fromRaw(const QString &raw);

} // namespace SettingsPages

// The states the home page's island preview can show.
enum class SettingsPreviewMode { normal, playing, expanded };

// The cards of the expanded island that the home page switches on and off,
// each tied to one island module.
enum class SettingsWidget { todo, mirror, weather, music, quickApps, shortcuts, imageCard, deviceInfo };

namespace SettingsWidgets {

// Every widget in declaration order.
const QList<SettingsWidget> &allWidgets();
QString rawValue(SettingsWidget widget);
std::optional<SettingsWidget> fromRaw(const QString &raw);
QString subtitle(SettingsWidget widget);
QString icon(SettingsWidget widget);
IslandPanelModule panelModule(SettingsWidget widget);

} // namespace SettingsWidgets

namespace SettingsPreviewModes {
QString rawValue(SettingsPreviewMode mode);
std::optional<SettingsPreviewMode> fromRaw(const QString &raw);
} // namespace SettingsPreviewModes
