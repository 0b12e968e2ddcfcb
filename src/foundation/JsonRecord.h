#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

#include <initializer_list>
#include <optional>

// Reading records back from stored JSON: a record is taken only when it is
// an object whose required members are all there with the expected type.
namespace JsonRecord {
struct Member {
    const char *key;
    QJsonValue::Type type;
};

// `value` as an object when it is one and holds every member of `required`
// with its type; none otherwise.
std::optional<QJsonObject> object(const QJsonValue &value, std::initializer_list<Member> required);

// An identifier stored as text: none unless it is a string naming a UUID
// other than the null one.
std::optional<QUuid> uuid(const QJsonValue &value);
} // namespace JsonRecord
