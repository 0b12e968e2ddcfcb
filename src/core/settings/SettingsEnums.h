#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

// The closed sets of choices that IslandSettings stores. Raw values are a
// stored format and must never change. Every enumeration lists its cases in
// declaration order (the order pickers show them in).
//
// Helpers, uniform over all of them:
//   toRaw(value)             the raw text (or raw integer for the two counts)
//   fromRaw<E>(raw)          exact match, std::nullopt for anything else
//   allCases<E>()            every case in declaration order

enum class IslandLanguage { chinese, english };
enum class AppFontPreference { system, rounded };
enum class IslandBounceLevel { subtle, standard, lively };
enum class IslandExpansionMode { click, hover };
enum class ForegroundAppPromptDisplayMode { applicationName, memoryUsage };
enum class TrackpadFeedbackMode { off, single, continuous };
enum class IslandDisplayStrategy { builtIn, main, all };
enum class DesktopLyricsPosition { topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight };
enum class LyricsPresentationMode { capsule, desktop, menuBar };
enum class DesktopLyricsColorMode { automatic, lightText, darkText };

// Integer raw values: the enumerator's value is the raw integer.
enum class QuickAppsColumnCount { two = 2, three = 3 };
enum class DesktopLyricsLineCount { five = 5, three = 3 };

// Describes one enumeration: its cases in declaration order and, for text
// enumerations, the raw text of each case in the same order.
template <typename E>
struct SettingsEnumTraits;

namespace settings_enum_detail {
template <typename E, std::size_t N>
struct TextTable {
    std::array<E, N> cases;
    std::array<const char *, N> raw;
};
} // namespace settings_enum_detail

#define TARROWIN_TEXT_ENUM_TRAITS(Enum, ...)                                                                 \
    template <>                                                                                              \
    struct SettingsEnumTraits<Enum> {                                                                        \
        static constexpr bool isText = true;                                                                 \
        using E = Enum;                                                                                      \
        static constexpr auto table = [] {                                                                   \
            constexpr std::pair<E, const char *> entries[] = {__VA_ARGS__};                                  \
            constexpr std::size_t n = std::size(entries);                                                    \
            settings_enum_detail::TextTable<E, n> t{};                                                       \
            for (std::size_t i = 0; i < n; ++i) {                                                            \
                t.cases[i] = entries[i].first;                                                               \
                t.raw[i] = entries[i].second;                                                                \
            }                                                                                                \
            return t;                                                                                        \
        }();                                                                                                 \
    };

TARROWIN_TEXT_ENUM_TRAITS(IslandLanguage, {E::chinese, "chinese"}, {E::english, "english"})
TARROWIN_TEXT_ENUM_TRAITS(AppFontPreference, {E::system, "system"}, {E::rounded, "rounded"})
TARROWIN_TEXT_ENUM_TRAITS(IslandBounceLevel, {E::subtle, "subtle"}, {E::standard, "standard"}, {E::lively, "lively"})
TARROWIN_TEXT_ENUM_TRAITS(IslandExpansionMode, {E::click, "click"}, {E::hover, "hover"})
TARROWIN_TEXT_ENUM_TRAITS(ForegroundAppPromptDisplayMode, {E::applicationName, "applicationName"},
                          {E::memoryUsage, "memoryUsage"})
TARROWIN_TEXT_ENUM_TRAITS(TrackpadFeedbackMode, {E::off, "off"}, {E::single, "single"}, {E::continuous, "continuous"})
TARROWIN_TEXT_ENUM_TRAITS(IslandDisplayStrategy, {E::builtIn, "builtIn"}, {E::main, "main"}, {E::all, "all"})
TARROWIN_TEXT_ENUM_TRAITS(DesktopLyricsPosition, {E::topLeft, "topLeft"}, {E::topCenter, "topCenter"},
                          {E::topRight, "topRight"}, {E::bottomLeft, "bottomLeft"},
                          {E::bottomCenter, "bottomCenter"}, {E::bottomRight, "bottomRight"})
TARROWIN_TEXT_ENUM_TRAITS(LyricsPresentationMode, {E::capsule, "capsule"}, {E::desktop, "desktop"},
                          {E::menuBar, "menuBar"})
TARROWIN_TEXT_ENUM_TRAITS(DesktopLyricsColorMode, {E::automatic, "automatic"}, {E::lightText, "lightText"},
                          {E::darkText, "darkText"})

template <>
struct SettingsEnumTraits<QuickAppsColumnCount> {
    static constexpr bool isText = false;
    static constexpr std::array<QuickAppsColumnCount, 2> cases{QuickAppsColumnCount::two, QuickAppsColumnCount::three};
};

template <>
struct SettingsEnumTraits<DesktopLyricsLineCount> {
    static constexpr bool isText = false;
    // Five comes before three.
    static constexpr std::array<DesktopLyricsLineCount, 2> cases{DesktopLyricsLineCount::five,
                                                                 DesktopLyricsLineCount::three};
};

// ---- generic helpers -----------------------------------------------------

template <typename E>
concept TextSettingsEnum = SettingsEnumTraits<E>::isText;

template <typename E>
concept IntegerSettingsEnum = !SettingsEnumTraits<E>::isText;

template <TextSettingsEnum E>
constexpr const auto &allCasesArray()
{
    return SettingsEnumTraits<E>::table.cases;
}

template <IntegerSettingsEnum E>
constexpr const auto &allCasesArray()
{
    return SettingsEnumTraits<E>::cases;
}

template <typename E>
QList<E> allCases()
{
    const auto &cases = allCasesArray<E>();
    return QList<E>(cases.begin(), cases.end());
}

// The raw text of a case as Latin-1 C string (never null).
template <TextSettingsEnum E>
constexpr const char *rawText(E value)
{
    const auto &t = SettingsEnumTraits<E>::table;
    for (std::size_t i = 0; i < t.cases.size(); ++i) {
        if (t.cases[i] == value)
            return t.raw[i];
    }
    return t.raw[0];
}

template <TextSettingsEnum E>
QString toRaw(E value)
{
    return QString::fromLatin1(rawText(value));
}

template <IntegerSettingsEnum E>
constexpr int toRaw(E value)
{
    return static_cast<int>(value);
}

// Exact, case-sensitive match against the raw texts.
template <TextSettingsEnum E>
std::optional<E> fromRaw(QStringView raw)
{
    const auto &t = SettingsEnumTraits<E>::table;
    for (std::size_t i = 0; i < t.cases.size(); ++i) {
        if (raw == QLatin1String(t.raw[i]))
            return t.cases[i];
    }
    return std::nullopt;
}

template <TextSettingsEnum E>
std::optional<E> fromRaw(const QString &raw)
{
    return fromRaw<E>(QStringView(raw));
}

template <IntegerSettingsEnum E>
constexpr std::optional<E> fromRaw(long long raw)
{
    for (E c : SettingsEnumTraits<E>::cases) {
        if (static_cast<long long>(c) == raw)
            return c;
    }
    return std::nullopt;
}

// ---- titles that belong to the enumerations -------------------------------

// "Top Left" … in English; "左上角" … in Chinese.
QString title(DesktopLyricsPosition position, IslandLanguage language);
// "5 lines" / "5 行".
QString title(DesktopLyricsLineCount count, IslandLanguage language);
