#pragma once

#include <QEnterEvent>
#include <QEvent>

// Whether the pointer is over a widget, for widgets drawn differently while
// hovered. It wraps the widget's Qt class:
//
//     class Row final : public HoverTracking<QAbstractButton> { ... };
//
// Entering turns the flag on and leaving turns it off; each change calls
// `hoverChanged`, which repaints the widget. A widget that does more (eases
// a hover value, tells its owner) overrides the hook; a widget that drops
// its hover on its own (hidden, disabled, following the pointer itself)
// calls `setHovering`. The wrapped class still gets every enter and leave,
// after the flag has changed.
template <class Base>
class HoverTracking : public Base {
public:
    using Base::Base;

    bool isHovering() const { return m_hovering; }

protected:
    // The flag changed to `hovering`.
    virtual void hoverChanged(bool hovering)
    {
        Q_UNUSED(hovering);
        this->update();
    }

    // Sets the flag; `hoverChanged` runs only when it changes.
    void setHovering(bool hovering)
    {
        if (hovering == m_hovering)
            return;
        m_hovering = hovering;
        hoverChanged(hovering);
    }

    void enterEvent(QEnterEvent *event) override
    {
        setHovering(true);
        Base::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        setHovering(false);
        Base::leaveEvent(event);
    }

private:
    bool m_hovering = false;
};
