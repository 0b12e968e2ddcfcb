/*
 * Lays out the to-do page and keeps its widgets in step with a controller and the view model
 * behind it. Button clicks, date picks and completed tasks go to the controller or the model, and
 * the signals that come back lead to refreshDays(), refresh() or one of the update functions for
 * the sheets and the alert. refreshDays() replaces the days of the strip and then runs refresh(),
 * which recomputes cards, headings, sync button and task list from the current state. Both need
 * the widgets in place, so the constructor builds the whole page before its first refresh. The
 * dialogs are held through QPointer, since closing one can delete it.
 */
#include "todo/page/TodoPageView.h"

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "kit/ActivitySpinner.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/BoxLayouts.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsSectionCard.h"
#include "todo/TodoCardSettings.h"
#include "todo/page/NewTodoSheet.h"
#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageController.h"
#include "todo/page/TodoPageParts.h"
#include "todo/page/TodoPageTexts.h"
#include "todo/page/TodoSettingsSheet.h"
#include "todo/page/TodoTaskListView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

// ---- metric card -------------------------------------------------------------------------------

TodoMetricCard::TodoMetricCard(const QString &icon, const DynamicColor &color, const QString &title, bool clickable,
                               QWidget *parent)
    : QWidget(parent), m_color(color), m_clickable(clickable)
{
    setAccessibleName(title);
    auto *line = BoxLayouts::row(this, 8, {12, 10, 12, 10});
    m_badge = new AppleSettingsIconBadge(icon, color, 30);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1.5);
    auto *titleLabel = new KitTextLabel(title, {11, QFont::Medium}, AppColor::textSecondary());
    titleLabel->setElideMode(Qt::ElideRight);
    texts->addWidget(titleLabel);
    auto *values = new QHBoxLayout;
    values->setSpacing(5);
    m_value = new KitTextLabel(QString(), {16, QFont::Bold}, AppColor::textPrimary());
    m_value->setMonospacedDigits(true);
    values->addWidget(m_value, 0, Qt::AlignBaseline);
    m_detail = new KitTextLabel(QString(), {10.5, QFont::Normal}, AppColor::textTertiary());
    m_detail->setElideMode(Qt::ElideRight);
    values->addWidget(m_detail, 1, Qt::AlignBaseline);
    texts->addLayout(values);
    line->addLayout(texts, 1);
    // Clicks must land on the card itself, which handles the release. This runs after the text
    // column has joined the row, because the labels become children of the card only then and
    // findChildren() would miss them earlier.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TodoMetricCard::setValue(const QString &value, const QString &detail, bool highlighted)
{
    m_value->setText(value);
    m_detail->setText(detail);
    // The outline is drawn by the card's own paintEvent(), so the card needs a repaint only when
    // the flag really changes.
    if (highlighted != m_highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

// Switches between the two card sizes. The detail label is hidden but keeps its text, so leaving
// the compact form shows the latest detail without another setValue(). The badge is replaced, not
// resized: going compact turns a 30 badge into a new one of 26, with the same symbol and the
// colour kept in m_color. Calling it again with the same tier leaves the badge alone.
void TodoMetricCard::setCompact(bool compact)
{
    m_compact = compact;
    m_detail->setVisible(!compact);
    const double size = compact ? 26 : 30;
    if (m_badge->badgeSize() != size) {
        // The cast relies on the row layout that the constructor installed on this card.
        auto *line = static_cast<QHBoxLayout *>(layout());
        auto *badge = new AppleSettingsIconBadge(m_badge->systemName(), m_color, size);
        // The constructor's loop over the children ran before this badge existed, so the attribute
        // has to be set again or the badge would take the clicks meant for the card.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        delete line->replaceWidget(m_badge, badge); // the old badge's layout item
        m_badge->deleteLater();
        m_badge = badge;
    }
}

QString TodoMetricCard::value() const
{
    return m_value->text();
}

QString TodoMetricCard::detail() const
{
    // Follows what the card shows: empty in the compact form, although the hidden label still
    // holds its text.
    return m_compact ? QString() : m_detail->text();
}

void TodoMetricCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    AppSurface::paint(painter, QRectF(rect()), AppSurfaceKind::elevated, 13, style, false);
    if (m_highlighted) {
        const QColor border = withOpacity(AppColor::accentBorder().resolve(style), 0.7);
        painter.setPen(QPen(border, 0.9));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the 0.9 pen, so the whole stroke falls inside the widget and is not
        // clipped at its edge. The radius shrinks by the same amount, 13 - 0.45 = 12.55, which
        // keeps the outline parallel to the surface's corner.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.45, 0.45, -0.45, -0.45), 12.55, 12.55);
    }
}

void TodoMetricCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The position is relative to the card, so dragging off it before letting go cancels the
    // click.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- page ------------------------------------------------------------------------------------------

TodoPageView::TodoPageView(IslandSettings &settings, ReminderStore &store, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_controller(new TodoPageController(store, Calendar::current(), this)),
      m_appState(QGuiApplication::applicationState())
{
    setObjectName(QStringLiteral("todoPage"));
    // buildActions() runs before the scaffold exists. It may, because its handlers need only
    // m_controller, which the initializer list has already created.
    auto *header = new PageHeaderView(QStringLiteral("待办事项"),
                                      QStringLiteral("轻量安排每日任务，并与「提醒事项」文件夹保持同步。"),
                                      QStringLiteral("checklist"), TodoStyle::orange(), buildActions());
    m_scaffold = new SettingsPageScaffold(16, 20, 20, 780, header);
    m_scaffold->addSection(buildOverview());
    m_scaffold->addSection(buildRibbon());
    // Title and subtitle start as empty strings, unlike the nullopt used for the ribbon card,
    // because refresh() writes both for the selected day.
    m_taskSection = new SettingsSectionCard(QString(), QString(), std::nullopt);
    m_taskList = new TodoTaskListView(m_controller->calendar());
    m_taskList->setOnToggleCompletion([this](const TodoTask &task) { m_controller->toggleCompletion(task); });
    // The page keeps its own copy of the search text and filter that the list reports;
    // searchText() and taskFilter() answer from these copies.
    connect(m_taskList, &TodoTaskListView::searchTextWritten, this, [this](const QString &text) { m_searchText = text; });
    connect(m_taskList, &TodoTaskListView::filterWritten, this, [this](TodoTaskFilter filter) { m_filter = filter; });
    m_taskSection->addRow(m_taskList);
    m_scaffold->addSection(m_taskSection);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scaffold);

    connect(m_scaffold, &SettingsPageScaffold::effectiveTierChanged, this, &TodoPageView::applyTier);
    // The signal covers later changes only, so the tier already in force is applied by hand. The
    // cards must exist by now, as applyTier() walks m_cards.
    applyTier(m_scaffold->effectiveTier());

    TodoViewModel &model = m_controller->model();
    // A change of tasks, selection or window can alter the strip, so these three rebuild its days.
    // The controller's signals for syncing, completing and access problems leave the days as they
    // are and need only refresh().
    connect(&model, &TodoViewModel::tasksChanged, this, &TodoPageView::refreshDays);
    connect(&model, &TodoViewModel::selectedDateChanged, this, &TodoPageView::refreshDays);
    connect(&model, &TodoViewModel::visibleStartDateChanged, this, &TodoPageView::refreshDays);
    connect(m_controller, &TodoPageController::syncingChanged, this, &TodoPageView::refresh);
    connect(m_controller, &TodoPageController::completingChanged, this, &TodoPageView::refresh);
    connect(m_controller, &TodoPageController::accessProblemChanged, this, &TodoPageView::refresh);
    // Sheets and alert are opened and closed from here on in answer to the controller's state,
    // never straight from a button's handler.
    connect(m_controller, &TodoPageController::newTaskSheetChanged, this, &TodoPageView::updateNewTaskSheet);
    connect(m_controller, &TodoPageController::settingsSheetChanged, this, &TodoPageView::updateSettingsSheet);
    connect(m_controller, &TodoPageController::errorMessageChanged, this, &TodoPageView::updateAlert);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TodoPageView::onApplicationStateChanged);
    refreshDays();
}

// The body runs before QObject deletes the page's children, so m_controller can still be told to
// stop. The dialogs are deleted by hand because their parent is the window, or the new-task sheet
// in the case of an alert, and not the page. A dialog that is already gone has a null QPointer,
// and deleting null does nothing.
TodoPageView::~TodoPageView()
{
    m_controller->pageHidden();
    delete m_alert;
    delete m_newSheet;
    delete m_settingsSheet;
}

QWidget *TodoPageView::buildActions()
{
    auto *actions = new QWidget;
    auto *line = BoxLayouts::row(actions, 8);

    m_settingsButton = new AppButton(AppButtonRole::icon);
    m_settingsButton->setSymbol(QStringLiteral("slider.horizontal.3"), 12);
    m_settingsButton->setAccessibleName(QStringLiteral("待办设置"));
    m_settingsButton->setToolTip(QStringLiteral("灵动岛待办卡片设置"));
    // Only raises the controller's flag; the sheet itself opens in updateSettingsSheet() once
    // settingsSheetChanged arrives. The new-task button below works the same way through
    // updateNewTaskSheet().
    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] { m_controller->setShowingSettings(true); });
    line->addWidget(m_settingsButton, 0, Qt::AlignVCenter);

    m_syncButton = new AppButton(AppButtonRole::secondary);
    m_syncButton->setToolTip(QStringLiteral("与提醒事项文件夹同步"));
    m_syncButton->setAccessibleName(QStringLiteral("同步"));
    auto *syncLine = BoxLayouts::row(m_syncButton, 5, {11, 0, 11, 0});
    // Symbol and spinner lie on top of each other in one fixed 12 by 12 holder, so refresh() can
    // swap them without moving the title. The holder and the title let the mouse through, which
    // leaves the click to the button underneath.
    auto *glyph = new QWidget;
    glyph->setFixedSize(12, 12);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_syncSymbol = new SymbolView(QStringLiteral("arrow.clockwise"), 11.5, AppColor::textPrimary(), QSize(12, 12), glyph);
    m_syncSpinner = new ActivitySpinner(glyph);
    m_syncSpinner->setGeometry(0, 0, 12, 12);
    m_syncSpinner->setScale(0.72);
    m_syncSpinner->setColor(AppColor::textSecondary().resolved());
    m_syncSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_syncSpinner->hide();
    syncLine->addWidget(glyph, 0, Qt::AlignVCenter);
    m_syncTitle = new StableButtonTitle(QStringLiteral("同步"), QStringLiteral("同步中"));
    m_syncTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    syncLine->addWidget(m_syncTitle, 0, Qt::AlignVCenter);
    // The width is measured once, after glyph and title are in the row; measured earlier it would
    // leave them out. It comes to 11 + 12 + 5 + the title's width + 11.
    m_syncButton->setFixedSize(syncLine->sizeHint().width(), int(AppButtonStyle::minimumHeight));
    connect(m_syncButton, &QAbstractButton::clicked, this, [this] { m_controller->syncReminders(); });
    line->addWidget(m_syncButton, 0, Qt::AlignVCenter);

    m_newButton = new AppButton(AppButtonRole::primary, QStringLiteral("新建"));
    m_newButton->setSymbol(QStringLiteral("plus"), 11.5);
    m_newButton->setSpacing(4);
    connect(m_newButton, &QAbstractButton::clicked, this, [this] { m_controller->setShowingNewTaskSheet(true); });
    line->addWidget(m_newButton, 0, Qt::AlignVCenter);
    return actions;
}

QWidget *TodoPageView::buildOverview()
{
    auto *strip = new QWidget;
    auto *line = BoxLayouts::row(strip, 8);
    auto *today = new TodoMetricCard(QStringLiteral("calendar"), AppColor::accent(), QStringLiteral("今天待办"), true);
    // Brings back the full list for today: the date goes through the model, the filter is put on
    // the list directly. m_filter is set here as well, so taskFilter() is right whether or not the
    // list reports a change made by code. m_taskList is created later than this card, which is
    // fine because it is read only on a click.
    connect(today, &TodoMetricCard::clicked, this, [this] {
        selectToday();
        m_filter = TodoTaskFilter::all;
        m_taskList->setFilter(TodoTaskFilter::all);
    });
    auto *progress = new TodoMetricCard(QStringLiteral("clock.badge.checkmark"), TodoStyle::orange(),
                                        QStringLiteral("全部进行中"), false);
    auto *done = new TodoMetricCard(QStringLiteral("checkmark.circle.fill"), AppColor::positive(),
                                    QStringLiteral("当日完成"), false);
    // The order is a contract: refresh() fills the cards by index 0, 1 and 2, and metricCard()
    // hands them out by the same index.
    m_cards << today << progress << done;
    for (TodoMetricCard *card : std::as_const(m_cards))
        line->addWidget(card, 1);
    return strip;
}

QWidget *TodoPageView::buildRibbon()
{
    auto *card = new SettingsSectionCard(std::nullopt, std::nullopt, std::nullopt);
    card->contentLayout()->setSpacing(0);
    auto *header = new QWidget;
    auto *line = BoxLayouts::row(header, 8, {14, 11, 14, 9});
    m_monthHeading = new KitTextLabel(QString(), {14, QFont::DemiBold}, AppColor::textPrimary());
    line->addWidget(m_monthHeading, 0, Qt::AlignVCenter);
    m_summary = new KitTextLabel(QString(), {12, QFont::Normal}, AppColor::textSecondary());
    line->addWidget(m_summary, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addSpacing(8);
    m_backToToday = new AppButton(AppButtonRole::quiet, QStringLiteral("回到今天"));
    connect(m_backToToday, &QAbstractButton::clicked, this, &TodoPageView::selectToday);
    line->addWidget(m_backToToday);
    auto *arrows = new QHBoxLayout;
    arrows->setSpacing(4);
    m_previousWeek = new AppButton(AppButtonRole::icon);
    m_previousWeek->setSymbol(QStringLiteral("chevron.left"), 11);
    m_previousWeek->setToolTip(QStringLiteral("上一周"));
    m_previousWeek->setAccessibleName(QStringLiteral("上一周"));
    connect(m_previousWeek, &QAbstractButton::clicked, this, [this] { stepSelectedDate(-7); });
    m_nextWeek = new AppButton(AppButtonRole::icon);
    m_nextWeek->setSymbol(QStringLiteral("chevron.right"), 11);
    m_nextWeek->setToolTip(QStringLiteral("下一周"));
    m_nextWeek->setAccessibleName(QStringLiteral("下一周"));
    connect(m_nextWeek, &QAbstractButton::clicked, this, [this] { stepSelectedDate(7); });
    arrows->addWidget(m_previousWeek);
    arrows->addWidget(m_nextWeek);
    line->addLayout(arrows);
    card->addRow(header);
    card->addRow(new InsetDivider);
    auto *stripHolder = new QWidget;
    auto *stripLine = new QVBoxLayout(stripHolder);
    stripLine->setContentsMargins(10, 10, 10, 10);
    m_strip = new TodoDateStripView(m_controller->calendar());
    // Picking a day only changes the model's selection; the strip and the list are redrawn when
    // selectedDateChanged comes back.
    m_strip->setOnSelect([this](const QDateTime &date) { m_controller->model().selectDate(date); });
    stripLine->addWidget(m_strip);
    card->addRow(stripHolder);
    return card;
}

// Moves the selection by whole calendar days, negative for the past. With -7, a selection on 3
// March goes to 24 February when February has 28 days. Nothing is redrawn here, as the model's
// selectedDateChanged does that.
void TodoPageView::stepSelectedDate(int days)
{
    TodoViewModel &model = m_controller->model();
    model.selectDate(m_controller->calendar().addDays(model.selectedDate(), days));
}

// Takes the time from the controller, the same source refresh() uses to decide whether the
// selected day is today.
void TodoPageView::selectToday()
{
    m_controller->model().selectDate(m_controller->now());
}

void TodoPageView::refreshDays()
{
    // The strip's cells change only with the model's tasks, selection or
    // window: rebuilt here, never on other redraws.
    m_strip->setDays(m_controller->model().dayItems());
    refresh();
}

// Recomputes everything outside the strip from the current state, so callers need not say what
// changed. The time and the selected tasks are read once and shared by the cards, the headings and
// the list, which keeps them consistent with each other within one pass.
void TodoPageView::refresh()
{
    const TodoViewModel &model = m_controller->model();
    const Calendar &calendar = m_controller->calendar();
    const QDateTime now = m_controller->now();
    const QList<TodoTask> selected = model.selectedTasks();
    const TodoPageOverview o = TodoPageOverview::make(model.tasks(), selected, model.selectedDate(), now, calendar);

    // Only the first card can be highlighted, and it is outlined exactly while the selected day is
    // today.
    m_cards[0]->setValue(QString::number(o.todayPendingCount), o.todayDetail(), o.selectedIsToday);
    m_cards[1]->setValue(QString::number(o.inProgressCount), QStringLiteral("跨日期未完成任务"), false);
    m_cards[2]->setValue(o.completedValue(), o.completedDetail(), false);

    m_monthHeading->setText(TodoPageText::monthHeader(model.selectedDate(), calendar));
    m_summary->setText(todoSelectedDateSummary(o.selectedIsToday, model.selectedDate(), calendar));
    m_backToToday->setVisible(!o.selectedIsToday);
    if (m_taskSection->titleLabel())
        m_taskSection->titleLabel()->setText(todoTaskListTitle(o.selectedIsToday, model.selectedDate(), calendar));
    if (m_taskSection->subtitleLabel()) {
        // Tasks shown under an access problem (a folder we may only read):
        // the problem takes the subtitle's place.
        const std::optional<QString> &problem = m_controller->accessProblem();
        // With three tasks and a problem the subtitle shows the problem; with no tasks it keeps
        // the normal text, and the problem reaches the user through the list, which gets it
        // further down in either case.
        m_taskSection->subtitleLabel()->setText(problem && !selected.isEmpty() ? *problem : o.taskListSubtitle());
    }

    const bool syncing = m_controller->isSyncing();
    // Disabling the button keeps a second click from asking for another sync while one runs.
    // Symbol and spinner are always in opposite states, and the spinner is stopped as well as
    // hidden.
    m_syncButton->setEnabled(!syncing);
    m_syncTitle->setActive(syncing);
    m_syncSymbol->setVisible(!syncing);
    m_syncSpinner->setVisible(syncing);
    m_syncSpinner->setRunning(syncing);

    m_taskList->setAccessProblem(m_controller->accessProblem(), m_controller->remindersFolder());
    m_taskList->setDay(selected, m_controller->completingTaskIDs());
}

// Only the compact tier shrinks the cards; every other tier gets the full form with the detail.
void TodoPageView::applyTier(SettingsLayoutTier tier)
{
    for (TodoMetricCard *card : std::as_const(m_cards))
        card->setCompact(tier == SettingsLayoutTier::compact);
}

// Brings the sheet in line with the controller's flag. It may run repeatedly: with the flag up and
// a sheet present it returns, so no second sheet is stacked on the first.
void TodoPageView::updateNewTaskSheet()
{
    if (m_controller->isShowingNewTaskSheet()) {
        if (m_newSheet)
            return;
        // The selected day is passed when the sheet opens. Dismissing from inside the sheet lowers
        // the controller's flag, which leads back here to the closing branch.
        m_newSheet = new NewTodoSheet(
            m_controller->model().selectedDate(), [this] { m_controller->setShowingNewTaskSheet(false); },
            [this](const TodoTaskDraft &draft) { m_controller->createTodo(draft); }, window());
        m_newSheet->open();
    } else if (m_newSheet) {
        QPointer<NewTodoSheet> sheet = m_newSheet;
        // Cleared before dismiss(), so a callback that arrives during the dismissal finds nothing
        // left to close, and an alert raised meanwhile takes the window as its owner instead of
        // the departing sheet.
        m_newSheet = nullptr;
        sheet->dismiss();
    }
}

void TodoPageView::updateSettingsSheet()
{
    if (m_controller->isShowingSettings()) {
        if (m_settingsSheet)
            return;
        // The storage is created without a parent, and the sheet adopts it in that case, so both
        // are deleted together.
        m_settingsSheet = new TodoSettingsSheet(m_settings, new TodoCardSettingsStorage, window());
        m_settingsSheet->setAttribute(Qt::WA_DeleteOnClose);
        // However the sheet is closed, by its button, a key or the window frame, finished lowers
        // the controller's flag. Otherwise the flag would still claim an open sheet.
        connect(m_settingsSheet, &QDialog::finished, this, [this] { m_controller->setShowingSettings(false); });
        m_settingsSheet->open();
    } else if (m_settingsSheet) {
        m_settingsSheet->close();
    }
}

// Shows the controller's error message in at most one visible alert. Dismissing it emits finished,
// which clears the message in the controller; a missing message in turn closes an alert that is
// still there. A new message during a visible alert replaces its text and does not open a second
// box.
void TodoPageView::updateAlert()
{
    const std::optional<QString> message = m_controller->errorMessage();
    if (!message) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert && m_alert->isVisible()) {
        m_alert->setText(*message);
        return;
    }
    // A closed alert still waiting for its deletion is not reused.
    if (m_alert)
        m_alert->disconnect(this);
    // Over the topmost window of the page: the new-task sheet when it is open.
    QWidget *owner = m_newSheet ? static_cast<QWidget *>(m_newSheet.data()) : window();
    m_alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("待办事项"), *message, QMessageBox::NoButton, owner);
    m_alert->setObjectName(QStringLiteral("todoAlert"));
    // The message is shown literally; with automatic detection, text that looks like markup would
    // be rendered as rich text.
    m_alert->setTextFormat(Qt::PlainText);
    m_alert->addButton(QStringLiteral("知道了"), QMessageBox::RejectRole);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setWindowModality(Qt::WindowModal);
    connect(m_alert, &QDialog::finished, this, [this] { m_controller->clearErrorMessage(); });
    m_alert->open();
}

void TodoPageView::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Reacts to the step into the active state, not to the state itself: active, inactive, active
    // calls the controller once, on the last change. The constructor stores the state at creation,
    // so a page built in an active application does not count that as a step.
    const bool becameActive = state == Qt::ApplicationActive && m_appState != Qt::ApplicationActive;
    m_appState = state;
    if (becameActive)
        m_controller->applicationBecameActive();
}

void TodoPageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->pageShown();
    // The date can change while the page is hidden without any signal from the model. After
    // midnight the selected day may no longer be today, so the strip and all headings are brought
    // up to date on every show.
    refreshDays();
}

void TodoPageView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_controller->pageHidden();
    // Runs after pageHidden(), so the sync button and the list show the state left once the
    // controller has been told the page is gone.
    refresh();
}

void TodoPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is resolved at each paint, so it follows the appearance in force at that moment.
    painter.fillRect(rect(), TodoStyle::pageBackground().resolve(this));
}
