#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <cmath>
#include <tuple>
#include <type_traits>

#include "core/settings/FileDataLocation.h"
#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsHomeSideIcon.h"
#include "foundation/UserDefaults.h"

// The machinery behind the settings groups (GeneralSettings and its
// siblings): each group declares its settings once, in a table of
// `Setting` rows (key, default, limits, field, change signal), and loading,
// storing, assignment with its limits and resetting are derived from it.
// Only the groups' own .cpp files include this header.

// How a number is limited to [lower, upper].
enum class SettingLimit {
    none,
    // Loading limits it. Assigning a value that is not finite assigns the
    // limited default instead; a value outside is published, then the limited
    // one, and only the limited one is stored.
    settle,
    // Loading limits it (not finite: the default). Assigning publishes the
    // value, then the limited one (not finite: the default) when it differs;
    // the limited one is stored, once for each of the two assignments.
    settleThenStore,
    // Only loading limits it (not a number: the lower bound); assignments are
    // stored as they are.
    onLoad,
};

// One setting of group `Group`: stored under `key` unless `stored` is false
// (a value for this run only, which starts at `fallback` every time).
template <typename Group, typename T, typename SignalArg>
struct Setting {
    const char *key;
    bool stored;
    T fallback;
    T Group::*field;
    void (Group::*signal)(SignalArg);
    SettingLimit limit = SettingLimit::none;
    double lower = 0;
    double upper = 0;
};

namespace SettingStorage {

// "At or below the lower bound gives the lower bound, above the upper bound
// gives the upper bound."
inline double bounded(double value, double lower, double upper)
{
    if (value <= lower)
        return lower;
    if (value > upper)
        return upper;
    return value;
}

template <typename T>
inline constexpr bool isTextEnum = false;
template <typename T>
    requires std::is_enum_v<T>
inline constexpr bool isTextEnum<T> = SettingsEnumTraits<T>::isText;

// The stored value of `key`, or `fallback` when it is missing, of another
// type or not one of the choices.
template <typename T>
T read(const UserDefaults &d, const char *key, const T &fallback)
{
    const QString k = QLatin1String(key);
    if constexpr (std::is_same_v<T, bool>) {
        return d.boolValue(k).value_or(fallback);
    } else if constexpr (std::is_same_v<T, double>) {
        return d.doubleValue(k).value_or(fallback);
    } else if constexpr (std::is_same_v<T, QString>) {
        return d.stringValue(k).value_or(fallback);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return d.dataValue(k).value_or(fallback);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return d.stringArrayValue(k).value_or(fallback);
    } else if constexpr (std::is_same_v<T, FileDataLocation>) {
        if (const auto stored = d.dictionaryValue(k)) {
            if (auto decoded = FileDataLocation::decode(*stored))
                return std::move(*decoded);
        }
        return FileDataLocation::defaultLocation();
    } else if constexpr (std::is_same_v<T, SettingsHomeSideIcon>) {
        return SideIcons::fromStored(d.stringValue(k).value_or(QString()), fallback);
    } else if constexpr (isTextEnum<T>) {
        if (const auto text = d.stringValue(k))
            return fromRaw<T>(*text).value_or(fallback);
        return fallback;
    } else {
        static_assert(std::is_enum_v<T>, "no stored form for this type");
        if (const auto number = d.integerValue(k))
            return fromRaw<T>(static_cast<long long>(*number)).value_or(fallback);
        return fallback;
    }
}

template <typename T>
void write(UserDefaults &d, const char *key, const T &value)
{
    const QString k = QLatin1String(key);
    if constexpr (std::is_same_v<T, bool>)
        d.setBool(k, value);
    else if constexpr (std::is_same_v<T, double>)
        d.setDouble(k, value);
    else if constexpr (std::is_same_v<T, QString>)
        d.setString(k, value);
    else if constexpr (std::is_same_v<T, QByteArray>)
        d.setData(k, value);
    else if constexpr (std::is_same_v<T, QStringList>)
        d.setStringArray(k, value);
    else if constexpr (std::is_same_v<T, FileDataLocation>)
        d.setDictionary(k, value.encode());
    else if constexpr (std::is_same_v<T, SettingsHomeSideIcon> || isTextEnum<T>)
        d.setString(k, toRaw(value));
    else
        d.setInteger(k, toRaw(value));
}

} // namespace SettingStorage

// Load, store, assign and reset over a group's table. A group befriends this
// and defines `static const auto &table()` (a tuple of `Setting` rows) in
// its .cpp file.
struct SettingsTable {
    template <typename Group, typename F>
    static void forEach(F &&f)
    {
        std::apply([&](const auto &...row) { (f(row), ...); }, Group::table());
    }

    // Reads every setting from the group's defaults (runtime values get their
    // default) and applies the load limits.
    template <typename Group>
    static void load(Group &group)
    {
        forEach<Group>([&](const auto &row) { group.*row.field = loaded(group.defaults(), row); });
    }

    // Writes every stored setting's current value into `out`.
    template <typename Group>
    static void storeAll(const Group &group, UserDefaults &out)
    {
        forEach<Group>([&](const auto &row) {
            if (row.stored)
                SettingStorage::write(out, row.key, group.*row.field);
        });
    }

    // Assigns `value` to the setting held in `field`.
    template <typename Group, typename T>
    static void assign(Group &group, T Group::*field, const T &value)
    {
        forEach<Group>([&](const auto &row) {
            if constexpr (std::is_same_v<decltype(row.field), T Group::*>) {
                if (row.field == field)
                    assignRow(group, row, value);
            }
        });
    }

    // Assigns its default to the setting under `key`; false when the group
    // has no such setting.
    template <typename Group>
    static bool reset(Group &group, const char *key)
    {
        bool found = false;
        forEach<Group>([&](const auto &row) {
            if (!found && qstrcmp(row.key, key) == 0) {
                found = true;
                assignRow(group, row, resetValue(row));
            }
        });
        return found;
    }

private:
    template <typename Row>
    static auto resetValue(const Row &row)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype(row.fallback)>, double>) {
            if (row.limit == SettingLimit::settle)
                return SettingStorage::bounded(row.fallback, row.lower, row.upper);
        }
        return row.fallback;
    }

    template <typename Row>
    static auto loaded(const UserDefaults &d, const Row &row)
    {
        using T = std::decay_t<decltype(row.fallback)>;
        if (!row.stored)
            return row.fallback;
        T value = SettingStorage::read<T>(d, row.key, row.fallback);
        if constexpr (std::is_same_v<T, double>) {
            switch (row.limit) {
            case SettingLimit::none:
                return std::isfinite(value) ? value : row.fallback;
            case SettingLimit::settle:
                return SettingStorage::bounded(std::isfinite(value) ? value : row.fallback, row.lower, row.upper);
            case SettingLimit::settleThenStore:
                return std::isfinite(value) ? SettingStorage::bounded(value, row.lower, row.upper) : row.fallback;
            case SettingLimit::onLoad:
                if (std::isnan(value) || value < row.lower)
                    return row.lower;
                return value > row.upper ? row.upper : value;
            }
        }
        return value;
    }

    template <typename Group, typename Row, typename T>
    static void publish(Group &group, const Row &row, const T &value)
    {
        group.*row.field = value;
        Q_EMIT(group.*row.signal)(group.*row.field);
        Q_EMIT group.changed();
    }

    template <typename Group, typename Row, typename T>
    static void assignRow(Group &group, const Row &row, T value)
    {
        if constexpr (std::is_same_v<T, double>) {
            if (row.limit == SettingLimit::settle) {
                if (!std::isfinite(value))
                    value = SettingStorage::bounded(row.fallback, row.lower, row.upper);
                publish(group, row, value);
                const double limited = SettingStorage::bounded(value, row.lower, row.upper);
                if (limited != value)
                    assignRow(group, row, limited);
                else
                    SettingStorage::write(group.defaults(), row.key, value);
                return;
            }
            if (row.limit == SettingLimit::settleThenStore) {
                publish(group, row, value);
                const double limited = std::isfinite(value) ? SettingStorage::bounded(value, row.lower, row.upper)
                                                            : row.fallback;
                if (limited != group.*row.field)
                    assignRow(group, row, limited);
                SettingStorage::write(group.defaults(), row.key, group.*row.field);
                return;
            }
        }
        publish(group, row, value);
        if (row.stored)
            SettingStorage::write(group.defaults(), row.key, group.*row.field);
    }
};
