/*
 * Shows the more menu of the to-do card's floating panel and replaces it with one of five pages
 * when a row is clicked. A row's callback reaches openPanel, which asks for the new size, records
 * the page in m_activePanel and has rebuildContent make the widget. Pages are built from m_tasks,
 * the create draft and the settings as they stand at that moment; later task changes reach an open
 * list through setTasks. What the user does on a page goes out through the callbacks in m_actions,
 * which may be empty and are tested before this code calls them. The size functions depend on the
 * page and the card's size alone, so a size can be asked for before the page exists.
 */
#include "todo/panel/TodoFloatingPanelRootView.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"
#include "kit/settings/InsetDivider.h"
#include "todo/panel/TodoCardSettingsView.h"
#include "todo/panel/TodoCreateSheetView.h"
#include "todo/panel/TodoPanelChrome.h"
#include "todo/panel/TodoPanelLists.h"
#include "todo/panel/TodoSortMenuView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QString todoCardPanelId(TodoCardPanel panel)
{
    // There is no default branch, so a compiler that checks switches can point out a page added to
    // the enum but not here. A value outside the enum falls through to an empty string.
    switch (panel) {
    case TodoCardPanel::create: return QStringLiteral("create");
    case TodoCardPanel::all: return QStringLiteral("all");
    case TodoCardPanel::completed: return QStringLiteral("completed");
    case TodoCardPanel::sort: return QStringLiteral("sort");
    case TodoCardPanel::settings: return QStringLiteral("settings");
    }
    return {};
}

// ---------------------------------------------------------------- menu row

TodoMoreMenuRow::TodoMoreMenuRow(const QString &icon, const QString &title, const QString &trailingIcon,
                                 QWidget *parent)
    : HoverTracking(parent)
    , m_icon(icon)
    , m_trailingIcon(trailingIcon)
    , m_hover(new AnimatedValue(0, this))
{
    setText(title);
    setFixedHeight(34);
    setAttribute(Qt::WA_Hover);
    HandCursor::install(this);
    // The row has no repaint of its own in hoverChanged; each step of the animated value triggers
    // it through this connection.
    connect(m_hover, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

void TodoMoreMenuRow::hoverChanged(bool hovering)
{
    m_hover->set(hovering ? 1 : 0, Animation::easeOut(0.12));
}

void TodoMoreMenuRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // m_hover runs from 0 to 1 and blends the white of the background between 0.018 and 0.08;
    // halfway through the fade it is 0.018 + 0.062 × 0.5 = 0.049.
    const double fill = 0.018 + (0.08 - 0.018) * m_hover->value();
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    painter.fillPath(shape, TodoPanelStyle::white(fill));

    const QColor blue = TodoScheduleCardMetrics::selectedBlue();
    const double left = 6;
    const QRectF iconBox(left, 0, 13, r.height());
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(11, iconBox.center()), m_icon,
                          withOpacity(blue, 0.92));
    // `right` is the edge the title may reach. In a row 104 wide it is 98; a trailing symbol takes
    // 88 to 98 and pulls it back to 86. The title starts at 25, so it gets 73 points without the
    // symbol and 61 with it.
    double right = r.width() - 6;
    if (!m_trailingIcon.isEmpty()) {
        const QRectF trailing(right - 10, 0, 10, r.height());
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, trailing.center()), m_trailingIcon, blue);
        right = trailing.left() - 2;
    }
    // A row too narrow for its symbols would give a negative width, so the title box stops at
    // zero.
    const QRectF titleBox(iconBox.right() + 6, 0, std::max(0.0, right - iconBox.right() - 6), r.height());
    TodoPanelStyle::drawFittedText(painter, titleBox, text(), TodoPanelStyle::font(10.8, QFont::DemiBold),
                                   TodoPanelStyle::white(0.88), Qt::AlignLeft | Qt::AlignVCenter, 0.86);
}

// ---------------------------------------------------------------- menu

TodoMoreMenuView::TodoMoreMenuView(bool showTodayOnly, Actions actions, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(3);
    // Makes a row owned by the menu and appends it to m_rows, so rows() follows the order on
    // screen. The action is moved into the click handler and so outlives the constructor's
    // `actions`; an empty one leaves a row that does nothing when clicked.
    const auto add = [&](const char *icon, const char *title, const QString &trailing, std::function<void()> action) {
        auto *row = new TodoMoreMenuRow(QString::fromUtf8(icon), QString::fromUtf8(title), trailing, this);
        connect(row, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        layout->addWidget(row);
        m_rows.append(row);
    };
    add("plus.circle.fill", "新建待办", {}, actions.onCreate);
    add("list.bullet.rectangle", "查看全部", {}, actions.onAll);
    // The checkmark is fixed when the menu is built. It needs no update in place, because
    // toggleTodayOnly asks for the panel to close right after the change.
    add("sun.max.fill", "仅看今日", showTodayOnly ? QStringLiteral("checkmark") : QString(), actions.onTodayOnly);
    auto *divider = new InsetDivider(8, 8, this);
    divider->setFixedHeight(5);
    divider->setLine({2, 1});
    divider->setColor(TodoPanelStyle::white(0.08));
    layout->addWidget(divider);
    add("checkmark.circle.fill", "已完成事项", {}, actions.onCompleted);
    add("arrow.up.arrow.down.circle.fill", "排序方式", {}, actions.onSort);
    add("slider.horizontal.3", "卡片设置", {}, actions.onSettings);
    // Six rows of 34, the divider's 5, six gaps of 3 and margins of 5 come to 237, which fits
    // menuSize's height of 240; the stretch keeps the rows at the top. Another row needs a taller
    // menuSize.
    layout->addStretch(1);
}

// Compares with the text on screen, so a caller has to pass exactly the title given to `add` in
// the constructor.
TodoMoreMenuRow *TodoMoreMenuView::row(const QString &title) const
{
    for (TodoMoreMenuRow *r : m_rows) {
        if (r->text() == title)
            return r;
    }
    return nullptr;
}

void TodoMoreMenuView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TodoPanelStyle::paintGlassBody(painter, QRectF(rect()), 18);
}

// ---------------------------------------------------------------- root view

TodoFloatingPanelRootView::TodoFloatingPanelRootView(QList<TodoTask> tasks, const QDateTime &selectedDate,
                                                     const Calendar &calendar, QSizeF cardSize, bool showTodayOnly,
                                                     TodoFloatingPanelActions actions, UserDefaults *defaults,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_tasks(std::move(tasks))
    , m_selectedDate(selectedDate)
    , m_calendar(calendar)
    , m_cardSize(cardSize)
    , m_showTodayOnly(showTodayOnly)
    , m_actions(std::move(actions))
    , m_settings(new TodoCardSettingsStorage(defaults, this))
    , m_createDraft(selectedDate, calendar)
{
    setObjectName(QStringLiteral("TodoFloatingPanelRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    todoApplyDarkPalette(this, TodoScheduleCardMetrics::selectedBlue());
    // Comes last because it reads the members set above. m_activePanel is still empty, so the menu
    // is built; its size is not reported until the first show.
    rebuildContent();
}

TodoFloatingPanelRootView::~TodoFloatingPanelRootView() = default;

// Pages follow the card's size within limits. A 300 × 150 card gives width 296 and heights 360 for
// create and all, 310 for completed and 400 for settings. A 200 × 80 card counts as 104 high and
// gives width 236, with heights 360, 314, 264 and 354. The sort page keeps its height of 268, and
// the menu ignores the card.
QSizeF TodoFloatingPanelRootView::contentSize(std::optional<TodoCardPanel> panel, QSizeF cardSize)
{
    if (!panel)
        return menuSize;
    const double width = std::clamp(cardSize.width() - 4, 236.0, 360.0);
    const double h = std::max(cardSize.height(), 104.0);
    switch (*panel) {
    case TodoCardPanel::create: return {width, std::clamp(h + 210, 360.0, 390.0)};
    case TodoCardPanel::all: return {width, std::clamp(h + 210, 300.0, 430.0)};
    case TodoCardPanel::completed: return {width, std::clamp(h + 160, 250.0, 360.0)};
    case TodoCardPanel::sort: return {width, 268};
    case TodoCardPanel::settings: return {width, std::clamp(h + 250, 330.0, 480.0)};
    }
    return menuSize;
}

QList<TodoTask> TodoFloatingPanelRootView::sortedTasks(QList<TodoTask> tasks, TodoSortMode mode,
                                                       const Calendar &calendar)
{
    // Orders tasks within a day: the due time, or the task's date when it has none. The day itself
    // comes from `date`, even for a task with a due time.
    const auto key = [](const TodoTask &t) { return t.dueTime.value_or(t.date); };
    // The day is compared first in every mode, so timeDesc turns the order around inside a day but
    // leaves the days ascending. The sort is stable: tasks that compare equal keep their incoming
    // order. Each comparison must stay strict, as std::stable_sort requires.
    std::stable_sort(tasks.begin(), tasks.end(), [&](const TodoTask &a, const TodoTask &b) {
        const QDate da = calendar.day(a.date);
        const QDate db = calendar.day(b.date);
        if (da != db)
            return da < db;
        switch (mode) {
        case TodoSortMode::timeAsc: return key(a) < key(b);
        case TodoSortMode::timeDesc: return key(a) > key(b);
        case TodoSortMode::priority:
            // The higher enum value comes first; equal priorities fall back to the earlier time.
            if (a.priority != b.priority)
                return int(a.priority) > int(b.priority);
            return key(a) < key(b);
        case TodoSortMode::createdAt: return a.createdAt < b.createdAt;
        }
        return false;
    });
    return tasks;
}

// Filters before sorting. With showCompleted off, completed tasks never reach the all page,
// whichever status is picked there.
QList<TodoSchedulePreviewItem> TodoFloatingPanelRootView::allTodos(const QList<TodoTask> &tasks,
                                                                   const TodoCardSettings &settings,
                                                                   const Calendar &calendar)
{
    QList<TodoTask> kept;
    for (const TodoTask &task : tasks) {
        if (settings.showCompleted || !task.isCompleted)
            kept.append(task);
    }
    QList<TodoSchedulePreviewItem> items;
    for (const TodoTask &task : sortedTasks(std::move(kept), settings.sortMode, calendar))
        items.append(TodoSchedulePreviewItem::from(task, calendar));
    return items;
}

// Selection and order both come from completedTodoTasks; this step just turns its tasks into
// preview items.
QList<TodoSchedulePreviewItem> TodoFloatingPanelRootView::completedTodos(const QList<TodoTask> &tasks,
                                                                         TodoSortMode mode, const Calendar &calendar)
{
    QList<TodoSchedulePreviewItem> items;
    for (const TodoTask &task : completedTodoTasks(tasks, mode, calendar))
        items.append(TodoSchedulePreviewItem::from(task, calendar));
    return items;
}

QColor TodoFloatingPanelRootView::accentColor() const
{
    return todoAccentColor(m_settings->highlightColorRaw());
}

// Gives nullptr as soon as a page has replaced the menu, since the cast checks what m_content is
// now.
TodoMoreMenuView *TodoFloatingPanelRootView::menu() const
{
    return qobject_cast<TodoMoreMenuView *>(m_content.data());
}

void TodoFloatingPanelRootView::openPanel(TodoCardPanel panel)
{
    // Asks for the size before the page is built. m_activePanel still names the old page here, so
    // the page is passed explicitly; a resize event during this call still lays out the old
    // content at its old size.
    if (m_actions.onSizeChange)
        m_actions.onSizeChange(contentSize(panel, m_cardSize), false);
    // Must be read before the assignment below. An empty m_activePanel differs from every page, so
    // leaving the menu counts as a change; opening the page already shown rebuilds it without the
    // second report.
    const bool changed = m_activePanel != panel;
    m_activePanel = panel;
    rebuildContent();
    // A new page reports its size once more.
    if (changed)
        reportSize();
}

// Updates an open list in place instead of rebuilding it. The menu and the other pages show no
// tasks, so for them storing m_tasks is enough: the next list page is made from it.
void TodoFloatingPanelRootView::setTasks(QList<TodoTask> tasks)
{
    m_tasks = std::move(tasks);
    const TodoCardSettings stored = m_settings->snapshot();
    if (auto *all = qobject_cast<TodoAllListView *>(m_content.data()))
        all->setItems(allTodos(m_tasks, stored, m_calendar));
    else if (auto *completed = qobject_cast<TodoCompletedListView *>(m_content.data()))
        completed->setItems(completedTodos(m_tasks, stored.sortMode, m_calendar));
}

void TodoFloatingPanelRootView::openCreatePanel()
{
    // Starts from a fresh draft on the selected date, dropping the one submitted before. It has to
    // precede openPanel, because makePage copies the draft into the sheet. Calling openPanel with
    // the create page directly keeps the stored draft.
    m_createDraft = TodoCardCreateDraft(m_selectedDate, m_calendar);
    openPanel(TodoCardPanel::create);
}

void TodoFloatingPanelRootView::toggleTodayOnly()
{
    m_showTodayOnly = !m_showTodayOnly;
    // The new value goes out before the close request, so the card hears it first.
    if (m_actions.onTodayOnlyChanged)
        m_actions.onTodayOnlyChanged(m_showTodayOnly);
    if (m_actions.onClose)
        m_actions.onClose();
}

void TodoFloatingPanelRootView::reportSize()
{
    if (m_actions.onSizeChange)
        m_actions.onSizeChange(contentSize(), false);
}

void TodoFloatingPanelRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Just the first show reports; hiding and showing the view again sends nothing.
    if (!m_reportedOnShow) {
        m_reportedOnShow = true;
        reportSize();
    }
}

void TodoFloatingPanelRootView::resizeEvent(QResizeEvent *)
{
    if (m_content) {
        // The content takes its page's size, not this widget's, and fractions round up: a width of
        // 250.5 becomes 251.
        const QSizeF size = contentSize();
        m_content->setGeometry(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height())));
    }
}

void TodoFloatingPanelRootView::rebuildContent()
{
    // The old content may be the sender of the click being handled, so it is hidden at once and
    // deleted when control is back in the event loop.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    QWidget *content = nullptr;
    if (!m_activePanel) {
        TodoMoreMenuView::Actions menu;
        menu.onCreate = [this] { openCreatePanel(); };
        menu.onAll = [this] { openPanel(TodoCardPanel::all); };
        menu.onTodayOnly = [this] { toggleTodayOnly(); };
        menu.onCompleted = [this] { openPanel(TodoCardPanel::completed); };
        menu.onSort = [this] { openPanel(TodoCardPanel::sort); };
        menu.onSettings = [this] { openPanel(TodoCardPanel::settings); };
        content = new TodoMoreMenuView(m_showTodayOnly, std::move(menu), this);
    } else {
        content = makePage(*m_activePanel);
        // makePage creates pages without a parent; from here on the root view owns them, as it
        // does the menu.
        content->setParent(this);
    }
    const QSizeF size = contentSize();
    content->setGeometry(0, 0, int(std::ceil(size.width())), int(std::ceil(size.height())));
    // A child added to a parent that is already visible stays hidden until it is shown.
    content->show();
    m_content = content;
}

QWidget *TodoFloatingPanelRootView::makePage(TodoCardPanel panel)
{
    const QColor accent = accentColor();
    const TodoCardSettings stored = m_settings->snapshot();
    // Copied into the pages; it looks at m_actions when it runs, not when the page is made.
    auto close = [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    };
    switch (panel) {
    case TodoCardPanel::create: {
        auto *sheet = new TodoCreateSheetView(m_createDraft, accent, close,
                                              [this](const TodoCardCreateDraft &draft) {
                                                  // Kept before the callback runs, so createDraft()
                                                  // already returns the submitted draft while the card
                                                  // handles it.
                                                  m_createDraft = draft;
                                                  if (m_actions.onCreate)
                                                      m_actions.onCreate(draft);
                                              },
                                              m_calendar);
        connect(sheet, &TodoCreateSheetView::titleFocusRequested, this, [this] {
            if (m_actions.onTakeKeyboard)
                m_actions.onTakeKeyboard();
        });
        return sheet;
    }
    case TodoCardPanel::all: {
        auto *view = new TodoAllListView(allTodos(m_tasks, stored, m_calendar), accent, close,
                                         [this](const TodoSchedulePreviewItem &item, std::function<void(bool)> done) {
                                             // Without a handler the answer is an immediate false.
                                             // The list then drops the row from its pending set
                                             // and shows the failure note, where silence would
                                             // leave the row blocked.
                                             if (m_actions.onComplete)
                                                 m_actions.onComplete(item, std::move(done));
                                             else if (done)
                                                 done(false);
                                         });
        // The view's constructor takes no calendar, so its first grouping is redone here with the
        // card's.
        view->setCalendar(m_calendar, todoLocaleFirstWeekday());
        return view;
    }
    case TodoCardPanel::completed:
        return new TodoCompletedListView(completedTodos(m_tasks, stored.sortMode, m_calendar), accent, close,
                                         m_actions.onRestore, m_actions.onDelete);
    case TodoCardPanel::sort:
        return new TodoSortMenuView(
            TodoSortMenuView::selectedMode(m_settings->sortModeRaw()), accent,
            [this, close](TodoSortMode mode) {
                // Stored before closing, so the next list page built reads the new mode from its
                // settings snapshot.
                m_settings->setSortModeRaw(todoRawValue(mode));
                close();
            },
            close);
    case TodoCardPanel::settings:
        // This page gets the storage object itself, unlike the lists, which work from a snapshot.
        return new TodoCardSettingsView(m_settings, accent, close, [this] {
            if (m_actions.onOpenSettings)
                m_actions.onOpenSettings();
        });
    }
    // Not reached for a listed page; rebuildContent uses the result without a null check, so a
    // widget is returned anyway.
    return new QWidget;
}
