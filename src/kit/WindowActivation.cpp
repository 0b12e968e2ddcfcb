/*
 * Activates a widget's window after checking that the window takes focus; a null widget is
 * refused.
 */
#include "kit/WindowActivation.h"

#include <QWidget>
#include <QWindow>

namespace WindowActivation {

bool acceptsFocus(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    if (!window)
        return false;
    const QWindow *handle = window->windowHandle();
    // The native window's flags count once it exists, as they can be changed there directly.
    const Qt::WindowFlags flags = handle ? handle->flags() : window->windowFlags();
    return !(flags & Qt::WindowDoesNotAcceptFocus) && !window->testAttribute(Qt::WA_X11DoNotAcceptFocus);
}

bool activate(QWidget *widget)
{
    if (!acceptsFocus(widget))
        return false;
    widget->window()->activateWindow();
    return true;
}

} // namespace WindowActivation
