#pragma once

#include "foundation/Calendar.h"

#include <QColor>
#include <QDateTime>
#include <QLineEdit>
#include <QWidget>

class TodoSymbolButton;

// The text field of the date field: runs the date mask on every edit the
// user makes (under a signal blocker, so the mask's own write is not an
// edit), commits on Return and then drops the keyboard focus, and commits
// again whenever editing ends.
class TodoDateInputField final : public QLineEdit {
    Q_OBJECT
public:
    explicit TodoDateInputField(QWidget *parent = nullptr);

signals:
    void focusChanged(bool focused);
    // The user changed the text (after the mask).
    void maskedTextEdited(const QString &text);
    // Return was pressed or editing ended.
    void commitRequested();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onTextEdited(const QString &raw);
};

// The create page's day: a small dark capsule showing "yyyy/MM/dd", typed
// through the mask, applied on Return, on leaving the field or on the
// chevron; a text that names no real day is put back. The chevron commits,
// then toggles the calendar.
class TodoDateField final : public QWidget {
    Q_OBJECT
public:
    TodoDateField(const QDateTime &date, const QColor &accent, const Calendar &calendar = Calendar::current(),
                  QWidget *parent = nullptr);

    QDateTime date() const { return m_date; }
    // From outside (a day picked in the calendar): the shown text follows at
    // once; while the text field is edited it shows the day when editing ends.
    void setDate(const QDateTime &date);
    bool isCalendarPresented() const { return m_calendarPresented; }
    void setCalendarPresented(bool presented);
    bool isFocused() const { return m_focused; }
    bool isActive() const { return m_focused || m_calendarPresented; }
    QString dateText() const { return m_dateText; }
    void setAccentColor(const QColor &accent);

    // Applies the typed text to the day, or puts back the day's text.
    void commitDateText();

    TodoDateInputField *inputField() const { return m_input; }
    TodoSymbolButton *chevronButton() const { return m_chevron; }

    QSize sizeHint() const override { return {112, 34}; }

signals:
    void dateChanged(const QDateTime &date);
    void calendarPresentedChanged(bool presented);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setDateText(const QString &text);
    void syncInput();

    Calendar m_calendar;
    QDateTime m_date;
    QString m_dateText;
    QColor m_accent;
    bool m_focused = false;
    bool m_calendarPresented = false;
    TodoDateInputField *m_input = nullptr;
    TodoSymbolButton *m_chevron = nullptr;
};
