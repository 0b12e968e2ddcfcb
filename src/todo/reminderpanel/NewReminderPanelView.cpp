/*
 * Builds the new-reminder form and keeps it in step with a draft held elsewhere. Edits travel in a
 * circle: a field or chip writes to the draft, the draft announces `changed`, and `refresh()`
 * copies the draft back into the widgets. Submitting and cancelling leave through two callbacks,
 * and `add()` first checks that the draft can be submitted and that no add is pending. The draft
 * is held by reference, so teardown cuts the widgets loose from it before the base class deletes
 * them.
 */
#include "todo/reminderpanel/NewReminderPanelView.h"

#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/BoxLayouts.h"
#include "kit/Painting.h"
#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/ReminderDatePickerChip.h"
#include "todo/reminderpanel/ReminderDateSuggestions.h"
#include "todo/reminderpanel/ReminderPanelControls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

using namespace ReminderPanelLook;

namespace {

// Style sheets accept the alpha as a whole number from 0 to 255, which is what `alpha()` returns;
// an opaque colour ends in 255.
QString colorCss(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The dark ring of the header.
class HeaderRing final : public QWidget {
public:
    explicit HeaderRing(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(whiteColor(0.35), 1.5));
        // The inset is half of the 1.5 pen, so the stroke's outer edge lies on the 20 × 20 box and
        // is not clipped.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

QLineEdit *plainField(const QString &placeholder, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFont(font);
    field->setTextMargins(0, 0, 0, 0);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; color: %1; }")
                             .arg(colorCss(color)));
    // The style sheet above names no placeholder colour, so it is set through the palette's own
    // role for it.
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, whiteColor(0.32));
    field->setPalette(palette);
    return field;
}

} // namespace

// The draft is kept by reference and must outlive every edit that writes to it. The widgets are
// built first and connected next; the closing `refresh()` then gives them the draft's current
// values.
NewReminderPanelView::NewReminderPanelView(NewReminderDraft &draft, std::function<void()> onCancel,
                                           std::function<void(ReminderCreationRequest)> onAdd,
                                           const Calendar &calendar, QWidget *parent)
    : QWidget(parent), m_draft(draft), m_onCancel(std::move(onCancel)), m_onAdd(std::move(onAdd)), m_calendar(calendar)
{
    setObjectName(QStringLiteral("NewReminderPanelView"));
    setFixedSize(panelWidth, panelHeight);
    applyDarkScheme(this);

    auto *root = BoxLayouts::column(this, 0);

    // Header.
    auto *header = BoxLayouts::row(nullptr, 10, {22, 16, 22, 16});
    header->addWidget(new HeaderRing(this));
    auto *heading = new QLabel(QStringLiteral("新增待办"), this);
    heading->setFont(rounded(15, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(whiteColor(0.9))));
    header->addWidget(heading);
    header->addStretch(1);
    root->addLayout(header);

    // Middle: title, notes, tags, chips.
    auto *middle = BoxLayouts::column(nullptr, 14, {22, 18, 22, 0});
    auto *fields = new QVBoxLayout;
    fields->setSpacing(8);
    m_titleField = plainField(QStringLiteral("名称"), rounded(22, QFont::DemiBold), whiteColor(0.94), this);
    fields->addWidget(m_titleField);

    // This box has no layout: the editor and its placeholder label lie on top of each other and
    // are placed by hand.
    auto *notesBox = new QWidget(this);
    notesBox->setFixedHeight(76);
    m_notesEditor = new QPlainTextEdit(notesBox);
    m_notesEditor->setFrameShape(QFrame::NoFrame);
    m_notesEditor->setFont(rounded(13, QFont::Medium));
    m_notesEditor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                                     .arg(colorCss(whiteColor(0.72))));
    m_notesEditor->viewport()->setAutoFillBackground(false);
    // With no document margin the text starts at the editor's corner, where the placeholder label
    // also sits.
    m_notesEditor->document()->setDocumentMargin(0);
    // Tab moves on to the next widget instead of being typed into the notes.
    m_notesEditor->setTabChangesFocus(true);
    // 44 is the middle column's two side margins of 22, which leaves 500 - 44 = 456 for the
    // editor.
    m_notesEditor->setGeometry(0, 0, panelWidth - 44, 76);
    m_notesPlaceholder = new QLabel(QStringLiteral("备注"), notesBox);
    m_notesPlaceholder->setFont(rounded(13, QFont::Medium));
    m_notesPlaceholder->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(whiteColor(0.46))));
    // The label covers part of the editor, so clicks must pass through it to place the text
    // cursor.
    m_notesPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notesPlaceholder->move(0, 0);
    m_notesPlaceholder->adjustSize();
    fields->addWidget(notesBox);

    m_tagField = plainField(QStringLiteral("添加标签，用空格或逗号分隔"), rounded(13, QFont::DemiBold), whiteColor(0.74), this);
    fields->addWidget(m_tagField);
    middle->addLayout(fields);

    auto *chips = BoxLayouts::row(nullptr, 8);
    // The chip reads and writes the draft through these four functions: the switch and the value,
    // each with a getter and a setter. They capture `this`, which is why the destructor deletes
    // both picker chips early.
    m_dateChip = new ReminderDatePickerChip(
        QStringLiteral("calendar"), ReminderDatePickerChip::Components::date,
        {[this] { return m_draft.hasDueDate(); }, [this](bool on) { m_draft.setHasDueDate(on); },
         [this] { return m_draft.dueDate(); }, [this](const QDateTime &date) { m_draft.setDueDate(date); }},
        m_calendar, this);
    m_timeChip = new ReminderDatePickerChip(
        QStringLiteral("clock"), ReminderDatePickerChip::Components::hourAndMinute,
        {[this] { return m_draft.hasDueTime(); }, [this](bool on) { m_draft.setHasDueTime(on); },
         [this] { return m_draft.dueTime(); }, [this](const QDateTime &time) { m_draft.setDueTime(time); }},
        m_calendar, this);
    m_alarmChip = new ReminderToggleChip(QStringLiteral("alarm"), QStringLiteral("闹钟"), this);
    m_locationChip = new ReminderLocationChip(this);
    chips->addWidget(m_dateChip);
    chips->addWidget(m_timeChip);
    chips->addWidget(m_alarmChip);
    chips->addWidget(m_locationChip);
    chips->addStretch(1);
    middle->addLayout(chips);
    root->addLayout(middle);
    root->addStretch(1);

    // Footer.
    auto *footer = BoxLayouts::row(nullptr, 10, {22, 14, 22, 18});
    m_footerLabel = new QLabel(this);
    m_footerLabel->setFont(rounded(11, QFont::Medium));
    // The stretch gives the label all the spare width, which pushes the buttons to the right edge.
    footer->addWidget(m_footerLabel, 1);
    m_cancelButton = new ReminderPanelButton(QStringLiteral("取消"), ReminderPanelButtonStyle::Kind::secondary, this);
    m_addButton = new ReminderPanelButton(QStringLiteral("添加"), ReminderPanelButtonStyle::Kind::primary, this);
    footer->addWidget(m_cancelButton);
    footer->addWidget(m_addButton);
    root->addLayout(footer);

    // Edits go straight into the draft.
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString &text) { m_draft.setTitle(text); });
    // `textEdited` is emitted for the user's edits but not for `setText`, so `refresh()` can fill
    // the line edits without writing back to the draft.
    connect(m_tagField, &QLineEdit::textEdited, this, [this](const QString &text) { m_draft.setTagsText(text); });
    // Unlike `textEdited`, this signal also fires for `setPlainText`, so the flag keeps
    // `refresh()` from feeding its own text back into the draft.
    connect(m_notesEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing)
            m_draft.setNotes(m_notesEditor->toPlainText());
    });
    connect(m_titleField, &QLineEdit::returnPressed, this, &NewReminderPanelView::add);
    connect(m_tagField, &QLineEdit::returnPressed, this, &NewReminderPanelView::add);
    // The chip only asks; `setAlarm()` changes the draft, and the new state returns to the chip
    // through `refresh()`.
    connect(m_alarmChip, &ReminderToggleChip::toggleRequested, this, &NewReminderPanelView::setAlarm);
    connect(m_locationChip, &QAbstractButton::clicked, this, [this] { m_draft.requestCurrentLocation(); });
    connect(m_cancelButton, &QAbstractButton::clicked, this, &NewReminderPanelView::cancel);
    connect(m_addButton, &QAbstractButton::clicked, this, &NewReminderPanelView::add);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window-wide, so Escape works whichever field of the panel has the focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &NewReminderPanelView::cancel);
    connect(&m_draft, &NewReminderDraft::changed, this, &NewReminderPanelView::refresh);

    // Labels are background too: pressing them moves the window.
    heading->installEventFilter(this);
    m_footerLabel->installEventFilter(this);
    refresh();
}

// Child widgets would otherwise be deleted by the QWidget destructor, when this class's own
// members are already gone. Slots and bindings that use those members therefore have to be cut off
// here.
NewReminderPanelView::~NewReminderPanelView()
{
    // The fields below go after this point, possibly after the draft (the
    // panel window owns both): nothing they announce may reach it.
    for (QObject *field : {static_cast<QObject *>(m_titleField), static_cast<QObject *>(m_tagField),
                           static_cast<QObject *>(m_notesEditor), static_cast<QObject *>(m_alarmChip),
                           static_cast<QObject *>(m_locationChip)})
        field->disconnect(this);
    delete m_dateChip; // its bindings read the draft
    delete m_timeChip;
}

// "Today" is decided by calendar day, not by elapsed hours: at 09:00, a due date of 18:00 the same
// day still counts. The clock is read anew on each call.
QString NewReminderPanelView::dateChipTitle() const
{
    if (m_calendar.isSameDay(m_draft.dueDate(), Scheduler::instance().wallClock()))
        return QStringLiteral("今天");
    return ReminderDateSuggestions::dayText(m_draft.dueDate(), m_calendar);
}

// Formats the due time whether or not it is switched on; `refresh()` checks `hasDueTime()` before
// using the result.
QString NewReminderPanelView::timeChipTitle() const
{
    return ReminderDateSuggestions::timeText(m_draft.dueTime(), m_calendar);
}

QString NewReminderPanelView::locationChipTitle() const
{
    return m_draft.location().isEmpty() ? ReminderLocationChip::placeholderTitle() : m_draft.location();
}

QDateTime NewReminderPanelView::defaultAlarmTime(const QDateTime &day, const Calendar &calendar)
{
    return ReminderDateSuggestions::defaultAlarmTime(day, calendar);
}

// Switching on fills in only what is missing. A due time of 14:30 stays as it is, while a draft
// with a date and no time gets the default time on that date. Switching off leaves date and time
// in place.
void NewReminderPanelView::setAlarm(bool on)
{
    m_draft.setHasAlarm(on);
    if (!on)
        return;
    m_draft.setHasDueDate(true);
    if (m_draft.hasDueTime())
        return;
    m_draft.setHasDueTime(true);
    // Written after the time is switched on, so the default is the last value the draft receives.
    m_draft.setDueTime(defaultAlarmTime(m_draft.dueDate(), m_calendar));
}

// The text survives the refreshes that later edits cause; it goes away only when this is called
// again with an empty string.
void NewReminderPanelView::setFailureText(const QString &text)
{
    m_failureText = text;
    refresh();
}

QString NewReminderPanelView::footerText() const
{
    return m_footerLabel->text();
}

// Blocks the Return key as well as the button, because `add()` tests the same flag. After a failed
// add it must be called with false before another can be sent.
void NewReminderPanelView::setAdding(bool adding)
{
    m_adding = adding;
    refresh();
}

// Return in a field arrives here without passing the button, so the button's disabled state is not
// enough and both conditions are tested again. This method does not set the pending flag itself;
// that is left to `setAdding()`.
void NewReminderPanelView::add()
{
    if (!m_draft.canSubmit() || m_adding)
        return;
    if (m_onAdd)
        m_onAdd(m_draft.request());
}

// Neither closes the window nor touches the draft; both are up to the callback.
void NewReminderPanelView::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

// Safe to run after any draft change: it reads everything from the draft and writes only to
// widgets. `m_refreshing` stays set throughout, so the notes editor's signal does not turn into
// another draft edit.
void NewReminderPanelView::refresh()
{
    m_refreshing = true;
    // Text is set only when it differs. `setText` moves the cursor to the end and clears the undo
    // history, so doing it on each keystroke would break typing in the middle of a word. The tag
    // and notes fields follow the same rule.
    if (m_titleField->text() != m_draft.title())
        m_titleField->setText(m_draft.title());
    if (m_tagField->text() != m_draft.tagsText())
        m_tagField->setText(m_draft.tagsText());
    if (m_notesEditor->toPlainText() != m_draft.notes())
        m_notesEditor->setPlainText(m_draft.notes());
    m_notesPlaceholder->setVisible(m_draft.notes().isEmpty());

    m_dateChip->setTitles(dateChipTitle(), QStringLiteral("添加日期"));
    // The chip picks one of its two titles by its switch; without a due time both are the same
    // text here, so no unset time is formatted.
    const QString timeTitle = m_draft.hasDueTime() ? timeChipTitle() : QStringLiteral("添加时间");
    m_timeChip->setTitles(timeTitle, QStringLiteral("添加时间"));
    m_alarmChip->setOn(m_draft.hasAlarm());
    m_locationChip->setState(m_draft.location(), m_draft.isResolvingLocation());

    // The same condition that `add()` checks; keep the two in step.
    m_addButton->setEnabled(m_draft.canSubmit() && !m_adding);
    m_addButton->update();
    if (m_failureText.isEmpty()) {
        m_footerLabel->setText(footerNote());
        m_footerLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(whiteColor(0.42))));
    } else {
        m_footerLabel->setText(m_failureText);
        m_footerLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(AppColor::destructive().dark())));
    }
    m_refreshing = false;
}

void NewReminderPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QPainterPath outline = Painting::continuousRoundedRect(box, cornerRadius);
    // Opaque: nothing blurs the window behind, which would read through
    // the texts; a translucent window only rounds the corners.
    painter.fillPath(outline, AppColor::popoverDark());
    Painting::strokeInside(painter, box, cornerRadius, whiteColor(0.08), 0.8);
}

// `windowHandle()` is null until the native window exists, and the press then takes the default
// path. The window system carries out the whole drag, so no mouse moves are tracked here.
void NewReminderPanelView::mousePressEvent(QMouseEvent *event)
{
    // The background moves the window.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Watches the heading and the footer label, and treats a left press on them like one on the
// background.
bool NewReminderPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && window()->windowHandle()) {
            window()->windowHandle()->startSystemMove();
            // Consuming the press keeps it from travelling on to `mousePressEvent()`, which would
            // start a second move.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
