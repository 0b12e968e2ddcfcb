#pragma once

#include "foundation/Calendar.h"
#include "kit/HoverTracking.h"
#include "todo/TodoTask.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class ActivitySpinner;
class AnimatedValue;
class AppButton;
class EmptyStateView;
class PillSegmentedControl;
class QLineEdit;
class QVBoxLayout;

// One task of the list: a completion circle (a spinner while the page saves
// it, refusing clicks), the title (struck through when completed), a line
// of time or alarm, location and notes, and the category and priority tags.
// Texts from the reminders are drawn as plain text. A change of the task's
// completion moves circle, check mark and title to their new look with the
// quick spring (at once under reduce motion).
class TodoTaskRowView final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    TodoTaskRowView(const TodoTask &task, bool isCompleting, bool showsDivider, Calendar calendar,
                    std::function<void()> onToggleCompletion, QWidget *parent = nullptr);

    // Shows `task` (the same task, changed) in place.
    void setState(const TodoTask &task, bool isCompleting, bool showsDivider);

    const TodoTask &task() const { return m_task; }
    // The height of the row of `task` (with its divider line when `showsDivider`).
    static int rowHeight(const TodoTask &task, bool showsDivider);
    // 0 pending … 1 completed, as drawn now.
    double completionProgress() const;
    AnimatedValue *completionValue() const { return m_completion; }
    bool isCompleting() const { return m_completing; }
    bool showsDivider() const { return m_showsDivider; }
    bool hasMetadata() const;
    QRectF circleRect() const;
    // What the metadata line shows, in order ("clock 09:00", "提醒", …).
    QStringList metadataParts() const;
    QColor circleStroke() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateSpinner();

    TodoTask m_task;
    bool m_completing;
    bool m_showsDivider;
    Calendar m_calendar;
    std::function<void()> m_onToggle;
    AnimatedValue *m_completion = nullptr;
    bool m_pressedCircle = false;
    ActivitySpinner *m_spinner = nullptr;
};

// The selected day's task list: a search field and the three-way filter, a
// progress bar of the day's completed share, and one row per matching task,
// or an empty state. The search text and filter belong to the caller: the
// list shows them and reports edits.
//
// While the pointer rests on the rows, a change of the day's tasks keeps
// every shown row in its place (showing its task's new state; a task gone
// from the day goes, a new one comes last), so the row under a still
// pointer stays the one the user aimed at; the rows take their order once
// the pointer leaves them. A new search or filter applies at once.
//
// A day of many tasks never holds the main thread: the list takes the
// height of all its rows at once, builds the rows in view (and a margin
// around it) at once, and the others a slice per frame while it is shown;
// scrolling builds what comes into view first.
class TodoTaskListView final : public QWidget {
    Q_OBJECT
public:
    explicit TodoTaskListView(Calendar calendar = Calendar::current(), QWidget *parent = nullptr);
    ~TodoTaskListView() override;

    // The day's tasks in list order, and the ids being completed.
    void setDay(const QList<TodoTask> &dayTasks, const QSet<QUuid> &completing);
    void setSearchText(const QString &text);
    void setFilter(TodoTaskFilter filter);
    // Set when the last sync had no access: the empty day then says why.
    void setAccessProblem(const std::optional<QString> &status, const QString &folder);
    void setOnToggleCompletion(std::function<void(const TodoTask &)> onToggle) { m_onToggle = std::move(onToggle); }

    QString searchText() const { return m_search; }
    TodoTaskFilter filter() const { return m_filter; }
    const QList<TodoTask> &filteredTasks() const { return m_filtered; }
    // The rows built so far, in list order (those in view first of all).
    QList<TodoTaskRowView *> rows() const;
    // Rows are built at once down to this far beyond the view's edges; at
    // most `rowsPerSlice` more on each later frame, fewer when they take
    // longer than `sliceBudgetSeconds` together. Out of any view (not
    // shown), the rows of the first `unseenExtent` points are built.
    static constexpr int viewMargin = 120;
    static constexpr int rowsPerSlice = 8;
    static constexpr double sliceBudgetSeconds = 0.004;
    static constexpr int unseenExtent = 720;
    // Whether rows wait to be built on later frames.
    bool isBuildingRows() const;
    QLineEdit *searchField() const { return m_searchField; }
    QWidget *clearButton() const { return m_clear; }
    PillSegmentedControl *filterControl() const { return m_filterControl; }
    QWidget *progressBar() const { return m_progress; }
    // The empty state shown (null while rows are shown).
    EmptyStateView *emptyState() const { return m_empty; }
    AppButton *showAllButton() const { return m_showAll; }
    double progress() const;
    // The shown rows keep their places until the pointer leaves them.
    bool holdsRowPlaces() const { return m_holdsPlaces; }

signals:
    void searchTextWritten(const QString &text);
    void filterWritten(TodoTaskFilter filter);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // One row of the list; `row` is null until it is built.
    struct Slot {
        TodoTask task;
        bool completing = false;
        bool divider = false;
        int top = 0;
        int height = 0;
        TodoTaskRowView *row = nullptr;
    };
    void rebuild(bool holdPlaces = false);
    void applySearchFieldColors();
    TodoTaskRowView *build(Slot &slot);
    void placeRows();
    // The part of the rows' area that shows on the screen (its rectangle
    // cut by every enclosing widget).
    QRect visibleRowsRect() const;
    void buildInView();
    void buildSlice();
    void scheduleBuilding();
    void followScrolling();

    Calendar m_calendar;
    QList<TodoTask> m_day;
    QSet<QUuid> m_completing;
    QString m_search;
    TodoTaskFilter m_filter = TodoTaskFilter::all;
    std::optional<QString> m_accessProblem;
    QString m_folder;
    QList<TodoTask> m_filtered;
    std::function<void(const TodoTask &)> m_onToggle;

    QVBoxLayout *m_headerLayout = nullptr;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_clear = nullptr;
    PillSegmentedControl *m_filterControl = nullptr;
    QWidget *m_progress = nullptr;
    AnimatedValue *m_progressValue = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_rowsArea = nullptr;
    QList<Slot> m_slots;
    qsizetype m_buildCursor = 0;
    EmptyStateView *m_empty = nullptr;
    AppButton *m_showAll = nullptr;
    int m_shownCompleted = -1;
    bool m_holdsPlaces = false;
};
