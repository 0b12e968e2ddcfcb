/*
 * Builds the small controls of the panel's settings and forms: menu pickers, an on/off switch with
 * its titled row, and a number stepper. The three pickers share one menu button, which knows only
 * titles and a checked index; it reports a chosen index, and the picker maps that back to its own
 * value, updates the face and then runs its callback. Setting a value from code goes through the
 * same display update but does not run the callback, so a caller can load stored values without
 * being told of them as changes.
 */
#include "todo/panel/TodoSettingsControls.h"

#include "foundation/AnimatedValue.h"
#include "core/text/TextNormalization.h"
#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/KeyboardReturn.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

// A picker's title beside its menu button (`available` wide): on one line
// when it fits, else broken between two words ("默认显示" / "范围", never
// "默认显" / "示范围"): the label is made as wide as the longest run of
// whole words that fits, so its lines break there.
void fitPickerTitle(QLabel *title, int available)
{
    const QString text = title->text();
    const QFontMetricsF metrics(title->font());
    // The layout can leave no room or less than none while the row is very narrow, so the width is
    // kept at 1 or more.
    int width = std::max(available, 1);
    if (metrics.horizontalAdvance(text) > available) {
        double widest = 0;
        for (int at : wordBoundaries(text)) {
            // A boundary at either end of the text would not split it, so only inner ones count.
            if (at <= 0 || at >= text.size())
                continue;
            const double w = metrics.horizontalAdvance(text.left(at));
            if (w <= available)
                widest = std::max(widest, w);
        }
        // With no boundary that fits, the full available width stays and the label wraps as it
        // can. Rounding up cannot pass `available`, since that is a whole number and the widest
        // run is no wider.
        if (widest > 0)
            width = int(std::ceil(widest));
    }
    // This runs from resize events, so an unchanged width is not set again, which spares the
    // layout needless work.
    if (title->maximumWidth() != width)
        title->setMaximumWidth(width);
}

// The row of a picker: the title, a flexible space, the menu button.
QLabel *addPickerRow(QWidget *picker, const QString &text, QWidget *face)
{
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    // The resize handlers of the pickers subtract this same 10 when they work out the title's
    // room, so the two must change together.
    row->setSpacing(10);
    auto *label = new QLabel(text, picker);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    // Takes up the room left over once the title has reached the maximum width set by
    // fitPickerTitle, which keeps the button at the trailing end.
    row->addStretch(0);
    row->addWidget(face);
    return label;
}
void styleLabel(QLabel *label, double size, QFont::Weight weight, double opacity)
{
    // Titles are shown literally, so characters that look like markup are not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(TodoPanelStyle::font(size, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, TodoPanelStyle::white(opacity));
    label->setPalette(p);
}

QLabel *makeLabel(const QString &text, double size, QFont::Weight weight, double opacity, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    styleLabel(label, size, weight, opacity);
    return label;
}
} // namespace

// --- TodoMenuPickerButton ---

TodoMenuPickerButton::TodoMenuPickerButton(Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_keyboard(new ClickedControlKeyboard(this))
{
    // A click focuses the button itself, not the page around it.
    setFocusPolicy(Qt::ClickFocus);
    HandCursor::install(this);
    // The inline button has a fixed height but follows its text in width through sizeHint; the
    // settings looks are 132 wide whatever the text, which is why long titles are fitted when
    // painting.
    if (look == Look::inline_) {
        setFixedHeight(30);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        setFixedSize(132, 30);
    }
    connect(this, &QAbstractButton::clicked, this, &TodoMenuPickerButton::openMenu);
}

void TodoMenuPickerButton::setEntries(const QStringList &titles, int checkedIndex)
{
    // Only stored here: the menu is built afresh from these values on each opening. An index of -1
    // leaves every entry unchecked.
    m_titles = titles;
    m_checked = checkedIndex;
}

void TodoMenuPickerButton::setFaceText(const QString &text)
{
    setText(text);
    // The inline look derives its size hints from the text, so the layout has to ask for them
    // again.
    updateGeometry();
    update();
}

QSize TodoMenuPickerButton::sizeHint() const
{
    if (m_look != Look::inline_)
        return {132, 30};
    // A text 20 wide needs 56 in all and gets the preferred 70; one 40 wide needs 76 and gets 76.
    return {qMax(70, minimumSizeHint().width()), 30};
}

QSize TodoMenuPickerButton::minimumSizeHint() const
{
    if (m_look != Look::inline_)
        return {132, 30};
    // The face's content whole: below its 70 where a narrow row asks for it.
    const QFontMetricsF fm(TodoPanelStyle::font(12, QFont::DemiBold));
    // Left padding, text, gap, chevron and right padding. The font, the gap of 7 and the chevron's
    // 8.8, rounded up to 9, have to match what paintEvent uses for the inline look, or the text
    // would be shrunk at its minimum width.
    return {int(std::ceil(10 + fm.horizontalAdvance(text()) + 7 + 9 + 10)), 30};
}

QMenu *TodoMenuPickerButton::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (int i = 0; i < m_titles.size(); ++i) {
        QAction *action = menu->addAction(m_titles.at(i));
        action->setCheckable(true);
        action->setChecked(i == m_checked);
        // Each action carries its own index by value, so entries with equal titles stay distinct.
        // The check mark is not moved here; the owning picker does that by calling setEntries
        // after `chosen`.
        connect(action, &QAction::triggered, this, [this, i] { emit chosen(i); });
    }
    return menu;
}

void TodoMenuPickerButton::openMenu()
{
    QMenu *menu = buildMenu(this);
    // popup() returns at once while the menu is still open, so the menu has to delete itself when
    // it closes. Without this, one menu per click would pile up under the button.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    todoApplyDarkPalette(menu, AppColor::selectionBlue());
    // What had the keyboard before the click (the create page's title) has
    // it back when the menu closes, its caret where it was.
    m_keyboard->giveBackAfter(menu);
    menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

void TodoMenuPickerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (m_look == Look::inline_)
        painter.fillPath(Painting::continuousRoundedRect(r, 9), TodoPanelStyle::white(0.055));
    else
        TodoPanelStyle::paintRoundedBackground(painter, r, 9, 0.055, 0.045, 0.7);
    const bool inlineLook = m_look == Look::inline_;
    const double spacing = inlineLook ? 7 : 8;
    const double chevronSize = 8.8;
    const QRectF content = r.adjusted(10, 0, -10, 0);
    // The text gets what the chevron and gap leave over: in a settings button 132 wide, 112 remain
    // inside the padding and 95.2 of those go to the text.
    const QRectF textRect(content.left(), content.top(), content.width() - spacing - chevronSize, content.height());
    const QFont f = inlineLook ? TodoPanelStyle::font(12, QFont::DemiBold) : TodoPanelStyle::font(11.5, QFont::Medium);
    // Inline text may shrink to 0.82 and settings text to 0.86 before it is elided; the look
    // without shrinking keeps its full size and is elided straight away.
    const double minimumScale = m_look == Look::settings ? 0.86 : inlineLook ? 0.82 : 1.0;
    TodoPanelStyle::drawFittedText(painter, textRect, text(), f, TodoPanelStyle::white(0.82),
                                   Qt::AlignLeft | Qt::AlignVCenter, minimumScale);
    const QPointF chevronCenter(content.right() - chevronSize / 2, r.center().y());
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(chevronSize, chevronCenter),
                          QStringLiteral("chevron.up.chevron.down"), TodoPanelStyle::white(inlineLook ? 0.5 : 0.55));
}

// --- TodoRawPicker ---

TodoRawPicker::TodoRawPicker(const QString &title, const QList<TodoPickerOption> &options, const QString &selection,
                             std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    m_face = new TodoMenuPickerButton(TodoMenuPickerButton::Look::settings, this);
    m_title = addPickerRow(this, title, m_face);
    styleLabel(m_title, 11, QFont::DemiBold, 0.64);
    connect(m_face, &TodoMenuPickerButton::chosen, this, [this, onSelect = std::move(onSelect)](int index) {
        // The index comes from the menu's entries, which setSelection builds from m_options in the
        // same order, so it can be used directly once it is in range.
        if (index < 0 || index >= m_options.size())
            return;
        const QString raw = m_options.at(index).raw;
        // The picker shows the new choice before the callback runs, so code called from there
        // already sees the updated state. Choosing the current entry again also runs the callback.
        setSelection(raw);
        if (onSelect)
            onSelect(raw);
    });
    // Fills the menu and the face from the start; onSelect is not called for this initial value.
    setSelection(selection);
}

QString TodoRawPicker::selectedTitle(const QList<TodoPickerOption> &options, const QString &selection)
{
    for (const auto &option : options) {
        if (option.raw == selection)
            return option.title;
    }
    // An unknown value is shown as its raw text instead of leaving the face blank.
    return selection;
}

void TodoRawPicker::setSelection(const QString &selection)
{
    m_selection = selection;
    QStringList titles;
    // Stays -1 when no option has this raw value, so the menu opens with nothing checked.
    int checked = -1;
    for (int i = 0; i < m_options.size(); ++i) {
        titles.append(m_options.at(i).title);
        if (m_options.at(i).raw == selection)
            checked = i;
    }
    m_face->setEntries(titles, checked);
    m_face->setFaceText(selectedTitle(m_options, selection));
}

void TodoRawPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The title's room is the row's width without the spacing and the button. A row 240 wide
    // leaves 240 - 10 - 132 = 98.
    fitPickerTitle(m_title, width() - 10 - m_face->width());
}

// --- TodoDueSoonPicker ---

TodoDueSoonPicker::TodoDueSoonPicker(int selection, const QList<int> &values, std::function<void(int)> onSelect,
                                     QWidget *parent)
    : QWidget(parent)
    , m_values(values)
{
    m_face = new TodoMenuPickerButton(TodoMenuPickerButton::Look::settingsNoShrink, this);
    m_title = addPickerRow(this, QStringLiteral("即将到期"), m_face);
    styleLabel(m_title, 11, QFont::DemiBold, 0.64);
    connect(m_face, &TodoMenuPickerButton::chosen, this, [this, onSelect = std::move(onSelect)](int index) {
        if (index < 0 || index >= m_values.size())
            return;
        const int minutes = m_values.at(index);
        setSelection(minutes);
        if (onSelect)
            onSelect(minutes);
    });
    setSelection(selection);
}

void TodoDueSoonPicker::setSelection(int minutes)
{
    m_selection = minutes;
    QStringList titles;
    for (int value : m_values)
        titles.append(todoMinutesText(value));
    // A duration outside the offered values gives -1 and so no check mark, while the face still
    // shows its text.
    m_face->setEntries(titles, int(m_values.indexOf(minutes)));
    m_face->setFaceText(todoMinutesText(minutes));
}

void TodoDueSoonPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPickerTitle(m_title, width() - 10 - m_face->width());
}

// --- TodoInlinePicker ---

TodoInlinePicker::TodoInlinePicker(const QString &title, const QStringList &titles, int selectedIndex,
                                   std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_titles(titles)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Together with the stretch at the end, this keeps the title and button centred as a pair.
    row->addStretch();
    row->addWidget(makeLabel(title, 12, QFont::DemiBold, 0.78, this));
    m_face = new TodoMenuPickerButton(TodoMenuPickerButton::Look::inline_, this);
    row->addWidget(m_face);
    row->addStretch();
    connect(m_face, &TodoMenuPickerButton::chosen, this, [this, onSelect = std::move(onSelect)](int index) {
        if (index < 0 || index >= m_titles.size())
            return;
        setSelectedIndex(index);
        if (onSelect)
            onSelect(index);
    });
    setSelectedIndex(selectedIndex);
}

void TodoInlinePicker::setSelectedIndex(int index)
{
    m_index = index;
    m_face->setEntries(m_titles, index);
    // value() returns an empty string for an index out of range, so -1 stands for no selection and
    // leaves the face blank.
    m_face->setFaceText(m_titles.value(index));
}

// --- TodoAccentSwitch ---

TodoAccentSwitch::TodoAccentSwitch(const QColor &accent, QWidget *parent)
    : QAbstractButton(parent)
    , m_accent(accent)
    , m_knob(new AnimatedValue(0, this))
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(38, 20);
    HandCursor::install(this);
    connect(m_knob, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    // The knob's position, 0 for off and 1 for on, follows the checked state and drives all the
    // painting; the animation repaints through `changed`.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_silent)
            m_knob->setWithoutAnimation(on ? 1 : 0);
        else
            m_knob->set(on ? 1 : 0, Animation::easeOut(0.14));
        update();
    });
}

TodoAccentSwitch::~TodoAccentSwitch() = default;

void TodoAccentSwitch::setOnWithoutAnimation(bool on)
{
    // setChecked emits `toggled` synchronously, so the flag must be set around the call for the
    // handler above to jump instead of slide.
    m_silent = true;
    setChecked(on);
    // setChecked emits nothing when the state is already right, so the knob is also placed here;
    // this ends a slide still under way.
    m_knob->setWithoutAnimation(on ? 1 : 0);
    m_silent = false;
}

bool TodoAccentSwitch::hitButton(const QPoint &pos) const
{
    // Clicks in the corners outside the rounded track do not count as hits.
    return Painting::capsule(rect()).contains(pos);
}

void TodoAccentSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clamped so that colours and knob stay within their end states whatever the animated value.
    const double p = qBound(0.0, m_knob->value(), 1.0);
    const QRectF track = rect();
    const QColor onFill = withOpacity(m_accent, 0.82);
    QColor offFill = TodoPanelStyle::white(0.12);
    painter.fillPath(Painting::capsule(track), mixColor(offFill, onFill, p));
    Painting::strokeCapsuleInside(painter, track,
                                  mixColor(TodoPanelStyle::white(0.08), withOpacity(m_accent, 0.38), p),
                                  0.7);
    // The knob is 14 wide with a margin of 3 on both sides. In a track of 38 it travels 18, from x
    // = 3 when off to x = 21 when on.
    const double knobX = 3 + p * (track.width() - 14 - 6);
    const QRectF knob(knobX, 3, 14, 14);
    Painting::drawShadow(painter, knob, -1, {QColor(0, 0, 0, int(0.22 * 255)), 2, QPointF(0, 1)});
    painter.setPen(Qt::NoPen);
    painter.setBrush(TodoPanelStyle::white(0.76 + 0.2 * p));
    painter.drawEllipse(knob);
}

// --- TodoSettingsToggle ---

void TodoAccentSwitch::setAccentColor(const QColor &accent)
{
    if (accent == m_accent)
        return;
    // Both fills and the outline are derived from the accent on each paint, so storing it and
    // repainting is enough.
    m_accent = accent;
    update();
}

void TodoSettingsToggle::setAccentColor(const QColor &accent)
{
    m_switch->setAccentColor(accent);
}

TodoSettingsToggle::TodoSettingsToggle(const QString &title, bool isOn, const QColor &accent,
                                       std::function<void(bool)> onToggle, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label = makeLabel(title, 11, QFont::DemiBold, 0.7, this);
    m_label->setWordWrap(true);
    row->addWidget(m_label, 1);
    m_switch = new TodoAccentSwitch(accent, this);
    m_switch->setOnWithoutAnimation(isOn);
    row->addWidget(m_switch);
    // `clicked` comes from the user, whereas setChecked emits only `toggled`; so setOn and the
    // initial value above do not reach onToggle.
    connect(m_switch, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)](bool on) {
        if (onToggle)
            onToggle(on);
    });
}

void TodoSettingsToggle::setOn(bool on)
{
    // A switch already in the wanted state is left alone, so setting the value the user has just
    // clicked does not cut its slide short.
    if (m_switch->isChecked() != on)
        m_switch->setOnWithoutAnimation(on);
}

bool TodoSettingsToggle::isOn() const
{
    return m_switch->isChecked();
}

QString TodoSettingsToggle::title() const
{
    return m_label->text();
}

// --- TodoCountStepper ---

TodoCountStepper::TodoCountStepper(const QString &prefix, int value, int minimum, int maximum,
                                   std::function<void(int)> onChange, QWidget *parent)
    : QWidget(parent)
    , m_prefix(prefix)
    , m_value(value)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_onChange(std::move(onChange))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Created empty because refresh() writes the text; that call has to come last, once the label
    // and both buttons exist.
    m_label = makeLabel(QString(), 11, QFont::DemiBold, 0.7, this);
    row->addWidget(m_label, 1);
    auto makeButton = [this](const QString &symbol) {
        auto *button = new TodoSymbolButton(symbol, 9, TodoPanelStyle::white(0.7), QSize(24, 20), this);
        button->setBackground(TodoSymbolButton::Background::rounded, TodoPanelStyle::white(0.07), 6);
        return button;
    };
    m_minus = makeButton(QStringLiteral("minus"));
    m_plus = makeButton(QStringLiteral("plus"));
    row->addWidget(m_minus);
    row->addWidget(m_plus);
    connect(m_minus, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { step(1); });
    refresh();
}

QString TodoCountStepper::labelText() const
{
    return m_prefix + QString::number(m_value);
}

void TodoCountStepper::setValue(int value)
{
    // Stored without clamping and without calling onChange; the limits apply when a button is
    // pressed.
    m_value = value;
    refresh();
}

void TodoCountStepper::step(int delta)
{
    // Clamping also brings an outside value back into range: with limits 1 to 10 and a value of
    // 14, minus gives 13, which becomes 10. When the result equals the current value, nothing is
    // redrawn or reported.
    const int next = qBound(m_minimum, m_value + delta, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    if (m_onChange)
        m_onChange(m_value);
}

void TodoCountStepper::refresh()
{
    m_label->setText(labelText());
    // A button is disabled at its limit, so with equal limits both are off.
    m_minus->setEnabled(m_value > m_minimum);
    m_plus->setEnabled(m_value < m_maximum);
}
