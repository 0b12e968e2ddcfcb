/*
 * Builds the rows of the notification page: a header with a switch, a slider over a list of texts,
 * a grid of chips, a menu picker and a pair of time menus. Each row shows the choice it was given
 * and reports a user's edit by a signal; it saves nothing itself. The slider and menu rows show
 * the new choice before they emit, while a chip grid changes its chips when setSelectedOptions()
 * is called. The setters for selections put a stored choice back on screen without emitting the
 * row's own signal. The shared frame paints the divider, and the rows lay out their content above
 * it.
 */
#include "notifications/page/NotificationSettingsRows.h"

#include "kit/AppColor.h"
#include "kit/AppSwitch.h"
#include "kit/AppFonts.h"
#include "kit/KitEnvironment.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/Painting.h"
#include "kit/settings/SettingsSliderRow.h"
#include "kit/SymbolView.h"
#include "kit/Theme.h"
#include "kit/settings/AppleSettingsSlider.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsRow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int dividerSpace = 1; // the 0.5-point hairline, in whole pixels of layout

// Labels made here shorten at the right end when room is tight, so a long title gives way to the
// control beside it.
KitTextLabel *textLabel(const QString &text, double size, QFont::Weight weight, const DynamicColor &color)
{
    auto *label = new KitTextLabel(text, {size, weight, true}, color);
    label->setElideMode(Qt::ElideRight);
    return label;
}

// `AppTypography.rowTitle`.
KitTextLabel *rowTitleLabel(const QString &text, const DynamicColor &color)
{
    return textLabel(text, 13.5, QFont::Medium, color);
}

// The same text fills both halves of an entry, so what the menu shows is also exactly the text
// that is reported and stored.
QList<SettingsMenuPicker::Entry> entries(const QStringList &options)
{
    QList<SettingsMenuPicker::Entry> list;
    for (const QString &option : options)
        list.append({option, option});
    return list;
}

// The value chip of a discrete slider: the stored text, lit while the
// slider has focus; a click focuses the slider.
class SliderValueChip final : public QWidget {
public:
    // Both pointers are borrowed. The row creates the slider and this chip and puts both into its
    // own layout, so the three live together.
    SliderValueChip(NotificationDiscreteSliderRow *row, AppleSettingsSlider *slider)
        : m_row(row), m_slider(slider)
    {
        setMinimumSize(52, 22);
        setToolTip(QStringLiteral("点击选中后按住键盘 ↑ / ↓ 方向键增减"));
        setObjectName(QStringLiteral("valueChip"));
    }
    void setText(const QString &text)
    {
        m_text = text;
        // The size hint depends on the text, so the layout has to ask for it again; a repaint
        // alone would leave a longer text in the old width.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(AppFonts::font(KitEnvironment::fontPreference(this), 12.5, QFont::Medium));
        // The 12 added here are the 6 pixels that paintEvent leaves on each side, and both must
        // use the same font. A text 50.3 wide gives 62.3, rounded up to 63; a text 30 wide gives
        // 42 and is raised to 52.
        return {std::max(52, int(std::ceil(metrics.horizontalAdvance(m_text) + 12))), 22};
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_row->focusSlider();
        event->accept();
    }
    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        if (m_slider->isFocused())
            SettingsSliderValueBox::paintAccent(painter, box, style);
        painter.setFont(AppFonts::font(KitEnvironment::fontPreference(this), 12.5, QFont::Medium));
        painter.setPen(AppColor::accent().resolve(style));
        painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, m_text);
    }

private:
    NotificationDiscreteSliderRow *m_row;
    AppleSettingsSlider *m_slider;
    QString m_text;
};

// One chip of a chip grid.
class OptionChip final : public QWidget {
public:
    OptionChip(const QString &option, bool selected, std::function<void()> onClick)
        : m_option(option), m_onClick(std::move(onClick))
    {
        // The option text doubles as the object name, which is how NotificationChipGridRow::chip()
        // finds the chip again.
        setObjectName(option);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(34);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(6);
        m_symbol = new SymbolView({}, 12, AppColor::accent());
        m_text = textLabel(option, 12, QFont::Medium, AppColor::textSecondary());
        m_check = new SymbolView(QStringLiteral("checkmark"), 9.5, AppColor::accent());
        layout->addWidget(m_symbol);
        layout->addWidget(m_text, 1);
        layout->addWidget(m_check);
        // Must come after the three child widgets exist, because setSelected writes to each of
        // them. It also gives the leading symbol its first image.
        setSelected(selected);
    }
    bool isSelected() const { return m_selected; }
    QString symbol() const { return m_symbol->symbol(); }
    // Restyles the chip and nothing more. A click does not come through here by itself: it runs
    // m_onClick, and the owner answers with the new selection.
    void setSelected(bool selected)
    {
        m_selected = selected;
        m_symbol->setSymbol(NotificationChipGridRow::chipSymbol(m_option, selected));
        m_symbol->setColor(selected ? AppColor::accent() : AppColor::textTertiary());
        m_text->setFontSpec({12, selected ? QFont::DemiBold : QFont::Medium, true});
        m_text->setColor(selected ? AppColor::textPrimary() : AppColor::textSecondary());
        m_check->setVisible(selected);
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and inside the chip, so a user who presses and then drags off the chip
        // takes the click back.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        const KitStyle style = KitStyle::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        Painting::fillRounded(painter, box, 8.5,
                              m_selected ? AppColor::accentSoft().resolve(style)
                                         : withOpacity(AppColor::controlFill().resolve(style), 0.6));
        if (m_selected)
            Painting::strokeInside(painter, box, 8.5, AppColor::accentBorder().resolve(style), 0.95);
        else
            Painting::strokeInside(painter, box, 8.5, withOpacity(AppColor::border().resolve(style), 0.65), 0.6);
    }

private:
    QString m_option;
    std::function<void()> m_onClick;
    bool m_selected = false;
    SymbolView *m_symbol = nullptr;
    KitTextLabel *m_text = nullptr;
    SymbolView *m_check = nullptr;
};

} // namespace

// MARK: - Frame

NotificationRowFrame::NotificationRowFrame(bool showsDivider, double dividerLeading, double dividerTrailing,
                                           QWidget *parent)
    : QWidget(parent), m_showsDivider(showsDivider), m_dividerLeading(dividerLeading),
      m_dividerTrailing(dividerTrailing)
{
}

void NotificationRowFrame::paintEvent(QPaintEvent *)
{
    if (!m_showsDivider)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColor::divider().resolve(this));
    // The line takes the bottom half point of the row. In a row 400 wide with insets 14 and 14 it
    // starts at x = 14 and is 372 wide. Several rows add dividerSpace to their bottom margin so
    // that content does not reach it.
    painter.drawRect(QRectF(m_dividerLeading, height() - 0.5, width() - m_dividerLeading - m_dividerTrailing, 0.5));
}

// MARK: - Master header

NotificationMasterHeaderRow::NotificationMasterHeaderRow(const QString &icon, const DynamicColor &iconColor,
                                                         const QString &title, bool isOn, bool showsDivider,
                                                         QWidget *parent)
    : NotificationRowFrame(showsDivider, 14, 14, parent), m_iconColor(iconColor)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 11, 14, 11 + (showsDivider ? dividerSpace : 0));
    layout->setSpacing(12);
    m_badge = new AppleSettingsIconBadge(icon, iconColor, 30);
    m_title = textLabel(title, 14, QFont::DemiBold, AppColor::textPrimary());
    m_switch = new AppSwitch;
    m_switch->setAccessibleName(title);
    layout->addWidget(m_badge);
    layout->addWidget(m_title, 1);
    layout->addSpacing(12);
    layout->addWidget(m_switch);
    // Set before the connection below, so that showing the initial state cannot be reported as a
    // toggle by the user.
    setOn(isOn);
    connect(m_switch, &AppSwitch::clicked, this, [this](bool on) {
        updateBadge();
        emit toggled(on);
    });
}

QString NotificationMasterHeaderRow::title() const { return m_title->text(); }
bool NotificationMasterHeaderRow::isOn() const { return m_switch->isChecked(); }

void NotificationMasterHeaderRow::setOn(bool on)
{
    if (m_switch->isChecked() != on)
        m_switch->setOnWithoutAnimation(on);
    // Runs even when the switch already had this state. The badge is created in its full colour,
    // so a header that starts switched off depends on this call to be muted.
    updateBadge();
}

void NotificationMasterHeaderRow::updateBadge()
{
    m_badge->setColor(m_switch->isChecked() ? m_iconColor : DynamicColor(withOpacity(AppColor::mutedSymbol(), 0.6)));
}

// MARK: - Discrete slider

NotificationDiscreteSliderRow::NotificationDiscreteSliderRow(const QString &icon, const QString &title,
                                                             const QStringList &options, const QString &selection,
                                                             bool isSubRow, bool showsDivider, QWidget *parent)
    : NotificationRowFrame(showsDivider, 14, 14, parent), m_options(options), m_selection(selection),
      m_isSubRow(isSubRow)
{
    // A sub-row is indented to 50 and is lower, 38 instead of 44, to read as a detail of the row
    // above. The divider pixel is added to both the margin and the minimum height.
    const int vertical = isSubRow ? 8 : 10;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(isSubRow ? 50 : 14, vertical, 14, vertical + (showsDivider ? dividerSpace : 0));
    layout->setSpacing(12);
    setMinimumHeight((isSubRow ? 38 : 44) + (showsDivider ? dividerSpace : 0));
    if (!icon.isEmpty())
        layout->addWidget(new SettingsRowIconTile(icon));
    m_title = isSubRow ? textLabel(title, 12.5, QFont::Medium, AppColor::textSecondary())
                       : rowTitleLabel(title, AppColor::textPrimary());
    layout->addWidget(m_title, 1);
    layout->addSpacing(12);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    // Slider positions are list indexes: five options give the range 0 to 4 in steps of 1. The
    // upper end is at least 1, so a list with one option or none still gives the slider a range
    // that is not empty.
    m_slider = new AppleSettingsSlider(sliderIndex(options, selection), 0, std::max<double>(options.size() - 1, 1), 1,
                                       regularTrackWidth);
    m_slider->setAccessibleName(title);
    auto *chip = new SliderValueChip(this, m_slider);
    chip->setText(selection);
    m_chip = chip;
    controls->addWidget(m_slider);
    controls->addWidget(m_chip);
    layout->addLayout(controls);
    // The chip looks at the slider's focus while it paints, so a change of focus has to trigger a
    // repaint for the highlight to appear or go.
    connect(m_slider, &AppleSettingsSlider::focusChanged, m_chip, qOverload<>(&QWidget::update));
    connect(m_slider, &AppleSettingsSlider::valueEdited, this, [this](double value) {
        // An edit that lands on the stored choice writes nothing, but the thumb may stand between
        // two stops. With choice 2 stored, a value of 2.3 rounds to 2 and the slider is set back
        // to 2.
        const std::optional<QString> written = writtenOption(m_options, m_selection, value);
        // The thumb always shows the stored choice's position.
        if (written) {
            setSelection(*written);
            emit selectionWritten(*written);
        } else {
            m_slider->setValue(sliderIndex(m_options, m_selection));
        }
    });
}

double NotificationDiscreteSliderRow::sliderIndex(const QStringList &options, const QString &selection)
{
    const qsizetype index = options.indexOf(selection);
    // A stored text that is not among the options puts the thumb at the first stop, while the chip
    // goes on showing the stored text.
    return index < 0 ? 0 : double(index);
}

// The option an edit selects, or nothing when there is no change to store. With a stored text
// outside the list, every stop differs from it, so even an edit at position 0 writes the first
// option.
std::optional<QString> NotificationDiscreteSliderRow::writtenOption(const QStringList &options,
                                                                     const QString &selection, double value)
{
    // Both tests must precede the lines below: an empty list would make the upper bound of the
    // clamp -1, under its lower bound, and a value that is not finite has no index to convert to.
    if (options.isEmpty() || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value); // halves away from zero
    // With three options, 1.5 rounds to 2 and picks the last one; 7 is clamped to 2 and picks the
    // same.
    const auto index = qsizetype(std::clamp(rounded, 0.0, double(options.size() - 1)));
    if (options[index] == selection)
        return std::nullopt;
    return options[index];
}

QString NotificationDiscreteSliderRow::title() const { return m_title->text(); }

// Brings the remembered choice, the thumb and the chip into step. It is used for edits and for
// choices set from outside, so it leaves emitting selectionWritten to the edit handler.
void NotificationDiscreteSliderRow::setSelection(const QString &selection)
{
    m_selection = selection;
    m_slider->setValue(sliderIndex(m_options, selection));
    // The cast relies on the constructor, which puts a SliderValueChip into m_chip.
    static_cast<SliderValueChip *>(m_chip)->setText(selection);
}

void NotificationDiscreteSliderRow::setLayoutTier(SettingsLayoutTier tier)
{
    m_slider->setTrackWidth(tier == SettingsLayoutTier::compact ? compactTrackWidth : regularTrackWidth);
}

bool NotificationDiscreteSliderRow::isSliderFocused() const { return m_slider->isFocused(); }

void NotificationDiscreteSliderRow::focusSlider() { m_slider->setFocus(Qt::MouseFocusReason); }

// MARK: - Chip grid

NotificationChipGridRow::NotificationChipGridRow(const QString &icon, const QString &title, const QStringList &options,
                                                 const QSet<QString> &selectedOptions, int columnCount,
                                                 bool showsDivider, QWidget *parent)
    : NotificationRowFrame(showsDivider, 14, 14, parent), m_options(options), m_selected(selectedOptions),
      m_columns(std::max(columnCount, 1))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new SymbolView(icon, 12.5, AppColor::accent()));
    header->addWidget(rowTitleLabel(title, AppColor::textPrimary()), 1);
    m_count = new KitTextLabel({}, {11, QFont::Medium, true}, AppColor::textTertiary());
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_count->setMonospacedDigits(true);
    header->addSpacing(4);
    header->addWidget(m_count);
    layout->addLayout(header);
    m_gridHolder = new QWidget;
    m_grid = new QGridLayout(m_gridHolder);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    layout->addWidget(m_gridHolder);
    // The title is kept as the object name and title() reads it back from there, so giving the row
    // another object name would also change its title.
    setObjectName(title);
    // Comes last because it fills m_grid, shows or hides m_gridHolder and writes m_count, which
    // all have to exist by now.
    rebuildGrid();
}

// Finds the symbol by the complete option text, spaces around the slash included. An option whose
// text differs from the table falls back to a circle, filled with a checkmark when selected; the
// listed symbols are the same in both states.
QString NotificationChipGridRow::chipSymbol(const QString &option, bool isSelected)
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("强降雨 / 积水"), QStringLiteral("cloud.heavyrain.fill")},
        {QStringLiteral("大风 / 台风"), QStringLiteral("wind")},
        {QStringLiteral("高温 / 干热"), QStringLiteral("thermometer.sun.fill")},
        {QStringLiteral("低温 / 雨雪冰冻"), QStringLiteral("snowflake")},
        {QStringLiteral("雷电 / 冰雹"), QStringLiteral("cloud.bolt.fill")},
        {QStringLiteral("其他严重天气"), QStringLiteral("exclamationmark.triangle.fill")},
        {QStringLiteral("今天有雨"), QStringLiteral("umbrella.fill")},
        {QStringLiteral("一小时内可能下雨"), QStringLiteral("clock.badge.exclamationmark")},
        {QStringLiteral("降雨概率超过阈值"), QStringLiteral("drop.fill")},
    };
    for (const auto &[text, symbol] : table) {
        if (text == option)
            return symbol;
    }
    return isSelected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

int NotificationChipGridRow::lineCount(int count, int columns)
{
    // Adding columns - 1 rounds the division up: 9 options in 2 columns give 10 / 2 = 5 lines, 6
    // in 3 give 8 / 3 = 2, and no options in 3 give 2 / 3 = 0.
    return (count + columns - 1) / std::max(columns, 1);
}

QString NotificationChipGridRow::title() const { return objectName(); }

void NotificationChipGridRow::setColumnCount(int columns)
{
    // Raised to 1 before the comparison, so asking for 0 columns while one is shown changes
    // nothing.
    columns = std::max(columns, 1);
    if (columns == m_columns)
        return;
    m_columns = columns;
    // This deletes the chips and makes new ones from m_selected, so a pointer obtained from chip()
    // or cell() must not be kept across a change of the column count.
    rebuildGrid();
}

// Restyles the existing chips in place, without a rebuild, so this can follow directly on a click
// that a chip has just reported.
void NotificationChipGridRow::setSelectedOptions(const QSet<QString> &selected)
{
    m_selected = selected;
    for (const QString &option : m_options) {
        if (auto *c = static_cast<OptionChip *>(chip(option)))
            c->setSelected(selected.contains(option));
    }
    m_count->setText(countText());
}

QString NotificationChipGridRow::countText() const
{
    return QString::number(m_selected.size()) + QStringLiteral(" / ") + QString::number(m_options.size());
}

QWidget *NotificationChipGridRow::chip(const QString &option) const
{
    // Searching direct children leaves out the symbols and labels inside the chips. The type test
    // keeps a filler cell from being returned for an option that happens to have the same name.
    for (QWidget *child : m_gridHolder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == option && dynamic_cast<OptionChip *>(child))
            return child;
    }
    return nullptr;
}

QWidget *NotificationChipGridRow::cell(int line, int column) const
{
    QLayoutItem *item = m_grid->itemAtPosition(line, column);
    // A position without an item gives null. A filler cell counts as an item, so its plain widget
    // is returned.
    return item ? item->widget() : nullptr;
}

int NotificationChipGridRow::lineCountShown() const { return m_options.isEmpty() ? 0 : m_grid->rowCount(); }

void NotificationChipGridRow::rebuildGrid()
{
    // takeAt hands the layout item to the caller, and deleting the item does not delete the widget
    // it holds, so both are deleted here.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // QGridLayout keeps its columns after their items are gone. Going from 3 columns to 2, the
    // third would otherwise keep its stretch of 1 and hold a share of the width empty.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, 0);
    const int lines = lineCount(int(m_options.size()), m_columns);
    for (int line = 0; line < lines; ++line) {
        for (int column = 0; column < m_columns; ++column) {
            const int index = line * m_columns + column;
            QWidget *cellWidget = nullptr;
            if (index < m_options.size()) {
                const QString option = m_options[index];
                // The option is captured by value because the chip outlives this loop. The
                // callback leaves m_selected alone; the chip changes its look once the new set
                // arrives.
                cellWidget = new OptionChip(option, m_selected.contains(option), [this, option] {
                    emit optionToggled(option);
                });
            } else {
                cellWidget = new QWidget;
                cellWidget->setObjectName(QStringLiteral("filler"));
                // Sized like a chip in width, so the last line keeps the same columns as the lines
                // above it.
                cellWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            }
            m_grid->addWidget(cellWidget, line, column);
        }
    }
    for (int column = 0; column < m_columns; ++column)
        m_grid->setColumnStretch(column, 1);
    // A hidden widget takes no part in the box layout, so a row without options shows its header
    // without an empty grid below.
    m_gridHolder->setVisible(lines > 0);
    m_count->setText(countText());
}

// MARK: - Menu picker

NotificationMenuPickerRow::NotificationMenuPickerRow(const QString &title, const QStringList &options,
                                                     const QString &selection, bool showsDivider, QWidget *parent)
    : NotificationRowFrame(showsDivider, 26, 14, parent)
{
    auto *layout = new QHBoxLayout(this);
    // The left margin matches the divider inset of 26 given to the frame, so the line starts under
    // the title.
    layout->setContentsMargins(26, 7, 14, 7 + (showsDivider ? dividerSpace : 0));
    layout->setSpacing(12);
    setMinimumHeight(38 + (showsDivider ? dividerSpace : 0));
    m_title = textLabel(title, 12.5, QFont::Medium, AppColor::textSecondary());
    m_picker = new SettingsMenuPicker(entries(options), selection, 136);
    m_picker->setAccessibleName(title);
    layout->addWidget(m_title, 1);
    layout->addSpacing(12);
    layout->addWidget(m_picker);
    connect(m_picker, &SettingsMenuPicker::chosen, this, [this](const QString &value) {
        // Shown before it is reported, so a listener that reads the row finds the new choice
        // already in place.
        m_picker->setCurrent(value);
        emit selectionWritten(value);
    });
}

QString NotificationMenuPickerRow::title() const { return m_title->text(); }
void NotificationMenuPickerRow::setSelection(const QString &selection) { m_picker->setCurrent(selection); }

// MARK: - Time range

NotificationTimeRangeRow::NotificationTimeRangeRow(const QString &title, const QStringList &startOptions,
                                                   const QStringList &endOptions, const QString &startSelection,
                                                   const QString &endSelection, bool showsDivider, QWidget *parent)
    : NotificationRowFrame(showsDivider, 14, 14, parent)
{
    // The two times are not compared here. An end that is not after the start, such as 22:00 to
    // 07:00, passes through unchanged, and NotificationRules reads it as a window across midnight.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(26, 7, 14, 7 + (showsDivider ? dividerSpace : 0));
    layout->setSpacing(12);
    setMinimumHeight(38 + (showsDivider ? dividerSpace : 0));
    m_title = textLabel(title, 12.5, QFont::Medium, AppColor::textSecondary());
    m_start = new SettingsMenuPicker(entries(startOptions), startSelection, 88);
    m_start->setAccessibleName(QStringLiteral("开始时间"));
    m_end = new SettingsMenuPicker(entries(endOptions), endSelection, 88);
    m_end->setAccessibleName(QStringLiteral("结束时间"));
    layout->addWidget(m_title, 1);
    layout->addSpacing(12);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(m_start);
    // A word that never shortens: an elided label gives its room to the title.
    auto *to = textLabel(QStringLiteral("至"), 12, QFont::Medium, AppColor::textTertiary());
    to->setElideMode(Qt::ElideNone);
    to->setSizePolicy(QSizePolicy::Fixed, to->sizePolicy().verticalPolicy());
    pair->addWidget(to);
    pair->addWidget(m_end);
    layout->addLayout(pair);
    // Each menu reports through its own signal, so changing one end of the window does not write
    // the other.
    connect(m_start, &SettingsMenuPicker::chosen, this, [this](const QString &value) {
        m_start->setCurrent(value);
        emit startWritten(value);
    });
    connect(m_end, &SettingsMenuPicker::chosen, this, [this](const QString &value) {
        m_end->setCurrent(value);
        emit endWritten(value);
    });
}

QString NotificationTimeRangeRow::title() const { return m_title->text(); }

// Shows both stored times together without emitting startWritten or endWritten itself.
void NotificationTimeRangeRow::setSelections(const QString &start, const QString &end)
{
    m_start->setCurrent(start);
    m_end->setCurrent(end);
}
