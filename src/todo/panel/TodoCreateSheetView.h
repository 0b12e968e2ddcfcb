#pragma once

#include "foundation/Calendar.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "todo/panel/TodoCardRecords.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>

#include <functional>

class AnimatedValue;
class QLabel;
class QPlainTextEdit;
class QTimeEdit;
class TodoDarkCalendarPopover;
class TodoDateField;
class TodoInlinePicker;

// A painted check box: a small rounded square with a check mark in the
// accent, and an optional label after it.
class TodoCheckBox final : public QAbstractButton {
    Q_OBJECT
public:
    TodoCheckBox(const QString &label, const QColor &accent, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_accent;
};

// The title field: Return and Enter do nothing there (they neither save nor
// move the focus, and go no further).
class TodoTitleField final : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The panel's "新建待办" page: a small form over one draft (title, day typed
// or picked in the calendar, optional time, category, priority, notes and
// alarm). Every edit goes into the draft at once; "保存" hands the draft
// over unchanged and is disabled while the title is blank. The title field
// takes the keyboard focus 0.24 s after the page appears, and the sheet
// asks its window for the keyboard then.
class TodoCreateSheetView final : public TodoGlassPage {
    Q_OBJECT
public:
    TodoCreateSheetView(const TodoCardCreateDraft &draft, const QColor &accent, std::function<void()> onCancel,
                        std::function<void(const TodoCardCreateDraft &)> onSave,
                        const Calendar &calendar = Calendar::current(), QWidget *parent = nullptr);
    ~TodoCreateSheetView() override;

    static constexpr double focusDelay = 0.24;
    static bool canSave(const TodoCardCreateDraft &draft);

    const TodoCardCreateDraft &draft() const { return m_draft; }
    bool isDateCalendarPresented() const { return m_calendarPresented; }
    bool isTitleFocused() const { return m_titleFocused; }

    TodoTitleField *titleField() const { return m_title; }
    TodoDateField *dateField() const { return m_dateField; }
    TodoCheckBox *timeCheckBox() const { return m_timeCheck; }
    QTimeEdit *timeEdit() const { return m_timeEdit; }
    QLabel *timePlaceholder() const { return m_timePlaceholder; }
    TodoInlinePicker *categoryPicker() const { return m_category; }
    TodoInlinePicker *priorityPicker() const { return m_priority; }
    QPlainTextEdit *notesField() const { return m_notes; }
    TodoCheckBox *reminderCheckBox() const { return m_reminder; }
    TodoPanelButton *cancelButton() const { return m_cancel; }
    TodoPanelButton *saveButton() const { return m_save; }
    TodoDarkCalendarPopover *calendarPopover() const { return m_popover; }
    TodoPanelHeader *header() const { return m_header; }

signals:
    void draftChanged();
    // The title takes the focus (once the page has settled): the window
    // that shows the sheet should take the keyboard.
    void titleFocusRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setCalendarPresented(bool presented, const Animation &animation);
    void placePopover();
    void draftEdited();

    Calendar m_calendar;
    TodoCardCreateDraft m_draft;
    QColor m_accent;
    bool m_calendarPresented = false;
    bool m_titleFocused = false;
    bool m_closingByPick = false;
    TaskSlot m_focusTask;
    TodoPanelHeader *m_header = nullptr;
    TodoTitleField *m_title = nullptr;
    QWidget *m_titleFrame = nullptr;
    TodoDateField *m_dateField = nullptr;
    TodoCheckBox *m_timeCheck = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    QLabel *m_timePlaceholder = nullptr;
    TodoInlinePicker *m_category = nullptr;
    TodoInlinePicker *m_priority = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    TodoCheckBox *m_reminder = nullptr;
    TodoPanelButton *m_cancel = nullptr;
    TodoPanelButton *m_save = nullptr;
    TodoDarkCalendarPopover *m_popover = nullptr;
    AnimatedValue *m_popoverPresence = nullptr;
};
