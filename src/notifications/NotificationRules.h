#pragma once

#include "notifications/NotificationPreferences.h"

#include <QString>

#include <optional>
#include <vector>

struct WeatherSnapshot;

// The pure parts of the alert rules: turning the preference texts into
// numbers and clock times, the reminder schedules of a day and a week, and
// the choice of the one weather alert a snapshot raises.
namespace NotificationRules {

// A number larger than this counts as unparsable: the minute arithmetic of
// the schedules must never overflow.
inline constexpr qint64 largestNumber = 10'000'000;

// The number made of every numeric character of `text`, in order ("提前 30
// 分钟" → 30, "1.5" → 15); 0 when they are not ASCII digits, when there are
// none, or when the number is too large.
qint64 parseCount(const QString &text);
// parseCount, times 60 when the text names hours ("2 小时" → 120).
qint64 parseMinutes(const QString &text);
// "hh:mm" as the minute of the day (modulo 1440); 0 unless exactly two
// numbers remain after splitting at ':' ("9:5" → 545, "24:00" → 0).
int parseTime(const QString &text);
// The cups of a water goal such as "8 杯": the text without " 杯" parsed
// strictly; 8 when empty or not a plain integer.
qint64 waterGoalCount(const QString &goal);

// Minutes of the day from one interval after `start` up to and including
// `end` (the next day's when `end` is not after `start`), at most 40,
// without duplicates and sorted.
std::vector<int> reminderTimes(const QString &start, const QString &end, qint64 interval);

// Whether the minute of the day lies inside the window; a window whose end
// is not after its start runs across midnight (equal times: the whole day).
bool isWithinTimeRange(int minuteOfDay, const QString &start, const QString &end);

struct SleepEvent {
    QString id;
    int weekday = 1; // 1 = Sunday … 7 = Saturday
    int minute = 0;  // minute of the day
    QString title;
    QString body;
    friend bool operator==(const SleepEvent &, const SleepEvent &) = default;
};
// A bedtime earlier than this minute of the day (noon) lies past midnight:
// it belongs to the night that started the evening before.
inline constexpr int nightNoon = 12 * 60;
// The week's bedtime and advance-notice reminders: one bedtime and one
// notice for each night, the night named by the weekday of its evening
// ("daily.1" is Sunday night, also when its 00:30 falls on Monday). With the
// weekend schedule on, the Sunday to Thursday nights ("weekday.1" … "weekday.5")
// take the weekday bedtime and the Friday and Saturday nights ("weekend.6",
// "weekend.7") the weekend one. Each event carries the weekday and minute of
// its own clock time.
std::vector<SleepEvent> sleepEvents(const DailyCareNotificationSettings &settings);

struct Alert {
    QString identifier;
    QString title;
    QString body;
    double cooldown = 0; // seconds
    friend bool operator==(const Alert &, const Alert &) = default;
};
// The one weather alert a live snapshot raises under the user's choices, by
// the fixed priority of thunder, heavy rain, rain soon, probability, rain
// today, wind, heat, cold and other severe weather.
std::optional<Alert> weatherAlert(const WeatherSnapshot &snapshot, const WeatherNotificationSettings &settings);

} // namespace NotificationRules
