#pragma once

#include "foundation/Scheduler.h"
#include "status/WeatherForecast.h"

#include <QWidget>

class AnimatedValue;

// The weather card's large animated icon: the scene of the snapshot's icon
// kind, drawn in the largest square centred in the widget. While visible,
// allowed to animate (`setAnimating`), not under reduce motion and for a
// kind that moves, it redraws on the Scheduler at most 24 times a second
// with the phase taken from the wall clock (seconds since 2001-01-01 UTC);
// otherwise it shows its still picture (phase 0) and schedules nothing. A
// change of kind cross-fades over 0.18 s. It never takes mouse events.
class WeatherMainIconView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double maximumFramesPerSecond = 24;
    static constexpr double crossFadeDuration = 0.18;

    explicit WeatherMainIconView(QWidget *parent = nullptr);
    ~WeatherMainIconView() override;

    void setWeather(const QString &symbolName, const QString &condition);
    WeatherCardIconKind kind() const { return m_kind; }

    void setAnimating(bool animating);
    bool isAnimating() const { return m_animating; }
    // Whether the next frame is scheduled.
    bool isTicking() const { return m_tick.isPending(); }
    // The phase the icon is drawn at now (0 while still).
    double phase() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool shouldTick() const;
    void updateTicking();

    WeatherCardIconKind m_kind = WeatherCardIconKind::unavailable;
    WeatherCardIconKind m_previousKind = WeatherCardIconKind::unavailable;
    bool m_hasKind = false;
    bool m_animating = false;
    AnimatedValue *m_fade = nullptr; // 1 once the current kind shows alone
    TaskSlot m_tick;
};
