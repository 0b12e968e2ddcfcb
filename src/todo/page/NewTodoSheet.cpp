/*
 * Builds the modal sheet for a new to-do and keeps its widgets in step with one NewTodoSheetState.
 * A user's edit goes to a setter of the state, the state signals a change, and refresh() writes
 * the values, colours, messages and button states back to the widgets. The event filter adds what
 * the widgets' signals do not cover: which numeric field has the focus, and presses on the frames
 * around the fields. The sheet neither stores the to-do nor closes itself: it hands a draft to
 * onSave or asks through onCancel, and goes away when dismiss() is called.
 */
#include "todo/page/NewTodoSheet.h"

#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppSurface.h"
#include "kit/AppSwitch.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/BoxLayouts.h"
#include "kit/ClearScrollArea.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "todo/TodoTitles.h"
#include "todo/page/TodoPageParts.h"
#include "todo/page/TodoTextInputBridges.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using Field = NewTodoSheetState::NumericField;
using Option = NewTodoSheetState::TimeOption;

namespace {

// The field is returned without a parent; adding it to a layout gives it an owner. Its own frame
// and the native focus ring are off because the surroundings draw the focus: a frame's border or
// the title's underline.
QLineEdit *plainField(double size, QFont::Weight weight)
{
    auto *field = new QLineEdit;
    field->setFrame(false);
    field->setFont(AppFonts::font(size, weight));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    return field;
}

// setText() would put the cursor at the end and drop the selection and undo history, so equal text
// is left alone. Otherwise the old position is kept within the new length: cursor 4 in "2024"
// becomes 2 when the text turns into "20".
void setTextKeepingCursor(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const int cursor = field->cursorPosition();
    field->setText(text);
    field->setCursorPosition(qMin(cursor, int(text.size())));
}

// resolve() gives a fixed colour for the field as it is now, so the palette does not follow later
// changes by itself; refresh() calls this again each time.
void setFieldColor(QLineEdit *field, const DynamicColor &color)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, color.resolve(field));
    // The placeholder follows the scheme too (the application palette's
    // is a dark grey, unreadable on the dark sheet).
    palette.setColor(QPalette::PlaceholderText, AppColor::textTertiary().resolve(field));
    field->setPalette(palette);
}

// The raw number travels as text, and the picker's handler in buildAttributesCard() turns it back
// with toInt().
QList<SettingsMenuPicker::Entry> priorityEntries()
{
    QList<SettingsMenuPicker::Entry> entries;
    for (TodoPriority p : todoAllPriorities())
        entries.append({QString::number(todoRawValue(p)), todoDisplayTitle(p)});
    return entries;
}

} // namespace

NewTodoSheet::NewTodoSheet(const QDateTime &initialDate, std::function<void()> onCancel,
                           std::function<void(const TodoTaskDraft &)> onSave, QWidget *parent)
    : QDialog(parent), m_state(new NewTodoSheetState(initialDate, Calendar::current(), this)),
      m_onCancel(std::move(onCancel)), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("newTodoSheet"));
    setWindowTitle(QStringLiteral("新建待办"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(520, 650);

    // The header and footer keep their places while the cards scroll between them; the scroll area
    // has the only stretch in this column and takes the remaining height.
    auto *column = BoxLayouts::column(this, 0);
    column->addWidget(buildHeader());

    auto *content = new QWidget;
    auto *cards = BoxLayouts::column(content, 12, {18, 14, 18, 14});
    cards->addWidget(buildContentCard());
    cards->addWidget(buildAttributesCard());
    cards->addWidget(buildScheduleCard());
    cards->addWidget(buildReminderCard());
    // Takes up spare height, so short content stays at the top instead of spreading the cards
    // apart.
    cards->addStretch(1);
    auto *scroll = ClearScrollArea::make(nullptr);
    ClearScrollArea::setContent(scroll, content);
    column->addWidget(scroll, 1);
    column->addWidget(buildFooter());

    m_outsideClicks = new OutsideClickFocusDismissal(this);
    m_arrowKeys = new NumericArrowKeyFilter(this);
    // The step goes to the field the state names as focused, not to a widget. refresh() switches
    // the filter on only while there is such a field.
    m_arrowKeys->setOnStep([this](int delta) { return m_state->stepFocusedNumericField(delta); });

    // Connected after the cards and footer are built, since refresh() uses their widgets without
    // null checks.
    connect(m_state, &NewTodoSheetState::changed, this, &NewTodoSheet::refresh);
    connect(m_state, &NewTodoSheetState::focusedNumericFieldChanged, this, [this] {
        // A preset cleared the numeric focus: the field gives up the keyboard.
        if (!m_state->focusedNumericField()) {
            // Needed because the preset buttons take no focus themselves: without this the field
            // would keep the keyboard although the state no longer counts it as focused.
            for (QLineEdit *field : std::as_const(m_numeric)) {
                if (field->hasFocus())
                    field->clearFocus();
            }
        }
    });
    // The first fill: the state's initial date, time and choices reach the widgets here.
    refresh();
}

NewTodoSheet::~NewTodoSheet() = default;

// The close button only asks through onCancel, like the footer's cancel button; the sheet stays
// open until its owner dismisses it.
QWidget *NewTodoSheet::buildHeader()
{
    auto *header = new QWidget;
    auto *outer = BoxLayouts::column(header, 0);
    auto *line = BoxLayouts::row(nullptr, 12, {20, 14, 20, 14});
    line->addWidget(new AppleSettingsIconBadge(QStringLiteral("checklist"), TodoStyle::orange(), 32));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitTextLabel(QStringLiteral("新建待办"), {17, QFont::DemiBold}, TodoStyle::primaryText()));
    texts->addWidget(
        new KitTextLabel(QStringLiteral("设置任务内容、日期与提醒"), {12, QFont::Normal}, TodoStyle::secondaryText()));
    line->addLayout(texts);
    line->addStretch(1);
    m_close = new AppButton(AppButtonRole::icon);
    m_close->setSymbol(QStringLiteral("xmark"), 12);
    m_close->setLabelColor(TodoStyle::secondaryText());
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    line->addWidget(m_close);
    outer->addLayout(line);
    outer->addWidget(new InsetDivider(0, 0));
    return header;
}

QWidget *NewTodoSheet::buildContentCard()
{
    QVBoxLayout *column = nullptr;
    // card() returns the outer widget and hands back the column inside it, which is where the rows
    // go.
    QWidget *card = TodoSheetParts::card(&column);
    column->setSpacing(0);
    column->addWidget(TodoSheetParts::caption(QStringLiteral("任务内容")));
    column->addSpacing(4);
    m_title = plainField(18, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("todoTitleField"));
    m_title->setPlaceholderText(QStringLiteral("输入待办标题…"));
    m_title->setFixedHeight(40);
    // The filter sees the title's focus changes, which recolour the underline in refresh().
    m_title->installEventFilter(this);
    // textEdited is sent for the user's edits and not for setText(), so refresh() can write to the
    // field without the value coming back as an edit. The other line edits rely on the same rule.
    connect(m_title, &QLineEdit::textEdited, m_state, &NewTodoSheetState::setTitle);
    column->addWidget(m_title);
    m_titleUnderline = new InsetDivider(0, 0);
    column->addWidget(m_titleUnderline);
    column->addSpacing(10);
    auto *notesRow = new QHBoxLayout;
    notesRow->setSpacing(8);
    auto *bubble = new SymbolView(QStringLiteral("text.bubble"), 13, AppColor::textTertiary(), QSize(16, 18));
    notesRow->addWidget(bubble, 0, Qt::AlignTop);
    m_notes = new TodoNotesEditor(QStringLiteral("添加备注（可选）"));
    m_notes->setObjectName(QStringLiteral("todoNotesEditor"));
    m_notes->setFixedHeight(52);
    connect(m_notes, &TodoNotesEditor::boundTextEdited, m_state, &NewTodoSheetState::setNotes);
    notesRow->addWidget(m_notes, 1);
    column->addLayout(notesRow);
    return card;
}

QWidget *NewTodoSheet::buildAttributesCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *card = TodoSheetParts::card(&column);
    column->addWidget(TodoSheetParts::caption(QStringLiteral("任务属性")));
    m_categoryPicker = new SettingsMenuPicker(TodoSheetParts::rawEntries<TodoCategory>(), todoRawValue(TodoCategory::none), 132);
    m_categoryPicker->setAccessibleName(QStringLiteral("分组"));
    connect(m_categoryPicker, &SettingsMenuPicker::chosen, this, [this](const QString &raw) {
        // A raw value that matches no category falls back to none.
        m_state->setCategory(todoFromRawValue<TodoCategory>(raw).value_or(TodoCategory::none));
    });
    column->addWidget(TodoSheetParts::row(QStringLiteral("folder"), QStringLiteral("分组"), QStringLiteral("组织任务"),
                                          m_categoryPicker));
    column->addWidget(TodoSheetParts::divider());
    // The starting value only fills the picker until the constructor's refresh() sets the state's
    // priority.
    m_priorityPicker = new SettingsMenuPicker(priorityEntries(), QStringLiteral("0"), 132);
    m_priorityPicker->setAccessibleName(QStringLiteral("优先级"));
    connect(m_priorityPicker, &SettingsMenuPicker::chosen, this, [this](const QString &raw) {
        // As with the category, a number that matches no priority has a fallback, here normal.
        m_state->setPriority(todoPriorityFromRawValue(raw.toInt()).value_or(TodoPriority::normal));
    });
    column->addWidget(TodoSheetParts::row(QStringLiteral("exclamationmark.circle"), QStringLiteral("优先级"),
                                          QStringLiteral("设置处理顺序"), m_priorityPicker));
    return card;
}

// Makes one framed date field and enters it in both maps: m_numeric for its text and focus,
// m_numericFrames for its border and for presses on the frame. The hour and minute are built
// separately and appear in m_numeric only.
QWidget *NewTodoSheet::numericInput(Field field, const QString &suffix, int width)
{
    auto *frame = new TodoRoundedFrame(8);
    frame->setFixedSize(width, 32);
    frame->setToolTip(QStringLiteral("点击选中后可输入，或按住键盘 ↑ / ↓ 方向键增减"));
    auto *line = BoxLayouts::row(frame, 3, {8, 0, 8, 0});
    QLineEdit *edit = plainField(13.5, QFont::DemiBold);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setObjectName(QStringLiteral("numericField%1").arg(int(field)));
    edit->installEventFilter(this);
    // The field and its frame are both watched: the field for focus, the frame for presses that
    // land beside the text.
    frame->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
        m_state->setNumericText(field, text);
    });
    line->addWidget(edit, 1);
    line->addWidget(new KitTextLabel(suffix, {11.5, QFont::Medium}, TodoStyle::secondaryText()));
    m_numeric.insert(field, edit);
    m_numericFrames.insert(field, frame);
    return frame;
}

// The date row, the time row and the validation messages share this card. The time row holds the
// preset buttons and, at its end, the custom box with hour and minute.
QWidget *NewTodoSheet::buildScheduleCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *card = TodoSheetParts::card(&column);

    auto *dateControl = new QWidget;
    auto *dateLine = BoxLayouts::row(dateControl, 6);
    dateLine->addWidget(numericInput(Field::year, QStringLiteral("年"), 80));
    dateLine->addWidget(numericInput(Field::month, QStringLiteral("月"), 54));
    dateLine->addWidget(numericInput(Field::day, QStringLiteral("日"), 54));
    column->addWidget(TodoSheetParts::row(QStringLiteral("calendar"), QStringLiteral("日期"),
                                          QStringLiteral("选择年月日"), dateControl));
    column->addWidget(TodoSheetParts::divider());

    auto *options = new TodoRoundedFrame(9);
    options->setLook(AppColor::controlFill(), withOpacity(AppColor::border().light(), 0.7), 0.6);
    // Of the 286, the margins take 4 and the custom box 74. The presets share the remaining 208
    // equally, less 2 for each gap.
    options->setFixedSize(286, 40);
    auto *optionLine = BoxLayouts::row(options, 2, {2, 2, 2, 2});
    for (Option option : NewTodoSheetState::presets()) {
        auto *button = new AppButton(AppButtonRole::quiet, NewTodoSheetState::title(option));
        button->setFixedHeight(35);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click leaves the focus to the state: chooseTimeOption() runs, and the constructor's
        // handler takes the keyboard from a numeric field if the state has let go of it.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, [this, option] { m_state->chooseTimeOption(option); });
        m_optionButtons.insert(option, button);
        optionLine->addWidget(button, 1);
    }
    auto *custom = new TodoRoundedFrame(7);
    custom->setFixedSize(74, 35);
    // A press on the box itself, outside the two fields, also chooses the custom time.
    custom->installEventFilter(this);
    auto *customColumn = BoxLayouts::column(custom, 0, {0, 1, 0, 1});
    m_customCaption = new KitTextLabel(QStringLiteral("自定义"), {10, QFont::DemiBold}, TodoStyle::primaryText());
    m_customCaption->setAlignment(Qt::AlignCenter);
    // Lets presses on the caption fall through to the box, whose filter handles them; the colon
    // does the same.
    m_customCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    customColumn->addWidget(m_customCaption, 0, Qt::AlignHCenter);
    // The hour, ":" and the minute sit together in the middle of the box.
    auto *timeLine = new QHBoxLayout;
    timeLine->setSpacing(1);
    timeLine->addStretch(1);
    for (Field field : {Field::hour, Field::minute}) {
        QLineEdit *edit = plainField(11, QFont::DemiBold);
        edit->setObjectName(QStringLiteral("numericField%1").arg(int(field)));
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedSize(18, 18);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) {
            m_state->setNumericText(field, text);
        });
        // Entered in m_numeric, so these two get the same text, focus and arrow-key handling as
        // the date fields.
        m_numeric.insert(field, edit);
        timeLine->addWidget(edit);
        if (field == Field::hour) {
            auto *colon = new KitTextLabel(QStringLiteral(":"), {11, QFont::DemiBold}, TodoStyle::primaryText());
            colon->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A fixed width keeps the colon from taking part in the stretch, so the three parts
            // stay close together.
            colon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            timeLine->addWidget(colon);
        }
    }
    timeLine->addStretch(1);
    customColumn->addLayout(timeLine);
    m_customControl = custom;
    optionLine->addWidget(custom);
    column->addWidget(TodoSheetParts::row(QStringLiteral("clock"), QStringLiteral("时间"),
                                          QStringLiteral("选择时分"), options));

    m_messages = new QWidget;
    auto *messages = BoxLayouts::column(m_messages, 4, {38, 0, 0, 0});
    // The loop goes over the addresses of the members, so each pass creates one message row and
    // stores its label and row in the matching pair.
    for (auto [label, row] : {std::pair{&m_dateMessage, &m_dateMessageRow}, std::pair{&m_timeMessage, &m_timeMessageRow}}) {
        auto *messageRow = new QWidget;
        auto *lineLayout = BoxLayouts::row(messageRow, 6);
        lineLayout->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 11,
                                                 AppColor::destructive(), QSize(14, 14)));
        *label = new KitTextLabel(QString(), {12, QFont::DemiBold}, AppColor::destructive());
        lineLayout->addWidget(*label);
        lineLayout->addStretch(1);
        *row = messageRow;
        messages->addWidget(messageRow);
    }
    // The container is hidden as a whole when there is no message, so that its place in the column
    // goes too.
    column->addWidget(m_messages);
    return card;
}

QWidget *NewTodoSheet::buildReminderCard()
{
    QVBoxLayout *column = nullptr;
    QWidget *card = TodoSheetParts::card(&column);
    m_alarm = new AppSwitch;
    m_alarm->setAccessibleName(QStringLiteral("到期时提醒"));
    // toggled is also sent when code changes the switch, unlike textEdited, which is why refresh()
    // compares before setting it.
    connect(m_alarm, &QAbstractButton::toggled, m_state, &NewTodoSheetState::setHasAlarm);
    column->addWidget(TodoSheetParts::row(QStringLiteral("bell.badge"), QStringLiteral("到期时提醒"),
                                          QStringLiteral("开启后，任务到期将发送提醒"), m_alarm));
    column->addWidget(TodoSheetParts::divider());
    auto *locationFrame = new TodoRoundedFrame(7.5);
    locationFrame->setLook(AppColor::controlFill(), AppColor::border(), 0.6);
    locationFrame->setFixedSize(156, 30);
    auto *line = BoxLayouts::row(locationFrame, 6, {10, 0, 10, 0});
    line->addWidget(
        new SymbolView(QStringLiteral("mappin.and.ellipse"), 11.5, AppColor::textTertiary(), QSize(14, 14)));
    m_location = plainField(12.5, QFont::Medium);
    m_location->setObjectName(QStringLiteral("todoLocationField"));
    m_location->setPlaceholderText(QStringLiteral("添加位置"));
    m_location->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The location goes to the state as typed; this sheet applies no check of its own to it.
    connect(m_location, &QLineEdit::textEdited, m_state, &NewTodoSheetState::setLocation);
    line->addWidget(m_location, 1);
    column->addWidget(TodoSheetParts::row(QStringLiteral("location"), QStringLiteral("位置"),
                                          QStringLiteral("添加任务地点"), locationFrame));
    return card;
}

// The buttons sit at the right, behind a stretch. Cancel only calls onCancel, while the save
// button goes through save().
QWidget *NewTodoSheet::buildFooter()
{
    auto *footer = new QWidget;
    auto *outer = BoxLayouts::column(footer, 0);
    outer->addWidget(new InsetDivider(0, 0));
    auto *line = BoxLayouts::row(nullptr, 10, {20, 12, 20, 12});
    line->addStretch(1);
    m_cancel = new AppButton(AppButtonRole::secondary, QStringLiteral("取消"));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    line->addWidget(m_cancel);
    m_save = new AppButton(AppButtonRole::primary, QStringLiteral("保存待办"));
    m_save->setObjectName(QStringLiteral("todoSaveButton"));
    m_save->setSymbol(QStringLiteral("checkmark"), 11.5);
    connect(m_save, &QAbstractButton::clicked, this, &NewTodoSheet::save);
    line->addWidget(m_save);
    outer->addLayout(line);
    return footer;
}

// The Return key gets here without passing the button, so the button's disabled state is not
// enough and canSave() is asked again. The sheet does not close afterwards; that is left to the
// receiver of the draft.
void NewTodoSheet::save()
{
    if (!m_state->canSave())
        return;
    if (m_onSave)
        m_onSave(m_state->draft());
}

// Before dismiss() has run, this leaves the dialog open and only calls onCancel; without such a
// callback nothing happens.
void NewTodoSheet::reject()
{
    // Escape and the window's close button ask the page; only the page
    // closes the sheet.
    if (m_dismissing) {
        QDialog::reject();
        return;
    }
    if (m_onCancel)
        m_onCancel();
}

// The one way the sheet ends. A second call does nothing, so an owner may call it from more than
// one path.
void NewTodoSheet::dismiss()
{
    if (m_dismissing)
        return;
    // Set before done(), so a reject() that arrives while the dialog is closing takes QDialog's
    // path instead of asking the owner again.
    m_dismissing = true;
    // The result code is Rejected after a save too; the outcome is told by the callbacks and not
    // by this code.
    QDialog::done(QDialog::Rejected);
    // dismiss() may run inside a click handler of one of the sheet's own buttons, by way of
    // onCancel or onSave. Deleting at once would destroy the button while it is still sending its
    // signal.
    deleteLater();
}

// The date's message comes before the time's, in the order of the rows on the sheet; the list is
// empty when neither has one.
QStringList NewTodoSheet::validationMessages() const
{
    QStringList shown;
    if (auto m = m_state->dateValidationMessage())
        shown << *m;
    if (auto m = m_state->timeValidationMessage())
        shown << *m;
    return shown;
}

bool NewTodoSheet::event(QEvent *event)
{
    // The text fields hold their colours in their palettes: a scheme forced
    // on the sheet (its own environment's event) sets them anew.
    if (event->type() == KitEnvironment::changeEventType() && m_state)
        refresh();
    return QDialog::event(event);
}

// Writes the whole state to the widgets on each change, whichever value moved, so running it twice
// does no harm. Texts are compared first because it also runs while the user is typing, and an
// unneeded setText() would move the cursor.
void NewTodoSheet::refresh()
{
    if (m_title->text() != m_state->title())
        m_title->setText(m_state->title());
    m_notes->setBoundText(m_state->notes());
    if (m_location->text() != m_state->location())
        m_location->setText(m_state->location());
    // The state's text may differ from what was just typed, or come from an arrow key or a preset,
    // so these fields also keep their cursor position.
    for (auto it = m_numeric.cbegin(); it != m_numeric.cend(); ++it)
        setTextKeepingCursor(it.value(), m_state->numericText(it.key()));
    m_categoryPicker->setCurrent(todoRawValue(m_state->category()));
    m_priorityPicker->setCurrent(QString::number(todoRawValue(m_state->priority())));
    if (m_alarm->isChecked() != m_state->hasAlarm())
        m_alarm->setOnWithoutAnimation(m_state->hasAlarm());

    const std::optional<Field> focused = m_state->focusedNumericField();
    for (auto it = m_numericFrames.cbegin(); it != m_numericFrames.cend(); ++it) {
        auto *frame = static_cast<TodoRoundedFrame *>(it.value());
        // An empty optional equals no key, so without a focused field every frame gets the quiet
        // border. The hour and minute have no entry here; their look depends on the chosen time
        // option.
        if (focused == it.key())
            frame->setLook(AppColor::controlFill(), AppColor::accentBorder(), 1.0);
        else
            frame->setLook(AppColor::controlFill(),
                           DynamicColor(withOpacity(AppColor::border().light(), 0.8),
                                        withOpacity(AppColor::border().dark(), 0.8)),
                           0.6);
    }
    const Option selected = m_state->selectedTimeOption();
    for (auto it = m_optionButtons.cbegin(); it != m_optionButtons.cend(); ++it) {
        // One option is selected at a time. If it is the custom one, which is drawn below as a
        // box, and not as a button, its look is set there.
        const bool on = it.key() == selected;
        it.value()->setLabelColor(on ? AppColor::accent() : TodoStyle::primaryText());
        // The accent on its own wash is quiet by design.
        it.value()->setProperty("quietText", on);
        it.value()->setLabelFont(AppFonts::font(11, on ? QFont::DemiBold : QFont::Medium));
        it.value()->setSelected(on);
    }
    const bool custom = selected == Option::custom;
    // When a preset is chosen, the box gets neither fill nor border and shows the shared
    // background of the time row.
    static_cast<TodoRoundedFrame *>(m_customControl)
        ->setLook(custom ? std::optional(AppColor::accentSoft()) : std::nullopt,
                  custom ? std::optional(AppColor::accentBorder()) : std::nullopt, 0.8);
    const DynamicColor customColor = custom ? AppColor::accent() : TodoStyle::primaryText();
    m_customCaption->setColor(customColor);
    m_customCaption->setProperty("quietText", custom);
    // The hour and minute take the caption's colour, so the box reads as one option; the date
    // fields keep the primary colour whatever option is chosen.
    for (Field f : {Field::hour, Field::minute}) {
        setFieldColor(m_numeric.value(f), customColor);
        m_numeric.value(f)->setProperty("quietText", custom);
    }
    for (Field f : {Field::year, Field::month, Field::day})
        setFieldColor(m_numeric.value(f), TodoStyle::primaryText());
    setFieldColor(m_title, TodoStyle::primaryText());
    setFieldColor(m_location, AppColor::textPrimary());

    const std::optional<QString> dateMessage = m_state->dateValidationMessage();
    const std::optional<QString> timeMessage = m_state->timeValidationMessage();
    // A missing message clears the label as well as hiding its row, so no old text is left in it.
    m_dateMessage->setText(dateMessage.value_or(QString()));
    m_timeMessage->setText(timeMessage.value_or(QString()));
    m_dateMessageRow->setVisible(dateMessage.has_value());
    m_timeMessageRow->setVisible(timeMessage.has_value());
    m_messages->setVisible(dateMessage || timeMessage);
    m_save->setEnabled(m_state->canSave());
    // While no numeric field has the focus the filter is inactive, so the arrow keys keep their
    // usual effect elsewhere, such as in the notes.
    m_arrowKeys->setActive(focused.has_value());
    // The underline reads the live focus of the widget, as the state tracks only the numeric
    // fields. That is why the title's focus events lead to a refresh().
    m_titleUnderline->setColor(m_title->hasFocus() ? DynamicColor(withOpacity(AppColor::accent().light(), 0.45),
                                                                  withOpacity(AppColor::accent().dark(), 0.45))
                                                   : AppColor::divider());
}

// Only observes: it returns false on each path, so the watched widget still gets its event and can
// place its cursor or take the focus.
bool NewTodoSheet::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Qt has already moved the focus when it sends these events, so hasFocus() in refresh() gives
    // the new answer.
    if (watched == m_title && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        refresh();
        return false;
    }
    for (auto it = m_numeric.cbegin(); it != m_numeric.cend(); ++it) {
        if (watched == it.value()) {
            // Focus-out clears the state only if it still names this field. If the state has
            // already gone on to the month when the year loses the focus, the month stays. A press
            // on the hour or minute chooses the custom time even when the field had the focus
            // already and no focus-in follows.
            if (type == QEvent::FocusIn)
                m_state->setFocusedNumericField(it.key());
            else if (type == QEvent::FocusOut && m_state->focusedNumericField() == it.key())
                m_state->setFocusedNumericField(std::nullopt);
            else if (type == QEvent::MouseButtonPress
                     && (it.key() == Field::hour || it.key() == Field::minute))
                m_state->chooseTimeOption(Option::custom);
            return false;
        }
    }
    if (type == QEvent::MouseButtonPress) {
        if (watched == m_customControl) {
            m_state->chooseTimeOption(Option::custom);
        } else {
            // A press on a date field's frame focuses its field.
            for (auto it = m_numericFrames.cbegin(); it != m_numericFrames.cend(); ++it) {
                if (watched == it.value()) {
                    // The widget gets the focus, and its focus-in event then tells the state, so a
                    // press on the frame and one on the field take the same path.
                    m_numeric.value(it.key())->setFocus(Qt::MouseFocusReason);
                    break;
                }
            }
        }
    }
    return false;
}

void NewTodoSheet::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        save();
        // Accepted even if save() found nothing it could save, so the key does not go on to
        // QDialog, which would use it to press a default button. Other keys do go on, and Escape
        // ends up in reject().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The title is focused each time the sheet is shown, so typing can start at once; the focus-in
// also colours the underline through the filter.
void NewTodoSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_title->setFocus(Qt::OtherFocusReason);
}

// The colour is resolved at each paint, so the background follows the scheme without being stored
// in a palette.
void NewTodoSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColor::pageBackground().resolve(this));
}
