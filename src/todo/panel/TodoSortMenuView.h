#pragma once

#include "todo/TodoTask.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// One row of the sort page: symbol, title and, when selected, a check mark.
class TodoSortRow final : public QAbstractButton {
    Q_OBJECT
public:
    TodoSortRow(TodoSortMode mode, bool isSelected, const QColor &accent, QWidget *parent = nullptr);
    TodoSortMode mode() const { return m_mode; }
    bool isSelected() const { return m_selected; }
    static QString symbolName(TodoSortMode mode);
    QSize sizeHint() const override { return {240, 38}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TodoSortMode m_mode;
    bool m_selected;
    QColor m_accent;
};

// The "排序方式" page: the four sort modes, the current one marked; a row
// reports its mode (the marked one too).
class TodoSortMenuView final : public TodoGlassPage {
    Q_OBJECT
public:
    TodoSortMenuView(TodoSortMode selectedMode, const QColor &accent, std::function<void(TodoSortMode)> onSelect,
                     std::function<void()> onClose, QWidget *parent = nullptr);
    // The stored raw text as the page reads it: a text naming no mode is timeAsc.
    static TodoSortMode selectedMode(const QString &sortModeRaw);
    QList<TodoSortRow *> rows() const { return m_rows; }

private:
    QList<TodoSortRow *> m_rows;
};
