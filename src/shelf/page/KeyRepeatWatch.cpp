#include "shelf/page/KeyRepeatWatch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

KeyRepeatWatch::KeyRepeatWatch(QWidget *page) : m_page(page) {}

KeyRepeatWatch::~KeyRepeatWatch()
{
    setOn(false);
}

void KeyRepeatWatch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_keys.clear();
    m_lastPress.reset();
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

quint32 KeyRepeatWatch::keyOf(const QKeyEvent &event)
{
    // The key the server repeats: its hardware code where the platform
    // gives one.
    return event.nativeScanCode() ? event.nativeScanCode() : quint32(event.key()) | 0x80000000u;
}

bool KeyRepeatWatch::isRepeat(const QKeyEvent &press) const
{
    if (press.isAutoRepeat())
        return true;
    // Judged when it reached the window, before any widget.
    return m_lastPress && m_lastPress->key == keyOf(press) && m_lastPress->time == press.timestamp()
        && m_lastPress->repeat;
}

bool KeyRepeatWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::FocusOut)
        return false;
    // Each key event reaches the window once, then the widgets.
    if (!watched->isWindowType() || !m_page || static_cast<QWindow *>(watched) != m_page->window()->windowHandle())
        return false;
    if (type == QEvent::FocusOut) {
        // Keys let go meanwhile are released elsewhere.
        m_keys.clear();
        m_lastPress.reset();
        return false;
    }
    const auto *key = static_cast<const QKeyEvent *>(event);
    KeyState &state = m_keys[keyOf(*key)];
    if (type == QEvent::KeyRelease) {
        state.down = false;
        state.releasedAt = key->timestamp();
        return false;
    }
    const bool repeat = key->isAutoRepeat() || state.down || state.releasedAt == key->timestamp();
    state.down = true;
    m_lastPress = Press{keyOf(*key), key->timestamp(), repeat};
    return false;
}
