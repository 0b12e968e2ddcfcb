/*
 * Turns a page's show and hide events into paired callbacks; the shown flag drops repeats, so the
 * two alternate, beginning with appeared.
 */
#include "kit/AppearanceWatch.h"

#include <QEvent>
#include <QWidget>

AppearanceWatch::AppearanceWatch(QWidget *page, std::function<void()> appeared, std::function<void()> disappeared)
    : m_appeared(std::move(appeared)), m_disappeared(std::move(disappeared))
{
    page->installEventFilter(this);
}

bool AppearanceWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && !m_isShown) {
        m_isShown = true;
        m_appeared();
    } else if (event->type() == QEvent::Hide && m_isShown && !event->spontaneous()) {
        m_isShown = false;
        m_disappeared();
    }
    // The base filter returns false, so the page still receives each event.
    return QObject::eventFilter(watched, event);
}
