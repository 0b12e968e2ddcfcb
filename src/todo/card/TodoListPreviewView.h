#pragma once

#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "todo/TodoTask.h"
#include "todo/card/TodoScheduleCardRules.h"
#include "todo/panel/TodoCardRecords.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QVariantList>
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
// changes with (none: at once). While the pointer rests on the list, the
// rows keep their places (a row shows its to-do's new state where it is,
// or fades out there) and move once the pointer leaves: the row under a
// still pointer stays the one the user aimed at. A click acts on the to-do
// drawn under the press.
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
        // Fewer rows when only these fit the list's height (none: no limit).
        std::optional<int> rowsThatFit;
    };
    void setContent(Content content, const Animation &animation = Animation::none());
    const Content &content() const { return m_content; }
    std::function<void(const TodoSchedulePreviewItem &)> onComplete;

    // The completion of the row of `id` was not written: its row says so.
    static constexpr const char *completionFailedText = todoCompletionFailedText;
    static constexpr double failureNoteDuration = todoCompletionFailedNoteDuration;
    void showCompletionFailure(const QUuid &id);
    // The row whose failure note shows, if any.
    std::optional<QUuid> failureNoteRow() const { return m_failureNote; }

    // The rows shown and the footer, as drawn.
    QList<TodoSchedulePreviewItem> visibleItems() const;
    // (None when the footer would not fit whole.)
    std::optional<QString> footerText() const;
    // The completion button of the row of `id` where it is drawn (empty
    // when not shown).
    QRectF completeButtonRect(const QUuid &id) const;
    // The rows keep their places until the pointer leaves the list.
    bool holdsRowPlaces() const { return m_holdsPlaces; }
    // Whether a click on the row of `id` would act on it: shown whole.
    bool takesClicks(const QUuid &id) const;
    static constexpr double placesAnimationDuration = 0.18;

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

    // The rows, their buttons and the footer as laid out (for the layout
    // check of the card).
    Q_INVOKABLE QVariantList layoutBoxes() const;
    // The footer's line (empty without a footer).
    QRectF footerRect() const;
    static QFont footerFont(bool isCompact);
    static double footerHeight(bool isCompact);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double rowHeight() const;
    int shownRowCount() const;
    QFont footerFont() const;
    double rowSpacing() const { return TodoListPreviewRules::rowSpacing; }
    const TodoSchedulePreviewItem *rowAt(const QPointF &point) const;

    struct RowPresence {
        TodoSchedulePreviewItem item;
        AnimatedValue *presence = nullptr; // 0 gone … 1 shown
        AnimatedValue *top = nullptr;
        bool isLeaving = false;
    };
    void dropPresence(int index);
    // Rows drawn that are not leaving.
    int stayingRowCount() const;
    static void settle(AnimatedValue *value, double target, const Animation &animation);
    void holdRowPlaces(const Animation &animation);
    // The footer's text before the fit is checked, and the row places it
    // stands under.
    std::optional<QString> footerTextUnfitted() const;
    int footerPlaces() const;
    QRectF failureNoteRect(double rowTop) const;
    QFont failureNoteFont() const;
    void paintRow(QPainter &painter, const TodoSchedulePreviewItem &item, const QRectF &row, const QColor &accent) const;

    Content m_content;
    QList<RowPresence> m_rows;
    std::optional<QUuid> m_pressed;
    bool m_holdsPlaces = false;
    std::optional<QUuid> m_failureNote;
    TaskSlot m_failureNoteEnd;
};
