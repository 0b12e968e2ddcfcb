/*
 * Runs the form that edits the draft of a new to-do, with a calendar layer floating above it. Each
 * field writes its value into `m_draft` and then calls draftEdited(), which updates the save
 * button and announces the change. The date field holds the calendar's open state: a picked day
 * and Escape both go through it, and its signal leads to setCalendarPresented(). That animates
 * `m_popoverPresence`, whose values drive the popover's look and its final hiding. When shown, the
 * sheet first holds the focus itself and hands it to the title after a delay.
 */
#include "todo/panel/TodoCreateSheetView.h"

#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "todo/panel/TodoCalendarPopover.h"
#include "todo/panel/TodoDateField.h"
#include "todo/panel/TodoSettingsControls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Distance from the top of the sheet's contents to the popover. It is fixed, not taken from the
// layout, so it must be adjusted by hand when the header, the title field or the spacing above the
// date row changes height.
constexpr double kPopoverOffset = 146;
constexpr double kPopoverWidth = 152;

// The rounded background of a field, active while `isActive()` says so.
class TodoFieldFrame final : public QWidget {
public:
    // The predicate is asked anew on each paint, so whoever changes the state behind it must also
    // call update() on the frame. An empty predicate means never active, which the notes frame
    // uses.
    TodoFieldFrame(const QColor &accent, std::function<bool()> isActive, QWidget *parent)
        : QWidget(parent)
        , m_accent(accent)
        , m_isActive(std::move(isActive))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        TodoPanelStyle::paintFieldBackground(painter, rect(), m_isActive && m_isActive(), m_accent);
    }

private:
    QColor m_accent;
    std::function<bool()> m_isActive;
};

// Writes a colour in style sheet syntax. `opacity` multiplies the colour's own alpha: opaque white
// at 0.075 becomes rgba(255,255,255,0.075).
QString rgba(const QColor &c, double opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF() * opacity, 'f', 3));
}

} // namespace

// --- TodoCheckBox ---

TodoCheckBox::TodoCheckBox(const QString &label, const QColor &accent, QWidget *parent)
    : QAbstractButton(parent)
    , m_accent(accent)
{
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    HandCursor::install(this);
}

QSize TodoCheckBox::sizeHint() const
{
    // Without a label only the box needs room. With one, the width is the 14 box, a gap of 6 and
    // the text, rounded up: a text 50.2 wide gives 70.2, so 71.
    if (text().isEmpty())
        return {16, 28};
    const QFontMetricsF fm(TodoPanelStyle::font(12, QFont::DemiBold));
    return {int(std::ceil(14 + 6 + fm.horizontalAdvance(text()))), 22};
}

void TodoCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred vertically: a height of 22 puts the box at y = 4, a height of 28 at y = 7. It starts
    // at x = 1 and ends at 15, so the label begins at 21.
    const QRectF box(1, (height() - 14) / 2.0, 14, 14);
    if (isChecked()) {
        painter.fillPath(Painting::continuousRoundedRect(box, 4), withOpacity(m_accent, 0.9));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9, box.center()), QStringLiteral("checkmark"),
                              TodoPanelStyle::white(0.96));
    } else {
        TodoPanelStyle::paintRoundedBackground(painter, box, 4, 0.08, 0.26, 0.8);
    }
    if (!text().isEmpty()) {
        painter.setFont(TodoPanelStyle::font(12, QFont::DemiBold));
        painter.setPen(TodoPanelStyle::white(0.78));
        painter.drawText(QRectF(box.right() + 6, 0, width() - box.right() - 6, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

// --- TodoTitleField ---

void TodoTitleField::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter stop here. QLineEdit does not see them, so it emits no returnPressed, and
    // accepting the event keeps it from travelling on to the parent widgets.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TodoTitleField::focusInEvent(QFocusEvent *event)
{
    // The base class goes first, so listeners to focusChanged find the field already in its new
    // state.
    QLineEdit::focusInEvent(event);
    emit focusChanged(true);
}

void TodoTitleField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false);
}

// --- TodoCreateSheetView ---

bool TodoCreateSheetView::canSave(const TodoCardCreateDraft &draft)
{
    // A title of spaces alone counts as empty. The trimming serves this test only; the draft keeps
    // the text as typed.
    return !draft.title.trimmed().isEmpty();
}

TodoCreateSheetView::TodoCreateSheetView(const TodoCardCreateDraft &draft, const QColor &accent,
                                         std::function<void()> onCancel,
                                         std::function<void(const TodoCardCreateDraft &)> onSave,
                                         const Calendar &calendar, QWidget *parent)
    : TodoGlassPage(22, 14, parent)
    , m_calendar(calendar)
    , m_draft(draft)
    , m_accent(accent)
    , m_popoverPresence(new AnimatedValue(0, this))
{
    // A click on the sheet or a control that takes no focus (the date's
    // chevron, a day in the calendar, 到期时提醒) leaves the keyboard in the
    // field that has it: the sheet took it, and typed nothing.
    setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the glass page's inset is the only margin
    column->setSpacing(12);

    m_header = new TodoPanelHeader(QStringLiteral("新建待办"), QStringLiteral("添加到当前日期"), onCancel, this);
    column->addWidget(m_header);

    // Title.
    m_titleFrame = new TodoFieldFrame(accent, [this] { return m_titleFocused; }, this);
    m_titleFrame->setFixedHeight(38);
    auto *titleRow = new QHBoxLayout(m_titleFrame);
    titleRow->setContentsMargins(12, 0, 12, 0);
    m_title = new TodoTitleField(m_titleFrame);
    m_title->setFrame(false);
    m_title->setPlaceholderText(QStringLiteral("输入待办标题"));
    m_title->setFont(TodoPanelStyle::font(14, QFont::DemiBold));
    todoApplyDarkPalette(m_title, accent);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::Text, TodoPanelStyle::white(0.92));
    m_title->setPalette(titlePalette);
    todoStyleBareTextField(m_title, 0.92, accent);
    m_title->setText(m_draft.title);
    titleRow->addWidget(m_title);
    column->addWidget(m_titleFrame);

    // Day, time switch and time.
    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(8);
    m_dateField = new TodoDateField(m_draft.date, accent, m_calendar, this);
    dateRow->addWidget(m_dateField);
    m_timeCheck = new TodoCheckBox(QString(), accent, this);
    m_timeCheck->setFixedSize(16, 28);
    m_timeCheck->setToolTip(QStringLiteral("启用时间"));
    m_timeCheck->setAccessibleName(QStringLiteral("启用时间"));
    m_timeCheck->setChecked(m_draft.hasTime);
    dateRow->addWidget(m_timeCheck);
    // A slot of fixed size holds both the time editor and its placeholder, of which one is visible
    // at a time. Swapping them therefore does not move the rest of the row.
    auto *timeSlot = new QWidget(this);
    timeSlot->setFixedSize(64, 28);
    auto *slotRow = new QHBoxLayout(timeSlot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    m_timeEdit = new QTimeEdit(timeSlot);
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    m_timeEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_timeEdit->setAccessibleName(QStringLiteral("时间"));
    m_timeEdit->setFont(TodoPanelStyle::font(11.5, QFont::DemiBold, false));
    todoApplyDarkPalette(m_timeEdit, accent);
    m_timeEdit->setStyleSheet(
        QStringLiteral("QTimeEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                       " padding: 0 4px; selection-background-color: %4; selection-color: white; }")
            .arg(rgba(Qt::white, 0.075), rgba(Qt::white, 0.9), rgba(accent, 0.45), rgba(accent, 0.75)));
    m_timeEdit->setFixedHeight(26);
    // Set before timeChanged is connected below, so loading the draft's time does not write back
    // into the draft.
    m_timeEdit->setTime(m_calendar.timeOfDay(m_draft.time));
    slotRow->addWidget(m_timeEdit, 0, Qt::AlignLeft);
    m_timePlaceholder = new QLabel(QStringLiteral("时间"), timeSlot);
    m_timePlaceholder->setFont(TodoPanelStyle::font(11, QFont::DemiBold));
    QPalette placeholderPalette = m_timePlaceholder->palette();
    placeholderPalette.setColor(QPalette::WindowText, TodoPanelStyle::white(0.72));
    m_timePlaceholder->setPalette(placeholderPalette);
    slotRow->addWidget(m_timePlaceholder, 0, Qt::AlignLeft);
    dateRow->addWidget(timeSlot);
    dateRow->addStretch();
    column->addLayout(dateRow);

    // Category and priority.
    auto *classRow = new QHBoxLayout;
    classRow->setSpacing(8);
    QStringList categoryTitles;
    for (TodoCategory c : todoAllCases<TodoCategory>())
        categoryTitles.append(todoDisplayTitle(c));
    QStringList priorityTitles;
    for (TodoPriority p : todoAllPriorities())
        priorityTitles.append(todoDisplayTitle(p));
    m_category = new TodoInlinePicker(QStringLiteral("分组"), categoryTitles,
                                      int(todoAllCases<TodoCategory>().indexOf(m_draft.category)),
                                      [this](int index) {
                                          m_draft.category = todoAllCases<TodoCategory>().value(index);
                                          draftEdited();
                                      },
                                      this);
    m_priority = new TodoInlinePicker(QStringLiteral("优先级"), priorityTitles,
                                      int(todoAllPriorities().indexOf(m_draft.priority)),
                                      [this](int index) {
                                          m_draft.priority = todoAllPriorities().value(index);
                                          draftEdited();
                                      },
                                      this);
    classRow->addWidget(m_category);
    classRow->addWidget(m_priority);
    column->addLayout(classRow);

    // Notes.
    auto *notesFrame = new TodoFieldFrame(accent, nullptr, this);
    notesFrame->setFixedHeight(56);
    auto *notesRow = new QHBoxLayout(notesFrame);
    // QPlainTextEdit's document has a margin of 4 of its own by default. Taking it off here leaves
    // 8 and 4, so the text ends up 12 from the sides and 8 from the top.
    notesRow->setContentsMargins(12 - 4, 8 - 4, 12 - 4, 8 - 4);
    m_notes = new QPlainTextEdit(notesFrame);
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setPlaceholderText(QStringLiteral("备注，可选"));
    m_notes->setFont(TodoPanelStyle::font(12, QFont::Medium));
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of being typed into the note.
    m_notes->setTabChangesFocus(true);
    todoApplyDarkPalette(m_notes, accent);
    QPalette notesPalette = m_notes->palette();
    notesPalette.setColor(QPalette::Text, TodoPanelStyle::white(0.8));
    m_notes->setPalette(notesPalette);
    // An unfilled viewport lets the rounded background painted by the frame show through.
    m_notes->viewport()->setAutoFillBackground(false);
    todoStyleBareTextField(m_notes, 0.8, accent);
    m_notes->setPlainText(m_draft.note);
    notesRow->addWidget(m_notes);
    column->addWidget(notesFrame);

    // Alarm.
    m_reminder = new TodoCheckBox(QStringLiteral("到期时提醒"), accent, this);
    m_reminder->setChecked(m_draft.hasReminder);
    column->addWidget(m_reminder, 0, Qt::AlignLeft);

    // Buttons.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_cancel = new TodoPanelButton(QStringLiteral("取消"), TodoPanelButtonRole::secondary, accent,
                                   TodoPanelButton::Size::regular, this);
    m_save = new TodoPanelButton(QStringLiteral("保存"), TodoPanelButtonRole::primary, accent,
                                 TodoPanelButton::Size::regular, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    column->addStretch();

    // The calendar layer, above the form.
    m_popover = new TodoDarkCalendarPopover(m_draft.date, accent, m_calendar, this);
    m_popover->hide();

    // textEdited reports typing by the user and not setText(). The connections from here on are
    // made after the fields were filled, so loading a draft does not count as editing it.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draft.title = text;
        draftEdited();
    });
    connect(m_title, &TodoTitleField::focusChanged, this, [this](bool focused) {
        m_titleFocused = focused;
        m_titleFrame->update();
    });
    // The day enters the draft here, whether it comes from the field itself or from the calendar,
    // and the popover's mark follows along.
    connect(m_dateField, &TodoDateField::dateChanged, this, [this](const QDateTime &date) {
        m_draft.date = date;
        m_popover->setSelectedDate(date);
        draftEdited();
    });
    connect(m_dateField, &TodoDateField::calendarPresentedChanged, this,
            [this](bool presented) {
                // A picked day closes the calendar with a short ease-out of 0.12; opening it, or
                // closing it by the chevron or Escape, uses the 0.16 spring.
                setCalendarPresented(presented,
                                     m_closingByPick ? Animation::easeOut(0.12) : Animation::spring(0.16, 1.0));
            });
    // Passed to the date field and not written to the draft here, so field, draft and calendar
    // mark do not drift apart.
    connect(m_popover, &TodoDarkCalendarPopover::datePicked, this,
            [this](const QDateTime &date) { m_dateField->setDate(date); });
    connect(m_popover, &TodoDarkCalendarPopover::closeRequested, this,
            [this] {
                // The flag is up only during this call. It works because the date field's signal
                // arrives by a direct connection, inside setCalendarPresented(); a queued
                // connection would find it already lowered.
                m_closingByPick = true;
                m_dateField->setCalendarPresented(false);
                m_closingByPick = false;
            });
    connect(m_timeCheck, &QAbstractButton::toggled, this, [this](bool on) {
        // Only the switch changes. The draft's time stays as it was, so turning the time off and
        // on again brings back the same value.
        m_draft.hasTime = on;
        m_timeEdit->setVisible(on);
        m_timePlaceholder->setVisible(!on);
        draftEdited();
    });
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, [this](QTime time) {
        const QDate day = m_calendar.day(m_draft.time.isValid() ? m_draft.time : m_draft.date);
        // Seconds are dropped. If the calendar cannot place that time on the day, the draft keeps
        // its earlier moment.
        if (auto moment = m_calendar.dateTime(day, QTime(time.hour(), time.minute())))
            m_draft.time = *moment;
        draftEdited();
    });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.note = m_notes->toPlainText();
        draftEdited();
    });
    connect(m_reminder, &QAbstractButton::toggled, this, [this](bool on) {
        m_draft.hasReminder = on;
        draftEdited();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
    connect(m_save, &QAbstractButton::clicked, this, [this, onSave = std::move(onSave)] {
        // Checks the draft again instead of relying on the button being disabled, and skips an
        // empty callback.
        if (canSave(m_draft) && onSave)
            onSave(m_draft);
    });
    connect(m_popoverPresence, &AnimatedValue::changed, this, [this](double value) {
        m_popover->setPresentation(value);
    });
    connect(m_popoverPresence, &AnimatedValue::settled, this, [this](double value) {
        // Hiding waits until the animation has come to rest at 0, so the fade-out stays visible.
        // Coming to rest at 1 leaves the popover up.
        if (value <= 0)
            m_popover->hide();
    });

    // The boxes were set before their signals were connected, so the toggled handler has not run
    // for the draft's initial state; the same result is set up by hand here.
    m_timeEdit->setVisible(m_draft.hasTime);
    m_timePlaceholder->setVisible(!m_draft.hasTime);
    m_save->setEnabled(canSave(m_draft));
}

// findChildren searches the whole tree, so fields nested inside frames are covered as well as
// direct children. The base class deletes the children only after this body, when the sheet's own
// members are already gone.
TodoCreateSheetView::~TodoCreateSheetView()
{
    // Closing the window on its way out moves the focus: the fields' signals
    // must not reach this half-destroyed sheet.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void TodoCreateSheetView::draftEdited()
{
    // Reads `m_draft`, so callers must store the new value before calling. It also needs `m_save`,
    // which the constructor creates after most of the fields.
    m_save->setEnabled(canSave(m_draft));
    emit draftChanged();
}

void TodoCreateSheetView::setCalendarPresented(bool presented, const Animation &animation)
{
    // A repeated request for the current state is dropped, so a running animation is not started
    // again.
    if (m_calendarPresented == presented)
        return;
    m_calendarPresented = presented;
    if (presented) {
        // The order matters: the month is taken from the selection, so the selection goes first,
        // and the popover is sized from its size hint only once that month is set.
        m_popover->setSelectedDate(m_draft.date);
        m_popover->resetToSelectedMonth();
        placePopover();
        // Applied before show(), so the first painted frame has the right opacity. A fresh opening
        // starts at 0; reopening halfway through a closing, say at 0.4, goes on from there.
        m_popover->setPresentation(m_popoverPresence->value());
        m_popover->show();
        m_popover->raise();
    }
    m_popoverPresence->set(presented ? 1 : 0, animation);
}

void TodoCreateSheetView::placePopover()
{
    const QRect content = contentsRect();
    m_popover->resize(int(kPopoverWidth), m_popover->sizeHint().height());
    // With contents starting at (14, 14), the popover lands at (14, 160), level with their left
    // edge.
    m_popover->move(content.left(), content.top() + int(kPopoverOffset));
}

void TodoCreateSheetView::resizeEvent(QResizeEvent *event)
{
    TodoGlassPage::resizeEvent(event);
    // Runs for a hidden popover too, which keeps its place current as the sheet changes size.
    placePopover();
}

void TodoCreateSheetView::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the calendar, as a click on the chevron does.
    if (event->key() == Qt::Key_Escape && m_dateField->isCalendarPresented()) {
        // Goes through the date field, not straight to setCalendarPresented(), so the field's own
        // state and the sheet's stay equal.
        m_dateField->setCalendarPresented(false);
        event->accept();
        return;
    }
    TodoGlassPage::keyPressEvent(event);
}

void TodoCreateSheetView::showEvent(QShowEvent *event)
{
    TodoGlassPage::showEvent(event);
    // Holds the window's focus itself until the title takes it, so opening
    // the window does not hand the focus to the first field at once.
    if (!m_titleFocused)
        setFocus(Qt::OtherFocusReason);
    // The handle is kept so that hideEvent() can cancel the pending focus change.
    m_focusTask.set(Scheduler::instance().after(focusDelay, this, [this] {
        m_title->setFocus(Qt::OtherFocusReason);
        // Set by hand because Qt delivers no focus-in event while the window is inactive; the
        // title frame is then drawn active all the same.
        m_titleFocused = true;
        m_titleFrame->update();
        emit titleFocusRequested();
    }));
}

void TodoCreateSheetView::hideEvent(QHideEvent *event)
{
    // Without this, a sheet hidden before the delay is over would still move the focus to its
    // title.
    m_focusTask.cancel();
    TodoGlassPage::hideEvent(event);
}
