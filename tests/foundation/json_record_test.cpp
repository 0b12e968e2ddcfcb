/*
 * Tests two filters for stored JSON: one passes on an object when its required members have the
 * right types, the other turns a JSON string into an identifier.
 */
#include "foundation/JsonRecord.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

// A stored record is taken only when every required member is there with
// its type; anything else (a missing member, null, another type, a
// non-object) refuses the record.
TEST(JsonRecordTest, TakesOnlyObjectsWithEveryRequiredMemberTyped)
{
    // The types are those of JSON, not of C++: a whole number such as 3 is a Double as much as 3.5
    // is, so both pass for "order".
    const std::initializer_list<JsonRecord::Member> required = {
        {"id", QJsonValue::String}, {"order", QJsonValue::Double}, {"pinned", QJsonValue::Bool}};
    const struct {
        const char *name;
        const char *json;
        bool taken;
    } cases[] = {
        {"all present", R"({"id":"a","order":3,"pinned":true})", true},
        {"extra members ignored", R"({"id":"a","order":3.5,"pinned":false,"x":[1]})", true},
        {"member missing", R"({"id":"a","order":3})", false},
        {"member null", R"({"id":"a","order":null,"pinned":true})", false},
        {"number as text", R"({"id":"a","order":"3","pinned":true})", false},
        {"bool as number", R"({"id":"a","order":3,"pinned":1})", false},
        {"not an object", R"([{"id":"a","order":3,"pinned":true}])", false},
    };
    for (const auto &c : cases) {
        // Each text is wrapped in an array so that a case which is no object still arrives as one
        // JSON value: the last case parses as a list within a list, and its first element is an
        // array.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + c.json + "]");
        ASSERT_TRUE(document.isArray()) << c.name;
        const std::optional<QJsonObject> record = JsonRecord::object(document.array().first(), required);
        EXPECT_EQ(record.has_value(), c.taken) << c.name;
        if (record) {
            EXPECT_EQ(record->value(QStringLiteral("id")).toString(), QStringLiteral("a")) << c.name;
        }
    }
}

TEST(JsonRecordTest, IdentifiersAreNonNullUuidStrings)
{
    const QUuid id = QUuid::createUuid();
    // Case and braces must not matter.
    EXPECT_EQ(JsonRecord::uuid(id.toString(QUuid::WithoutBraces).toUpper()), id);
    EXPECT_EQ(JsonRecord::uuid(id.toString()), id);
    // Well-formed text, yet it spells the null identifier, so it is refused like text that does
    // not parse.
    EXPECT_FALSE(JsonRecord::uuid(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    EXPECT_FALSE(JsonRecord::uuid(QStringLiteral("not an id")));
    EXPECT_FALSE(JsonRecord::uuid(QJsonValue(42)));
    EXPECT_FALSE(JsonRecord::uuid(QJsonValue()));
}
