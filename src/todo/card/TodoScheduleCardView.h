#pragma once

#include "foundation/Animation.h"
#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "todo/TodoTask.h"
#include "todo/card/TodoScheduleCardRules.h"
#include "todo/panel/TodoListViews.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ScreenFrameReporter;
class TodoCardSettingsStorage;
class TodoDateSelectorView;
class TodoFloatingPanelPresenter;
class TodoFloatingPanelRootView;
class TodoListPreviewView;
class UserDefaults;

// What the card's owner does for it.
struct TodoScheduleCardActions {
    std::function<void(const TodoCardCreateDraft &)> onCreate;
    // `done` (may be null) gets whether the completion was written.
    TodoRowAction onComplete;
    TodoRowAction onRestore;
    TodoRowAction onDelete;
    // The floating panel's frame in the island's plane, or nothing.
    std::function<void(std::optional<QRectF>)> onExternalInteractiveFrameChange;
    std::function<void()> onOpenSettings;
};

// The card's more button: an ellipsis in a faint ring, drawn at 94 % while
// pressed. Its glow of the accent reaches past the button: the card draws
// it behind the button.
class TodoCardMoreButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TodoCardMoreButton(QWidget *parent = nullptr);
    void setLook(bool isCompact, bool isNarrow, const QColor &accent, bool glow);
    void setShowsPressed(bool pressed);
    bool showsPressed() const { return m_pressed; }
    int side() const { return m_isCompact || m_isNarrow ? 23 : 24; }
    QSize sizeHint() const override { return {side(), side()}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_isCompact = false;
    bool m_isNarrow = false;
    QColor m_accent;
    bool m_glow = true;
    bool m_pressed = false;
};

// The to-do card of the island's home row: the month, a strip of days, the
// more button that opens the floating panel, and the chosen day's first
// to-dos. It stores no to-do: it selects, filters, orders and formats the
// list it is given, and every action goes to its owner. Its settings are
// the stored card settings, read live. "Today" is the scheduler's wall clock.
class TodoScheduleCardView final : public QWidget {
    Q_OBJECT
public:
    // The pressed look of the more button lasts this long.
    static constexpr double pressedResetDelay = 0.1;
    // The widget reaches this far past the card on every side: the padding
    // of the card's slot, which the card's content may draw into (the slot
    // cuts it only at its own edge). The more button's glow reaches into
    // it, and the list's last line may end in it below the card.
    static constexpr int bleed = 12;
    // The glow reaches this far beyond the more button's ring.
    static constexpr double glowReach = 8;
    // The card within the widget.
    QRectF cardRect() const;
    // Where the more button's glow is drawn.
    QRectF moreButtonGlowRect() const;

    // `presenter` (not owned) shows the floating panel; null: the more
    // button opens none.
    TodoScheduleCardView(const Calendar &calendar, TodoScheduleCardActions actions,
                         TodoFloatingPanelPresenter *presenter = nullptr, UserDefaults *defaults = nullptr,
                         QWidget *parent = nullptr);
    ~TodoScheduleCardView() override;

    // `animation`: how the list moves to the new tasks (the owner's reload).
    // The floating panel the card opened, while open, shows them too.
    void setTasks(QList<TodoTask> tasks, const Animation &animation = Animation::none());
    const QList<TodoTask> &tasks() const { return m_tasks; }
    // Whether the floating panel may show now (the island is expanded on
    // its home tab); turning it off closes an open panel.
    void setAllowsFloatingContent(bool allows);
    bool allowsFloatingContent() const { return m_allowsFloatingContent; }
    // A control placed in the header just before the more button (the
    // island's plus button).
    void setHeaderAccessory(QWidget *accessory);

    // ---- what the card shows ---------------------------------------------------------
    QDateTime now() const;
    QDateTime selectedDate() const { return m_selectedDate; }
    bool showTodayOnly() const { return m_showTodayOnly; }
    QDateTime effectiveSelectedDate() const;
    QList<TodoDateOption> dateOptions() const;
    QList<TodoSchedulePreviewItem> selectedTodos() const;
    QColor accentColor() const;
    TodoScheduleCardRules::SizeClass sizeClass() const;
    QString dayIdentifier(const QDateTime &date) const;
    TodoCardSettingsStorage &settings() const { return *m_settings; }

    // ---- actions -----------------------------------------------------------------------
    // The strip's tap: moves the selection unless the card shows today only.
    void selectDate(const QDateTime &date);
    // The more button's action.
    void moreButtonPressed();
    void presentFloatingMenu(const QPointF &anchor);
    bool isMoreButtonPressed() const { return m_isMoreButtonPressed; }
    std::optional<QRectF> moreButtonScreenFrame() const { return m_moreButtonScreenFrame; }
    // Where the pointer is, in the island's plane (when the more button's
    // frame is not known).
    std::function<QPointF()> pointerLocation;

    TodoDateSelectorView *dateSelector() const { return m_strip; }
    TodoListPreviewView *list() const { return m_list; }
    TodoCardMoreButton *moreButton() const { return m_more; }
    ScreenFrameReporter *moreButtonReporter() const { return m_reporter; }
    QWidget *headerAccessory() const { return m_accessory; }

    // Recomputes the strip and the list (the clock, the tasks or a setting
    // moved). A change of the shown day or the sort order eases out over
    // dayChangeDuration, of today-only over todayOnlyChangeDuration; other
    // changes move with `animation`.
    static constexpr double dayChangeDuration = 0.18;
    static constexpr double todayOnlyChangeDuration = 0.16;
    void refresh(const Animation &animation = Animation::none());

    // Where the card's help ("日程待办", a tip of `tip`'s size) shows for a
    // pointer at `pointer` over the card (`card`, global): just under the
    // card, never over its rows (above it when there is no room below).
    static QRect helpPlacement(const QRect &card, QSize tip, QPoint pointer, const QRect &screen);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showHelpBelowCard(QPoint pointer);
    void layoutParts();
    double listTop() const;
    double listHeight() const;
    void closeOwnPanel();
    void setShowTodayOnly(bool on);

    Calendar m_calendar;
    TodoScheduleCardActions m_actions;
    QPointer<TodoFloatingPanelPresenter> m_presenter;
    // The content of the panel this card opened last (null once it is gone).
    QPointer<TodoFloatingPanelRootView> m_panelRoot;
    TodoCardSettingsStorage *m_settings;
    QList<TodoTask> m_tasks;
    QDateTime m_selectedDate;
    bool m_showTodayOnly = false;
    bool m_isMoreButtonPressed = false;
    bool m_allowsFloatingContent = false;
    bool m_opensPanel = false;
    std::optional<QRectF> m_moreButtonScreenFrame;
    TodoDateSelectorView *m_strip = nullptr;
    TodoListPreviewView *m_list = nullptr;
    TodoCardMoreButton *m_more = nullptr;
    ScreenFrameReporter *m_reporter = nullptr;
    QPointer<QWidget> m_accessory;
    TaskSlot m_pressedReset;
    // What the last refresh showed: a change of these animates the list.
    struct ShownSelection {
        QString day;
        bool showTodayOnly = false;
        QString sortModeRaw;
        bool isSet = false;
    };
    ShownSelection m_shown;
};
