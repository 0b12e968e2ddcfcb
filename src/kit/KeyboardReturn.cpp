#include "kit/KeyboardReturn.h"

#include "foundation/Scheduler.h"
#include "kit/WindowActivation.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>

LentKeyboard LentKeyboard::ofFocus()
{
    return of(QApplication::focusWidget());
}

LentKeyboard LentKeyboard::of(QWidget *field)
{
    LentKeyboard lent;
    lent.m_field = field;
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        lent.m_cursor = edit->cursorPosition();
        lent.m_selectionStart = edit->selectionStart();
        lent.m_selectionLength = edit->selectedText().size();
    }
    return lent;
}

void LentKeyboard::giveBack() const
{
    if (!m_field)
        return;
    Scheduler::instance().nextTurn(m_field, [lent = *this] { lent.giveBackNow(); });
}

void LentKeyboard::giveBackNow() const
{
    QWidget *field = m_field;
    if (!field || !field->isVisible() || QApplication::activePopupWidget())
        return;
    // Another modal window up by then (not the field's own: a sheet) has
    // the keyboard, and gives it back when it closes.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != field->window())
        return;
    WindowActivation::activate(field);
    // A menu's reason: a line edit neither selects its text on it nor
    // loses the selection it had.
    field->setFocus(Qt::PopupFocusReason);
    auto *edit = qobject_cast<QLineEdit *>(field);
    if (!edit || m_cursor < 0)
        return;
    if (m_selectionStart >= 0 && m_selectionLength > 0) {
        // The caret stands at the selection's end it stood at.
        if (m_cursor == m_selectionStart)
            edit->setSelection(m_selectionStart + m_selectionLength, -m_selectionLength);
        else
            edit->setSelection(m_selectionStart, m_selectionLength);
    } else {
        edit->setCursorPosition(m_cursor);
    }
}

ClickedControlKeyboard::ClickedControlKeyboard(QWidget *control) : QObject(control), m_control(control)
{
    if (!(control->focusPolicy() & Qt::ClickFocus))
        control->setFocusPolicy(Qt::FocusPolicy(control->focusPolicy() | Qt::ClickFocus));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Only a click lends the keyboard: a control reached with Tab
        // keeps it after its menu.
        if (now == m_control && old != m_control)
            m_before = QApplication::mouseButtons() != Qt::NoButton ? LentKeyboard::of(old) : LentKeyboard();
    });
}

void ClickedControlKeyboard::giveBackAfter(QMenu *menu)
{
    connect(menu, &QMenu::aboutToHide, this, [this] { m_before.giveBack(); });
}

WindowKeyboardReturn::WindowKeyboardReturn(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool WindowKeyboardReturn::eventFilter(QObject *watched, QEvent *event)
{
    // Sent as the window becomes the active one, before the focus moves
    // into it: the focus is still where it was (nowhere when another
    // program had the keyboard).
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        QWidget *focus = QApplication::focusWidget();
        m_before = focus && focus->window() != m_window ? LentKeyboard::of(focus) : LentKeyboard();
    }
    return false;
}

void WindowKeyboardReturn::giveBackIfHeld()
{
    if (m_window->isActiveWindow())
        m_before.giveBack();
    m_before = LentKeyboard();
}

namespace KeyboardReturn {

bool isLentNow()
{
    return QApplication::activePopupWidget() || QApplication::activeModalWidget();
}

} // namespace KeyboardReturn
