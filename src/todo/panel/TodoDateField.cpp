/*
 * Edits one calendar day as masked text, next to a chevron that toggles a calendar. User edits run
 * through the mask in the inner text field and are stored in m_dateText; a commit reads that
 * string, not the widget, and either moves m_date or puts back the day's text. The widget is
 * rewritten from m_dateText once it has lost the focus, so the two may differ after a commit on
 * Return. Signals for a new day or calendar state go out after the state is updated.
 */
#include "todo/panel/TodoDateField.h"

#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "todo/panel/TodoDateInput.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>

TodoDateInputField::TodoDateInputField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(TodoPanelStyle::font(11.5, QFont::DemiBold, false));
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, TodoPanelStyle::white(0.9));
    setPalette(p);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextMargins(0, 0, 0, 0);
    connect(this, &QLineEdit::textEdited, this, &TodoDateInputField::onTextEdited);
}

void TodoDateInputField::onTextEdited(const QString &raw)
{
    // The caret is read before setText(), which would move it to the end. Typing "20240" with the
    // caret at 5 gives "2024/0" with the caret at 6.
    const auto masked = TodoDateInputFormatter::apply(raw, cursorPosition());
    if (masked.text != raw) {
        const QSignalBlocker blocker(this);
        setText(masked.text);
        setCursorPosition(masked.caret);
    }
    emit maskedTextEdited(masked.text);
}

void TodoDateInputField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit focusChanged(true);
}

void TodoDateInputField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false);
    // Sent after focusChanged(false), so the commit finds the focus gone and its text can be
    // written into the widget.
    emit commitRequested();
}

void TodoDateInputField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit commitRequested();
        // Dropping the focus runs focusOutEvent(), which shows the committed text and commits once
        // more; that second commit reads the day's own text and changes nothing.
        if (hasFocus())
            clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TodoDateField::TodoDateField(const QDateTime &date, const QColor &accent, const Calendar &calendar, QWidget *parent)
    : QWidget(parent)
    , m_calendar(calendar)
    , m_accent(accent)
{
    // Set directly rather than through setDate(), which would reach m_input before it exists.
    m_date = m_calendar.startOfDay(date);
    m_dateText = TodoDateText::dateText(m_date, m_calendar);
    setFixedSize(112, 34);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(7, 1, 0, 1);
    row->setSpacing(2);
    m_input = new TodoDateInputField(this);
    todoStyleBareTextField(m_input, 0.9, accent);
    // The left margin of 7 plus this width ends the text at x = 84; the height is 34 less the two
    // 1-pixel margins.
    m_input->setFixedSize(84 - 7, 32);
    m_input->setText(m_dateText);
    row->addWidget(m_input);
    m_chevron = new TodoSymbolButton(QStringLiteral("chevron.down"), 9, TodoPanelStyle::white(0.58), QSize(20, 28),
                                     this);
    row->addWidget(m_chevron);
    row->addStretch();

    connect(m_input, &TodoDateInputField::focusChanged, this, [this](bool focused) {
        m_focused = focused;
        if (!focused)
            syncInput();
        update();
    });
    connect(m_input, &TodoDateInputField::maskedTextEdited, this, [this](const QString &text) {
        m_dateText = text;
    });
    connect(m_input, &TodoDateInputField::commitRequested, this, &TodoDateField::commitDateText);
    connect(m_chevron, &QAbstractButton::clicked, this, [this] {
        // Committing first lets the calendar open on the typed day, whether or not the click moves
        // the focus.
        commitDateText();
        setCalendarPresented(!m_calendarPresented);
    });
}

void TodoDateField::setAccentColor(const QColor &accent)
{
    m_accent = accent;
    update();
}

void TodoDateField::setDate(const QDateTime &date)
{
    const QDateTime day = m_calendar.startOfDay(date);
    // Another time on the same day emits nothing and leaves half-typed text alone.
    if (day == m_date)
        return;
    m_date = day;
    setDateText(TodoDateText::dateText(m_date, m_calendar));
    emit dateChanged(m_date);
}

void TodoDateField::setCalendarPresented(bool presented)
{
    // Stops a loop when a listener passes the signalled state back in.
    if (m_calendarPresented == presented)
        return;
    m_calendarPresented = presented;
    m_chevron->setSymbol(presented ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    update();
    emit calendarPresentedChanged(presented);
}

void TodoDateField::commitDateText()
{
    const auto result = TodoDateText::commit(m_dateText, m_date, m_calendar);
    if (result.dateChanged) {
        // setDate() also rewrites the text, so the restore below is for the unchanged day.
        setDate(result.date);
        return;
    }
    setDateText(result.text);
}

void TodoDateField::setDateText(const QString &text)
{
    m_dateText = text;
    syncInput();
}

void TodoDateField::syncInput()
{
    // While the user edits, only the mask writes into the text field.
    if (!m_input->hasFocus() && m_input->text() != m_dateText) {
        const QSignalBlocker blocker(m_input);
        m_input->setText(m_dateText);
    }
}

void TodoDateField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    const QRectF r = rect();
    painter.fillPath(Painting::continuousRoundedRect(r, 10), TodoPanelStyle::white(active ? 0.105 : 0.075));
    // The 0.4 inset below is half of the 0.8 pen, which keeps the whole stroke inside the widget.
    painter.setPen(QPen(active ? withOpacity(m_accent, 0.52) : TodoPanelStyle::white(0.09), 0.8));
    painter.drawPath(Painting::continuousRoundedRect(r.adjusted(0.4, 0.4, -0.4, -0.4), 10));
}
