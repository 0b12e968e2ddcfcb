#pragma once

#include <QMargins>
#include <QScrollBar>

#include "kit/HoverTracking.h"

class QAbstractScrollArea;

// A thin scroll bar without arrows: a rounded knob on a clear track, in the
// colours of the colour scheme it is drawn in (a dark knob on light pages, a
// light one on dark pages) or, for the island, a faint white knob on black.
// Hovering over it or dragging it makes the knob stronger (and, on pages,
// a little wider). The bar's own style gives it its geometry, so clicks,
// drags and page steps hit exactly what is drawn.
//
// Laid over its scroll area (`Placement::overlay`), it floats over the right
// edge of the content like the desktop's overlay scroll bars: the viewport
// keeps its full width whether the content overflows or not, so a page's
// columns never shift when the bar appears.
//
// A value change repaints the bar only when the knob moved by a pixel or
// more: on a long list a scroll step often moves it by less, and repainting
// an unchanged bar would cost the frame as much as the content.
class ThinScrollBar final : public HoverTracking<QScrollBar> {
    Q_OBJECT
public:
    enum class Tone {
        scheme, // settings pages, sheets and panels drawn in the colour scheme
        island, // on the island's black, whatever the scheme
    };
    enum class Placement {
        overlay, // over the viewport's edge; the viewport keeps its width
        beside,  // beside the viewport, which gives up the bar's width
    };

    struct Metrics {
        int thickness;
        // Space around the knob inside the bar: across it (left and right
        // of a vertical bar) and along it (above and below the track).
        int acrossInset;
        int hoveredAcrossInset;
        int alongInset;
        double knobRadius;
        int minimumKnobLength;
    };
    static Metrics metrics(Tone tone);

    explicit ThinScrollBar(Qt::Orientation orientation, Tone tone = Tone::scheme,
                           Placement placement = Placement::overlay, QWidget *parent = nullptr);

    // Gives `area` a thin vertical bar (its horizontal one is left alone).
    static ThinScrollBar *install(QAbstractScrollArea *area, Tone tone = Tone::scheme,
                                  Placement placement = Placement::overlay);

    Tone tone() const { return m_tone; }
    // Room left clear after the track's end (below a vertical bar's track),
    // for a rounded corner of what the bar lies against.
    void setEndRoom(int pixels);
    int endRoom() const { return m_endRoom; }
    Placement placement() const { return m_placement; }
    // The knob as drawn now, in the bar's coordinates (empty when the
    // content fits).
    QRectF knobRect() const;
    // The knob's colour as drawn now.
    QColor knobColor() const;
    // How many value changes asked for a repaint (for tests).
    int repaintRequests() const { return m_repaintRequests; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isHighlighted() const;

    Tone m_tone;
    Placement m_placement;
    int m_endRoom = 0;
    QRectF m_paintedKnob;
    bool m_hasPainted = false;
    int m_repaintRequests = 0;
};
