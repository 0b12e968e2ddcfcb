/*
 * Moves shortcuts between three forms: the item in memory, the JSON of the stored slots and the
 * text of the tool's listing. The two readers differ in strictness. Decoding the slots is all or
 * nothing, as an element's index is its slot, while reading the listing drops a bad line and goes
 * on. The listing is handled as UTF-8 bytes throughout: lines are cut, the brackets found from the
 * back, both parts trimmed and the identifier checked, and then just the name is decoded.
 */
#include "shortcuts/ShortcutItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {
// 8-4-4-4-12 hexadecimal digits, nothing else.
bool isUuidText(QStringView text)
{
    // Checked first, so every index in the loop lies within the text.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace ShortcutText {
QString canonical(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseCanonicalUuid(const QString &text)
{
    // `QUuid::fromString` takes other spellings too, such as one in braces, so the form is checked
    // before it.
    if (!isUuidText(text))
        return std::nullopt;
    return QUuid::fromString(text);
}
} // namespace ShortcutText

QJsonObject ShortcutItem::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), ShortcutText::canonical(id));
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("detailText"), detailText);
    object.insert(QStringLiteral("isPinnedToIsland"), isPinnedToIsland);
    object.insert(QStringLiteral("canRun"), canRun);
    object.insert(QStringLiteral("order"), order);
    object.insert(QStringLiteral("shortcutIdentifier"), shortcutIdentifier);
    return object;
}

// Checks the two required keys first, then takes the rest one by one and decides at the end. An
// optional key that is absent or null leaves the default, but one of the wrong type rejects the
// whole item: "canRun": null gives true, "canRun": 1 gives no item.
std::optional<ShortcutItem> ShortcutItem::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue idValue = object.value(QStringLiteral("id"));
    const QJsonValue nameValue = object.value(QStringLiteral("name"));
    if (!idValue.isString() || !nameValue.isString())
        return std::nullopt;
    const auto parsedId = ShortcutText::parseCanonicalUuid(idValue.toString());
    if (!parsedId)
        return std::nullopt;
    const QUuid id = *parsedId;
    ShortcutItem item;
    item.id = id;
    item.name = nameValue.toString();
    // Three outcomes: nothing for an absent or null key, an Undefined value for a mistyped one,
    // else the value. Undefined is free to serve as the mark because a really undefined value has
    // already returned.
    auto optional = [&](const char *key, QJsonValue::Type type) -> std::optional<QJsonValue> {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (v.type() != type)
            return QJsonValue(QJsonValue::Undefined); // mistyped
        return v;
    };
    bool mistyped = false;
    // Turns the Undefined mark into the `mistyped` flag, so the uses below see a value of the
    // right type or nothing.
    auto take = [&](const char *key, QJsonValue::Type type) -> std::optional<QJsonValue> {
        auto v = optional(key, type);
        if (v && v->isUndefined()) {
            mistyped = true;
            return std::nullopt;
        }
        return v;
    };
    if (auto v = take("detailText", QJsonValue::String))
        item.detailText = v->toString();
    if (auto v = take("isPinnedToIsland", QJsonValue::Bool))
        item.isPinnedToIsland = v->toBool();
    if (auto v = take("canRun", QJsonValue::Bool))
        item.canRun = v->toBool();
    if (auto v = take("order", QJsonValue::Double)) {
        const double d = v->toDouble();
        // JSON has one number type, so whole numbers are told apart here: 3.0 passes as 3, 2.5
        // differs from its floor 2 and rejects the item.
        if (d != std::floor(d))
            mistyped = true;
        item.order = static_cast<qint64>(d);
    }
    // An item stored without an identifier gets its id's upper-case text, the same form that a
    // listing line yields.
    if (auto v = take("shortcutIdentifier", QJsonValue::String))
        item.shortcutIdentifier = v->toString();
    else
        item.shortcutIdentifier = ShortcutText::canonical(id);
    if (mistyped)
        return std::nullopt;
    return item;
}

namespace ShortcutSlotsCoding {
QByteArray encode(const QList<std::optional<ShortcutItem>> &islandSlots)
{
    QJsonArray array;
    // An empty slot is written as null rather than left out, so the slots after it keep their
    // index.
    for (const auto &slot : islandSlots)
        array.append(slot ? QJsonValue(slot->toJson()) : QJsonValue(QJsonValue::Null));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<std::optional<ShortcutItem>>> decode(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<std::optional<ShortcutItem>> islandSlots;
    for (const QJsonValue &element : document.array()) {
        if (element.isNull()) {
            islandSlots.append(std::nullopt);
            continue;
        }
        auto item = ShortcutItem::fromJson(element);
        // Skipping a bad element would move every later shortcut one slot forward, so the whole
        // text is refused instead.
        if (!item)
            return std::nullopt;
        islandSlots.append(*item);
    }
    return islandSlots;
}
} // namespace ShortcutSlotsCoding

namespace ShortcutListing {
namespace {
// The code point of the UTF-8 sequence at `p` (lead byte >= 0x80) and its
// length; a broken sequence counts as one byte of U+FFFD.
char32_t decodeAt(const uchar *p, const uchar *end, int *length)
{
    const uchar lead = *p;
    int size = 1;
    char32_t value = 0xFFFD;
    // The lead byte's high bits give the length, its low bits the start of the value. For E3 80
    // 80: size 3, value 3, then 3 << 6 = 0xC0 and 0xC0 << 6 = 0x3000, the ideographic space.
    if ((lead & 0xE0) == 0xC0) {
        size = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4;
        value = lead & 0x07;
    } else {
        *length = 1;
        return 0xFFFD;
    }
    // A sequence cut off by the end counts as one broken byte, so the loop below does not read
    // past `end`.
    if (end - p < size) {
        *length = 1;
        return 0xFFFD;
    }
    for (int k = 1; k < size; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            *length = 1;
            return 0xFFFD;
        }
        value = (value << 6) | (p[k] & 0x3F);
    }
    *length = size;
    return value;
}

// Blanks are white space other than line feeds and carriage returns.
bool isAsciiBlank(uchar c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Narrows the view from both ends without copying. ASCII bytes take the short test, others are
// decoded. U+FFFD is no space, so a broken byte stops the trimming and stays in the text.
QByteArrayView trimBlanks(QByteArrayView text)
{
    const auto *begin = reinterpret_cast<const uchar *>(text.data());
    const auto *end = begin + text.size();
    while (begin < end) {
        if (*begin < 0x80) {
            if (!isAsciiBlank(*begin))
                break;
            ++begin;
            continue;
        }
        int length = 1;
        if (!QChar::isSpace(decodeAt(begin, end, &length)))
            break;
        begin += length;
    }
    while (end > begin) {
        if (end[-1] < 0x80) {
            if (!isAsciiBlank(end[-1]))
                break;
            --end;
            continue;
        }
        // Going backwards, the last character's first byte must be found: step over continuation
        // bytes (10xxxxxx) to the lead.
        const uchar *start = end - 1;
        while (start > begin && (*start & 0xC0) == 0x80)
            --start;
        int length = 1;
        // The sequence must end exactly at `end`. In E3 80 80 80 the decoded space is 3 bytes long
        // and leaves a stray byte behind it, so trimming stops there.
        if (!QChar::isSpace(decodeAt(start, end, &length)) || start + length != end)
            break;
        end = start;
    }
    return {reinterpret_cast<const char *>(begin), end - begin};
}

// Hexadecimal digit values by byte; 0x80 marks every other byte.
constexpr auto hexTable = [] {
    std::array<uchar, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = 0x80;
    for (int c = '0'; c <= '9'; ++c)
        table[size_t(c)] = uchar(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[size_t(c)] = uchar(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[size_t(c)] = uchar(c - 'A' + 10);
    return table;
}();

// Where the 32 digits of the 8-4-4-4-12 form stand.
constexpr std::array<uchar, 32> digitPositions = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                                  19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

// 8-4-4-4-12 hexadecimal digits, nothing else: the UUID and its upper-case
// text. Branch-free over the digits: identifiers are random, so branching
// on each digit's kind mispredicts often.
bool readUuid(QByteArrayView text, QUuid *id, QString *upper)
{
    // The length comes first in the condition, which keeps the dash positions and the table of
    // digit positions within the text.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    static constexpr char16_t upperDigits[] = u"0123456789ABCDEF";
    const auto *bytes = reinterpret_cast<const uchar *>(text.data());
    uchar values[32];
    uchar invalid = 0;
    for (size_t k = 0; k < 32; ++k) {
        values[k] = hexTable[bytes[digitPositions[k]]];
        // Digit values reach 15 at most and leave the top bit clear, so a single bad byte among
        // the 32 still shows in the combined value after the loop.
        invalid |= values[k];
    }
    // Left before either output is written: on failure `id` and `upper` keep what they had.
    if (invalid & 0x80)
        return false;
    // Left uninitialized because the 4 dashes and the 32 digit positions together fill all 36
    // characters.
    QString canonical(36, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(canonical.data());
    out[8] = out[13] = out[18] = out[23] = u'-';
    uchar raw[16];
    for (size_t k = 0; k < 32; ++k)
        out[digitPositions[k]] = upperDigits[values[k]];
    // Two digits make one byte: 'A' and '7' give 10 << 4 | 7 = 0xA7.
    for (size_t k = 0; k < 16; ++k)
        raw[k] = uchar(values[2 * k] << 4 | values[2 * k + 1]);
    *id = QUuid(uint(raw[0]) << 24 | uint(raw[1]) << 16 | uint(raw[2]) << 8 | raw[3], ushort(raw[4] << 8 | raw[5]),
                ushort(raw[6] << 8 | raw[7]), raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]);
    *upper = std::move(canonical);
    return true;
}

// Null when `c` does not occur. `memrchr` is a GNU extension of the C library.
const char *lastOf(QByteArrayView text, char c)
{
    return static_cast<const char *>(::memrchr(text.data(), c, size_t(text.size())));
}
} // namespace

std::optional<ShortcutItem> parseLine(QByteArrayView line)
{
    // Searched from the back, since a name may hold brackets itself: in "Resize (big) (UUID)" the
    // last "(" opens the identifier. What follows the last ")" is ignored, so a carriage return
    // there does not matter.
    const char *open = lastOf(line, '(');
    const char *close = open ? lastOf(line, ')') : nullptr;
    // The order matters too: in "a) (b" both brackets exist, but the last ")" stands before the
    // last "(".
    if (!open || !close || open >= close)
        return std::nullopt;
    const QByteArrayView name = trimBlanks(QByteArrayView(line.data(), open));
    if (name.isEmpty())
        return std::nullopt;
    ShortcutItem item;
    if (!readUuid(trimBlanks(QByteArrayView(open + 1, close)), &item.id, &item.shortcutIdentifier))
        return std::nullopt;
    item.name = QString::fromUtf8(name);
    return item;
}

QList<ShortcutItem> parse(QByteArrayView output)
{
    QList<ShortcutItem> items;
    if (output.isEmpty())
        return items;
    // A record takes at least 39 bytes ("x(" + 36 + ")"), so a flood of
    // empty lines reserves nothing it cannot fill.
    const qsizetype lines = std::count(output.begin(), output.end(), '\n') + 1;
    // The smaller of two upper bounds: 390 line feeds make 391 lines, but 390 / 39 + 1 = 11 places
    // are reserved.
    items.reserve(std::min(lines, output.size() / 39 + 1));
    const char *cursor = output.data();
    const char *const end = cursor + output.size();
    while (cursor < end) {
        // The last line need not end in a line feed; it then runs to the end of the output.
        const char *feed = static_cast<const char *>(std::memchr(cursor, '\n', size_t(end - cursor)));
        const char *lineEnd = feed ? feed : end;
        if (lineEnd > cursor) {
            if (auto item = parseLine(QByteArrayView(cursor, lineEnd)))
                items.append(std::move(*item));
        }
        cursor = lineEnd + 1;
    }
    return items;
}
} // namespace ShortcutListing
