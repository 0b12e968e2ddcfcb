/*
 * Turns a side icon, a moment and the live readings into the title, symbol, colour and short text
 * to show. Title, symbol and colour come from one constant table indexed by the enum value. The
 * text comes from the switch in statusText, which formats a reading directly or calls a rule in
 * SideStatusText. Date rules first move the moment into the calendar's time zone; progress rules
 * then build a span of whole days and pass its two ends to progressText. Missing readings turn
 * into dash placeholders or a fixed word instead of an empty text.
 */
#include "status/SideStatusIcons.h"

#include "status/LunarCalendar.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Icon = SettingsHomeSideIcon;

// One table row. The title is decoded as UTF-8 and the symbol as Latin-1, so a symbol must stay
// within Latin-1. Colour channels run from 0 to 1, as QColor::fromRgbF expects.
struct IconEntry {
    Icon icon;
    const char *title;
    const char *symbol;
    double red, green, blue, alpha;
};

// In declaration order of the enumeration.
constexpr std::array<IconEntry, 25> kEntries{{
    {Icon::weather, "天气", "cloud.fill", 1.0, 0.78, 0.12, 1},
    {Icon::battery, "电池", "battery.75percent", 0.30, 0.93, 0.42, 1},
    {Icon::wind, "风速", "wind", 0.12, 0.86, 0.96, 1},
    {Icon::windDirection, "风向", "location.north.fill", 0.12, 0.86, 0.96, 1},
    {Icon::sunrise, "日出", "sunrise.fill", 1.0, 0.78, 0.12, 1},
    {Icon::sunset, "日落", "sunset.fill", 1.0, 0.78, 0.12, 1},
    {Icon::date, "日期", "calendar", 1.0, 0.28, 0.36, 1},
    {Icon::lunar, "农历", "moon.stars.fill", 0.74, 0.54, 1.0, 1},
    {Icon::calendar, "明日", "calendar", 1.0, 0.28, 0.36, 1},
    {Icon::clock, "时钟", "clock.fill", 0.74, 0.54, 1.0, 1},
    {Icon::weekday, "星期", "calendar.circle.fill", 1.0, 0.28, 0.36, 1},
    {Icon::temperatureRange, "温度范围", "thermometer.medium", 1.0, 0.34, 0.26, 1},
    {Icon::humidity, "湿度", "drop.fill", 0.56, 0.66, 1.0, 1},
    {Icon::music, "音乐", "music.note", 1.0, 0.30, 0.58, 1},
    {Icon::network, "网速", "arrow.up.arrow.down", 0.18, 0.58, 1.0, 1},
    {Icon::dayProgress, "日进度", "sun.max.fill", 1.0, 0.56, 0.14, 1},
    {Icon::weekProgress, "周进度", "calendar.day.timeline.left", 0.34, 0.86, 0.52, 1},
    {Icon::monthProgress, "月进度", "calendar.badge.clock", 0.25, 0.62, 1.0, 1},
    {Icon::quarterProgress, "季进度", "chart.pie.fill", 1.0, 0.78, 0.12, 1},
    {Icon::yearProgress, "年进度", "circle.dashed", 0.92, 0.38, 1.0, 1},
    {Icon::cpu, "处理器", "cpu.fill", 0.36, 0.78, 1.0, 1},
    {Icon::memory, "内存", "memorychip.fill", 0.36, 0.78, 1.0, 1},
    {Icon::disk, "磁盘", "internaldrive.fill", 0.36, 0.78, 1.0, 1},
    {Icon::mute, "静音", "speaker.slash.fill", 1.0, 0.46, 0.46, 1},
    {Icon::none, "无", "nosign", 1.0, 1.0, 1.0, 0.36},
}};

const IconEntry &entry(Icon icon)
{
    // The enum value is the row number, so a case added or moved in the enum needs the same change
    // in the table. A value past the end gets the last row, `none`.
    const auto index = static_cast<std::size_t>(icon);
    return kEntries[index < kEntries.size() ? index : kEntries.size() - 1];
}

// The integer nearest to a finite value (halves away from zero), or nothing
// when the value is not finite or too large to show.
std::optional<qint64> rounded(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // Rounding comes before the size test and the cast: 2.5 gives 3, -2.5 gives -3, and -0.4 gives
    // a plain 0 without a minus sign. The limit keeps the cast in range, since converting a double
    // too large for the integer type is undefined.
    const double r = std::round(*value);
    if (std::fabs(r) >= 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(r);
}

QString percentText(qint64 value)
{
    return QString::number(value) + QLatin1Char('%');
}

const QLocale &chineseLocale()
{
    // Built once and fixed to Chinese, so weekday names match the other Chinese texts whatever the
    // system language is.
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

QDateTime localTime(const QDateTime &date, const StatusCalendar &calendar)
{
    // A calendar without a valid zone falls back to the system's local time. startOfDay makes the
    // same choice, so that a date and its day bounds belong to one zone.
    return calendar.timeZone.isValid() ? date.toTimeZone(calendar.timeZone) : date.toLocalTime();
}

QDateTime startOfDay(const QDate &date, const StatusCalendar &calendar)
{
    // Qt returns the first moment that exists on that date, which need not be 00:00 where a clock
    // change skips midnight.
    return calendar.timeZone.isValid() ? date.startOfDay(calendar.timeZone) : date.startOfDay();
}

// `next` is the first day after the span, not its last day: for May the arguments are 1 May and 1
// June.
QString spanProgress(const QDate &first, const QDate &next, const QDateTime &date, const StatusCalendar &calendar)
{
    if (!first.isValid() || !next.isValid())
        return QStringLiteral("0%");
    const QDateTime start = startOfDay(first, calendar);
    const QDateTime end = startOfDay(next, calendar);
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("0%");
    return SideStatusText::progressText(start, end, date);
}

} // namespace

StatusCalendar StatusCalendar::current()
{
    return {QTimeZone::systemTimeZone(), weekdayNumber(QLocale::system().firstDayOfWeek())};
}

// ---- catalogue ---------------------------------------------------------------

QList<SettingsHomeSideIcon> SideIcons::sideOptions()
{
    QList<SettingsHomeSideIcon> options;
    for (Icon icon : allCasesArray<SettingsHomeSideIcon>()) {
        // The filter keeps the enum's declaration order, so the order of the options follows the
        // enum.
        if (isIslandSupported(icon))
            options.append(icon);
    }
    return options;
}

QString SideIcons::title(SettingsHomeSideIcon icon)
{
    return QString::fromUtf8(entry(icon).title);
}

QString SideIcons::icon(SettingsHomeSideIcon icon)
{
    return QString::fromLatin1(entry(icon).symbol);
}

QString SideIcons::icon(SettingsHomeSideIcon icon, const SideStatusContext &context)
{
    if (icon == Icon::weather) {
        // A symbol made only of blanks counts as missing and leaves the table's weather symbol in
        // place.
        const QString symbol = context.weather.symbolName.trimmed();
        if (!symbol.isEmpty())
            return symbol;
    }
    return SideIcons::icon(icon);
}

QColor SideIcons::accentColor(SettingsHomeSideIcon icon)
{
    const IconEntry &e = entry(icon);
    return QColor::fromRgbF(float(e.red), float(e.green), float(e.blue), float(e.alpha));
}

QString SideIcons::statusText(SettingsHomeSideIcon icon, const QDateTime &referenceDate,
                              const SideStatusContext &context, const StatusCalendar &calendar)
{
    using namespace SideStatusText;
    const WeatherSnapshot &weather = context.weather;
    const DeviceInfoSnapshot &device = context.deviceInfo;
    switch (icon) {
    case Icon::weather:
        return temperatureText(weather.temperature);
    case Icon::battery:
        return context.battery.percent ? percentText(*context.battery.percent) : QStringLiteral("--%");
    case Icon::wind: {
        // The forecast gives km/h; the capsule shows m/s.
        const auto speed = rounded(weather.windSpeed ? std::optional<double>(*weather.windSpeed / 3.6) : std::nullopt);
        // 20 km/h is 5.56 m/s and shows as "6m/s". An absent or non-finite speed passes through
        // rounded() as nothing and shows dashes.
        return speed ? QString::number(*speed) + QStringLiteral("m/s") : QStringLiteral("--m/s");
    }
    case Icon::windDirection:
        return QStringLiteral("西北风");
    case Icon::sunrise:
        return QStringLiteral("06:12");
    case Icon::sunset:
        return QStringLiteral("19:34");
    case Icon::date:
        return monthDayText(referenceDate, calendar);
    case Icon::lunar:
        return lunarDayText(referenceDate, calendar);
    case Icon::calendar: {
        const QDateTime local = localTime(referenceDate, calendar);
        // The day is added to the local date, not to the moment, so clock changes cannot shift it
        // and month ends roll over: 31 December gives "1/1".
        const QDate tomorrow = local.date().addDays(1);
        if (!tomorrow.isValid())
            return monthDayText(referenceDate, calendar);
        return QString::number(tomorrow.month()) + QLatin1Char('/') + QString::number(tomorrow.day());
    }
    case Icon::clock:
        return chineseLocale().toString(localTime(referenceDate, calendar).time(), QStringLiteral("HH:mm"));
    case Icon::weekday:
        // dayName takes Qt's numbering, 1 = Monday to 7 = Sunday, so the weekday must not go
        // through StatusCalendar::weekdayNumber here.
        return chineseLocale().dayName(localTime(referenceDate, calendar).date().dayOfWeek(), QLocale::ShortFormat);
    case Icon::temperatureRange:
        if (weather.dailyForecasts.empty())
            return QStringLiteral("--°");
        // replace() edits in place, so it works on a copy and leaves the context's forecast
        // unchanged.
        return QString(weather.dailyForecasts.front().temperatureRangeText).replace(QLatin1Char('/'), QLatin1Char('-'));
    case Icon::humidity:
        return weather.humidity ? percentText(*weather.humidity) : QStringLiteral("--%");
    case Icon::music:
        return musicText(context.playback);
    case Icon::network:
        return QStringLiteral("↑") + speedText(device.uploadBytesPerSecond) + QStringLiteral(" ↓")
            + speedText(device.downloadBytesPerSecond);
    case Icon::dayProgress:
        return dayProgressText(referenceDate, calendar);
    case Icon::weekProgress:
        return componentProgressText(referenceDate, ProgressComponent::weekOfYear, calendar);
    case Icon::monthProgress:
        return componentProgressText(referenceDate, ProgressComponent::month, calendar);
    case Icon::quarterProgress:
        return quarterProgressText(referenceDate, calendar);
    case Icon::yearProgress:
        return componentProgressText(referenceDate, ProgressComponent::year, calendar);
    case Icon::cpu:
        return percentText(device.cpuPercent);
    case Icon::memory:
        return percentText(device.memoryPercent);
    case Icon::disk:
        return percentText(device.diskPercent);
    case Icon::mute:
        return QStringLiteral("静音");
    case Icon::none:
        return QStringLiteral("无");
    }
    // Reached only by a value outside the enum. The switch has no default label, which lets
    // compilers warn when a new case is not handled.
    return QStringLiteral("无");
}

// ---- text rules --------------------------------------------------------------

QString SideStatusText::temperatureText(std::optional<double> degrees)
{
    const auto value = rounded(degrees);
    return value ? QString::number(*value) + QStringLiteral("°") : QStringLiteral("--°");
}

QString SideStatusText::monthDayText(const QDateTime &date, const StatusCalendar &calendar)
{
    const QDate day = localTime(date, calendar).date();
    // An invalid date shows as "1/1" instead of zeros.
    const int month = day.isValid() ? day.month() : 1;
    const int dayOfMonth = day.isValid() ? day.day() : 1;
    return QString::number(month) + QLatin1Char('/') + QString::number(dayOfMonth);
}

QString SideStatusText::lunarDayName(int month, int day)
{
    static const char *const months[] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
    static const char *const digits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    // This check keeps the array indexes below in range; month and day both count from 1.
    if (month < 1 || month > 12 || day < 1 || day > 30)
        return QStringLiteral("农历");
    // Each decade has its own prefix, and 20 and 30 are whole words: 10 is 初十, 11 is 十一, 20 is 二十,
    // 21 is 廿一. The last digit name, 十, is used only for day 10.
    QString dayName;
    if (day <= 10)
        dayName = QStringLiteral("初") + QString::fromUtf8(digits[day - 1]);
    else if (day < 20)
        dayName = QStringLiteral("十") + QString::fromUtf8(digits[day - 11]);
    else if (day == 20)
        dayName = QStringLiteral("二十");
    else if (day < 30)
        dayName = QStringLiteral("廿") + QString::fromUtf8(digits[day - 21]);
    else
        dayName = QStringLiteral("三十");
    return QString::fromUtf8(months[month - 1]) + QLatin1Char('/') + dayName;
}

QString SideStatusText::lunarDayText(const QDateTime &date, const StatusCalendar &calendar)
{
    // The lookup takes a civil date, so the zone must be applied first: the same instant can fall
    // on different lunar days in two zones.
    const auto lunar = LunarCalendar::monthDay(localTime(date, calendar).date());
    if (!lunar)
        return QStringLiteral("农历");
    return lunarDayName(lunar->month, lunar->day);
}

QString SideStatusText::musicText(const std::optional<PlaybackSnapshot> &playback)
{
    if (!playback || !playback->isLive)
        return PlaybackSnapshot::idleTitle();
    const QString title = playback->title.trimmed();
    // A live player whose title is blank or equals the idle title would look idle, so the app name
    // is tried next, then a generic "playing" text.
    if (!title.isEmpty() && title != PlaybackSnapshot::idleTitle())
        return title;
    const QString appName = playback->shownName().trimmed();
    if (!appName.isEmpty())
        return appName;
    return QStringLiteral("播放中");
}

QString SideStatusText::speedText(quint64 bytesPerSecond)
{
    const double b = double(bytesPerSecond);
    // The limits are compared as integers and keep the text short: one decimal below 100 of a
    // unit, none from 100 up. So 1,500 gives "1.5K", 250,000 gives "250K" and 12,340,000 gives
    // "12.3M". Less than 1,000 bytes shows as "0K".
    if (bytesPerSecond < 1'000)
        return QStringLiteral("0K");
    if (bytesPerSecond < 100'000)
        return QString::asprintf("%.1fK", b / 1e3);
    if (bytesPerSecond < 1'000'000)
        return QString::asprintf("%.0fK", b / 1e3);
    if (bytesPerSecond < 100'000'000)
        return QString::asprintf("%.1fM", b / 1e6);
    if (bytesPerSecond < 1'000'000'000)
        return QString::asprintf("%.0fM", b / 1e6);
    return QString::asprintf("%.1fG", b / 1e9);
}

QString SideStatusText::progressText(const QDateTime &start, const QDateTime &end, const QDateTime &date)
{
    const double total = double(start.msecsTo(end)) / 1000.0;
    // msecsTo gives 0 when either end is invalid, so this catches invalid as well as empty or
    // reversed spans. It also prevents a division by zero and gives clamp a valid range.
    if (!(total > 0))
        return QStringLiteral("0%");
    // Moments before the start count as 0 and those after the end as the full span. Six hours into
    // a 24-hour day is 21,600 of 86,400 seconds, "25%".
    const double elapsed = std::clamp(double(start.msecsTo(date)) / 1000.0, 0.0, total);
    return percentText(static_cast<qint64>(std::round(elapsed / total * 100.0)));
}

QString SideStatusText::dayProgressText(const QDateTime &date, const StatusCalendar &calendar)
{
    const QDate day = localTime(date, calendar).date();
    // Measuring between two day starts keeps the share right on days of 23 or 25 hours. An invalid
    // day ends as "0%" in spanProgress.
    return spanProgress(day, day.addDays(1), date, calendar);
}

QString SideStatusText::componentProgressText(const QDateTime &date, ProgressComponent component,
                                              const StatusCalendar &calendar)
{
    const QDate day = localTime(date, calendar).date();
    if (!day.isValid())
        return QStringLiteral("0%");
    switch (component) {
    case ProgressComponent::weekOfYear: {
        const int weekday = StatusCalendar::weekdayNumber(Qt::DayOfWeek(day.dayOfWeek()));
        const int firstWeekday = calendar.firstWeekday >= 1 && calendar.firstWeekday <= 7 ? calendar.firstWeekday : 1;
        // Days since the week began; adding 7 keeps the remainder from going negative. With Monday
        // first (2), a Sunday (1) gives (1 - 2 + 7) % 7 = 6, so the week started six days earlier.
        // A first weekday outside 1 to 7 is read as Sunday.
        const int sinceFirst = (weekday - firstWeekday + 7) % 7;
        const QDate first = day.addDays(-sinceFirst);
        return spanProgress(first, first.addDays(7), date, calendar);
    }
    case ProgressComponent::month: {
        const QDate first(day.year(), day.month(), 1);
        // Adding a month to the 1st lands on the next 1st, so month lengths and leap years need no
        // special handling.
        return spanProgress(first, first.addMonths(1), date, calendar);
    }
    case ProgressComponent::year: {
        const QDate first(day.year(), 1, 1);
        return spanProgress(first, first.addYears(1), date, calendar);
    }
    }
    return QStringLiteral("0%");
}

QString SideStatusText::quarterProgressText(const QDateTime &date, const StatusCalendar &calendar)
{
    const QDate day = localTime(date, calendar).date();
    if (!day.isValid())
        return QStringLiteral("0%");
    // Integer division drops to the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7,
    // so the span is 1 July to 1 October.
    const int firstMonth = (day.month() - 1) / 3 * 3 + 1;
    const QDate first(day.year(), firstMonth, 1);
    return spanProgress(first, first.addMonths(3), date, calendar);
}
