#pragma once

#include <functional>

class IslandSettings;
class IslandViewModel;
class QMenu;
class QWidget;

// The menu of a secondary click on the open island: open the settings
// window, pin or unpin, choose the interface language, quit. It has items
// only while the island is fully open; the settings preview offers none.
namespace IslandContextMenu {

// Fills `menu` for the island's current state; false when it has no items
// (the island is not open, or it is the preview's).
bool populate(QMenu &menu, IslandViewModel &viewModel, IslandSettings &settings,
              const std::function<void()> &onOpenSettings);

// Quits the application in its orderly stop order.
void quitApplication();

} // namespace IslandContextMenu
