#pragma once

#include "todo/page/NewTodoSheetState.h"

#include <QDialog>
#include <QMap>

#include <functional>

class AppButton;
class AppSwitch;
class InsetDivider;
class KitTextLabel;
class NumericArrowKeyFilter;
class OutsideClickFocusDismissal;
class QLineEdit;
class QVBoxLayout;
class SettingsMenuPicker;
class TodoNotesEditor;

// The new-task sheet of the to-do page: a window-modal dialog (520 × 650)
// over the settings window holding the title, notes, category, priority,
// date and time entry, alarm and location. It binds to NewTodoSheetState and
// hands the draft to `onSave` (Return or "保存待办", while the state can
// save); the close button, Escape and "取消" call `onCancel`. It never
// closes itself: the page closes it after the task was saved.
class NewTodoSheet final : public QDialog {
    Q_OBJECT
public:
    NewTodoSheet(const QDateTime &initialDate, std::function<void()> onCancel,
                 std::function<void(const TodoTaskDraft &)> onSave, QWidget *parent = nullptr);
    ~NewTodoSheet() override;

    NewTodoSheetState &state() { return *m_state; }
    QLineEdit *titleField() const { return m_title; }
    TodoNotesEditor *notesEditor() const { return m_notes; }
    QLineEdit *locationField() const { return m_location; }
    QLineEdit *numericField(NewTodoSheetState::NumericField field) const { return m_numeric.value(field); }
    AppButton *timeOptionButton(NewTodoSheetState::TimeOption option) const { return m_optionButtons.value(option); }
    QWidget *customTimeControl() const { return m_customControl; }
    AppButton *saveButton() const { return m_save; }
    AppButton *cancelButton() const { return m_cancel; }
    AppButton *closeButton() const { return m_close; }
    SettingsMenuPicker *categoryPicker() const { return m_categoryPicker; }
    SettingsMenuPicker *priorityPicker() const { return m_priorityPicker; }
    AppSwitch *alarmSwitch() const { return m_alarm; }
    NumericArrowKeyFilter *arrowKeys() const { return m_arrowKeys; }
    // The validation messages now shown.
    QStringList validationMessages() const;

    // Presses the save button (does nothing while saving is not allowed).
    void save();
    // Closes the sheet for good (the page's work) and deletes it later.
    void dismiss();

public slots:
    void reject() override; // Escape: cancel, without closing

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildContentCard();
    QWidget *buildAttributesCard();
    QWidget *buildScheduleCard();
    QWidget *buildReminderCard();
    QWidget *buildFooter();
    QWidget *numericInput(NewTodoSheetState::NumericField field, const QString &suffix, int width);
    void refresh();

    NewTodoSheetState *m_state = nullptr;
    std::function<void()> m_onCancel;
    std::function<void(const TodoTaskDraft &)> m_onSave;
    QLineEdit *m_title = nullptr;
    InsetDivider *m_titleUnderline = nullptr;
    TodoNotesEditor *m_notes = nullptr;
    QLineEdit *m_location = nullptr;
    QMap<NewTodoSheetState::NumericField, QLineEdit *> m_numeric;
    QMap<NewTodoSheetState::NumericField, QWidget *> m_numericFrames;
    QMap<NewTodoSheetState::TimeOption, AppButton *> m_optionButtons;
    QWidget *m_customControl = nullptr;
    KitTextLabel *m_customCaption = nullptr;
    QWidget *m_messages = nullptr;
    KitTextLabel *m_dateMessage = nullptr;
    KitTextLabel *m_timeMessage = nullptr;
    QWidget *m_dateMessageRow = nullptr;
    QWidget *m_timeMessageRow = nullptr;
    SettingsMenuPicker *m_categoryPicker = nullptr;
    SettingsMenuPicker *m_priorityPicker = nullptr;
    AppSwitch *m_alarm = nullptr;
    AppButton *m_save = nullptr;
    AppButton *m_cancel = nullptr;
    AppButton *m_close = nullptr;
    OutsideClickFocusDismissal *m_outsideClicks = nullptr;
    NumericArrowKeyFilter *m_arrowKeys = nullptr;
    bool m_dismissing = false;
};
