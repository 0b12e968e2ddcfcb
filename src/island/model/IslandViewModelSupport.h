#pragma once

// Shared by the source files of the view model and of its parts; nothing
// else includes it.

#include "island/geometry/IslandFileDropLayout.h"
#include "island/model/IslandViewModel.h"

#include <utility>

namespace IslandViewModelSupport {

using Phase = IslandPresentationPhase;
using Hover = IslandHoverPhase;
using Motion = IslandOpeningMotionPhase;
using Property = IslandViewModel::Property;

inline const QSizeF chooserSize{IslandFileDropLayout::chooserWidth, IslandFileDropLayout::chooserHeight};

// Springs of the content reveal: critically damped, no blend.
inline Animation criticalSpring(double response)
{
    return Animation::spring(response, 1.0, 0);
}

inline bool isClosingOrClosed(Phase phase)
{
    return phase == Phase::collapsed || phase == Phase::hidingContent || phase == Phase::collapsingShell;
}

inline bool isContentShowing(Phase phase)
{
    return phase == Phase::loadingContent || phase == Phase::expanded;
}

} // namespace IslandViewModelSupport

template <typename T>
void IslandViewModel::assign(T &field, std::type_identity_t<T> value, Property property)
{
    field = std::move(value);
    noteAssigned(property);
}
