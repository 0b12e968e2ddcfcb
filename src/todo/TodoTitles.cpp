/*
 * Turns the to-do enumerations and a number of minutes into Chinese display text. The overloads
 * share one name and are told apart by the enumeration passed in. Nothing here keeps state except
 * the weekday list, which is built once and handed out by reference.
 */
#include "todo/TodoTitles.h"

QString todoDisplayTitle(TodoSortMode mode)
{
    switch (mode) {
    case TodoSortMode::timeAsc: return QStringLiteral("按时间升序");
    case TodoSortMode::timeDesc: return QStringLiteral("按时间降序");
    case TodoSortMode::priority: return QStringLiteral("按优先级");
    case TodoSortMode::createdAt: return QStringLiteral("按创建时间");
    }
    // Reached only by a value outside the listed cases, such as one made by a cast, and gives an
    // empty string. With no default label, compilers can warn when a new enumerator has no title.
    return {};
}

QString todoDisplayTitle(TodoDefaultRange range)
{
    switch (range) {
    case TodoDefaultRange::today: return QStringLiteral("今天");
    case TodoDefaultRange::selectedDate: return QStringLiteral("当前选中日期");
    case TodoDefaultRange::week: return QStringLiteral("本周");
    case TodoDefaultRange::all: return QStringLiteral("全部");
    }
    return {};
}

QString todoDisplayTitle(TodoHighlightColor color)
{
    switch (color) {
    case TodoHighlightColor::blue: return QStringLiteral("蓝色");
    case TodoHighlightColor::purple: return QStringLiteral("紫色");
    case TodoHighlightColor::orange: return QStringLiteral("橙色");
    case TodoHighlightColor::green: return QStringLiteral("绿色");
    }
    return {};
}

QString todoDisplayTitle(TodoCategory category)
{
    switch (category) {
    case TodoCategory::none: return QStringLiteral("无");
    case TodoCategory::work: return QStringLiteral("工作");
    case TodoCategory::life: return QStringLiteral("生活");
    case TodoCategory::study: return QStringLiteral("学习");
    case TodoCategory::important: return QStringLiteral("重要");
    }
    return {};
}

QString todoDisplayTitle(TodoPriority priority)
{
    switch (priority) {
    case TodoPriority::normal: return QStringLiteral("普通");
    case TodoPriority::important: return QStringLiteral("重要");
    case TodoPriority::urgent: return QStringLiteral("紧急");
    }
    return {};
}

QString todoMinutesText(int minutes)
{
    // Only exactly 60 becomes an hour: 120 still gives "120 分钟" and 0 gives "0 分钟".
    if (minutes == 60)
        return QStringLiteral("1 小时");
    return QString::number(minutes) + QStringLiteral(" 分钟");
}

const QStringList &todoNarrowWeekdayTitles()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays usable. Index 0 is Sunday.
    static const QStringList titles{QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"),
                                    QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"),
                                    QStringLiteral("六")};
    return titles;
}
