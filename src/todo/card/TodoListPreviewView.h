#pragma once

#include "todo/TodoTask.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

// The card's list: the first rows of the day's to-dos, each with a small
// completion button, its title and its time and tags, then a one-line
// footer (the rows not shown, or the card's today summary). An empty day
// shows "暂无已安排待办". Rows only complete; restoring and deleting are the
// panel's.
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
    void setContent(Content content);
    const Content &content() const { return m_content; }
    std::function<void(const TodoSchedulePreviewItem &)> onComplete;

    // The rows shown and the footer, as drawn.
    QList<TodoSchedulePreviewItem> visibleItems() const;
    std::optional<QString> footerText() const;
    // The completion button of the row of `id` (empty when not shown).
    QRectF completeButtonRect(const QUuid &id) const;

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

    Content m_content;
    int m_pressed = -1;
};
