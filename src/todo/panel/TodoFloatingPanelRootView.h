#pragma once

#include "foundation/Calendar.h"
#include "kit/HoverTracking.h"
#include "todo/TodoCardSettings.h"
#include "todo/TodoTask.h"
#include "todo/panel/TodoCardRecords.h"
#include "todo/panel/TodoListViews.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;
class UserDefaults;

// The pages of the to-do card's floating panel; no page means the more menu.
enum class TodoCardPanel { create, all, completed, sort, settings };
QString todoCardPanelId(TodoCardPanel panel);

// What the floating panel's content hands back to the card and the presenter.
struct TodoFloatingPanelActions {
    std::function<void(const TodoCardCreateDraft &)> onCreate;
    // `done` (may be null) gets whether the completion was written.
    TodoRowAction onComplete;
    TodoRowAction onRestore;
    TodoRowAction onDelete;
    std::function<void(bool)> onTodayOnlyChanged;
    std::function<void()> onClose;
    std::function<void()> onOpenSettings;
    // A page focused a text field: the panel takes the keyboard.
    std::function<void()> onTakeKeyboard;
    // The size the current page needs (never animated).
    std::function<void(QSizeF size, bool animated)> onSizeChange;
};

// One row of the more menu: symbol, title and an optional trailing symbol
// on a rounded hover background.
class TodoMoreMenuRow final : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    TodoMoreMenuRow(const QString &icon, const QString &title, const QString &trailingIcon,
                    QWidget *parent = nullptr);
    QString icon() const { return m_icon; }
    QString trailingIcon() const { return m_trailingIcon; }
    QSize sizeHint() const override { return {104, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged(bool hovering) override;

private:
    QString m_icon;
    QString m_trailingIcon;
    AnimatedValue *m_hover = nullptr;
};

// The menu the more button opens: six rows and a divider on the glass body.
class TodoMoreMenuView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onCreate, onAll, onTodayOnly, onCompleted, onSort, onSettings;
    };
    TodoMoreMenuView(bool showTodayOnly, Actions actions, QWidget *parent = nullptr);
    QList<TodoMoreMenuRow *> rows() const { return m_rows; }
    // The row titled `title`, or nullptr.
    TodoMoreMenuRow *row(const QString &title) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TodoMoreMenuRow *> m_rows;
};

// The one view the floating panel hosts: the more menu first, then the page
// a row opens. It owns the page state and the create draft, turns the card's
// tasks into the rows of the lists, tells the presenter the size of the
// page it shows and passes every page's action to the card. Pages never go
// back to the menu; their close control closes the whole panel.
class TodoFloatingPanelRootView final : public QWidget {
    Q_OBJECT
public:
    TodoFloatingPanelRootView(QList<TodoTask> tasks, const QDateTime &selectedDate, const Calendar &calendar,
                              QSizeF cardSize, bool showTodayOnly, TodoFloatingPanelActions actions,
                              UserDefaults *defaults = nullptr, QWidget *parent = nullptr);
    ~TodoFloatingPanelRootView() override;

    // ---- pure rules --------------------------------------------------------------------
    static constexpr QSizeF menuSize {114, 240};
    // The size of a page (nothing: the menu) for a card of `cardSize`.
    static QSizeF contentSize(std::optional<TodoCardPanel> panel, QSizeF cardSize);
    // The all page's rows: completed tasks only with `showCompleted`, in day
    // order, then by the sort mode within a day.
    static QList<TodoSchedulePreviewItem> allTodos(const QList<TodoTask> &tasks, const TodoCardSettings &settings,
                                                   const Calendar &calendar);
    static QList<TodoTask> sortedTasks(QList<TodoTask> tasks, TodoSortMode mode, const Calendar &calendar);
    static QList<TodoSchedulePreviewItem> completedTodos(const QList<TodoTask> &tasks, TodoSortMode mode,
                                                         const Calendar &calendar);

    // ---- state -----------------------------------------------------------------------
    std::optional<TodoCardPanel> activePanel() const { return m_activePanel; }
    QSizeF contentSize() const { return contentSize(m_activePanel, m_cardSize); }
    bool showTodayOnly() const { return m_showTodayOnly; }
    const TodoCardCreateDraft &createDraft() const { return m_createDraft; }
    QColor accentColor() const;
    TodoCardSettingsStorage &settings() const { return *m_settings; }

    void openPanel(TodoCardPanel panel);
    void openCreatePanel();
    // The card's tasks changed (a write, another program): the lists follow,
    // keeping their search, status and the rows acted on.
    void setTasks(QList<TodoTask> tasks);
    const QList<TodoTask> &tasks() const { return m_tasks; }

    // The page (or the menu) shown now.
    QWidget *content() const { return m_content; }
    TodoMoreMenuView *menu() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reportSize();
    void rebuildContent();
    QWidget *makePage(TodoCardPanel panel);
    void toggleTodayOnly();

    QList<TodoTask> m_tasks;
    QDateTime m_selectedDate;
    Calendar m_calendar;
    QSizeF m_cardSize;
    bool m_showTodayOnly;
    TodoFloatingPanelActions m_actions;
    TodoCardSettingsStorage *m_settings;
    std::optional<TodoCardPanel> m_activePanel;
    TodoCardCreateDraft m_createDraft;
    QPointer<QWidget> m_content;
    bool m_reportedOnShow = false;
};
