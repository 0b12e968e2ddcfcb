#include "shortcuts/ShortcutItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringTokenizer>

#include <cmath>

namespace {
// 8-4-4-4-12 hexadecimal digits, nothing else.
bool isUuidText(QStringView text)
{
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
    auto optional = [&](const char *key, QJsonValue::Type type) -> std::optional<QJsonValue> {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (v.type() != type)
            return QJsonValue(QJsonValue::Undefined); // mistyped
        return v;
    };
    bool mistyped = false;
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
        if (d != std::floor(d))
            mistyped = true;
        item.order = static_cast<qint64>(d);
    }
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
        if (!item)
            return std::nullopt;
        islandSlots.append(*item);
    }
    return islandSlots;
}
} // namespace ShortcutSlotsCoding

namespace ShortcutListing {
namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t')
           || (c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'));
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<ShortcutItem> parseView(QStringView line)
{
    const QStringView trimmed = trimBlanks(line);
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('('));
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || open >= close)
        return std::nullopt;
    const QStringView name = trimBlanks(trimmed.first(open));
    const QStringView identifier = trimBlanks(trimmed.sliced(open + 1, close - open - 1));
    if (name.isEmpty() || !isUuidText(identifier))
        return std::nullopt;
    ShortcutItem item;
    item.id = QUuid::fromString(identifier);
    item.name = name.toString();
    item.shortcutIdentifier = identifier.toString().toUpper();
    return item;
}
} // namespace

std::optional<ShortcutItem> parseLine(const QString &line) { return parseView(line); }

QList<ShortcutItem> parse(const QString &output)
{
    QList<ShortcutItem> items;
    for (QStringView line : QStringTokenizer(output, u'\n', Qt::SkipEmptyParts)) {
        if (auto item = parseView(line))
            items.append(std::move(*item));
    }
    return items;
}
} // namespace ShortcutListing
