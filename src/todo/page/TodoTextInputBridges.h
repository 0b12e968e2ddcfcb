#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

class QLineEdit;

// Keyboard and text behaviour the new-task sheet needs beyond plain Qt
// widgets. Each acts only on events of its own window and passes on every
// event it does not handle.

// Ends the editing of a single-line field when the user presses the mouse
// anywhere else in the window: the press is delivered first, and on the
// next turn the focus is cleared only if that same field still has it (a
// press into another field moved the editing there and ends nothing).
// Multi-line editors are never ended this way.
class OutsideClickFocusDismissal final : public QObject {
    Q_OBJECT
public:
    explicit OutsideClickFocusDismissal(QWidget *window);
    ~OutsideClickFocusDismissal() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};

// While active, Up and Down step the focused numeric field (+1, -1) through
// `onStep`, auto-repeat included; the key is consumed only when `onStep`
// answers true. With Ctrl, Alt or Super held the key passes unchanged
// (Shift does not matter).
class NumericArrowKeyFilter final : public QObject {
    Q_OBJECT
public:
    explicit NumericArrowKeyFilter(QWidget *window);
    ~NumericArrowKeyFilter() override;

    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    void setOnStep(std::function<bool(int)> onStep) { m_onStep = std::move(onStep); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_active = false;
    std::function<bool(int)> m_onStep;
};

// The notes editor: plain text, with a placeholder that hides as soon as an
// input-method composition starts (ibus and fcitx5 reach Qt as
// QInputMethodEvents) and shows again when the composition is cancelled
// back to an empty text. During a composition the bound value is neither
// updated from the editor nor written into it; it follows on commit and
// when editing ends.
class TodoNotesEditor final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TodoNotesEditor(const QString &placeholder, QWidget *parent = nullptr);

    // The bound value: written from outside (ignored mid-composition, applied
    // at the first update without one).
    void setBoundText(const QString &text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    bool isComposing() const { return !m_preedit.isEmpty(); }
    // The placeholder is drawn now.
    bool showsPlaceholder() const;

signals:
    // The bound value changed from the editor.
    void boundTextEdited(const QString &text);

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onTextChanged();
    void applyPendingBoundText();

    QString m_placeholder;
    QString m_preedit;
    QString m_bound;
    std::optional<QString> m_pendingBound;
    bool m_updatingFromBinding = false;
};
