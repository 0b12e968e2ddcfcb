/*
 * Supplies the data behind choosing an icon for the left or right side: text keys for sides and
 * categories, the icons of each category, the grid's size and the marks to show. Keys convert in
 * both directions, and unknown text gives no value, not a default. Row counts and category dots
 * are both worked out from options, so editing an icon list there changes them as well.
 */
#include "settingswindow/home/HomeSideIconCatalog.h"

#include "status/SideStatusIcons.h"

using Icon = SettingsHomeSideIcon;

QString HomeSideIconCatalog::rawValue(HomeSideSlot slot)
{
    return slot == HomeSideSlot::right ? QStringLiteral("right") : QStringLiteral("left");
}

// The comparison is exact and case-sensitive, so "Left" is not recognised and the caller has to
// pick a fallback.
std::optional<HomeSideSlot> HomeSideIconCatalog::slotFromRaw(const QString &raw)
{
    if (raw == QLatin1String("left"))
        return HomeSideSlot::left;
    if (raw == QLatin1String("right"))
        return HomeSideSlot::right;
    return std::nullopt;
}

QString HomeSideIconCatalog::rawValue(HomeSideIconCategory category)
{
    switch (category) {
    case HomeSideIconCategory::featured: return QStringLiteral("featured");
    case HomeSideIconCategory::weather: return QStringLiteral("weather");
    case HomeSideIconCategory::time: return QStringLiteral("time");
    case HomeSideIconCategory::system: return QStringLiteral("system");
    case HomeSideIconCategory::all: return QStringLiteral("all");
    }
    return {};
}

std::optional<HomeSideIconCategory> HomeSideIconCatalog::categoryFromRaw(const QString &raw)
{
    // Searches the keys produced by rawValue, so there is no second table to maintain. A category
    // left out of allCategories could not be read back.
    for (HomeSideIconCategory category : allCategories())
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

const QList<HomeSideIconCategory> &HomeSideIconCatalog::allCategories()
{
    static const QList<HomeSideIconCategory> all{HomeSideIconCategory::featured, HomeSideIconCategory::weather,
                                                 HomeSideIconCategory::time, HomeSideIconCategory::system,
                                                 HomeSideIconCategory::all};
    return all;
}

QString HomeSideIconCatalog::title(HomeSideIconCategory category)
{
    switch (category) {
    case HomeSideIconCategory::featured: return QStringLiteral("常用");
    case HomeSideIconCategory::weather: return QStringLiteral("天气");
    case HomeSideIconCategory::time: return QStringLiteral("时间");
    case HomeSideIconCategory::system: return QStringLiteral("系统");
    case HomeSideIconCategory::all: return QStringLiteral("全部");
    }
    return {};
}

// The lists are built on the first call and live until the program ends, so the returned
// references stay valid. An icon may be in several lists: battery is in both featured and system.
const QList<SettingsHomeSideIcon> &HomeSideIconCatalog::options(HomeSideIconCategory category)
{
    static const QList<Icon> featured{Icon::weather, Icon::battery, Icon::network, Icon::clock,
                                      Icon::music,   Icon::date,    Icon::cpu,     Icon::none};
    static const QList<Icon> weather{Icon::weather, Icon::temperatureRange, Icon::humidity, Icon::wind,
                                     Icon::windDirection, Icon::sunrise, Icon::sunset};
    static const QList<Icon> time{Icon::clock,        Icon::date,          Icon::weekday,
                                  Icon::lunar,        Icon::dayProgress,   Icon::weekProgress,
                                  Icon::monthProgress, Icon::quarterProgress, Icon::yearProgress};
    static const QList<Icon> system{Icon::network, Icon::battery, Icon::cpu, Icon::memory, Icon::disk, Icon::music};
    // This is a copy taken once; a later change in what sideOptions returns would not show up
    // here.
    static const QList<Icon> all = SideIcons::sideOptions();
    switch (category) {
    case HomeSideIconCategory::featured: return featured;
    case HomeSideIconCategory::weather: return weather;
    case HomeSideIconCategory::time: return time;
    case HomeSideIconCategory::system: return system;
    case HomeSideIconCategory::all: return all;
    }
    return all;
}

int HomeSideIconCatalog::columnCount(SettingsLayoutTier tier)
{
    return tier == SettingsLayoutTier::compact ? 2 : 4;
}

int HomeSideIconCatalog::rowCount(HomeSideIconCategory category, SettingsLayoutTier tier)
{
    const int columns = columnCount(tier);
    // Rounds up so that a partly filled last row is counted. The 9 time icons need (9 + 3) / 4 = 3
    // rows in four columns and (9 + 1) / 2 = 5 in the compact two.
    return int((options(category).size() + columns - 1) / columns);
}

bool HomeSideIconCatalog::showsDot(HomeSideIconCategory category, HomeSideIconCategory selected,
                                   SettingsHomeSideIcon edited)
{
    // Points to the other categories that hold the edited icon. With battery edited and weather
    // selected, featured and system get a dot; the category of all icons never does.
    return category != HomeSideIconCategory::all && category != selected && options(category).contains(edited);
}

bool HomeSideIconCatalog::showsOppositeMark(SettingsHomeSideIcon item, SettingsHomeSideIcon edited,
                                            SettingsHomeSideIcon opposite)
{
    // Marks the icon used on the other side. When both sides use the same icon it counts as the
    // edited one and gets no mark, and neither does the none entry, which stands for no icon.
    return item != edited && item != Icon::none && item == opposite;
}
