#pragma once

#include "foundation/Calendar.h"
#include "todo/ReminderProvider.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class NewReminderDraft;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class ReminderDatePickerChip;
class ReminderLocationChip;
class ReminderPanelButton;
class ReminderToggleChip;

// The whole content of the floating new-reminder panel, 500 × 318: a
// header, the title, notes and tag fields, the date, time, alarm and place
// chips, and a footer with "取消" and "添加". It shows the draft and writes
// every edit straight into it; it keeps nothing of its own except the
// footer's failure text, which the presenter sets when an add failed.
// Escape cancels; Return in the title or tag field adds while the title is
// not blank. Dragging the background moves the window.
class NewReminderPanelView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 500;
    static constexpr int panelHeight = 318;
    static constexpr double cornerRadius = 24;

    NewReminderPanelView(NewReminderDraft &draft, std::function<void()> onCancel,
                         std::function<void(ReminderCreationRequest)> onAdd, const Calendar &calendar = Calendar::current(),
                         QWidget *parent = nullptr);
    ~NewReminderPanelView() override;

    static QString footerNote() { return QStringLiteral("将同步到「提醒事项」文件夹"); }

    NewReminderDraft &draft() const { return m_draft; }
    QString dateChipTitle() const;
    QString timeChipTitle() const;
    QString locationChipTitle() const;
    // Writing the alarm chip's value: on also sets the date and, without a
    // time, 09:00 on the due day; off changes nothing else.
    void setAlarm(bool on);
    static QDateTime defaultAlarmTime(const QDateTime &day, const Calendar &calendar);

    // The footer shows `text` in the destructive colour in place of its
    // note; empty restores the note.
    void setFailureText(const QString &text);
    QString footerText() const;
    bool isShowingFailure() const { return !m_failureText.isEmpty(); }
    // While an add is on its way the add button is disabled.
    void setAdding(bool adding);

    void add();
    void cancel();

    QLineEdit *titleField() const { return m_titleField; }
    QPlainTextEdit *notesEditor() const { return m_notesEditor; }
    QLineEdit *tagField() const { return m_tagField; }
    ReminderDatePickerChip *dateChip() const { return m_dateChip; }
    ReminderDatePickerChip *timeChip() const { return m_timeChip; }
    ReminderToggleChip *alarmChip() const { return m_alarmChip; }
    ReminderLocationChip *locationChip() const { return m_locationChip; }
    ReminderPanelButton *cancelButton() const { return m_cancelButton; }
    ReminderPanelButton *addButton() const { return m_addButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    NewReminderDraft &m_draft;
    std::function<void()> m_onCancel;
    std::function<void(ReminderCreationRequest)> m_onAdd;
    Calendar m_calendar;
    QLineEdit *m_titleField = nullptr;
    QPlainTextEdit *m_notesEditor = nullptr;
    QLabel *m_notesPlaceholder = nullptr;
    QLineEdit *m_tagField = nullptr;
    ReminderDatePickerChip *m_dateChip = nullptr;
    ReminderDatePickerChip *m_timeChip = nullptr;
    ReminderToggleChip *m_alarmChip = nullptr;
    ReminderLocationChip *m_locationChip = nullptr;
    QLabel *m_footerLabel = nullptr;
    ReminderPanelButton *m_cancelButton = nullptr;
    ReminderPanelButton *m_addButton = nullptr;
    QString m_failureText;
    bool m_adding = false;
    bool m_refreshing = false;
};
