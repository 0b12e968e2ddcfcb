/*
 * Checks the decoding of XML entities in lyric text and the JSON form of lyric lines. Tables of
 * inputs cover what is accepted and what is refused, and round trips through encode and decode
 * show which fields are kept. A line's id is left out of the JSON, so each decode gives the line a
 * new one, and equality takes that id into account.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "lyrics/LyricsModels.h"

TEST(LyricModel, DecodesXmlEntities)
{
    // Numeric references may be decimal or hexadecimal, with either case of x: 65 and hexadecimal
    // 41 are both A. Names must match in case. The limit is 10FFFF, so 1114112, which is 110000 in
    // hexadecimal, is one too far. Anything refused stays in the text unchanged and is not
    // dropped.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("Rock &amp; Roll"), QStringLiteral("Rock & Roll")},
        {QStringLiteral("&#x4E2D;&#x6587;"), QStringLiteral("中文")},
        {QStringLiteral("&#65;&#X41;"), QStringLiteral("AA")},
        {QStringLiteral("&quot;&apos;&lt;&gt;"), QStringLiteral("\"'<>")},
        {QStringLiteral("&#x1F600;"), QStringLiteral("😀")},
        // Left as written: no semicolon, unknown name, surrogate, beyond the
        // last scalar, no digits, not a digit, beyond 32 bits, wrong case.
        {QStringLiteral("AT&T"), QStringLiteral("AT&T")},
        {QStringLiteral("&nbsp;"), QStringLiteral("&nbsp;")},
        {QStringLiteral("&#xD800;"), QStringLiteral("&#xD800;")},
        {QStringLiteral("&#1114112;"), QStringLiteral("&#1114112;")},
        {QStringLiteral("&#;"), QStringLiteral("&#;")},
        {QStringLiteral("&#x;"), QStringLiteral("&#x;")},
        {QStringLiteral("&#1a;"), QStringLiteral("&#1a;")},
        {QStringLiteral("&#-65;"), QStringLiteral("&#-65;")},
        {QStringLiteral("&#x100000000;"), QStringLiteral("&#x100000000;")},
        {QStringLiteral("&AMP;"), QStringLiteral("&AMP;")},
        // A reference runs to the first semicolon, across another ampersand.
        {QStringLiteral("a & b &amp; c"), QStringLiteral("a & b &amp; c")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodingXMLEntities(c.input), c.expected) << qPrintable(c.input);
}

TEST(LyricModel, EncodesOnlyPresentKeys)
{
    LyricLine line;
    line.startTimeMS = 1500;
    line.words = QStringLiteral("words");
    QJsonObject object = LyricJson::encode(line);
    // QJsonObject returns its keys sorted, so the expected list must be alphabetical. Unset
    // optional fields leave no key at all, not even a null.
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("startTimeMS"), QStringLiteral("words")}));

    line.translation = QStringLiteral("译文");
    line.source = LyricsSource::netEase;
    line.timedUnits = QList<LyricTimedUnit>{{QStringLiteral("wo"), 1500, 200}};
    object = LyricJson::encode(line);
    EXPECT_EQ(object.value(QStringLiteral("source")).toString(), QStringLiteral("netEase"));
    EXPECT_EQ(object.value(QStringLiteral("translation")).toString(), QStringLiteral("译文"));
    EXPECT_FALSE(object.contains(QStringLiteral("id")));
    // The unit was built as text, start and duration, but its keys also come back in alphabetical
    // order.
    const QJsonObject unit = object.value(QStringLiteral("timedUnits")).toArray().first().toObject();
    EXPECT_EQ(unit.keys(), (QStringList{QStringLiteral("durationMS"), QStringLiteral("startTimeMS"),
                                        QStringLiteral("text")}));
}

TEST(LyricModel, DecodesLinesStrictly)
{
    // Optional fields may be missing or null and unknown keys are ignored, but a wrong type, an
    // unknown source or an incomplete timed unit fails the whole line. Numbers in quotes are not
    // converted.
    const struct {
        const char *json;
        bool decodes;
    } cases[] = {
        {R"({"startTimeMS":1,"words":"a"})", true},
        {R"({"startTimeMS":1,"words":"a","translation":null,"source":null,"timedUnits":null,"extra":3})", true},
        {R"({"startTimeMS":1,"words":"a","source":"lrclib"})", true},
        {R"({"startTimeMS":1,"words":"a","source":"spotify"})", false},
        {R"({"startTimeMS":1})", false},
        {R"({"words":"a"})", false},
        {R"({"startTimeMS":"1","words":"a"})", false},
        {R"({"startTimeMS":1,"words":"a","translation":5})", false},
        {R"({"startTimeMS":1,"words":"a","timedUnits":[{"text":"a","startTimeMS":1}]})", false},
        {R"({"startTimeMS":1,"words":"a","timedUnits":{}})", false},
        {R"("line")", false},
    };
    for (const auto &c : cases) {
        // Each case is wrapped in an array, because a JSON document here needs an array or object
        // at the top and one case is a bare string.
        const QJsonValue value = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().first();
        EXPECT_EQ(LyricJson::decode(value).has_value(), c.decodes) << c.json;
    }
    const std::optional<LyricLine> plain =
        LyricJson::decode(QJsonDocument::fromJson(R"([{"startTimeMS":1,"words":"a"}])").array().first());
    // Stops the test here on failure, since reading an empty optional below would be undefined.
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->translation);
    EXPECT_FALSE(plain->source);
    EXPECT_FALSE(plain->timedUnits);
}

TEST(LyricModel, SameJsonDecodesToEqualContentWithFreshIds)
{
    LyricLine line;
    line.startTimeMS = 12000;
    line.words = QStringLiteral("你好");
    line.translation = QStringLiteral("Hello");
    line.source = LyricsSource::qq;
    line.timedUnits = QList<LyricTimedUnit>{{QStringLiteral("你"), 12000, 300}, {QStringLiteral("好"), 12300, 250}};
    const QByteArray json = LyricJson::encodeLines({line});

    const auto first = LyricJson::decodeLines(json);
    const auto second = LyricJson::decodeLines(json);
    ASSERT_TRUE(first && second);
    // The same bytes decoded twice differ only by id, which is enough to make the lines unequal.
    EXPECT_NE(first->first(), second->first());
    EXPECT_NE(first->first().id, line.id);
    // With the id copied over, the rest must match field by field, and equal lines must also hash
    // alike or hashed containers would lose them.
    LyricLine sameId = second->first();
    sameId.id = first->first().id;
    EXPECT_EQ(sameId, first->first());
    EXPECT_EQ(qHash(sameId), qHash(first->first()));

    // One bad element fails the whole array; so does text that is not JSON.
    EXPECT_FALSE(LyricJson::decodeLines(R"([{"startTimeMS":1,"words":"a"},{"words":"b"}])"));
    EXPECT_FALSE(LyricJson::decodeLines("not json"));
    // An empty array is a valid result with no lines, distinct from the empty optional that
    // reports a failure.
    EXPECT_TRUE(LyricJson::decodeLines("[]").has_value());
}
