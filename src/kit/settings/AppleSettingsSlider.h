#pragma once

#include <QWidget>

#include <optional>

// The number grid of a settings slider: a closed range and a step (0 or
// less: continuous). Every value it produces lies in the range, on the step
// grid that starts at the lower bound (when there is a step) and has at most
// four decimal places.
struct SettingsSliderGrid {
    double lower = 0;
    double upper = 1;
    double step = 0;

    // Values closer than this to the current one are not written.
    static constexpr double writeThreshold = 0.00001;

    // upper − lower, at least 0.0001 (so nothing divides by zero).
    double span() const;
    // Dots under the track: r + 1 when the range is r equal steps with
    // 2 ≤ r ≤ 8 (within 0.01 of a step), else none.
    std::optional<int> tickCount() const;
    // Where `value` sits on the track, 0…1.
    double normalized(double value) const;
    // Raised to the lower bound, then lowered to the upper one.
    double clamped(double value) const;
    // Clamped and, with a step, moved to the nearest grid point (rounded to
    // four decimals and clamped again); continuous values are only clamped.
    double snap(double value) const;
    // The value one arrow key press moves to from `value` (`direction` +1 or
    // −1): the next grid point (from a point on the grid, within 1 % of a
    // step, the neighbouring one), or a hundredth of the range without a
    // step; clamped and rounded to four decimals.
    double stepped(double value, int direction) const;
    // The value under a pointer at `x` (the pointer marks the thumb centre)
    // on a track whose thumb travels `usableWidth` points.
    double valueAt(double x, double usableWidth, double thumbSize) const;
    // Whether `candidate` differs enough from `current` to be written.
    static bool shouldWrite(double current, double candidate);
    // round(x × 10000) ÷ 10000, halves away from zero.
    static double roundedToFourDecimals(double x);
};

// The slider of the settings pages: a thin capsule track with an accent fill
// up to a round white thumb, tick dots for short discrete ranges, a focus
// ring while it has keyboard focus and a slightly larger thumb while it is
// dragged. The track is `trackWidth` × 22 points (the widget adds
// `overhang` on both sides); the whole rectangle takes presses and drags. Arrow keys step the value while it has focus (held keys
// repeat); Escape gives the focus up.
//
// The value belongs to the caller: `setValue()` shows a value without
// writing it; the slider writes through `valueEdited()`, and only values in
// the range, on the grid, rounded to four decimals and more than 0.00001 away
// from the current one. A disabled slider cannot be focused and ignores keys
// and the pointer; it has no dimmed look of its own (its row dims it).
class AppleSettingsSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr double thumbSize = 16;
    static constexpr double trackHeight = 4.5;
    static constexpr double controlHeight = 22;
    // Room left and right of the track, so that the focus ring and the
    // thumb's shadow are not cut off at the two ends of the travel.
    static constexpr double overhang = 3;

    AppleSettingsSlider(double value, double lower, double upper, double step, double trackWidth,
                        QWidget *parent = nullptr);
    ~AppleSettingsSlider() override;

    double value() const { return m_value; }
    // Shows `value` (a change of the caller's value); writes nothing.
    void setValue(double value);
    const SettingsSliderGrid &grid() const { return m_grid; }
    void setRange(double lower, double upper, double step);
    double trackWidth() const { return m_trackWidth; }
    void setTrackWidth(double width);

    bool isFocused() const { return m_focused; }
    bool isDragging() const { return m_dragging; }

    // The same steps as the arrow keys and the accessibility adjust actions.
    void increment() { stepValue(+1); }
    void decrement() { stepValue(-1); }

    double normalizedValue() const { return m_grid.normalized(m_value); }
    double usableWidth() const;
    double thumbOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QString toolTipText();

signals:
    // The slider wrote `value` (the caller stores it and may call setValue).
    void valueEdited(double value);
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void stepValue(int direction);
    void updateValue(double x);
    void write(double candidate);
    void dragChanged(double x);
    void setFocused(bool focused);
    QColor tickColor(int index, int total, bool dark) const;

    SettingsSliderGrid m_grid;
    double m_value = 0;
    double m_trackWidth = 176;
    bool m_focused = false;
    bool m_dragging = false;
};
