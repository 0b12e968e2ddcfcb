/*
 * Keeps the text of five numeric fields beside a last valid date and custom time, and turns them
 * into the values a task is saved with. An edit or an arrow step stores the text, fits the day to
 * the month where year or month changed, then parses the fields and moves the stored value only if
 * the parse succeeds. Half-typed input therefore leaves the previous date or time in place, while
 * the validation messages, worked out from the texts on demand, hold back canSave(). Signals go
 * out last, when texts and values have settled.
 */
#include "todo/page/NewTodoSheetState.h"

#include "todo/page/TodoDateTimeInputParser.h"

#include <algorithm>

namespace P = TodoDateTimeInputParser;

const QList<NewTodoSheetState::TimeOption> &NewTodoSheetState::presets()
{
    static const QList<TimeOption> list {TimeOption::morning, TimeOption::noon, TimeOption::afternoon,
                                         TimeOption::evening};
    return list;
}

QString NewTodoSheetState::title(TimeOption option)
{
    switch (option) {
    case TimeOption::morning: return QStringLiteral("上午");
    case TimeOption::noon: return QStringLiteral("中午");
    case TimeOption::afternoon: return QStringLiteral("下午");
    case TimeOption::evening: return QStringLiteral("晚上");
    case TimeOption::custom: return QStringLiteral("自定义");
    }
    return {};
}

int NewTodoSheetState::presetHour(TimeOption option)
{
    switch (option) {
    case TimeOption::morning: return 9;
    case TimeOption::noon: return 12;
    case TimeOption::afternoon: return 17;
    case TimeOption::evening: return 21;
    case TimeOption::custom: return -1;
    }
    return -1;
}

// The date must be set before presetTime(9), which builds on m_date. Nine o'clock matches the
// initial morning option and the initial texts "09" and "00", so the three agree from the start.
NewTodoSheetState::NewTodoSheetState(const QDateTime &initialDate, Calendar calendar, QObject *parent)
    : QObject(parent), m_calendar(std::move(calendar))
{
    m_date = m_calendar.startOfDay(initialDate);
    const QDate day = m_calendar.day(m_date);
    m_yearText = QString::number(day.year());
    m_monthText = QString::number(day.month());
    m_dayText = QString::number(day.day());
    m_customTime = presetTime(9);
}

// As in the other plain setters, an equal value returns without a signal, so a widget that writes
// back what it was just given starts no update loop.
void NewTodoSheetState::setTitle(const QString &text)
{
    if (text == m_title)
        return;
    m_title = text;
    emit changed();
}

void NewTodoSheetState::setNotes(const QString &text)
{
    if (text == m_notes)
        return;
    m_notes = text;
    emit changed();
}

void NewTodoSheetState::setLocation(const QString &text)
{
    if (text == m_location)
        return;
    m_location = text;
    emit changed();
}

void NewTodoSheetState::setCategory(TodoCategory category)
{
    if (category == m_category)
        return;
    m_category = category;
    emit changed();
}

void NewTodoSheetState::setPriority(TodoPriority priority)
{
    if (priority == m_priority)
        return;
    m_priority = priority;
    emit changed();
}

void NewTodoSheetState::setHasAlarm(bool on)
{
    if (on == m_hasAlarm)
        return;
    m_hasAlarm = on;
    emit changed();
}

QString NewTodoSheetState::numericText(NumericField field) const
{
    switch (field) {
    case NumericField::year: return m_yearText;
    case NumericField::month: return m_monthText;
    case NumericField::day: return m_dayText;
    case NumericField::hour: return m_hourText;
    case NumericField::minute: return m_minuteText;
    }
    return {};
}

void NewTodoSheetState::store(NumericField field, const QString &text)
{
    switch (field) {
    case NumericField::year: m_yearText = text; break;
    case NumericField::month: m_monthText = text; break;
    case NumericField::day: m_dayText = text; break;
    case NumericField::hour: m_hourText = text; break;
    case NumericField::minute: m_minuteText = text; break;
    }
}

// There is no equality check here: the filtered text can equal the stored one while the typed text
// differs, and listeners still need the signal to read the accepted text back.
void NewTodoSheetState::setNumericText(NumericField field, const QString &typed)
{
    const int length = field == NumericField::year ? P::yearLength : P::fieldLength;
    const QString digits = P::digitsOnly(typed, length);
    switch (field) {
    case NumericField::year:
        m_yearText = digits;
        // The day is fitted before the parse. Going from 31 January to month 2, a day of 31 would
        // form no date and m_date would stay in January. The earlier day is not remembered when
        // the month changes again.
        clampDayToSelectedMonth();
        updateDateFromSegments();
        break;
    case NumericField::month:
        m_monthText = P::clampedDigits(digits, P::fieldLength, 12);
        clampDayToSelectedMonth();
        updateDateFromSegments();
        break;
    case NumericField::day:
        m_dayText = P::clampedDigits(digits, P::fieldLength,
                                     P::maximumDay(m_yearText, m_monthText, m_calendar).value_or(31));
        updateDateFromSegments();
        break;
    case NumericField::hour:
    case NumericField::minute:
        store(field, P::clampedDigits(digits, P::fieldLength, field == NumericField::hour ? 23 : 59));
        // Typing an hour or minute leaves the preset even if the text is incomplete, which also
        // turns time validation on. The other field keeps its text: after the afternoon preset,
        // editing the hour leaves the minute at "00".
        m_timeOption = TimeOption::custom;
        updateCustomTimeFromSegments();
        break;
    }
    emit changed();
}

void NewTodoSheetState::setFocusedNumericField(std::optional<NumericField> field)
{
    if (field == m_focused)
        return;
    m_focused = field;
    emit focusedNumericFieldChanged();
    emit changed();
}

void NewTodoSheetState::chooseTimeOption(TimeOption option)
{
    if (option == TimeOption::custom) {
        if (m_timeOption != TimeOption::custom) {
            m_timeOption = TimeOption::custom;
            emit changed();
        }
        return;
    }
    const bool hadFocus = m_focused.has_value();
    // Focus, option and texts are all updated before the first signal, so a listener to either
    // signal sees the finished state.
    m_focused.reset();
    m_timeOption = option;
    syncTimeText(option);
    if (hadFocus)
        emit focusedNumericFieldChanged();
    emit changed();
}

bool NewTodoSheetState::stepFocusedNumericField(int delta)
{
    if (!m_focused)
        return false;
    const NumericField field = *m_focused;
    const QDate day = m_calendar.day(m_date);
    const QTime time = m_calendar.timeOfDay(m_customTime);
    int current = 0;
    // The step starts from the typed number, even one out of range; if the text gives no number,
    // it starts from the last valid date or time. With an empty month field and a stored date in
    // May, Up gives 6.
    if (const std::optional<int> typed = P::asciiInteger(numericText(field))) {
        current = *typed;
    } else {
        switch (field) {
        case NumericField::year: current = day.year(); break;
        case NumericField::month: current = day.month(); break;
        case NumericField::day: current = day.day(); break;
        case NumericField::hour: current = time.hour(); break;
        case NumericField::minute: current = time.minute(); break;
        }
    }
    int low = 0;
    int high = 0;
    switch (field) {
    case NumericField::year: low = 1900, high = 2100; break;
    case NumericField::month: low = 1, high = 12; break;
    case NumericField::day:
        low = 1, high = P::maximumDay(m_yearText, m_monthText, m_calendar).value_or(31);
        break;
    case NumericField::hour: low = 0, high = 23; break;
    case NumericField::minute: low = 0, high = 59; break;
    }
    // The clamp acts on the result, so a year text of "20" with Up becomes 21 and then 1900. Hour
    // 23 with Up stays 23, and the key still counts as handled.
    const int next = std::min(std::max(current + delta, low), high);
    switch (field) {
    case NumericField::year:
    case NumericField::month:
        store(field, QString::number(next));
        clampDayToSelectedMonth();
        updateDateFromSegments();
        break;
    case NumericField::day:
        store(field, QString::number(next));
        updateDateFromSegments();
        break;
    case NumericField::hour:
    case NumericField::minute:
        // Hours and minutes are padded to two digits, so 8 with Up gives "09"; date fields are
        // stored without padding.
        store(field, QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0')));
        m_timeOption = TimeOption::custom;
        updateCustomTimeFromSegments();
        break;
    }
    emit changed();
    return true;
}

std::optional<QString> NewTodoSheetState::dateValidationMessage() const
{
    if (P::parseDate(m_yearText, m_monthText, m_dayText, m_calendar))
        return std::nullopt;
    return QStringLiteral("请输入有效日期");
}

std::optional<QString> NewTodoSheetState::timeValidationMessage() const
{
    // A preset passes without a look at the texts, because its due time comes from presetHour().
    if (m_timeOption != TimeOption::custom || P::parseTime(m_hourText, m_minuteText, m_date, m_calendar))
        return std::nullopt;
    return QStringLiteral("请输入有效时间");
}

bool NewTodoSheetState::canSave() const
{
    return !m_title.trimmed().isEmpty() && !dateValidationMessage() && !timeValidationMessage();
}

QDateTime NewTodoSheetState::resolvedDueTime() const
{
    // The texts are parsed again against m_date because a date edit does not move m_customTime,
    // which may still carry the earlier day. It serves only as the fallback when the texts form no
    // time.
    if (m_timeOption == TimeOption::custom)
        return P::parseTime(m_hourText, m_minuteText, m_date, m_calendar).value_or(m_customTime);
    return presetTime(presetHour(m_timeOption));
}

// Does not check canSave(): with invalid date fields it carries the last valid date, so callers
// check first. The title goes out untrimmed.
TodoTaskDraft NewTodoSheetState::draft() const
{
    TodoTaskDraft d;
    d.title = m_title;
    d.notes = m_notes;
    d.date = m_date;
    d.dueTime = resolvedDueTime();
    d.hasAlarm = m_hasAlarm;
    d.location = m_location;
    d.category = m_category;
    d.priority = m_priority;
    return d;
}

// Falls back to the start of the day if the calendar cannot form that hour. The hour must be a
// real one, so callers handle custom's -1 beforehand.
QDateTime NewTodoSheetState::presetTime(int hour) const
{
    const QDateTime start = m_calendar.startOfDay(m_date);
    return m_calendar.dateTime(m_calendar.day(start), QTime(hour, 0)).value_or(start);
}

void NewTodoSheetState::clampDayToSelectedMonth()
{
    if (const std::optional<int> maximum = P::maximumDay(m_yearText, m_monthText, m_calendar))
        m_dayText = P::clampedDigits(m_dayText, P::fieldLength, *maximum);
}

// On failure m_date stays as it was, so it can differ from the visible fields until they are valid
// again.
void NewTodoSheetState::updateDateFromSegments()
{
    if (const std::optional<QDateTime> day = P::parseDate(m_yearText, m_monthText, m_dayText, m_calendar))
        m_date = *day;
}

void NewTodoSheetState::updateCustomTimeFromSegments()
{
    if (const std::optional<QDateTime> time = P::parseTime(m_hourText, m_minuteText, m_date, m_calendar))
        m_customTime = *time;
}

void NewTodoSheetState::syncTimeText(TimeOption option)
{
    const int hour = presetHour(option);
    if (hour < 0)
        return;
    m_customTime = presetTime(hour);
    m_hourText = QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
    m_minuteText = QStringLiteral("00");
}
