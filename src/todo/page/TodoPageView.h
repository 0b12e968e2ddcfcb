#pragma once

#include "kit/AppColor.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "todo/TodoTask.h"
#include "todo/page/NewTodoSheet.h"
#include "todo/page/TodoSettingsSheet.h"

#include <QPointer>
#include <QWidget>

class ActivitySpinner;
class AppButton;
class AppleSettingsIconBadge;
class IslandSettings;
class KitTextLabel;

#include <QMessageBox>
class ReminderStore;
class SettingsPageScaffold;
class SettingsSectionCard;
class StableButtonTitle;
class TodoDateStripView;
class TodoMetricCard;
class TodoPageController;

class SymbolView;
class TodoTaskListView;

// One overview card of the to-do page: a symbol badge, a title, a value and
// (outside the compact tier) a detail, on an elevated surface; outlined in
// the accent border while highlighted. Card 1 reacts to clicks.
class TodoMetricCard final : public QWidget {
    Q_OBJECT
public:
    TodoMetricCard(const QString &icon, const DynamicColor &color, const QString &title, bool clickable,
                   QWidget *parent = nullptr);
    void setValue(const QString &value, const QString &detail, bool highlighted);
    void setCompact(bool compact);
    QString value() const;
    QString detail() const;
    bool isHighlighted() const { return m_highlighted; }
    bool isCompact() const { return m_compact; }
    AppleSettingsIconBadge *badge() const { return m_badge; }
    KitTextLabel *detailLabel() const { return m_detail; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DynamicColor m_color;
    AppleSettingsIconBadge *m_badge = nullptr;
    KitTextLabel *m_value = nullptr;
    KitTextLabel *m_detail = nullptr;
    bool m_highlighted = false;
    bool m_compact = false;
    bool m_clickable = false;
};

// The settings window's to-do page ("待办"): a header with the card
// settings, sync and new-task buttons, three overview cards, the date
// ribbon with its strip of days, and the selected day's task list. It owns
// its TodoPageController; coming on screen syncs, leaving cancels the work.
// The new-task and card-settings sheets are window-modal dialogs over the
// settings window; failures show in one alert ("待办事项", "知道了") over
// the topmost window of the page.
class TodoPageView final : public QWidget {
    Q_OBJECT
public:
    // Over `store` (not owned; it outlives the page).
    explicit TodoPageView(IslandSettings &settings, ReminderStore &store, QWidget *parent = nullptr);
    ~TodoPageView() override;

    TodoPageController &controller() const { return *m_controller; }
    SettingsPageScaffold *scaffold() const { return m_scaffold; }
    AppButton *settingsButton() const { return m_settingsButton; }
    AppButton *syncButton() const { return m_syncButton; }
    StableButtonTitle *syncTitle() const { return m_syncTitle; }
    ActivitySpinner *syncSpinner() const { return m_syncSpinner; }
    AppButton *newTaskButton() const { return m_newButton; }
    TodoMetricCard *metricCard(int index) const { return m_cards.value(index); }
    KitTextLabel *monthHeading() const { return m_monthHeading; }
    KitTextLabel *dateSummary() const { return m_summary; }
    AppButton *backToTodayButton() const { return m_backToToday; }
    AppButton *previousWeekButton() const { return m_previousWeek; }
    AppButton *nextWeekButton() const { return m_nextWeek; }
    TodoDateStripView *dateStrip() const { return m_strip; }
    SettingsSectionCard *taskSection() const { return m_taskSection; }
    TodoTaskListView *taskList() const { return m_taskList; }
    NewTodoSheet *newTaskSheet() const { return m_newSheet; }
    TodoSettingsSheet *settingsSheet() const { return m_settingsSheet; }
    QMessageBox *alert() const { return m_alert; }

    QString searchText() const { return m_searchText; }
    TodoTaskFilter taskFilter() const { return m_filter; }
    void stepSelectedDate(int days);
    void selectToday();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildActions();
    QWidget *buildOverview();
    QWidget *buildRibbon();
    void refreshDays();
    void refresh();
    void applyTier(SettingsLayoutTier tier);
    void updateNewTaskSheet();
    void updateSettingsSheet();
    void updateAlert();
    void onApplicationStateChanged(Qt::ApplicationState state);

    IslandSettings &m_settings;
    TodoPageController *m_controller = nullptr;
    SettingsPageScaffold *m_scaffold = nullptr;
    AppButton *m_settingsButton = nullptr;
    AppButton *m_syncButton = nullptr;
    StableButtonTitle *m_syncTitle = nullptr;
    ActivitySpinner *m_syncSpinner = nullptr;
    SymbolView *m_syncSymbol = nullptr;
    AppButton *m_newButton = nullptr;
    QList<TodoMetricCard *> m_cards;
    KitTextLabel *m_monthHeading = nullptr;
    KitTextLabel *m_summary = nullptr;
    AppButton *m_backToToday = nullptr;
    AppButton *m_previousWeek = nullptr;
    AppButton *m_nextWeek = nullptr;
    TodoDateStripView *m_strip = nullptr;
    SettingsSectionCard *m_taskSection = nullptr;
    TodoTaskListView *m_taskList = nullptr;
    QPointer<NewTodoSheet> m_newSheet;
    QPointer<TodoSettingsSheet> m_settingsSheet;
    QPointer<QMessageBox> m_alert;
    QString m_searchText;
    TodoTaskFilter m_filter = TodoTaskFilter::all;
    Qt::ApplicationState m_appState;
};
