#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QWidget;

// The keyboard lent to a menu, an alert, a dialog or a control a click
// focused, and given back once that is done: the field that had it takes
// it again, its window activated, its caret and selection as they were.
// Nothing else brings it back: a window the window manager unmaps leaves
// the focus on its fallback (or on another of our windows), and Qt moves
// the focus off a hidden widget to the next in the chain, which selects a
// line edit's whole text.
class LentKeyboard {
public:
    LentKeyboard() = default;
    // What has the keyboard in this application now (nothing when none of
    // its windows is active).
    static LentKeyboard ofFocus();
    // `field` as it stands now (a line edit's caret and selection).
    static LentKeyboard of(QWidget *field);

    QWidget *field() const { return m_field; }

    // Gives the keyboard back on the next turn, once the window that held
    // it is gone: unless the field is gone or hidden, or a menu or a modal
    // dialog is up by then (it takes the keyboard, and gives it back). What
    // lent it may be gone by then (a picker made again for its choice).
    void giveBack() const;
    // The same at once.
    void giveBackNow() const;

private:
    QPointer<QWidget> m_field;
    int m_cursor = -1;
    int m_selectionStart = -1;
    int m_selectionLength = 0;
};

// A control a click gives the focus (a picker opening a menu): the focus
// goes to it rather than to the page around it, and the field that had the
// keyboard before the click has it back once the control's menu closes,
// after a pick or Escape alike.
class ClickedControlKeyboard final : public QObject {
public:
    // `control` takes the focus on a click (its policy keeps Tab if it had it).
    explicit ClickedControlKeyboard(QWidget *control);

    void giveBackAfter(QMenu *menu);

private:
    QWidget *m_control;
    LentKeyboard m_before;
};

// The keyboard one of this application's windows (a popup, a panel, the
// settings window) takes from another of its windows, given back as it
// closes: each time `window` becomes the active window it notes the field
// of the application's window that had the keyboard right before (none
// when another program had it), and the field has it back when `window`
// closes holding the keyboard. A window manager gives it to its own choice
// otherwise (the window under the pointer, the last program used).
class WindowKeyboardReturn final : public QObject {
public:
    // Lives as long as `window`.
    explicit WindowKeyboardReturn(QWidget *window);

    // Call as the window closes, before it hides: when it holds the
    // keyboard, the field it took it from has it back on the next turn.
    void giveBackIfHeld();
    // The field the keyboard goes back to (null: none).
    QWidget *field() const { return m_before.field(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    LentKeyboard m_before;
};

namespace KeyboardReturn {
// Whether the focus a field lost now goes to a menu or to one of this
// application's modal dialogs, which give it back when they close: the
// field still counts as the one the user types into.
bool isLentNow();
} // namespace KeyboardReturn
