/*
 * Builds a scrolling page of setting controls over a storage object and keeps the two in step.
 * Each control starts from the storage's current value and gets a callback that writes the new
 * value straight back. The storage's `changed` signal runs refresh(), which reads the values back
 * into the controls and recolours the accented ones. The header and the button below the scroll
 * area stay outside the scrolling part.
 */
#include "todo/panel/TodoCardSettingsView.h"

#include "todo/TodoCardSettings.h"
#include "todo/panel/TodoCardRecords.h"
#include "todo/panel/TodoSettingsControls.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A titled group of rows on the row background.
class TodoSettingsSection final : public QWidget {
public:
    TodoSettingsSection(const QString &title, QWidget *parent)
        : QWidget(parent)
    {
        // The title goes into the layout here, so rows passed to add() later line up below it in
        // the order of the calls.
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(9, 9, 9, 9);
        m_layout->setSpacing(5);
        auto *label = new QLabel(title, this);
        label->setFont(TodoPanelStyle::font(10, QFont::Bold));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, TodoPanelStyle::white(0.36));
        label->setPalette(p);
        m_layout->addWidget(label);
    }
    void add(QWidget *row) { m_layout->addWidget(row); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        TodoPanelStyle::paintRowBackground(painter, rect());
    }

private:
    QVBoxLayout *m_layout = nullptr;
};

} // namespace

TodoCardSettingsView::TodoCardSettingsView(TodoCardSettingsStorage *storage, const QColor &accent,
                                           std::function<void()> onClose, std::function<void()> onOpenFullSettings,
                                           QWidget *parent)
    : TodoGlassPage(22, 14, parent)
    , m_storage(storage)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the glass page's inset is the only margin
    column->setSpacing(12);
    m_header = new TodoPanelHeader(QStringLiteral("卡片设置"), QStringLiteral("显示、筛选、排序与视觉"), onClose, this);
    column->addWidget(m_header);

    auto *content = new QWidget;
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(10);
    QScrollArea *scroll = todoPanelScrollArea(this, content);
    // The sections keep the page's whole width: on the narrowest panel the
    // pickers' titles have just room for their words.
    todoFloatScrollBar(scroll);
    // The stretch of 1 gives the scroll area the spare height, while the header above and the
    // button below keep their own.
    column->addWidget(scroll, 1);

    // The callbacks below hold this plain pointer, not the guarded `m_storage`. The storage must
    // not be null, as its values are read during construction, and it must live as long as the
    // controls can be operated.
    TodoCardSettingsStorage *s = storage;
    // Takes a setting as a pair of member pointers, its getter and its setter. The helper captures
    // by reference because it runs only inside this constructor; the lambdas it creates outlive
    // the constructor, so they copy `s`, `read` and `write`.
    auto addToggle = [&](TodoSettingsSection *section, const QString &title, bool (TodoCardSettingsStorage::*read)() const,
                         void (TodoCardSettingsStorage::*write)(bool)) {
        auto *toggle = new TodoSettingsToggle(title, (s->*read)(), accent, [s, write](bool on) { (s->*write)(on); },
                                              section);
        section->add(toggle);
        m_toggles.append(toggle);
        // Appended together with the switch, so index i means the same setting in both lists;
        // refresh() pairs them by that index. A switch added to one list alone would shift the
        // values of those after it.
        m_toggleReaders.append([s, read] { return (s->*read)(); });
    };

    auto *display = new TodoSettingsSection(QStringLiteral("显示设置"), content);
    addToggle(display, QStringLiteral("显示日期选择器"), &TodoCardSettingsStorage::showDateSelector,
              &TodoCardSettingsStorage::setShowDateSelector);
    addToggle(display, QStringLiteral("显示时间"), &TodoCardSettingsStorage::showTime,
              &TodoCardSettingsStorage::setShowTime);
    addToggle(display, QStringLiteral("显示标签"), &TodoCardSettingsStorage::showCategory,
              &TodoCardSettingsStorage::setShowCategory);
    addToggle(display, QStringLiteral("显示已完成事项"), &TodoCardSettingsStorage::showCompleted,
              &TodoCardSettingsStorage::setShowCompleted);
    m_stepper = new TodoCountStepper(QStringLiteral("最大显示数量："), s->maxVisibleItems(), 1, 4,
                                     [s](int value) { s->setMaxVisibleItems(value); }, display);
    display->add(m_stepper);
    sections->addWidget(display);

    auto *filter = new TodoSettingsSection(QStringLiteral("筛选设置"), content);
    // The three raw pickers pass the stored text through as it is: the storage's raw value selects
    // the option and the picked raw value is written back. The enum type only supplies the list of
    // options.
    m_range = new TodoRawPicker(QStringLiteral("默认显示范围"), todoRawOptions<TodoDefaultRange>(), s->defaultRangeRaw(),
                                [s](const QString &raw) { s->setDefaultRangeRaw(raw); }, filter);
    filter->add(m_range);
    sections->addWidget(filter);

    auto *sorting = new TodoSettingsSection(QStringLiteral("排序设置"), content);
    m_sort = new TodoRawPicker(QStringLiteral("默认排序方式"), todoRawOptions<TodoSortMode>(), s->sortModeRaw(),
                               [s](const QString &raw) { s->setSortModeRaw(raw); }, sorting);
    sorting->add(m_sort);
    sections->addWidget(sorting);

    auto *visual = new TodoSettingsSection(QStringLiteral("视觉设置"), content);
    m_color = new TodoRawPicker(QStringLiteral("高亮颜色"), todoRawOptions<TodoHighlightColor>(), s->highlightColorRaw(),
                                [s](const QString &raw) { s->setHighlightColorRaw(raw); }, visual);
    visual->add(m_color);
    addToggle(visual, QStringLiteral("边缘光"), &TodoCardSettingsStorage::showEdgeGlow,
              &TodoCardSettingsStorage::setShowEdgeGlow);
    addToggle(visual, QStringLiteral("紧凑模式"), &TodoCardSettingsStorage::useCompactMode,
              &TodoCardSettingsStorage::setUseCompactMode);
    sections->addWidget(visual);

    auto *reminders = new TodoSettingsSection(QStringLiteral("提醒设置"), content);
    addToggle(reminders, QStringLiteral("显示提醒标识"), &TodoCardSettingsStorage::showReminderBadge,
              &TodoCardSettingsStorage::setShowReminderBadge);
    m_dueSoon = new TodoDueSoonPicker(s->dueSoonMinutes(), {5, 15, 30, 60},
                                      [s](int minutes) { s->setDueSoonMinutes(minutes); }, reminders);
    reminders->add(m_dueSoon);
    sections->addWidget(reminders);
    // Takes up leftover height, so on a tall panel the sections stay packed at the top instead of
    // spreading apart.
    sections->addStretch();

    m_openFull = new TodoPanelButton(QStringLiteral("打开完整设置"), TodoPanelButtonRole::secondary, accent,
                                     TodoPanelButton::Size::compact, this);
    column->addWidget(m_openFull);
    // The header received `onClose` earlier, so moving both functions into this lambda is possible
    // only because nothing later in the constructor uses them. Either may be empty and is then
    // skipped.
    connect(m_openFull, &QAbstractButton::clicked, this,
            [onClose = std::move(onClose), onOpenFullSettings = std::move(onOpenFullSettings)] {
                if (onClose)
                    onClose();
                if (onOpenFullSettings)
                    onOpenFullSettings();
            });

    // Connected last because refresh() uses the stepper, the pickers and the button without null
    // checks; they must all exist before the first signal arrives.
    connect(storage, &TodoCardSettingsStorage::changed, this, &TodoCardSettingsView::refresh);
}

TodoSettingsToggle *TodoCardSettingsView::toggle(const QString &title) const
{
    // Compares the full title and returns the first match. The titles are the displayed words, so
    // rewording a switch also changes the key it is found by.
    for (auto *toggle : m_toggles) {
        if (toggle->title() == title)
            return toggle;
    }
    return nullptr;
}

void TodoCardSettingsView::refresh()
{
    // The guarded pointer becomes null when the storage is destroyed, which turns a late call into
    // a no-op.
    if (!m_storage)
        return;
    // Every value is read again on each change, since the handler does not look at which setting
    // changed. A new control has to be added here too, or it will keep showing its old value after
    // an edit made elsewhere.
    for (int i = 0; i < m_toggles.size(); ++i)
        m_toggles.at(i)->setOn(m_toggleReaders.at(i)());
    m_stepper->setValue(m_storage->maxVisibleItems());
    m_range->setSelection(m_storage->defaultRangeRaw());
    m_sort->setSelection(m_storage->sortModeRaw());
    m_color->setSelection(m_storage->highlightColorRaw());
    m_dueSoon->setSelection(m_storage->dueSoonMinutes());
    // The highlight colour chosen here shows on the page at once.
    const QColor accent = todoAccentColor(m_storage->highlightColorRaw());
    // The switches and the button are the controls that were given the accent at construction, so
    // they are the ones to update here.
    for (TodoSettingsToggle *toggle : std::as_const(m_toggles))
        toggle->setAccentColor(accent);
    m_openFull->setAccentColor(accent);
}
