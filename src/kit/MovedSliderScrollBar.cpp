/*
 * Skips the base class's handling of a value change while the look recorded at the last paint
 * still holds. Each paint records the look that later changes are compared with.
 */
#include "kit/MovedSliderScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

MovedSliderScrollBar::MovedSliderScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

MovedSliderScrollBar::Look MovedSliderScrollBar::currentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.atMinimum = value() <= minimum();
    look.atMaximum = value() >= maximum();
    return look;
}

void MovedSliderScrollBar::sliderChange(SliderChange change)
{
    // A transient scroll bar shows itself on every value change.
    if (change == SliderValueChange && m_hasPainted && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)
        && currentLook() == m_painted)
        return;
    if (change == SliderValueChange)
        ++m_repaintRequests;
    QScrollBar::sliderChange(change);
}

void MovedSliderScrollBar::paintEvent(QPaintEvent *event)
{
    // Compared with the last paint rather than the last value, so skipped sub-pixel steps add up
    // until the slider's rectangle differs.
    m_painted = currentLook();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}
