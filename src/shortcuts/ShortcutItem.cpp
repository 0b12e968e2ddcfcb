#include "shortcuts/ShortcutItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace ShortcutText {
QString canonical(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseCanonicalUuid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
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
static QString trimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || (c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r')); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<ShortcutItem> parseLine(const QString &line)
{
    const QString trimmed = trimBlanks(line);
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('('));
    const qsizetype close = trimmed.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || open >= close)
        return std::nullopt;
    const QString name = trimBlanks(trimmed.left(open));
    const QString identifier = trimBlanks(trimmed.mid(open + 1, close - open - 1));
    const auto id = ShortcutText::parseCanonicalUuid(identifier);
    if (!id || name.isEmpty())
        return std::nullopt;
    ShortcutItem item;
    item.id = *id;
    item.name = name;
    item.shortcutIdentifier = ShortcutText::canonical(*id);
    return item;
}

QList<ShortcutItem> parse(const QString &output)
{
    QList<ShortcutItem> items;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (auto item = parseLine(line))
            items.append(*item);
    }
    return items;
}
} // namespace ShortcutListing
