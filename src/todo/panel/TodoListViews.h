#pragma once

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "todo/TodoTask.h"
#include "todo/panel/TodoPanelChrome.h"
#include "todo/panel/TodoPanelLists.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class AnimatedValue;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// A restore, delete or completion: runs for the row and calls `done` with
// its success.
using TodoRowAction = std::function<void(const TodoSchedulePreviewItem &, std::function<void(bool)> done)>;

// "状态  [未完成 | 已完成]": the all page's two-way status switch. Pressing
// the other segment switches at once, without animation.
class TodoStatusSegmentedControl final : public QWidget {
    Q_OBJECT
public:
    explicit TodoStatusSegmentedControl(const QColor &accent, QWidget *parent = nullptr);
    bool showsCompleted() const { return m_showsCompleted; }
    void setShowsCompleted(bool showsCompleted);
    QRectF segmentRect(bool isCompleted) const;
    QSize sizeHint() const override { return {300, 32}; }

signals:
    void showsCompletedChanged(bool showsCompleted);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRectF trackRect() const;

    QColor m_accent;
    bool m_showsCompleted = false;
};

// The all page's rows and group titles, painted; only the rows in view are
// drawn. The circle of a pending row completes it (once: a second click
// while the completion runs does nothing).
class TodoAllListCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit TodoAllListCanvas(const QColor &accent, QWidget *parent = nullptr);
    void setGroups(const QList<TodoListGroup> &groups);
    // The complete button of a row, by the row's id (empty when not shown).
    QRectF completeButtonRect(const QUuid &id) const;
    QRectF rowRect(const QUuid &id) const;
    QSize sizeHint() const override;
    // Rows whose completion runs (their circle takes no click).
    void setPending(const QSet<QUuid> &pending);
    // The completion of the row of `id` was not written: the row says so
    // for a while, in place of its time and tags.
    void showCompletionFailure(const QUuid &id);
    std::optional<QUuid> failureNoteRow() const { return m_failureNote; }

    static constexpr double rowHeight = 52;

signals:
    void completeRequested(const TodoSchedulePreviewItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct Entry {
        bool isTitle = false;
        QString title;
        TodoSchedulePreviewItem item;
        double top = 0;
        double height = 0;
    };
    int entryAt(const QPointF &pos) const;
    QRectF buttonRectFor(const Entry &entry) const;

    QColor m_accent;
    QList<Entry> m_entries;
    double m_height = 0;
    int m_pressed = -1;
    QSet<QUuid> m_pending;
    std::optional<QUuid> m_failureNote;
    TaskSlot m_failureNoteEnd;
};

// "全部待办": search, status switch and the rows grouped by when they are
// due. The rows follow the items it is given (the card's list as the store
// has it), the search text and the status staying as they are; a
// completion that was not written is said on its row.
class TodoAllListView final : public TodoGlassPage {
    Q_OBJECT
public:
    TodoAllListView(const QList<TodoSchedulePreviewItem> &items, const QColor &accent, std::function<void()> onClose,
                    TodoRowAction onToggleComplete, QWidget *parent = nullptr);

    void setItems(const QList<TodoSchedulePreviewItem> &items);
    const QList<TodoSchedulePreviewItem> &items() const { return m_items; }
    void setCalendar(const Calendar &calendar, int firstWeekday);
    void setQuery(const QString &query);
    QString query() const { return m_query; }
    void setShowsCompleted(bool showsCompleted);
    bool showsCompleted() const { return m_showsCompleted; }
    QList<TodoSchedulePreviewItem> filteredItems() const;
    QList<TodoListGroup> groupedItems() const;

    TodoPanelHeader *header() const { return m_header; }
    TodoPanelEmptyState *emptyState() const { return m_empty; }
    QLineEdit *searchField() const { return m_search; }
    TodoStatusSegmentedControl *statusControl() const { return m_status; }
    TodoAllListCanvas *canvas() const { return m_canvas; }

private:
    void refresh();
    void complete(const TodoSchedulePreviewItem &item);

    QList<TodoSchedulePreviewItem> m_items;
    TodoRowAction m_onToggleComplete;
    QSet<QUuid> m_completing;
    Calendar m_calendar;
    int m_firstWeekday;
    QString m_query;
    bool m_showsCompleted = false;
    TodoPanelHeader *m_header = nullptr;
    QLineEdit *m_search = nullptr;
    TodoStatusSegmentedControl *m_status = nullptr;
    TodoAllListCanvas *m_canvas = nullptr;
    TodoPanelEmptyState *m_empty = nullptr;
};

// One row of the completed page with "恢复" and "删除".
class TodoCompletedRow final : public QWidget {
    Q_OBJECT
public:
    TodoCompletedRow(const TodoSchedulePreviewItem &item, const QColor &accent, QWidget *parent = nullptr);
    ~TodoCompletedRow() override;
    const TodoSchedulePreviewItem &item() const { return m_item; }
    void setItem(const TodoSchedulePreviewItem &item);
    TodoPanelButton *restoreButton() const { return m_restore; }
    TodoPanelButton *deleteButton() const { return m_delete; }
    // Animates the row out (0.16 s) or back.
    void setPresent(bool present);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TodoSchedulePreviewItem m_item;
    TodoPanelButton *m_restore = nullptr;
    TodoPanelButton *m_delete = nullptr;
    AnimatedValue *m_presence = nullptr;
};

// "已完成事项": completed rows with restore and delete, in a list that
// scrolls. A row leaves at once when acted on and comes back when the
// action fails; while an action runs, a second press on that row does
// nothing. The rows follow the items it is given.
class TodoCompletedListView final : public TodoGlassPage {
    Q_OBJECT
public:
    TodoCompletedListView(const QList<TodoSchedulePreviewItem> &items, const QColor &accent,
                          std::function<void()> onClose, TodoRowAction onRestore, TodoRowAction onDelete,
                          QWidget *parent = nullptr);

    void setItems(const QList<TodoSchedulePreviewItem> &items);
    QScrollArea *scrollArea() const { return m_scroll; }
    QList<TodoSchedulePreviewItem> visibleItems() const;
    void perform(const TodoSchedulePreviewItem &item, const TodoRowAction &operation);
    bool isPending(const QUuid &id) const { return m_pending.contains(id); }
    TodoCompletedRow *row(const QUuid &id) const;

    TodoPanelHeader *header() const { return m_header; }
    TodoPanelEmptyState *emptyState() const { return m_empty; }

private:
    void refresh();
    TodoCompletedRow *makeRow(const TodoSchedulePreviewItem &item);

    QColor m_accent;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<TodoSchedulePreviewItem> m_items;
    QSet<QUuid> m_removed;
    QSet<QUuid> m_pending;
    QHash<QUuid, TodoCompletedRow *> m_rows;
    TodoRowAction m_onRestore;
    TodoRowAction m_onDelete;
    TodoPanelHeader *m_header = nullptr;
    TodoPanelEmptyState *m_empty = nullptr;
};
