/*
 * Offers plain key presses in the page's window to a handler, through an application filter
 * installed only while on. A press that fails the window, focus or modifier test goes on to its
 * widget.
 */
#include "kit/grid/PageKeyCapture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

PageKeyCapture::PageKeyCapture(QWidget *page, std::function<bool(const QKeyEvent &)> handler)
    : m_page(page), m_handler(std::move(handler))
{
}

PageKeyCapture::~PageKeyCapture()
{
    if (m_on)
        qApp->removeEventFilter(this);
}

bool PageKeyCapture::setOn(bool on)
{
    if (on == m_on)
        return false;
    // Set before onChanged runs, so a callback that asks isOn gets the new state.
    m_on = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    if (onChanged)
        onChanged(on);
    return true;
}

bool PageKeyCapture::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_on || event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *window = m_page->window();
    if (!widget || widget->window() != window || QApplication::activeWindow() != window)
        return false;
    // Every key press passes the filter once per receiver on its way up;
    // only the focus widget and the window count.
    if (widget != QApplication::focusWidget() && widget != window)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // A press declined at the focus widget can come here again at the window, if no widget between
    // accepts it.
    return m_handler(*key);
}
