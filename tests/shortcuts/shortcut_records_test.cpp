/*
 * Checks the text and JSON forms in which shortcuts and icon choices are read and written. Listing
 * lines become items one by one and unfit lines are dropped, while stored slots are all or
 * nothing: one bad entry rejects the whole array. Stored icon choices lie between the two, since
 * some bad entries are skipped and others make the whole dictionary unreadable. Identifiers are
 * accepted in either case and come out in upper case, and the expected values here depend on that.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QDir>

#include "foundation/AppIdentity.h"
#include "foundation/UserDefaults.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"

namespace {
// Upper case matters: the encoded bytes and dictionary keys below are compared with this text
// exactly.
const QString idA = QStringLiteral("1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D");

TEST(ShortcutListingTest, ParsesLinesOfNameAndIdentifier)
{
    struct Case {
        const char *line;
        bool record;
        const char *name;
        const char *identifier;
    };
    // The last pair of parentheses must hold the identifier, so "(beta)" stays in the name while
    // "(extra)" at the end spoils the line. The name may not be empty once trimmed. The identifier
    // needs its dashes in place and no braces, which is stricter than QUuid::fromString, since
    // that takes braces as well.
    const Case cases[] = {
        {"Morning (1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D)", true, "Morning", "1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"},
        {"  \tTabs\t ( 1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D )  ", true, "Tabs", "1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"},
        {"Copy (beta) build (1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D)", true, "Copy (beta) build",
         "1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"},
        {"lower (1b9e6c2a-7a4f-4e0b-9c1d-2e3f4a5b6c7d)", true, "lower", "1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"},
        {"Trailing (1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D) (extra)", false, "", ""},
        {"just some words", false, "", ""},
        {"(1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D)", false, "", ""},
        {"Braces ({1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D})", false, "", ""},
        {"Short (1B9E6C2A7A4F4E0B9C1D2E3F4A5B6C7D)", false, "", ""},
        {"Backwards )1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D(", false, "", ""},
        // Blanks beyond ASCII are trimmed too; a carriage return is no blank
        // but stands after the identifier's ")".
        {"\u3000每日天气播报\u00a0 (\u30001B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D)\r", true, "每日天气播报",
         "1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"},
        {"Ünïcödé（全角） (1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D)", true, "Ünïcödé（全角）",
         "1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"},
        {"\r (1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D)", true, "\r", "1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"},
        {"\u3000 (1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D)", false, "", ""},
        {"Hex (1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7G)", false, "", ""},
        {"Dash (1B9E6C2A-7A4F-4E0B-9C1D+2E3F4A5B6C7D)", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto item = ShortcutListing::parseLine(QByteArray(c.line));
        // An ASSERT ends the whole test at the first line judged wrongly, so later rows go
        // unchecked until that one passes.
        ASSERT_EQ(item.has_value(), c.record);
        if (!item)
            continue;
        EXPECT_EQ(item->name, QString::fromUtf8(c.name));
        EXPECT_EQ(item->shortcutIdentifier, QString::fromUtf8(c.identifier));
        EXPECT_EQ(item->id, QUuid::fromString(QString::fromUtf8(c.identifier)));
        // A line carries only a name and an identifier. The other fields keep these starting
        // values, and the empty detail is left for later code to fill.
        EXPECT_TRUE(item->canRun);
        EXPECT_FALSE(item->isPinnedToIsland);
        EXPECT_EQ(item->order, 0);
        EXPECT_TRUE(item->detailText.isEmpty());
    }
}

TEST(ShortcutListingTest, KeepsToolOrderAndDuplicates)
{
    // Five lines give three items, as the empty one and the one without parentheses are passed
    // over. A single arg() call fills every %1, so all three share one identifier.
    const QByteArray output = QStringLiteral("A (%1)\n\nwords without parentheses\nB (%1)\nA (%1)").arg(idA).toUtf8();
    const auto items = ShortcutListing::parse(output);
    // The last line needs no line feed.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].name, "A");
    EXPECT_EQ(items[1].name, "B");
    EXPECT_EQ(items[2].name, "A");
    // Different names under one identifier remain separate items, so code using the result can't
    // take ids as unique.
    EXPECT_EQ(items[0].id, items[1].id);
    EXPECT_TRUE(ShortcutListing::parse(QByteArray()).isEmpty());
    EXPECT_TRUE(ShortcutListing::parse(QByteArray(100000, '\n')).isEmpty());
}

TEST(ShortcutSlotsCodingTest, RoundTripsAndAppliesDefaults)
{
    ShortcutItem item;
    item.id = QUuid::fromString(idA);
    item.name = QStringLiteral("A");
    item.shortcutIdentifier = idA;
    const QByteArray data = ShortcutSlotsCoding::encode({item, std::nullopt});
    // Compared byte for byte, which fixes the key order, the absence of spaces and every field
    // being written even at its default. An empty slot is written as null and not left out,
    // because the position in the array is the slot number.
    EXPECT_EQ(data, QByteArray("[{\"canRun\":true,\"detailText\":\"\",\"id\":\"") + idA.toUtf8()
                        + "\",\"isPinnedToIsland\":false,\"name\":\"A\",\"order\":0,\"shortcutIdentifier\":\""
                        + idA.toUtf8() + "\"},null]");
    EXPECT_EQ(ShortcutSlotsCoding::decode(data), (QList<std::optional<ShortcutItem>>{item, std::nullopt}));

    // Only id and name are required. A missing canRun reads as true, and a missing
    // shortcutIdentifier is derived from the id in upper case, though the id is stored here in
    // lower case.
    const auto minimal = ShortcutSlotsCoding::decode(R"([{"id":"1b9e6c2a-7a4f-4e0b-9c1d-2e3f4a5b6c7d","name":"A"}])");
    ASSERT_TRUE(minimal && minimal->size() == 1 && minimal->at(0));
    EXPECT_TRUE(minimal->at(0)->canRun);
    EXPECT_EQ(minimal->at(0)->shortcutIdentifier, idA);

    // In turn: no JSON, an object instead of an array, no name, no id, an id that is no UUID, and
    // an entry that is no object. Each gives no result at all, which a caller can tell from a
    // valid empty array.
    for (const char *bad : {"not json", "{}", R"([{"id":"1B9E6C2A-7A4F-4E0B-9C1D-2E3F4A5B6C7D"}])",
                            R"([{"name":"A"}])", R"([{"id":"x","name":"A"}])", R"([1])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ShortcutSlotsCoding::decode(bad));
    }
}

// The position of a byte counts as well as its value. The second and third identifiers each hold a
// single byte of 1, in different places, and get sparkle and play; a plain sum of the bytes would
// give both the same preset. Changing the rule would change the icon of every shortcut without a
// stored choice.
TEST(ShortcutIconPresetTest, DefaultRuleFollowsTheIdentifierBytes)
{
    const std::pair<const char *, ShortcutIconPreset> cases[] = {
        {"00000000-0000-0000-0000-000000000000", ShortcutIconPreset::bolt},
        {"00000000-0000-0000-0000-000000000001", ShortcutIconPreset::sparkle},
        {"00000000-0000-0000-0000-000000000100", ShortcutIconPreset::play},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", ShortcutIconPreset::bolt},
    };
    for (const auto &[text, preset] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ShortcutIconPresets::defaultPreset(QUuid::fromString(QString::fromLatin1(text))), preset);
    }
    EXPECT_EQ(ShortcutIconPresets::symbolName(ShortcutIconPreset::layers), "square.stack.3d.up.fill");
    EXPECT_EQ(ShortcutIconPresets::title(ShortcutIconPreset::play), "执行");
    // Raw values are matched with their case: "bolt" is a preset, "Bolt" is none.
    EXPECT_FALSE(ShortcutIconPresets::fromRawValue("Bolt"));
}

TEST(ShortcutIconPresetTest, LoadsStoredChoicesAndSkipsBadEntries)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    const QString key = QString::fromLatin1(ShortcutIconPresets::storageKey);
    const QUuid a = QUuid::fromString(idA);

    // Of three entries one survives: the lower-case key is understood, while a key that is no UUID
    // and an unknown preset name are each skipped alone.
    defaults.setDictionary(key, {{idA.toLower(), "wand"}, {"not-a-uuid", "bolt"},
                                 {"00000000-0000-0000-0000-000000000001", "rocket"}});
    auto loaded = ShortcutIconPresets::loadSavedPresets(defaults);
    EXPECT_EQ(loaded, (QHash<QUuid, ShortcutIconPreset>{{a, ShortcutIconPreset::wand}}));

    // A value that is not a string is treated more strictly than an unknown name: the number 3
    // makes the whole dictionary unreadable, so the valid "wand" beside it is lost too.
    defaults.setDictionary(key, {{idA, "wand"}, {"00000000-0000-0000-0000-000000000001", 3}});
    EXPECT_TRUE(ShortcutIconPresets::loadSavedPresets(defaults).isEmpty());

    // The unreadable value is copied aside before the write replaces it;
    // identifiers are written in upper case; the change is announced once.
    int posts = 0;
    ShortcutIconPresetCenter changes;
    QObject::connect(&changes, &ShortcutIconPresetCenter::iconPresetsDidChange, &defaults, [&] { ++posts; });
    ShortcutIconPresets::save(defaults, {{a, ShortcutIconPreset::bolt}}, changes);
    EXPECT_EQ(posts, 1);
    // Saving replaces the dictionary and does not merge into it, so the old second entry is gone.
    EXPECT_EQ(defaults.dictionaryValue(key), (QVariantMap{{idA, "bolt"}}));
    // The copy goes to the application's data directory and not to the temporary one, so a count
    // of one also relies on no earlier copy lying there.
    const QStringList copies = QDir(AppIdentity::dataDirectory())
                                   .entryList({"shortcut-icon-presets.damaged-*.json"}, QDir::Files);
    EXPECT_EQ(copies.size(), 1);
}
} // namespace
