/*
 * Type checks on stored JSON that answer nullopt rather than a default value, so a caller can tell
 * a bad record from an empty one.
 */
#include "foundation/JsonRecord.h"

namespace JsonRecord {
std::optional<QJsonObject> object(const QJsonValue &value, std::initializer_list<Member> required)
{
    if (!value.isObject())
        return std::nullopt;
    QJsonObject object = value.toObject();
    // An absent key reads as Undefined, so it fails like a wrong type.
    for (const Member &member : required)
        if (object.value(QLatin1String(member.key)).type() != member.type)
            return std::nullopt;
    return object;
}

std::optional<QUuid> uuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull())
        return std::nullopt;
    return id;
}
} // namespace JsonRecord
