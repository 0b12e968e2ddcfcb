#pragma once

#include <QRect>
#include <QScrollBar>

// A scroll bar that repaints on a value change only when what the style
// draws for it changed: the slider moved by a pixel or more, or the value
// reached or left an end (where styles disable an arrow). On a long list a
// scroll step often moves the slider by less than a pixel, and repainting
// an unchanged scroll bar would cost the frame as much as the content.
// Transient scroll bars (which show themselves on every change) repaint
// as usual.
class MovedSliderScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit MovedSliderScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // How many value changes asked for a repaint (for tests).
    int repaintRequests() const { return m_repaintRequests; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look currentLook() const;

    Look m_painted;
    bool m_hasPainted = false;
    int m_repaintRequests = 0;
};
