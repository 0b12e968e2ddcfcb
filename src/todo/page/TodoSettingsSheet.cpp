/*
 * Builds the dialog for the to-do card's settings and binds each control both ways. A control
 * writes its value at once to the storage, or to the home settings for the module switch; their
 * change signals call refresh(), which reads every value back and adjusts the controls and the
 * visibility of cards and rows. Nothing is held back until the dialog closes, so there is no
 * separate step for applying or discarding. The colour picker follows the same pattern on a
 * smaller scale: its chips only report a click, and the highlight moves when setSelection() is
 * called with the new value.
 */
#include "todo/page/TodoSettingsSheet.h"

#include "core/settings/IslandSettings.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppSwitch.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/BoxLayouts.h"
#include "kit/ClearScrollArea.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "todo/TodoCardSettings.h"
#include "todo/TodoTitles.h"
#include "todo/page/TodoPageParts.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One shared colour, created on first use and not during program start-up.
const DynamicColor &sheetOrange()
{
    static const DynamicColor c(AppColor::todoOrange());
    return c;
}

// A capsule button with a colour dot and the colour's name. A click does not mark it as chosen;
// the picker sets that state from outside, so the look follows the stored value and not the last
// click.
class ColorChip final : public QAbstractButton {
public:
    ColorChip(TodoHighlightColor color, QWidget *parent) : QAbstractButton(parent), m_color(color)
    {
        setText(todoDisplayTitle(color));
        setAccessibleName(text());
        // Must come after setText(), because sizeHint() measures the text.
        setFixedSize(sizeHint());
    }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        // Tells assistive tools about the selection, which is otherwise visible only through
        // colours and border.
        setAccessibleDescription(chosen ? QStringLiteral("已选中") : QString());
        update();
    }
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override
    {
        const double w = QFontMetricsF(AppFonts::font(11.5, QFont::DemiBold)).horizontalAdvance(text());
        // Left margin 8, dot 10, gap 5, text, right margin 8. A text 30.2 wide gives 61.2, rounded
        // up to 62 so the last letter is not cut. The font here has to stay the same as in
        // paintEvent(), or the measured width no longer fits the drawn text.
        return {int(std::ceil(8 + 10 + 5 + w + 8)), 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const QColor swatch = TodoHighlightColorPicker::swatchColor(m_color);
        QPainterPath capsule;
        // The radius is half the fixed height of 24, which makes the ends full half circles.
        capsule.addRoundedRect(r, 12, 12);
        painter.fillPath(capsule, (m_chosen ? AppColor::accentSoft() : AppColor::controlFill()).resolve(this));
        const double bw = m_chosen ? 1.0 : 0.5;
        painter.setPen(QPen(m_chosen ? withOpacity(swatch, 0.65) : withOpacity(AppColor::border().resolve(this), 0.6), bw));
        painter.setBrush(Qt::NoBrush);
        // The outline is moved inwards by half its width so that it is not clipped. Chosen, the
        // pen is 1.0 wide, the inset 0.5 and the radius 11.5; otherwise the pen is 0.5, the inset
        // 0.25 and the radius 11.75.
        painter.drawRoundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 12 - bw / 2, 12 - bw / 2);
        // Without this the border pen would also draw a ring around the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(swatch);
        // Centred by height: in a chip 24 high the dot runs from 7 to 17.
        painter.drawEllipse(QRectF(8, r.center().y() - 5, 10, 10));
        painter.setFont(AppFonts::font(11.5, QFont::DemiBold));
        painter.setPen((m_chosen ? AppColor::textPrimary() : AppColor::textSecondary()).resolve(this));
        // The text starts at 23 = 8 + 10 + 5, the same margin, dot and gap that sizeHint() adds
        // up.
        painter.drawText(r.adjusted(23, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    TodoHighlightColor m_color;
    bool m_chosen = false;
};

} // namespace

// ---- colour picker --------------------------------------------------------------------------

QColor TodoHighlightColorPicker::swatchColor(TodoHighlightColor color)
{
    // There is no default branch, so a compiler that checks enum switches can point out a colour
    // added later. A value outside the four cases falls through to an invalid QColor.
    switch (color) {
    case TodoHighlightColor::blue: return srgbColor(0.04, 0.52, 1.0);
    case TodoHighlightColor::purple: return srgbColor(0.6, 0.34, 0.9);
    case TodoHighlightColor::orange: return srgbColor(0.98, 0.55, 0.14);
    case TodoHighlightColor::green: return srgbColor(0.18, 0.72, 0.42);
    }
    return {};
}

TodoHighlightColorPicker::TodoHighlightColorPicker(const QString &selection, QWidget *parent) : QWidget(parent)
{
    auto *line = BoxLayouts::row(this, 6);
    for (TodoHighlightColor color : todoAllCases<TodoHighlightColor>()) {
        auto *chip = new ColorChip(color, this);
        const QString raw = todoRawValue(color);
        // Only announces the raw value. The highlight stays where it is until the owner stores the
        // value and calls setSelection().
        connect(chip, &QAbstractButton::clicked, this, [this, raw] { emit chosen(raw); });
        m_chips.append(chip);
        line->addWidget(chip);
    }
    m_selection = QStringLiteral("\x01"); // differs from any stored text
    setSelection(selection);
}

// Marks the chip whose raw value equals the given text and unmarks the others. A text that matches
// no colour leaves all chips unmarked. An unchanged selection returns early, so repeated refreshes
// do not repaint the chips.
void TodoHighlightColorPicker::setSelection(const QString &raw)
{
    if (raw == m_selection)
        return;
    m_selection = raw;
    const QList<TodoHighlightColor> colors = todoAllCases<TodoHighlightColor>();
    for (int i = 0; i < m_chips.size(); ++i)
        static_cast<ColorChip *>(m_chips[i])->setChosen(todoRawValue(colors[i]) == raw);
}

// ---- sheet ----------------------------------------------------------------------------------

TodoSettingsSheet::TodoSettingsSheet(IslandSettings &settings, TodoCardSettingsStorage *storage, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_storage(storage)
{
    setObjectName(QStringLiteral("todoSettingsSheet"));
    setWindowTitle(QStringLiteral("待办卡片设置"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(560, 560);
    // A storage without a parent becomes the sheet's child and is deleted with it; one that
    // already has a parent stays with that owner.
    if (storage && !storage->parent())
        storage->setParent(this);

    auto *column = BoxLayouts::column(this, 0);

    // Header.
    auto *header = BoxLayouts::row(nullptr, 12, {20, 14, 20, 14});
    header->addWidget(new AppleSettingsIconBadge(QStringLiteral("slider.horizontal.3"), sheetOrange(), 30));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitTextLabel(QStringLiteral("待办卡片设置"), {16, QFont::DemiBold}, AppColor::textPrimary()));
    texts->addWidget(new KitTextLabel(QStringLiteral("自定义灵动岛待办模块的显示密度、排序与提醒方式。"),
                                      {12, QFont::Normal}, AppColor::textSecondary()));
    header->addLayout(texts, 1);
    m_done = new AppButton(AppButtonRole::primary, QStringLiteral("完成"));
    // Every control has already written its value, so accepting only closes the sheet.
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done);
    column->addLayout(header);
    column->addWidget(new InsetDivider(0, 0));

    auto *content = new QWidget;
    auto *cards = BoxLayouts::column(content, 20, {20, 16, 20, 16});

    // Module card.
    auto *module = new SettingsSectionCard(std::nullopt, std::nullopt, std::nullopt);
    auto *moduleRow = new QWidget;
    auto *moduleLine = BoxLayouts::row(moduleRow, 12, {14, 12, 14, 12});
    moduleLine->addWidget(new AppleSettingsIconBadge(QStringLiteral("checklist"), sheetOrange(), 32));
    auto *moduleTexts = new QVBoxLayout;
    moduleTexts->setSpacing(2);
    moduleTexts->addWidget(new KitTextLabel(QStringLiteral("灵动岛待办卡片"), {14, QFont::DemiBold}, AppColor::textPrimary()));
    auto *moduleSubtitle = new KitTextLabel(QStringLiteral("开启后，在灵动岛展开面板中展示你的近期日程与待办。"),
                                            {12, QFont::Normal}, AppColor::textSecondary());
    moduleSubtitle->setWraps(true);
    moduleTexts->addWidget(moduleSubtitle);
    moduleLine->addLayout(moduleTexts, 1);
    moduleLine->addSpacing(12);
    m_moduleSwitch = new AppSwitch;
    m_moduleSwitch->setAccessibleName(QStringLiteral("显示待办卡片"));
    // Set before the signal is connected, so showing the stored state does not write it back.
    m_moduleSwitch->setOnWithoutAnimation(settings.home().showTodoModule());
    connect(m_moduleSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_settings.home().setShowTodoModule(on); });
    moduleLine->addWidget(m_moduleSwitch);
    module->addRow(moduleRow);
    cards->addWidget(module);

    // Creates a toggle row, wires it to its setting and registers it. The row and its reader are
    // appended together, so m_toggles[i] and m_toggleReaders[i] belong to each other; refresh()
    // depends on that. The row also joins m_allRows, which keeps the order on screen for
    // visibleRowTitles().
    auto addToggle = [this](SettingsSectionCard *card, const QString &title, const QString &subtitle,
                            std::function<bool()> read, std::function<void(bool)> write) {
        auto *row = new AppSettingsToggleRow(QString(), title, subtitle, true, true, read());
        connect(row, &AppSettingsToggleRow::toggled, this, [write](bool on) { write(on); });
        m_toggles.append(row);
        // The reader has already supplied the row's initial state above, so it can be moved away
        // here.
        m_toggleReaders.append(std::move(read));
        m_allRows.append(row);
        card->addRow(row);
        return row;
    };
    // The handlers below outlive the constructor and therefore capture this pointer by value.
    // Their connections use the sheet as context and end with it.
    TodoCardSettingsStorage *s = storage;

    auto *display = new SettingsSectionCard(QStringLiteral("卡片显示"),
                                            QStringLiteral("调整灵动岛待办卡片中的信息密度与条数上限"), std::nullopt);
    addToggle(display, QStringLiteral("显示日期选择器"), QStringLiteral("在卡片顶部显示可切换日期"),
              [s] { return s->showDateSelector(); }, [s](bool on) { s->setShowDateSelector(on); });
    addToggle(display, QStringLiteral("显示时间"), QStringLiteral("在任务行展示提醒时间"),
              [s] { return s->showTime(); }, [s](bool on) { s->setShowTime(on); });
    addToggle(display, QStringLiteral("显示标签"), QStringLiteral("展示分组与优先级标签"),
              [s] { return s->showCategory(); }, [s](bool on) { s->setShowCategory(on); });
    addToggle(display, QStringLiteral("显示已完成事项"), QStringLiteral("在卡片列表中保留已完成任务"),
              [s] { return s->showCompleted(); }, [s](bool on) { s->setShowCompleted(on); });
    // Offers the whole numbers 1 to 4. They travel as QVariant and are turned back into int when
    // written; the label is made from the number, so 3 reads "3 项".
    m_maxVisible = new SettingsSegmentedRow(
        QString(), QStringLiteral("最大显示数量"), QStringLiteral("限制灵动岛卡片直接展示的任务条数"),
        {QVariant(1), QVariant(2), QVariant(3), QVariant(4)},
        [](const QVariant &v) { return QStringLiteral("%1 项").arg(v.toInt()); }, true, false,
        QVariant(s->maxVisibleItems()));
    connect(m_maxVisible, &SettingsSegmentedRow::selectionWritten, this,
            [s](const QVariant &v) { s->setMaxVisibleItems(v.toInt()); });
    m_allRows.append(m_maxVisible);
    display->addRow(m_maxVisible);
    cards->addWidget(display);

    auto *sorting = new SettingsSectionCard(QStringLiteral("筛选与排序"), QStringLiteral("设置卡片默认展示范围和排列顺序"),
                                            std::nullopt);
    // Menus exchange raw strings with the storage: the stored text selects the entry, and the
    // chosen entry's text is stored as it is. The sort menu works the same way.
    m_range = new SettingsMenuPicker(TodoSheetParts::rawEntries<TodoDefaultRange>(), s->defaultRangeRaw(), 136);
    m_range->setAccessibleName(QStringLiteral("默认显示范围"));
    connect(m_range, &SettingsMenuPicker::chosen, this, [s](const QString &raw) { s->setDefaultRangeRaw(raw); });
    auto *rangeRow = new SettingsRow(QString(), QStringLiteral("默认显示范围"),
                                     QStringLiteral("展开卡片时默认查看的待办时间范围"), true, true, m_range);
    m_sort = new SettingsMenuPicker(TodoSheetParts::rawEntries<TodoSortMode>(), s->sortModeRaw(), 136);
    m_sort->setAccessibleName(QStringLiteral("默认排序方式"));
    connect(m_sort, &SettingsMenuPicker::chosen, this, [s](const QString &raw) { s->setSortModeRaw(raw); });
    auto *sortRow = new SettingsRow(QString(), QStringLiteral("默认排序方式"),
                                    QStringLiteral("影响灵动岛待办卡片与浮窗的任务顺序"), true, false, m_sort);
    // Added by hand, as only addToggle() registers rows itself. A row left out here would be
    // missing from visibleRowTitles().
    m_allRows << rangeRow << sortRow;
    sorting->addRow(rangeRow);
    sorting->addRow(sortRow);
    cards->addWidget(sorting);

    auto *visual = new SettingsSectionCard(QStringLiteral("视觉与提醒"),
                                           QStringLiteral("自定义强调色、布局密度与临近到期提示"), std::nullopt);
    m_color = new TodoHighlightColorPicker(s->highlightColorRaw());
    // Storing the colour makes the storage report a change, and refresh() then moves the highlight
    // to the clicked chip.
    connect(m_color, &TodoHighlightColorPicker::chosen, this, [s](const QString &raw) { s->setHighlightColorRaw(raw); });
    auto *colorRow = new SettingsRow(QString(), QStringLiteral("高亮颜色"), QStringLiteral("用于选中日期、复选状态与临近提醒"),
                                     true, true, m_color);
    m_allRows.append(colorRow);
    visual->addRow(colorRow);
    addToggle(visual, QStringLiteral("边缘微光"), QStringLiteral("在卡片外缘呈现轻微强调效果"),
              [s] { return s->showEdgeGlow(); }, [s](bool on) { s->setShowEdgeGlow(on); });
    addToggle(visual, QStringLiteral("紧凑模式"), QStringLiteral("收紧卡片行间距，适合较小模块尺寸"),
              [s] { return s->useCompactMode(); }, [s](bool on) { s->setUseCompactMode(on); });
    // This toggle also governs the row below it: refresh() shows the lead time only while the
    // badge is on.
    m_badgeRow = addToggle(visual, QStringLiteral("显示临近提醒标识"), QStringLiteral("任务即将到期时在条目旁展示提示"),
                           [s] { return s->showReminderBadge(); }, [s](bool on) { s->setShowReminderBadge(on); });
    QList<SettingsMenuPicker::Entry> dueSoon;
    // The minutes serve as the menu's keys in decimal form: 15 becomes "15" on the way in, and
    // toInt() turns it back into 15 when it is chosen.
    for (int minutes : {5, 15, 30, 60})
        dueSoon.append({QString::number(minutes), todoMinutesText(minutes)});
    m_dueSoon = new SettingsMenuPicker(dueSoon, QString::number(s->dueSoonMinutes()), 112);
    m_dueSoon->setAccessibleName(QStringLiteral("临近到期提前量"));
    connect(m_dueSoon, &SettingsMenuPicker::chosen, this, [s](const QString &raw) { s->setDueSoonMinutes(raw.toInt()); });
    m_dueSoonRow = new SettingsRow(QString(), QStringLiteral("临近到期提前量"),
                                   QStringLiteral("距离提醒多少分钟内进入临近状态"), true, false, m_dueSoon);
    m_allRows.append(m_dueSoonRow);
    visual->addRow(m_dueSoonRow);
    cards->addWidget(visual);
    // Takes up the spare height, so the module card stays at the top when the other cards are
    // hidden.
    cards->addStretch(1);
    // These are the cards that disappear when the module is off. The module card is not among
    // them, since its switch is needed to turn the module on again.
    m_cards << display << sorting << visual;

    // Only the cards scroll. The header with its button lies outside the scroll area and stays in
    // view within the fixed height.
    auto *scroll = ClearScrollArea::make(nullptr);
    ClearScrollArea::setContent(scroll, content);
    column->addWidget(scroll, 1);

    // Listening to the sources and not to the controls means that changes made elsewhere to the
    // same objects appear here too.
    connect(&settings.home(), &HomeSettings::showTodoModuleChanged, this, &TodoSettingsSheet::refresh);
    connect(storage, &TodoCardSettingsStorage::changed, this, &TodoSettingsSheet::refresh);
    // Also sets the first visibility of the cards and the lead-time row, which the code above
    // leaves open.
    refresh();
}

TodoSettingsSheet::~TodoSettingsSheet() = default;

// Copies the stored values into the controls. It runs after each reported change, including those
// the controls cause themselves. Clicking a toggle writes the value, the storage reports it, and
// this function finds the row already in the right state.
void TodoSettingsSheet::refresh()
{
    if (!m_storage)
        return;
    const bool moduleOn = m_settings.home().showTodoModule();
    // Setting only on a difference keeps the round trip from going on: an unconditional set could
    // emit toggled again and write once more.
    if (m_moduleSwitch->isChecked() != moduleOn)
        m_moduleSwitch->setOnWithoutAnimation(moduleOn);
    for (SettingsSectionCard *card : std::as_const(m_cards))
        card->setVisible(moduleOn);
    for (int i = 0; i < m_toggles.size(); ++i) {
        // Reads through the function stored at the same index as the row, so a new toggle needs no
        // line of its own here.
        const bool on = m_toggleReaders[i]();
        if (m_toggles[i]->isOn() != on)
            m_toggles[i]->setOn(on);
    }
    m_maxVisible->setSelection(QVariant(m_storage->maxVisibleItems()));
    m_range->setCurrent(m_storage->defaultRangeRaw());
    m_sort->setCurrent(m_storage->sortModeRaw());
    m_color->setSelection(m_storage->highlightColorRaw());
    m_dueSoon->setCurrent(QString::number(m_storage->dueSoonMinutes()));
    // Separate from the card's visibility: with the module on and the badge off, the card stays
    // and only this row goes.
    m_dueSoonRow->setVisible(m_storage->showReminderBadge());
}

// Lists the row titles in screen order, worked out from the settings and not from isVisible(),
// which is false for every row until the dialog is on screen. With the module off the list is
// empty. With it on there are 12 titles, or 11 when the reminder badge is off, because the
// lead-time row is skipped.
QStringList TodoSettingsSheet::visibleRowTitles() const
{
    QStringList titles;
    if (!m_settings.home().showTodoModule())
        return titles;
    for (SettingsRow *row : m_allRows) {
        if (row == m_dueSoonRow && !m_storage->showReminderBadge())
            continue;
        titles << row->title();
    }
    return titles;
}

// Finds a row by its exact displayed title, so changing a title also changes the key for callers.
// Only rows made by addToggle() are searched; for the module switch, a menu row or an unknown
// title the result is null.
AppSettingsToggleRow *TodoSettingsSheet::toggleRow(const QString &title) const
{
    for (AppSettingsToggleRow *row : m_toggles) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

// Return and Enter close the sheet like its button. Other keys go to QDialog, where Escape
// rejects; the settings are the same after either, because they were written as they changed.
void TodoSettingsSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TodoSettingsSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColor::pageBackground().resolve(this));
}
