#pragma once

#include <QColor>
#include <QWidget>

// A small indeterminate activity indicator: twelve spokes fading around a
// circle, one turn a second. It turns only while it is running and can be
// seen (SeenFrames): a stopped spinner, a hidden one, one in a closed,
// minimised or unmapped window or outside what its parents show wakes
// nobody. The phase is read from the Scheduler's clock (virtual in tests).
class SeenFrames;

class ActivitySpinner final : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(QWidget *parent = nullptr);
    ~ActivitySpinner() override;

    static constexpr double secondsPerTurn = 1.0;

    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // The spokes' colour (white by default).
    void setColor(const QColor &color);
    // Drawn scale of the spinner within its box (1 = fills the box).
    void setScale(double scale);
    // The spoke drawn brightest, 0…11.
    int leadingSpoke() const;
    // Whether frames are being requested.
    bool isAnimating() const;

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SeenFrames *m_frames;
    bool m_running = false;
    QColor m_color = Qt::white;
    double m_scale = 1.0;
    double m_startTime = 0;
};
