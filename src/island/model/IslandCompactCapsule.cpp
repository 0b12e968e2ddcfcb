/*
 * Holds the capsule's notch geometry, content mode and current size, and passes each real change
 * to the publisher with the property it concerns. A new mode also selects the matching one of
 * three stored sizes.
 */
#include "island/model/IslandCompactCapsule.h"

#include "island/model/IslandModelParts.h"
#include "island/model/IslandViewModelSupport.h"

using namespace IslandViewModelSupport;

IslandCompactCapsule::IslandCompactCapsule(IslandModelPublisher &publisher, CompactCapsuleContentMode mode)
    : m_publisher(publisher)
    , m_compactContentMode(mode)
{
}

void IslandCompactCapsule::updateNotchGeometry(const NotchGeometry &geometry)
{
    if (geometry == m_notchGeometry)
        return;
    m_publisher.assign(m_notchGeometry, geometry, Property::notchGeometry);
}

void IslandCompactCapsule::updateCompactContentMode(CompactCapsuleContentMode mode)
{
    if (mode == m_compactContentMode)
        return;
    m_publisher.assign(m_compactContentMode, mode, Property::compactContentMode);
    // Must follow the assignment, because the size is picked from the stored mode.
    applyCompactCapsuleSizeForCurrentMode();
}

void IslandCompactCapsule::applyCompactCapsuleSizeForCurrentMode()
{
    QSizeF size;
    switch (m_compactContentMode) {
    case CompactCapsuleContentMode::camera: size = m_compactCameraCapsuleSize; break;
    case CompactCapsuleContentMode::status: size = m_compactStatusCapsuleSize; break;
    case CompactCapsuleContentMode::lyrics: size = m_compactLyricsCapsuleSize; break;
    }
    // Compares the sides exactly, whereas QSizeF's own operator== is fuzzy and would swallow tiny
    // differences.
    if (size.width() != m_compactCapsuleSize.width() || size.height() != m_compactCapsuleSize.height())
        m_publisher.assign(m_compactCapsuleSize, size, Property::compactCapsuleSize);
}
