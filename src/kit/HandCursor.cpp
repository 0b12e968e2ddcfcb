#include "kit/HandCursor.h"

#include <QEvent>
#include <QList>
#include <QWidget>

#include "foundation/Scheduler.h"

namespace {

int g_activeHoverCount = 0;
// Windows whose cursor we made the pointing hand.
QList<QPointer<QWidget>> &handWindows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

bool showsHand(const QWidget *window)
{
    return window && window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::PointingHandCursor;
}

void makeHandCurrent(QWidget *window)
{
    if (!window || showsHand(window))
        return;
    window->setCursor(Qt::PointingHandCursor);
    if (!handWindows().contains(window))
        handWindows().append(window);
}

// The arrow comes back on every window we gave the hand to that still shows
// it; a window whose cursor was changed by someone else keeps that cursor.
void restoreArrow()
{
    for (const QPointer<QWidget> &window : std::as_const(handWindows())) {
        if (showsHand(window))
            window->unsetCursor();
    }
    handWindows().clear();
}

constexpr const char *modifierProperty = "tarrowin.handCursorModifier";

} // namespace

namespace HandCursorCoordinator {
int activeHoverCount()
{
    return g_activeHoverCount;
}
void reset()
{
    g_activeHoverCount = 0;
    handWindows().clear();
}
} // namespace HandCursorCoordinator

namespace HandCursor {

void install(QWidget *widget)
{
    if (!widget || isInstalled(widget))
        return;
    auto *modifier = new HandCursorModifier(widget);
    widget->setProperty(modifierProperty, QVariant::fromValue<QObject *>(modifier));
}

bool isInstalled(const QWidget *widget)
{
    return widget && widget->property(modifierProperty).isValid();
}

} // namespace HandCursor

HandCursorModifier::HandCursorModifier(QWidget *widget) : QObject(widget), m_widget(widget)
{
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

HandCursorModifier::~HandCursorModifier()
{
    // Destroyed with its widget while hovered: that is a disappearance. Its
    // window may be on its way out too, so the cursor is put back on the next
    // turn, when windows that are gone have dropped out of the list.
    if (!m_isHovering)
        return;
    m_isHovering = false;
    const int n = g_activeHoverCount - 1;
    g_activeHoverCount = std::max(n, 0);
    if (n > 0)
        return;
    Scheduler::instance().nextTurn(nullptr, [] {
        if (g_activeHoverCount == 0)
            restoreArrow();
    });
}

void HandCursorModifier::hoverChanged(bool hovering)
{
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    if (hovering) {
        ++g_activeHoverCount;
        m_window = m_widget ? m_widget->window() : nullptr;
        makeHandCurrent(m_window);
    } else {
        leave();
    }
}

void HandCursorModifier::disappeared()
{
    if (!m_isHovering)
        return;
    m_isHovering = false;
    leave();
}

void HandCursorModifier::leave()
{
    const int n = g_activeHoverCount - 1;
    g_activeHoverCount = std::max(n, 0);
    if (n > 0)
        return; // another hand-cursor widget is still hovered
    restoreArrow();
}

bool HandCursorModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Enter:
            hoverChanged(true);
            break;
        case QEvent::Leave:
            hoverChanged(false);
            break;
        case QEvent::Hide:
            disappeared();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
