/*
 * Draws a scroll bar as a lone rounded knob and supplies the geometry behind it. A private proxy
 * style computes the track, knob and page areas; QScrollBar uses them for presses and drags, and
 * knobRect() asks the same style for the knob to paint, so the two agree. paintEvent() records the
 * knob it drew, and sliderChange() compares with that record to drop value changes that leave the
 * knob in place.
 */
#include "kit/ThinScrollBar.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <algorithm>

#include "kit/Theme.h"

namespace {

// The geometry of a thin bar: no arrows, the track along the whole bar, a
// knob sized by the visible share of the content; laid over the viewport
// when asked.
class ThinScrollBarGeometryStyle final : public QProxyStyle {
public:
    ThinScrollBarGeometryStyle(const ThinScrollBar::Metrics &metrics, bool overlay)
        : QProxyStyle(nullptr), m_metrics(metrics), m_overlay(overlay)
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_ScrollBarExtent:
            return m_metrics.thickness;
        case PM_ScrollBarSliderMin:
            return m_metrics.minimumKnobLength;
        case PM_ScrollView_ScrollBarOverlap:
            // An overlap of the whole thickness makes the scroll area take no width from the
            // viewport; 0 puts the bar beside it.
            return m_overlay ? m_metrics.thickness : 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Transient bars fade out when idle; 0 keeps this one shown whatever the base style
        // prefers.
        if (hint == SH_ScrollBar_Transient)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type == CT_ScrollBar)
            return size;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const bool vertical = bar->orientation == Qt::Vertical;
        const QRect all = bar->rect;
        const int inset = m_metrics.alongInset;
        const auto *thin = qobject_cast<const ThinScrollBar *>(widget);
        const int endRoom = thin ? thin->endRoom() : 0;
        const int start = (vertical ? all.top() : all.left()) + inset;
        // A scheme bar 200 high with an end room of 10 has a track of 200 - 2 * 3 - 10 = 184,
        // starting at 3. A bar shorter than its insets gets an empty track, not a negative one.
        const int length = std::max(0, (vertical ? all.height() : all.width()) - 2 * inset - endRoom);
        const auto span = [&](int from, int size) {
            return vertical ? QRect(all.left(), from, all.width(), size) : QRect(from, all.top(), size, all.height());
        };
        // Subtracted in 64 bits, as the span between two int limits may not fit an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int knobLength = length;
        if (range > 0) {
            // The page's share of the whole content: a page of 300 with a range of 900 gives 300 /
            // 1200, so the knob takes 46 of a track of 184.
            const double share = double(bar->pageStep) / double(range + bar->pageStep);
            // The lower bound is itself capped at the track's length, because std::clamp needs its
            // low bound not to exceed the high one. A knob of 2 is raised to 28 on a long track
            // but fills a track of 20.
            knobLength = std::clamp(int(std::lround(length * share)), std::min(m_metrics.minimumKnobLength, length),
                                    length);
        }
        // The knob travels over what it leaves free of the track: halfway through, with 184 - 46 =
        // 138 free, it starts at 3 + 69 = 72.
        const int knobStart = start + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                              length - knobLength, bar->upsideDown);
        switch (sub) {
        case SC_ScrollBarGroove:
            return span(start, length);
        case SC_ScrollBarSlider:
            return span(knobStart, knobLength);
        case SC_ScrollBarSubPage:
            return span(start, knobStart - start);
        case SC_ScrollBarAddPage:
            // The two page areas and the knob cover the track without gap or overlap, which the
            // hit test relies on.
            return span(knobStart + knobLength, start + length - knobStart - knobLength);
        default: // no arrows, no first/last buttons
            return QRect();
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &pos,
                                     const QWidget *widget) const override
    {
        if (control != CC_ScrollBar)
            return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
        // Points in the insets or the end room lie in none of the three, so a press there does
        // nothing.
        for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
            if (subControlRect(control, option, sub, widget).contains(pos))
                return sub;
        }
        return SC_None;
    }

private:
    ThinScrollBar::Metrics m_metrics;
    bool m_overlay;
};

} // namespace

// The values follow the order of the struct's fields. A scheme knob is 11 - 2 * 3 = 5 wide and 7
// when highlighted; an island knob stays 8 - 2 * 1 = 6 wide.
ThinScrollBar::Metrics ThinScrollBar::metrics(Tone tone)
{
    switch (tone) {
    case Tone::island:
        return {8, 1, 1, 2, 3, 24};
    case Tone::scheme:
        break;
    }
    return {11, 3, 2, 3, 3.5, 28};
}

ThinScrollBar::ThinScrollBar(Qt::Orientation orientation, Tone tone, Placement placement, QWidget *parent)
    : HoverTracking(orientation, parent), m_tone(tone), m_placement(placement)
{
    auto *geometry = new ThinScrollBarGeometryStyle(metrics(tone), placement == Placement::overlay);
    // setStyle() takes no ownership, so the bar is made the parent that deletes its style.
    geometry->setParent(this);
    setStyle(geometry);
    // QScrollBar claims to paint all of its area; without this, what lies behind the clear track
    // would not be drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

void ThinScrollBar::setEndRoom(int pixels)
{
    pixels = std::max(0, pixels);
    if (pixels == m_endRoom)
        return;
    m_endRoom = pixels;
    update();
}

ThinScrollBar *ThinScrollBar::install(QAbstractScrollArea *area, Tone tone, Placement placement)
{
    auto *bar = new ThinScrollBar(Qt::Vertical, tone, placement);
    // The area takes the new bar over and deletes its former one, so install before keeping a
    // pointer or a connection to the old bar.
    area->setVerticalScrollBar(bar);
    return bar;
}

bool ThinScrollBar::isHighlighted() const
{
    return isHovering() || isSliderDown();
}

QRectF ThinScrollBar::knobRect() const
{
    if (maximum() <= minimum())
        return {};
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const Metrics m = metrics(m_tone);
    const int across = isHighlighted() ? m.hoveredAcrossInset : m.acrossInset;
    // The inset narrows just what is painted: the style's slider, and so the area that can be
    // grabbed, spans the full thickness.
    return orientation() == Qt::Vertical ? QRectF(slider).adjusted(across, 0, -across, 0)
                                         : QRectF(slider).adjusted(0, across, 0, -across);
}

QColor ThinScrollBar::knobColor() const
{
    if (m_tone == Tone::island)
        return QColor(255, 255, 255, 56);
    const bool strong = isHighlighted();
    if (KitStyle::of(this).isDark())
        return QColor(255, 255, 255, strong ? 122 : 82);
    return QColor(0, 0, 0, strong ? 128 : 88);
}

void ThinScrollBar::sliderChange(SliderChange change)
{
    // Returning skips the base class, which would repaint. The comparison is with the knob last
    // painted, not the last value, so small steps add up until they shift it by a pixel. Other
    // changes, such as a new range, go through.
    if (change == SliderValueChange && m_hasPainted && knobRect() == m_paintedKnob)
        return;
    if (change == SliderValueChange)
        ++m_repaintRequests;
    QScrollBar::sliderChange(change);
}

void ThinScrollBar::paintEvent(QPaintEvent *)
{
    // The track is clear: only the knob is drawn.
    const QRectF knob = knobRect();
    // Recorded even when empty, so that the next comparison is with what is on screen.
    m_paintedKnob = knob;
    m_hasPainted = true;
    if (knob.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(knobColor());
    // Capped at half the shorter side: a scheme knob 5 wide gets 2.5 and, highlighted at 7, the
    // full 3.5, so its ends stay round.
    const double radius = std::min(metrics(m_tone).knobRadius, std::min(knob.width(), knob.height()) / 2);
    painter.drawRoundedRect(knob, radius, radius);
}
