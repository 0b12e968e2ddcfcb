#pragma once

#include "island/geometry/NotchGeometry.h"
#include "island/model/IslandModelTypes.h"

#include <QObject>
#include <QSizeF>

class IslandModelPublisher;

// The compact capsule as its IslandViewModel publishes it: the screen's
// notch geometry, what the capsule shows and its size, which follows the
// size the island views measured for each content mode.
//
// Its published members (`compactCapsuleSize`, `compactContentMode`,
// `notchGeometry`) are the view model's like any other: announced with the
// view model's other changes of the same step, with the view model's
// `propertyChanged()` and `lastAnimation()`, and with the change signals below.
//
// Main thread only.
class IslandCompactCapsule : public QObject {
    Q_OBJECT
public:
    // Publishes its members through `publisher` (its view model).
    IslandCompactCapsule(IslandModelPublisher &publisher, CompactCapsuleContentMode mode);

    // ---- published state -------------------------------------------------
    QSizeF compactCapsuleSize() const { return m_compactCapsuleSize; }
    CompactCapsuleContentMode compactContentMode() const { return m_compactContentMode; }
    NotchGeometry notchGeometry() const { return m_notchGeometry; }

    // Capsule sizes per mode; writers call applyCompactCapsuleSizeForCurrentMode() after.
    QSizeF compactCameraCapsuleSize() const { return m_compactCameraCapsuleSize; }
    QSizeF compactStatusCapsuleSize() const { return m_compactStatusCapsuleSize; }
    QSizeF compactLyricsCapsuleSize() const { return m_compactLyricsCapsuleSize; }
    void setCompactCameraCapsuleSize(QSizeF size) { m_compactCameraCapsuleSize = size; }
    void setCompactStatusCapsuleSize(QSizeF size) { m_compactStatusCapsuleSize = size; }
    void setCompactLyricsCapsuleSize(QSizeF size) { m_compactLyricsCapsuleSize = size; }

    // Publishes only when any field differs.
    void updateNotchGeometry(const NotchGeometry &geometry);
    // Nothing when unchanged; otherwise publishes and applies the mode's size.
    void updateCompactContentMode(CompactCapsuleContentMode mode);
    // Publishes the current mode's capsule size when it differs.
    void applyCompactCapsuleSizeForCurrentMode();

signals:
    void compactCapsuleSizeChanged();
    void compactContentModeChanged();
    void notchGeometryChanged();

private:
    IslandModelPublisher &m_publisher;
    QSizeF m_compactCapsuleSize{300, 24};
    CompactCapsuleContentMode m_compactContentMode = CompactCapsuleContentMode::camera;
    NotchGeometry m_notchGeometry;
    QSizeF m_compactCameraCapsuleSize{96, 24};
    QSizeF m_compactStatusCapsuleSize{300, 24};
    QSizeF m_compactLyricsCapsuleSize{460, 24};
};
