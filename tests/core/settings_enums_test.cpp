/*
 * Pins the stored form of the settings enums and of the file data location, so that a changed raw
 * value, case order or fallback shows up as a failing test. The text enums pass through two
 * templates that walk allCases: one collects the raw texts for comparison with a literal list, the
 * other feeds each text and altered copies of it back through fromRaw. Number-backed enums, titles
 * and side icon fallbacks are checked against explicit tables. The location tests encode and
 * decode a full and a default value, then feed decode malformed maps.
 */
#include "core/settings/FileDataLocation.h"
#include "core/settings/IslandPanelModule.h"
#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsHomeSideIcon.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Collects the raw texts in the order allCases gives them, so comparing the result with a literal
// list checks spelling, order and completeness at once.
template <typename E>
QStringList rawTexts()
{
    QStringList out;
    for (E value : allCases<E>())
        out.append(toRaw(value));
    return out;
}

// Sends each case through toRaw and back through fromRaw, then checks that near misses of the same
// text yield no value. It does not know the expected spellings, so a renamed text passes here and
// is caught only by the literal lists.
template <typename E>
void expectTextRoundTrip()
{
    for (E value : allCases<E>()) {
        // Adds the raw text to failure messages, which would otherwise not tell which case of the
        // loop failed.
        SCOPED_TRACE(toRaw(value).toStdString());
        EXPECT_EQ(fromRaw<E>(toRaw(value)), value);
        // Exact match only: letter case and spaces count.
        const QString raw = toRaw(value);
        // Capitalising turns "click" into "Click", which must be refused. A text that already
        // starts with a capital would come out unchanged and rightly parse, so the isLower test
        // exempts it.
        EXPECT_FALSE(fromRaw<E>(raw.left(1).toUpper() + raw.mid(1)).has_value() && raw.at(0).isLower());
        EXPECT_FALSE(fromRaw<E>(QLatin1Char(' ') + raw).has_value());
        EXPECT_FALSE(fromRaw<E>(raw + QLatin1Char(' ')).has_value());
    }
    EXPECT_FALSE(fromRaw<E>(QString()).has_value());
}

} // namespace

// List equality depends on order, so inserting, moving or renaming a case fails here until the
// list is updated to match.
TEST(SettingsEnums, CasesComeInDeclarationOrderWithTheirRawTexts)
{
    EXPECT_EQ(rawTexts<IslandLanguage>(), (QStringList{"chinese", "english"}));
    EXPECT_EQ(rawTexts<AppFontPreference>(), (QStringList{"system", "rounded"}));
    EXPECT_EQ(rawTexts<IslandBounceLevel>(), (QStringList{"subtle", "standard", "lively"}));
    EXPECT_EQ(rawTexts<IslandExpansionMode>(), (QStringList{"click", "hover"}));
    EXPECT_EQ(rawTexts<ForegroundAppPromptDisplayMode>(), (QStringList{"applicationName", "memoryUsage"}));
    EXPECT_EQ(rawTexts<TrackpadFeedbackMode>(), (QStringList{"off", "single", "continuous"}));
    EXPECT_EQ(rawTexts<IslandDisplayStrategy>(), (QStringList{"builtIn", "main", "all"}));
    EXPECT_EQ(rawTexts<DesktopLyricsPosition>(), (QStringList{"topLeft", "topCenter", "topRight", "bottomLeft",
                                                              "bottomCenter", "bottomRight"}));
    EXPECT_EQ(rawTexts<LyricsPresentationMode>(), (QStringList{"capsule", "desktop", "menuBar"}));
    EXPECT_EQ(rawTexts<DesktopLyricsColorMode>(), (QStringList{"automatic", "lightText", "darkText"}));
    EXPECT_EQ(rawTexts<IslandPanelModule>(), (QStringList{"weather", "todo", "media", "quickApps", "shortcuts",
                                                          "imageCard", "deviceInfo", "mirror"}));
    EXPECT_EQ(rawTexts<SettingsHomeSideIcon>(),
              (QStringList{"weather", "battery", "wind", "windDirection", "sunrise", "sunset", "date", "lunar",
                           "calendar", "clock", "weekday", "temperatureRange", "humidity", "music", "network",
                           "dayProgress", "weekProgress", "monthProgress", "quarterProgress", "yearProgress", "cpu",
                           "memory", "disk", "mute", "none"}));
}

TEST(SettingsEnums, TextRawValuesMatchExactly)
{
    expectTextRoundTrip<IslandLanguage>();
    expectTextRoundTrip<AppFontPreference>();
    expectTextRoundTrip<IslandBounceLevel>();
    expectTextRoundTrip<IslandExpansionMode>();
    expectTextRoundTrip<ForegroundAppPromptDisplayMode>();
    expectTextRoundTrip<TrackpadFeedbackMode>();
    expectTextRoundTrip<IslandDisplayStrategy>();
    expectTextRoundTrip<DesktopLyricsPosition>();
    expectTextRoundTrip<LyricsPresentationMode>();
    expectTextRoundTrip<DesktopLyricsColorMode>();
    expectTextRoundTrip<IslandPanelModule>();
    expectTextRoundTrip<SettingsHomeSideIcon>();
    EXPECT_FALSE(fromRaw<IslandBounceLevel>(QStringLiteral("Subtle")).has_value());
    // Differs from "quickApps" only in an inner capital, which the first-letter variation in the
    // helper does not reach.
    EXPECT_FALSE(fromRaw<IslandPanelModule>(QStringLiteral("quickapps")).has_value());
}

TEST(SettingsEnums, IntegerRawValues)
{
    // Declaration order, not numeric order: five comes before three.
    EXPECT_EQ(allCases<DesktopLyricsLineCount>(),
              (QList<DesktopLyricsLineCount>{DesktopLyricsLineCount::five, DesktopLyricsLineCount::three}));
    EXPECT_EQ(allCases<QuickAppsColumnCount>(),
              (QList<QuickAppsColumnCount>{QuickAppsColumnCount::two, QuickAppsColumnCount::three}));
    // An empty optional marks a number that must be refused. 4 lies between the two valid line
    // counts, so a plain range check from 3 to 5 would not pass.
    const std::pair<long long, std::optional<DesktopLyricsLineCount>> lines[] = {
        {5, DesktopLyricsLineCount::five}, {3, DesktopLyricsLineCount::three}, {4, std::nullopt}, {0, std::nullopt}};
    for (const auto &[raw, expected] : lines)
        EXPECT_EQ(fromRaw<DesktopLyricsLineCount>(raw), expected) << raw;
    // 5 is a valid line count but not a valid column count, so the accepted numbers must stay
    // separate for each enum.
    const std::pair<long long, std::optional<QuickAppsColumnCount>> columns[] = {
        {2, QuickAppsColumnCount::two}, {3, QuickAppsColumnCount::three}, {4, std::nullopt}, {5, std::nullopt}};
    for (const auto &[raw, expected] : columns)
        EXPECT_EQ(fromRaw<QuickAppsColumnCount>(raw), expected) << raw;
    EXPECT_EQ(toRaw(DesktopLyricsLineCount::five), 5);
    EXPECT_EQ(toRaw(QuickAppsColumnCount::three), 3);
}

TEST(SettingsEnums, Titles)
{
    QStringList english, chinese;
    // Both languages are gathered in one pass, so each title list follows the case order of the
    // enum.
    for (DesktopLyricsPosition p : allCases<DesktopLyricsPosition>()) {
        english.append(title(p, IslandLanguage::english));
        chinese.append(title(p, IslandLanguage::chinese));
    }
    EXPECT_EQ(english, (QStringList{"Top Left", "Top Center", "Top Right", "Bottom Left", "Bottom Center",
                                    "Bottom Right"}));
    EXPECT_EQ(chinese, (QStringList{"左上角", "顶部居中", "右上角", "左下角", "底部居中", "右下角"}));
    EXPECT_EQ(title(DesktopLyricsLineCount::five, IslandLanguage::english), "5 lines");
    EXPECT_EQ(title(DesktopLyricsLineCount::three, IslandLanguage::chinese), "3 行");
}

TEST(SettingsEnums, SideIconsTheIslandAccepts)
{
    int supported = 0;
    for (SettingsHomeSideIcon icon : allCases<SettingsHomeSideIcon>())
        supported += SideIcons::isIslandSupported(icon) ? 1 : 0;
    // The enum has 25 cases; calendar and mute are the two refused, which leaves 23. A new icon
    // changes this count if the island accepts it.
    EXPECT_EQ(supported, 23);
    EXPECT_FALSE(SideIcons::isIslandSupported(SettingsHomeSideIcon::calendar));
    EXPECT_FALSE(SideIcons::isIslandSupported(SettingsHomeSideIcon::mute));
    EXPECT_TRUE(SideIcons::isIslandSupported(SettingsHomeSideIcon::none));

    struct Case {
        const char *raw;
        SettingsHomeSideIcon fallback;
        SettingsHomeSideIcon expected;
    };
    // A stored text is kept only if it parses and the island supports that icon. "mute" parses but
    // is unsupported, so the left side falls back to weather; "Date" does not parse, so the right
    // side falls back to battery. "none" is a supported choice and must not be replaced by the
    // fallback.
    const Case cases[] = {
        {"mute", SideIcons::leftFallback, SettingsHomeSideIcon::weather},
        {"calendar", SideIcons::rightFallback, SettingsHomeSideIcon::battery},
        {"none", SideIcons::leftFallback, SettingsHomeSideIcon::none},
        {"none", SideIcons::rightFallback, SettingsHomeSideIcon::none},
        {"date", SideIcons::rightFallback, SettingsHomeSideIcon::date},
        {"Date", SideIcons::rightFallback, SettingsHomeSideIcon::battery},
        {"", SideIcons::leftFallback, SettingsHomeSideIcon::weather},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SideIcons::fromStored(QString::fromLatin1(c.raw), c.fallback), c.expected) << c.raw;
}

TEST(FileDataLocationCoding, RoundTripAndRejectedForms)
{
    FileDataLocation full;
    // The space and the '#' need escaping in a URL; an unescaped '#' would start a fragment and
    // cut the path short.
    full.url = QUrl::fromLocalFile(QStringLiteral("/home/u/My Files/#1"));
    full.bookmark = QByteArray("/home/u/My Files");
    full.relativeSubpath = QStringLiteral("FileData");
    EXPECT_EQ(FileDataLocation::decode(full.encode()), full);

    const FileDataLocation plain = FileDataLocation::defaultLocation();
    EXPECT_FALSE(plain.hasAuthorization());
    EXPECT_FALSE(plain.usesDocumentsFolder);
    EXPECT_FALSE(plain.relativeSubpath.has_value());
    EXPECT_EQ(plain.url.toLocalFile(), FileDataLocation::documentsDirectory() + QStringLiteral("/Tarrowin/FileData/"));
    const QVariantMap encoded = plain.encode();
    // QVariantMap returns its keys sorted. Unset optional members must leave no key behind, not
    // even one with a null value.
    EXPECT_EQ(encoded.keys(), (QStringList{"url", "usesDocumentsFolder"}));
    EXPECT_EQ(FileDataLocation::decode(encoded), plain);

    // A null optional member counts as absent.
    QVariantMap withNull = encoded;
    withNull.insert(QStringLiteral("bookmark"), QVariant());
    EXPECT_EQ(FileDataLocation::decode(withNull), plain);

    // Each map breaks one rule: nothing at all, no url, no flag, a flag given as text, a url given
    // as a number, a url that is not a local file, a bookmark given as text instead of bytes, and
    // a numeric subpath. QVariant would readily convert some of these, such as the text "false" to
    // a bool, so decode has to check the stored type rather than rely on conversion.
    const QVariantMap rejected[] = {
        {},
        {{"usesDocumentsFolder", false}},
        {{"url", "file:///srv"}},
        {{"url", "file:///srv"}, {"usesDocumentsFolder", "false"}},
        {{"url", 3}, {"usesDocumentsFolder", false}},
        {{"url", "https://example.org/x"}, {"usesDocumentsFolder", false}},
        {{"url", "file:///srv"}, {"usesDocumentsFolder", false}, {"bookmark", "text"}},
        {{"url", "file:///srv"}, {"usesDocumentsFolder", false}, {"relativeSubpath", 7}},
    };
    for (const QVariantMap &map : rejected)
        EXPECT_FALSE(FileDataLocation::decode(map).has_value()) << QStringList(map.keys()).join(',').toStdString();
}
