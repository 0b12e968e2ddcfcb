#pragma once

#include <QPointF>

#include <optional>

class QWheelEvent;

enum class PageSwipeDirection { next, previous };
enum class PageSwipeAxis { horizontal, vertical };

// Turns wheel and button input into page turns for paged cards and pages.
//
// X11 delivers wheel events without scroll phases or momentum, so input is
// classified here once: precise = a device typed as a touchpad, a pixel
// delta, or an angle delta that is not a multiple of 120. A gesture is a
// run of precise events less than `gestureGap` apart; it turns at most one
// page and its remaining events (the momentum) are consumed. Anything else
// moving mostly vertically is a wheel notch: one page per `notchInterval`
// in one direction, a reversal turns at once.
class PageSwipeTracker {
public:
    static constexpr double gestureGap = 0.15;
    static constexpr double notchInterval = 0.24;
    static constexpr double defaultThreshold = 18;

    struct Sample {
        bool precise = false;
        QPointF delta; // points; positive y = towards the top (previous page)
        bool inside = false;
        double time = 0; // seconds on the Scheduler
    };
    struct Outcome {
        bool consumed = false;
        std::optional<PageSwipeDirection> turn;
    };

    explicit PageSwipeTracker(PageSwipeAxis axis = PageSwipeAxis::vertical, double threshold = defaultThreshold);

    static bool isPrecise(const QWheelEvent &event);
    // Points: the pixel delta, else the angle delta ÷ 8.
    static QPointF points(const QWheelEvent &event);
    static Sample sample(const QWheelEvent &event, bool inside, double time);

    Outcome scroll(const Sample &sample);
    // Back → previous, forward → next, only inside; other buttons pass.
    static std::optional<PageSwipeDirection> button(int qtButton, bool inside);

private:
    PageSwipeAxis m_axis;
    double m_threshold;
    double m_lastWheelPageTime = -1e300;
    std::optional<PageSwipeDirection> m_lastWheelDirection;
    double m_lastPreciseTime = -1e300;
    std::optional<PageSwipeAxis> m_scrollAxis;
    double m_accumulated = 0;
    bool m_hasTriggered = false;
};
