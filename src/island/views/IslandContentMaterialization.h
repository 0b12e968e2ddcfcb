#pragma once

#include "foundation/Animation.h"
#include "kit/ScaleFadeEffect.h"

#include <QObject>
#include <QPointer>


class AnimatedValue;
class QWidget;

// The island's reveal of content: shown content is drawn as it
// is; hidden content is transparent, scaled to 0.97 about its centre and 5
// points lower, so that it rises into place as it appears. With reduce
// motion it only fades. `visibility` runs from 0 (hidden) to 1 (shown) and
// moves the three together; `opacity` multiplies on top (a reveal progress).
class IslandContentMaterializationEffect final : public ScaleFadeEffect {
    Q_OBJECT
public:
    static constexpr double hiddenScale = 0.97;
    static constexpr double hiddenOffset = 5;

    explicit IslandContentMaterializationEffect(QObject *parent = nullptr);

    double visibility() const { return m_visibility; }
    void setVisibility(double visibility);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // What the content is drawn with for a visibility.
    static double opacityFor(double visibility, double opacity);
    static double scaleFor(double visibility, bool reduceMotion);
    static double offsetFor(double visibility, bool reduceMotion);

private:
    void apply(bool forceRepaint = false);

    double m_visibility = 1;
    bool m_reduceMotion = false;
    double m_opacity = 1;
};

// `islandContentMaterialized(isVisible:reduceMotion:)` for a widget: sets
// the effect on it, animates its visibility with the animation of the change
// that showed or hid it, and lets the pointer through while it is hidden.
class IslandContentMaterialization final : public QObject {
    Q_OBJECT
public:
    explicit IslandContentMaterialization(QWidget *target, bool isVisible = false);
    ~IslandContentMaterialization() override;

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool isVisible, const Animation &animation);
    void setReduceMotion(bool reduceMotion);
    void setOpacity(double opacity);
    double visibility() const;
    IslandContentMaterializationEffect *effect() const { return m_effect; }

private:
    void apply();

    QPointer<QWidget> m_target;
    QPointer<IslandContentMaterializationEffect> m_effect;
    AnimatedValue *m_visibility;
    bool m_isVisible = false;
};
