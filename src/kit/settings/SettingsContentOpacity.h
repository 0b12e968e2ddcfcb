#pragma once

class KitEnvironment;
class QWidget;

// The opacity a settings component paints its own content at, read from its
// environment: 1 unless a page dims a group of components (the home page
// while the island is off). Components apply it when they paint, never as a
// graphics effect, and stay usable.
namespace SettingsEnvironment {

constexpr const char *contentOpacityKey = "settingsContentOpacity";

double contentOpacity(const QWidget *widget);
void setContentOpacity(KitEnvironment &environment, double opacity);

} // namespace SettingsEnvironment
