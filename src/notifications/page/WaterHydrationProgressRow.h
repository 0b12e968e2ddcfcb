#pragma once

#include <QWidget>

class AnimatedValue;
class AppButton;
class KitTextLabel;

// Today's water counter on the notification settings page: "今日喝水进度"
// with "n / goal 杯", a progress capsule, minus, plus and "清零". The row only
// shows the values the page hands in and reports presses; once focused
// (a click on the title or the bar, or keyboard focus), ↑ / → add a cup and
// ↓ / ← take one away within 0 … goal, held keys repeating, and Esc gives
// the focus up.
class WaterHydrationProgressRow final : public QWidget {
    Q_OBJECT
public:
    WaterHydrationProgressRow(qint64 progress, qint64 goal, QWidget *parent = nullptr);

    // The drawn share of the bar: 0 without a goal or without progress,
    // else progress ÷ goal clamped to 0 … 1 and at least 0.04.
    static double fillFraction(qint64 progress, qint64 goal);

    qint64 progress() const { return m_progress; }
    qint64 goal() const { return m_goal; }
    void setValues(qint64 progress, qint64 goal);
    bool isFocused() const { return hasFocus(); }
    QString countText() const;
    // The bar as drawn now: fill fraction and goal colour blend (0 accent,
    // 1 positive); both move with the standard spring after a change.
    double drawnFill() const;
    double drawnReached() const;
    AppButton *minusButton() const { return m_minus; }
    AppButton *plusButton() const { return m_plus; }
    AppButton *resetButton() const { return m_reset; }
    QWidget *bar() const { return m_bar; }
    QWidget *countChip() const { return m_count; }

signals:
    void minusRequested();
    void plusRequested();
    void resetRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh(bool animated);

    qint64 m_progress;
    qint64 m_goal;
    QWidget *m_titleGroup = nullptr;
    QWidget *m_count = nullptr;
    QWidget *m_bar = nullptr;
    AppButton *m_minus = nullptr;
    AppButton *m_plus = nullptr;
    AppButton *m_reset = nullptr;
    AnimatedValue *m_fill = nullptr;
    AnimatedValue *m_reached = nullptr;
};
