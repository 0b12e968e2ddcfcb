/*
 * Filters the application's events for Show and Hide of popup windows whose chain of owners leads
 * to the panel, and keeps the shown ones in a set. The set's first entry emits opened and the
 * removal of its last emits closed; popups in between emit nothing.
 */
#include "island/window/IslandPopupWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

IslandPopupWatch::IslandPopupWatch(QWidget *panelWindow, QObject *parent)
    : QObject(parent), m_panelWindow(panelWindow)
{
    QCoreApplication::instance()->installEventFilter(this);
}

IslandPopupWatch::~IslandPopupWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool IslandPopupWatch::belongsToPanel(const QWidget *widget) const
{
    if (!widget || !m_panelWindow || !widget->isWindow() || widget->windowType() != Qt::Popup)
        return false;
    const QWidget *owner = widget->parentWidget();
    // A submenu's owner is its menu, which is a popup itself.
    while (owner && owner->window()->windowType() == Qt::Popup)
        owner = owner->window()->parentWidget();
    return owner && owner->window() == m_panelWindow;
}

bool IslandPopupWatch::isPopupOpen() const
{
    return !m_open.isEmpty();
}

void IslandPopupWatch::popupGone(QObject *popup)
{
    // remove() is false for a popup already taken out, so one that is hidden and later destroyed
    // reports closed once. On destruction the widget part is already gone, so the pointer serves
    // only as a key here.
    if (m_open.remove(popup) && m_open.isEmpty())
        emit closed();
}

bool IslandPopupWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()
        && belongsToPanel(static_cast<QWidget *>(watched))) {
        if (type == QEvent::Hide) {
            popupGone(watched);
        } else if (!m_open.contains(watched)) {
            const bool first = m_open.isEmpty();
            m_open.insert(watched);
            // A popup destroyed while shown goes too.
            connect(watched, &QObject::destroyed, this, &IslandPopupWatch::popupGone, Qt::UniqueConnection);
            if (first)
                emit opened();
        }
    }
    return QObject::eventFilter(watched, event);
}
