/*
 * Pins down the clipboard's value types with no window or live clipboard: how records and
 * preferences survive JSON, which texts are derived from a record, and what the hot key, pin quota
 * and privacy rules answer. Much of it is tables of inputs and expected results walked by a loop;
 * a failed EXPECT lets the remaining rows run, and the trace label or streamed value tells which
 * row failed. The tests share no mutable state, only a parsing helper and one complete record that
 * the decoding cases alter. Stored preferences go through a defaults file in a temporary
 * directory.
 */
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "clipboard/ClipboardModels.h"
#include "foundation/UserDefaults.h"

namespace {

// Text that does not parse gives an empty object rather than an error, so a slip in the literal
// shows up as a failing "valid" row.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Must decode as it stands: the rows that expect a refusal change one key of it, and would pass
// for the wrong reason if the record were already incomplete.
const char *validRecord =
    R"({"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","kind":"text","createdAt":"2025-03-01T09:30:15Z",)"
    R"("isPinned":false,"textContent":"hi","contentHash":"txt:00"})";

TEST(ClipboardItem, DecodesOnlyCompleteRecords)
{
    struct Case {
        const char *label;
        // Null means nothing is removed; a null `key` likewise means nothing is inserted, and
        // `value` is then not used.
        const char *removeKey;
        const char *key;
        QJsonValue value;
        bool decodes;
    };
    const Case cases[] = {
        {"valid", nullptr, nullptr, {}, true},
        {"without contentHash", "contentHash", nullptr, {}, false},
        {"without isPinned", "isPinned", nullptr, {}, false},
        {"unknown kind", nullptr, "kind", QStringLiteral("video"), false},
        {"extra key ignored", nullptr, "foo", 1, true},
        {"null text", nullptr, "textContent", QJsonValue::Null, true},
        {"isPinned as string", nullptr, "isPinned", QStringLiteral("true"), false},
        {"date not ISO 8601", nullptr, "createdAt", QStringLiteral("yesterday"), false},
        {"mistyped optional", nullptr, "imagePixelWidth", QStringLiteral("12"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QJsonObject json = object(validRecord);
        if (c.removeKey)
            json.remove(QLatin1String(c.removeKey));
        // Inserting replaces a key that is already there ("kind" goes from "text" to "video") and
        // adds one that is not ("foo").
        if (c.key)
            json.insert(QLatin1String(c.key), c.value);
        const std::optional<ClipboardItem> item = ClipboardItem::fromJson(json);
        EXPECT_EQ(item.has_value(), c.decodes);
        // JSON null has to read as an absent text, not an empty one. The row is picked by its
        // label, so renaming the label in the table would silently skip this check.
        if (item && QLatin1String(c.label) == QLatin1String("null text")) {
            EXPECT_FALSE(item->textContent);
        }
    }
}

TEST(ClipboardItem, EncodesPresentFieldsAndWholeSecondsAndReadsBack)
{
    ClipboardItem item;
    item.id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    // The 750 ms tell truncation from rounding: the encoded time must end in 09:30:00Z, where
    // rounding would give 09:30:01Z.
    item.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 750), Qt::UTC);
    item.textContent = QStringLiteral("a");
    item.contentHash = QStringLiteral("txt:ab");
    const QJsonObject json = item.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list. "kind" and "isPinned" are
    // written from their defaults, while optional fields that were not set are left out instead of
    // being written as null.
    EXPECT_EQ(json.keys(), (QStringList{"contentHash", "createdAt", "id", "isPinned", "kind", "textContent"}));
    EXPECT_EQ(json.value("id").toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(json.value("createdAt").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
    const std::optional<ClipboardItem> back = ClipboardItem::fromJson(json);
    ASSERT_TRUE(back);
    // Compared with the whole second, not with item.createdAt, whose milliseconds are lost in the
    // encoding.
    EXPECT_EQ(back->createdAt, QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0), Qt::UTC));
    EXPECT_EQ(back->id, item.id);
}

TEST(ClipboardItem, DerivedTexts)
{
    const auto text = [](bool rtf, bool html, const char *content) {
        ClipboardItem item;
        item.kind = ClipboardItemKind::text;
        if (rtf)
            item.rtfFileName = QStringLiteral("X.rtf");
        if (html)
            item.htmlFileName = QStringLiteral("X.html");
        // A null pointer leaves the text absent; "" stores a text that is present but empty, which
        // the "rtf with empty text" row relies on.
        if (content)
            item.textContent = QString::fromUtf8(content);
        return item;
    };
    const auto files = [](QStringList paths) {
        ClipboardItem item;
        item.kind = ClipboardItemKind::file;
        item.filePaths = paths;
        return item;
    };
    ClipboardItem image;
    image.kind = ClipboardItemKind::image;
    image.imagePixelWidth = 1920;
    image.imagePixelHeight = 1080;
    // Only the width becomes 0 and the height stays 1080: one zero side is enough to have no
    // dimensions text.
    ClipboardItem zeroImage = image;
    zeroImage.imagePixelWidth = 0;
    // Read at run time so that the rows expecting "~" hold for whichever account runs them.
    const QString home = QDir::homePath();

    struct Case {
        const char *label;
        ClipboardItem item;
        QStringList badges;
        // Text qualifies only with an RTF or HTML file beside it and content that is not empty; a
        // file record needs at least one path, and the image rows do not qualify.
        bool plainCopy;
        // One path gives its file name; several give the first name and the total, which counts
        // that first file too (three paths read "3 个项目"). Records without paths get the generic
        // word.
        QString summary;
        std::optional<QString> parent;
        std::optional<QString> dimensions;
    };
    const Case cases[] = {
        {"plain text", text(false, false, "a"), {}, false, "文件", std::nullopt, std::nullopt},
        {"html only", text(false, true, "a"), {"HTML"}, true, "文件", std::nullopt, std::nullopt},
        {"rtf and html", text(true, true, "a"), {"RTF", "HTML"}, true, "文件", std::nullopt, std::nullopt},
        {"rtf with empty text", text(true, false, ""), {"RTF"}, false, "文件", std::nullopt, std::nullopt},
        {"image", image, {"PNG"}, false, "文件", std::nullopt, QStringLiteral("1920 × 1080")},
        {"image with width 0", zeroImage, {"PNG"}, false, "文件", std::nullopt, std::nullopt},
        {"one file", files({home + "/Documents/a.txt"}), {"文件"}, true, "a.txt", QStringLiteral("~/Documents"),
         std::nullopt},
        {"three files", files({"/tmp/报告.pdf", "/tmp/b", "/tmp/c"}), {"3 个项目"}, true, "报告.pdf 等 3 个项目",
         QStringLiteral("/tmp"), std::nullopt},
        {"no files", files({}), {"文件"}, false, "文件", std::nullopt, std::nullopt},
        {"file in home", files({home + "/x"}), {"文件"}, true, "x", QStringLiteral("~"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.item.formatBadges(), c.badges);
        EXPECT_EQ(c.item.canCopyAsPlainText(), c.plainCopy);
        EXPECT_EQ(c.item.fileSummaryText(), c.summary);
        EXPECT_EQ(c.item.fileParentDirectoryText(), c.parent);
        EXPECT_EQ(c.item.imageDimensionsText(), c.dimensions);
    }
}

TEST(ClipboardPreferences, StoredValuesAreNormalised)
{
    struct Case {
        const char *label;
        const char *json;
        ClipboardPreferences expected;
    };
    const ClipboardPreferences defaults;
    // Copies the defaults and applies one change, so a row names only the fields that should
    // differ from them.
    const auto with = [&defaults](auto change) {
        ClipboardPreferences p = defaults;
        change(p);
        return p;
    };
    // Capacities are clamped (5 becomes 10, 80 becomes 50). A mistyped field or incomplete hot key
    // discards the whole object, so the valid isEnabled false or capacity 20 beside it is lost
    // too, whereas a null resets only its own field. A stored autoPasteOnSelect of false also
    // reads back as the defaults.
    const Case cases[] = {
        {"empty object", "{}", defaults},
        {"capacity 5", R"({"maxHistoryCount":5})", with([](auto &p) { p.maxHistoryCount = 10; })},
        {"capacity 80", R"({"maxHistoryCount":80})", with([](auto &p) { p.maxHistoryCount = 50; })},
        {"auto-paste off", R"({"autoPasteOnSelect":false})", defaults},
        {"Return with control", R"({"hotKey":{"keyCode":36,"carbonModifiers":4096}})", defaults},
        {"shift only", R"({"hotKey":{"keyCode":9,"carbonModifiers":512}})", defaults},
        {"incomplete hot key", R"({"isEnabled":false,"hotKey":{"keyCode":9}})", defaults},
        {"isEnabled as string", R"({"isEnabled":"no","maxHistoryCount":20})", defaults},
        {"damaged JSON", "{", defaults},
        {"nulls take defaults", R"({"isEnabled":null,"ignoreConcealedContent":false})",
         with([](auto &p) { p.ignoreConcealedContent = false; })},
        {"valid key kept", R"({"isEnabled":false,"hotKey":{"keyCode":120,"carbonModifiers":2304}})",
         with([](auto &p) {
             p.isEnabled = false;
             // 0x900 is the 2304 of the JSON: 0x800 for Alt plus 0x100 for Ctrl.
             p.hotKey = {120, 0x900};
         })},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UserDefaults defaultsStore(dir.filePath(QStringLiteral("d.json")));
        // The rows reuse one file name, so each must write its own value under the key before
        // reading.
        defaultsStore.setData(ClipboardPreferences::defaultsKey, QByteArray(c.json));
        EXPECT_EQ(ClipboardPreferences::read(defaultsStore), c.expected);
    }
    // A file name no row has written to, so the key itself is missing, unlike the "{}" row where
    // it holds an empty object.
    UserDefaults empty(dir.filePath(QStringLiteral("empty.json")));
    EXPECT_EQ(ClipboardPreferences::read(empty), defaults);
}

TEST(ClipboardPreferences, EncodesAllFiveKeys)
{
    ClipboardPreferences p;
    // Lies between the clamping bounds of 10 and 50, so the round trip can expect the same number
    // back.
    p.maxHistoryCount = 20;
    const QJsonObject json = QJsonDocument::fromJson(p.toJson()).object();
    EXPECT_EQ(json.keys(), (QStringList{"autoPasteOnSelect", "hotKey", "ignoreConcealedContent", "isEnabled",
                                        "maxHistoryCount"}));
    EXPECT_EQ(json.value("hotKey").toObject().value("carbonModifiers").toInt(), 0x1000);
    EXPECT_EQ(ClipboardPreferences::fromJson(p.toJson()), p);
}

TEST(ClipboardHotKey, DisplayStringsNameLinuxKeys)
{
    // The modifiers are named in a fixed order, Ctrl, Alt, Shift, Super, whatever the order of
    // their bits; a key code without a label shows as "?".
    const std::pair<ClipboardHotKey, const char *> cases[] = {
        {{9, 0x1000}, "Super+V"},
        {{120, 0x1000 | 0x800 | 0x200 | 0x100}, "Ctrl+Alt+Shift+Super+F2"},
        {{200, 0x1000}, "Super+?"},
        {{49, 0x100 | 0x800}, "Ctrl+Alt+Space"},
        {{42, 0x100}, "Ctrl+\\"},
    };
    for (const auto &[key, text] : cases)
        EXPECT_EQ(key.displayString(), QString::fromUtf8(text));
}

TEST(ClipboardHotKey, ConstructionFromAKeyEvent)
{
    struct Case {
        quint16 code;
        Qt::KeyboardModifiers modifiers;
        // No value means that no hot key may be built from the event.
        std::optional<quint32> mask;
    };
    // Shift alone is not enough but is kept beside another modifier: 0x1000 | 0x200 is 0x1200. The
    // keypad flag is dropped, code 36 is refused even with Meta, and all four modifiers add up to
    // 0x1B00.
    const Case cases[] = {
        {9, Qt::ShiftModifier, std::nullopt},
        {9, Qt::ShiftModifier | Qt::MetaModifier, 0x1200},
        {9, Qt::ControlModifier, 0x100},
        {9, Qt::AltModifier | Qt::KeypadModifier, 0x800},
        {36, Qt::MetaModifier, std::nullopt},
        {122, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, 0x1B00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const std::optional<ClipboardHotKey> key = ClipboardHotKey::fromKeyEvent(c.code, c.modifiers);
        EXPECT_EQ(key.has_value(), c.mask.has_value());
        if (key && c.mask) {
            EXPECT_EQ(key->carbonModifiers, *c.mask);
        }
    }
}

TEST(ClipboardHotKey, KeyPositionsMapToXkbNamesBothWays)
{
    EXPECT_EQ(ClipboardHotKey::xkbKeyName(9), QStringLiteral("AB04"));
    EXPECT_EQ(ClipboardHotKey::xkbKeyName(49), QStringLiteral("SPCE"));
    EXPECT_EQ(ClipboardHotKey::xkbKeyName(36), std::nullopt);
    // The sweep keeps the label and name lookups in step: a code has both or neither. Mapping each
    // name back to its code also proves that no two codes in this range share a name.
    for (quint32 code = 0; code <= 130; ++code) {
        const std::optional<QString> name = ClipboardHotKey::xkbKeyName(code);
        EXPECT_EQ(name.has_value(), ClipboardHotKey::keyLabel(code).has_value()) << code;
        if (name) {
            EXPECT_EQ(ClipboardHotKey::keyCodeForXkbKeyName(*name), code);
        }
    }
}

TEST(ClipboardLimits, PinQuota)
{
    // The results agree with clamping the capacity to 10 to 50 and then halving it, rounding down:
    // 3 counts as 10 and gives 5, 35 gives 17, and 80 counts as 50 and gives 25.
    const std::pair<qint64, qint64> cases[] = {{3, 5}, {10, 5}, {11, 5}, {20, 10}, {35, 17}, {50, 25}, {80, 25}};
    for (const auto &[capacity, quota] : cases)
        EXPECT_EQ(ClipboardLimits::pinQuota(capacity), quota) << capacity;
}

TEST(ClipboardPrivacyFilter, IgnoresMarkedTypesAndPasswordManagers)
{
    struct Case {
        QStringList types;
        // No value stands for an unknown source; the decision then rests on the types alone.
        std::optional<QString> source;
        bool ignored;
    };
    // One marked type among ordinary ones is enough, and the markers match in any letter case and
    // inside longer names, as "x-CONCEALED" shows. A listed source is ignored even when its only
    // type is plain text.
    const Case cases[] = {
        {{"text/plain"}, std::nullopt, false},
        {{"text/plain", "org.nspasteboard.ConcealedType"}, std::nullopt, true},
        {{"com.example.MyTransientThing"}, std::nullopt, true},
        {{"x-CONCEALED"}, std::nullopt, true},
        {{"com.typeit4me.clipping"}, std::nullopt, true},
        {{"org.nspasteboard.concealedtype"}, std::nullopt, true},
        {{"text/plain"}, QStringLiteral("org.keepassxc.KeePassXC"), true},
        {{"text/plain"}, QStringLiteral("com.apple.keychainaccess"), true},
        {{"text/plain"}, QStringLiteral("org.gnome.World.Secrets"), true},
        {{"text/plain"}, QStringLiteral("org.gnome.TextEditor"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipboardPrivacyFilter::shouldIgnore(c.types, c.source), c.ignored) << c.types.join(',').toStdString();
}

} // namespace
