#pragma once

#include "foundation/Animation.h"
#include "todo/TodoTask.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;
class QPainter;

// The card's list: the first rows of the day's to-dos, each with a small
// completion button, its title and its time and tags, then a one-line
// footer (the rows not shown, or the card's today summary). An empty day
// shows "暂无已安排待办". Rows only complete; restoring and deleting are the
// panel's.
//
// A row enters and leaves with a fade and a 5-point downward offset, and
// rows that stay move to their new places, along the animation the content
// changes with (none: at once).
class TodoListPreviewView final : public QWidget {
    Q_OBJECT
public:
    explicit TodoListPreviewView(QWidget *parent = nullptr);

    struct Content {
        QList<TodoSchedulePreviewItem> items;
        bool isCompact = false;
        int maxVisibleItems = 2;
        bool showTime = true;
        bool showCategory = true;
        QColor accent;
        std::optional<QString> todayFooterText;
    };
    void setContent(Content content, const Animation &animation = Animation::none());
    const Content &content() const { return m_content; }
    std::function<void(const TodoSchedulePreviewItem &)> onComplete;

    // The rows shown and the footer, as drawn.
    QList<TodoSchedulePreviewItem> visibleItems() const;
    std::optional<QString> footerText() const;
    // The completion button of the row of `id` (empty when not shown).
    QRectF completeButtonRect(const QUuid &id) const;

    // A row as presented now: leaving rows stay until they have faded out.
    static constexpr double transitionOffset = 5;
    struct PresentedRow {
        QUuid id;
        double opacity = 1;
        double top = 0;    // the row's top without the transition offset
        double offset = 0; // downward, transitionOffset × (1 − opacity)
        bool isLeaving = false;
    };
    QList<PresentedRow> presentedRows() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double rowHeight() const;
    double rowSpacing() const { return 6; }
    int buttonIndexAt(const QPointF &point) const;

    struct RowPresence {
        TodoSchedulePreviewItem item;
        AnimatedValue *presence = nullptr; // 0 gone … 1 shown
        AnimatedValue *top = nullptr;
        bool isLeaving = false;
    };
    void dropPresence(int index);
    void paintRow(QPainter &painter, const TodoSchedulePreviewItem &item, const QRectF &row, const QColor &accent) const;

    Content m_content;
    QList<RowPresence> m_rows;
    int m_pressed = -1;
};
