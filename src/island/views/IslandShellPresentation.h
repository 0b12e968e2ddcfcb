#pragma once

#include "foundation/Animation.h"
#include "island/model/IslandModelTypes.h"
#include "island/views/IslandShellGeometry.h"

#include <QObject>
#include <QSizeF>

#include <functional>

class AnimatedValue;
class AnimatedVector;
class IslandOpeningKeyframeAnimator;
class IslandSettings;
class IslandViewModel;

// What the island shell shows at this moment. The view model publishes
// target values and how each change is animated; this object plays those
// animations on the animation engine (and the opening keyframes on the
// keyframe animator) and answers the values as they are now, so that the
// shell's geometry is computed from them on every frame.
//
// `changed()` is emitted whenever a shown value moves. Main thread only.
class IslandShellPresentation final : public QObject {
    Q_OBJECT
public:
    IslandShellPresentation(IslandViewModel &viewModel, IslandSettings &settings, QObject *parent = nullptr);
    ~IslandShellPresentation() override;

    IslandViewModel &viewModel() const { return m_viewModel; }
    IslandSettings &settings() const { return m_settings; }
    IslandOpeningKeyframeAnimator &keyframes() const { return *m_keyframes; }

    // The progress state the outline follows: the keyframe value while the
    // opening keyframes are in use, else the view model's (animated) state.
    IslandShellAnimationState shellState() const;
    // The view model's own state as animated (ignores the keyframes).
    IslandShellAnimationState modelShellState() const;
    QSizeF compactSize() const;
    double compactScaleX() const;
    double compactScaleY() const;
    // The open size of the selected tab (animated with the tab switch).
    QSizeF expandedSize() const;
    double compactContentReveal() const;
    double contentReveal() const;
    double secondaryContentReveal() const;
    double fileDropSourceShellOpacity() const;

    IslandShellVisualStyle visualStyle() const;
    // Chrome (fill, shadow, strip, border) is drawn while the file-drop
    // chooser is not shown.
    bool rendersShellChrome() const;

    IslandShellGeometry::FrameInputs frameInputs(double hostWidth) const;
    IslandShellGeometry::Frame frame(double hostWidth) const;

    // Runs `changes` so that a capsule resize they cause is animated with
    // `animation` rather than as the view model recorded it.
    void withCapsuleAnimation(const Animation &animation, const std::function<void()> &changes);

    // Stops every motion where it is and shows the view model's values.
    void settleAll();

signals:
    void changed();

private:
    Animation animationOf(int property) const;
    void followShellState();
    void followCompactSize();
    void followExpandedSize(const Animation &animation);
    void followKeyframes();

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    IslandOpeningKeyframeAnimator *m_keyframes;
    AnimatedVector *m_shellState;
    AnimatedVector *m_compactSize;
    AnimatedVector *m_expandedSize;
    AnimatedValue *m_scaleX;
    AnimatedValue *m_scaleY;
    AnimatedValue *m_compactReveal;
    AnimatedValue *m_contentReveal;
    AnimatedValue *m_secondaryReveal;
    AnimatedValue *m_fileDropSourceOpacity;
    std::optional<Animation> m_capsuleAnimationOverride;
    // The frame last computed and what it was computed from: a frame is
    // asked for several times (layout, shapes, paint) while its inputs stay.
    mutable std::optional<std::pair<IslandShellGeometry::FrameInputs, IslandShellGeometry::Frame>> m_lastFrame;
};
