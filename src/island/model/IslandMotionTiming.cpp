/*
 * Turns the open and close speed settings into bounded motion durations by a linear offset or
 * scale.
 */
#include "island/model/IslandMotionTiming.h"

#include <algorithm>

double IslandMotionTiming::openingDuration(double openSpeed)
{
    return std::clamp(openSpeed - 0.59 + 0.78, 0.69, 0.87);
}

double IslandMotionTiming::fileDropOpeningDuration(double openSpeed)
{
    return std::clamp(openSpeed - 0.59 + 0.48, 0.39, 0.57);
}

double IslandMotionTiming::collapseShellDuration(double closeSpeed, bool reduceMotion)
{
    if (reduceMotion)
        return 0.16;
    const double f = (closeSpeed - 0.34) / 0.34;
    if (f <= 0)
        return 0.25;
    // Speed 0.51 gives f = 0.5 and 0.44; from 0.68 upwards it stays 0.63.
    return 0.25 + 0.38 * std::min(f, 1.0);
}
