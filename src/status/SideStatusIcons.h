#pragma once

#include "core/settings/SettingsHomeSideIcon.h"
#include "status/SideStatusContext.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QTimeZone>

// The calendar the date texts are computed in: the user's time zone and
// first day of the week, taken afresh for every text. Weekdays are numbered
// 1 = Sunday, 2 = Monday … 7 = Saturday.
struct StatusCalendar {
    QTimeZone timeZone;
    int firstWeekday = 2;

    static StatusCalendar current();
    // 1 = Sunday … 7 = Saturday, from Qt's 1 = Monday … 7 = Sunday.
    static int weekdayNumber(Qt::DayOfWeek day) { return int(day) % 7 + 1; }
};

// The catalogue of the side-status icons: title, symbol, accent colour and the
// short status text of each case. Everything here is a pure function of its
// inputs and may run on any thread.
namespace SideIcons {

// The icons offered as side options: every case in declaration order except
// `calendar` and `mute` (23 cases, `none` last).
QList<SettingsHomeSideIcon> sideOptions();

QString title(SettingsHomeSideIcon icon);
// The symbol name of the case.
QString icon(SettingsHomeSideIcon icon);
// For `weather` the context's weather symbol (trimmed) unless empty; every
// other case its own symbol.
QString icon(SettingsHomeSideIcon icon, const SideStatusContext &context);
QColor accentColor(SettingsHomeSideIcon icon);

// The status text for `referenceDate` (callers pass the current date).
QString statusText(SettingsHomeSideIcon icon, const QDateTime &referenceDate, const SideStatusContext &context,
                   const StatusCalendar &calendar = StatusCalendar::current());

} // namespace SideIcons

// The rules behind the status texts.
namespace SideStatusText {

// Rounded halves away from zero, then "°"; absent or not finite: "--°".
QString temperatureText(std::optional<double> degrees);
// "5/3": month and day without leading zeros.
QString monthDayText(const QDateTime &date, const StatusCalendar &calendar);
// "正/初一": the lunar month and day names, "农历" when they cannot be found.
QString lunarDayText(const QDateTime &date, const StatusCalendar &calendar);
// The month and day names of a lunar date, "农历" outside 1…12 and 1…30.
QString lunarDayName(int month, int day);
QString musicText(const std::optional<PlaybackSnapshot> &playback);
// Decimal units without "B" and "/s": "0K", "1.5K", "100K", "1.5M", "2.0G".
QString speedText(quint64 bytesPerSecond);
// Share of the span from `start` to `end` reached at `date`: "0%" … "100%".
QString progressText(const QDateTime &start, const QDateTime &end, const QDateTime &date);
QString dayProgressText(const QDateTime &date, const StatusCalendar &calendar);
enum class ProgressComponent { weekOfYear, month, year };
QString componentProgressText(const QDateTime &date, ProgressComponent component, const StatusCalendar &calendar);
QString quarterProgressText(const QDateTime &date, const StatusCalendar &calendar);

} // namespace SideStatusText
