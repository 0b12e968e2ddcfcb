#pragma once

// The island's motion times that follow the speed settings.
namespace IslandMotionTiming {

// The island's opening time t for an open-speed setting.
double openingDuration(double openSpeed);
// The file-drop chooser's opening time (without reduced motion).
double fileDropOpeningDuration(double openSpeed);
// Shell time S of a collapse for a close-speed setting.
double collapseShellDuration(double closeSpeed, bool reduceMotion);

} // namespace IslandMotionTiming
