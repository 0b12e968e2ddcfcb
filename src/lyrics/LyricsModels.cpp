/*
 * Turns lyric lines into JSON and back, hashes them, and decodes XML entities in text. Encoding
 * leaves optional fields out when they are unset, and decoding accepts them as missing or null but
 * refuses any of the wrong type. Decoding is all or nothing: one bad timed unit spoils its line,
 * and one bad line spoils the whole list. The names of the sources are part of the stored format.
 */
#include "lyrics/LyricsModels.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>

// These names are written into the JSON, so changing one makes lines already stored under it fail
// to decode.
QString lyricsSourceName(LyricsSource source)
{
    switch (source) {
    case LyricsSource::qq:
        return QStringLiteral("qq");
    case LyricsSource::netEase:
        return QStringLiteral("netEase");
    case LyricsSource::kugou:
        return QStringLiteral("kugou");
    case LyricsSource::lrclib:
        return QStringLiteral("lrclib");
    }
    return {};
}

std::optional<LyricsSource> lyricsSourceFromName(const QString &name)
{
    // Searches through lyricsSourceName(), so the two directions cannot disagree. A new source
    // must be added to this list as well, or lines naming it will be refused.
    for (LyricsSource source : {LyricsSource::qq, LyricsSource::netEase, LyricsSource::kugou, LyricsSource::lrclib}) {
        if (lyricsSourceName(source) == name)
            return source;
    }
    return std::nullopt;
}

size_t qHash(const LyricTimedUnit &unit, size_t seed) noexcept
{
    return qHashMulti(seed, unit.text, unit.startTimeMS, unit.durationMS);
}

size_t qHash(const LyricLine &line, size_t seed) noexcept
{
    // Each optional adds its presence as well as its value, so an unset translation and an empty
    // one feed different input to the hash. The same holds for timed units that are unset or an
    // empty list. Since `id` takes part, lines with equal text but different ids usually hash
    // differently.
    size_t hash = qHashMulti(seed, line.id, line.startTimeMS, line.words, line.translation.has_value(),
                             line.translation.value_or(QString()), line.source.has_value(),
                             line.source ? int(*line.source) : -1, line.timedUnits.has_value());
    if (line.timedUnits)
        hash = qHashRange(line.timedUnits->begin(), line.timedUnits->end(), hash);
    return hash;
}

namespace LyricJson {

// The line's `id` is not written, so it does not survive a round trip through JSON.
QJsonObject encode(const LyricLine &line)
{
    QJsonObject object;
    object.insert(QStringLiteral("startTimeMS"), line.startTimeMS);
    object.insert(QStringLiteral("words"), line.words);
    if (line.translation)
        object.insert(QStringLiteral("translation"), *line.translation);
    if (line.source)
        object.insert(QStringLiteral("source"), lyricsSourceName(*line.source));
    // An empty list is written as an empty array and not left out, so decode() can tell it from
    // unset units.
    if (line.timedUnits) {
        QJsonArray units;
        for (const LyricTimedUnit &unit : *line.timedUnits) {
            units.append(QJsonObject{{QStringLiteral("text"), unit.text},
                                     {QStringLiteral("startTimeMS"), unit.startTimeMS},
                                     {QStringLiteral("durationMS"), unit.durationMS}});
        }
        object.insert(QStringLiteral("timedUnits"), units);
    }
    return object;
}

namespace {
std::optional<LyricTimedUnit> decodeUnit(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue start = object.value(QStringLiteral("startTimeMS"));
    const QJsonValue duration = object.value(QStringLiteral("durationMS"));
    // All three fields are required; a number written as a string is refused.
    if (!text.isString() || !start.isDouble() || !duration.isDouble())
        return std::nullopt;
    return LyricTimedUnit{text.toString(), start.toDouble(), duration.toDouble()};
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}
} // namespace

// Start time and words must be present with the right type. Unknown keys are ignored.
std::optional<LyricLine> decode(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue start = object.value(QStringLiteral("startTimeMS"));
    const QJsonValue words = object.value(QStringLiteral("words"));
    if (!start.isDouble() || !words.isString())
        return std::nullopt;
    LyricLine line;
    line.startTimeMS = start.toDouble();
    line.words = words.toString();

    const QJsonValue translation = object.value(QStringLiteral("translation"));
    if (!isAbsent(translation)) {
        if (!translation.isString())
            return std::nullopt;
        line.translation = translation.toString();
    }
    const QJsonValue source = object.value(QStringLiteral("source"));
    if (!isAbsent(source)) {
        if (!source.isString())
            return std::nullopt;
        line.source = lyricsSourceFromName(source.toString());
        // An unknown source name refuses the line instead of leaving the source unset.
        if (!line.source)
            return std::nullopt;
    }
    const QJsonValue units = object.value(QStringLiteral("timedUnits"));
    if (!isAbsent(units)) {
        if (!units.isArray())
            return std::nullopt;
        QList<LyricTimedUnit> decoded;
        const QJsonArray array = units.toArray();
        decoded.reserve(array.size());
        for (const QJsonValue &unit : array) {
            std::optional<LyricTimedUnit> one = decodeUnit(unit);
            if (!one)
                return std::nullopt;
            decoded.append(std::move(*one));
        }
        line.timedUnits.emplace(std::move(decoded));
    }
    return line;
}

QByteArray encodeLines(const QList<LyricLine> &lines)
{
    QJsonArray array;
    for (const LyricLine &line : lines)
        array.append(encode(line));
    // An empty list becomes "[]", which decodeLines() reads back as an empty list, not as none.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<LyricLine>> decodeLines(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON that is not an array, such as a single line object, is refused like broken JSON.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<LyricLine> lines;
    lines.reserve(array.size());
    for (const QJsonValue &value : array) {
        std::optional<LyricLine> line = decode(value);
        if (!line)
            return std::nullopt;
        lines.append(std::move(*line));
    }
    return lines;
}

} // namespace LyricJson

namespace {
// Digits of `base` only, no sign; none for an empty number or one that
// overflows 32 bits.
std::optional<quint32> parseUnsigned32(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        int digit = -1;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        // A letter outside the accepted digits leaves `digit` at -1.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Checking after every digit keeps the 64-bit value from ever wrapping, however long the
        // input. For "4294967296" in base 10, nine digits give 429496729 and the tenth gives
        // 4294967296, one above the limit, so the result is none.
        value = value * quint64(base) + quint64(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return quint32(value);
}

// Takes a whole reference with its "&" and ";". The hexadecimal form is tested first because it
// also starts with "&#". In "&#x41;" the length is 6, so 2 characters from position 3 give "41",
// which is 65 or "A"; "&#65;" gives the same.
std::optional<QString> decodeXMLEntity(QStringView reference)
{
    std::optional<quint32> number;
    if (reference.startsWith(u"&#x") || reference.startsWith(u"&#X"))
        number = parseUnsigned32(reference.mid(3, reference.size() - 4), 16);
    else if (reference.startsWith(u"&#"))
        number = parseUnsigned32(reference.mid(2, reference.size() - 3), 10);
    else {
        static const std::array<std::pair<QStringView, QChar>, 5> xmlEntities{{
            {u"&quot;", QChar(u'"')},
            {u"&amp;", QChar(u'&')},
            {u"&apos;", QChar(u'\'')},
            {u"&lt;", QChar(u'<')},
            {u"&gt;", QChar(u'>')},
        }};
        // The comparison is exact, so "&LT;" is not recognised.
        for (const auto &[name, character] : xmlEntities) {
            if (reference == name)
                return QString(character);
        }
        return std::nullopt;
    }
    // Surrogates and numbers from 0x110000 up are not Unicode characters. A character above 0xFFFF
    // becomes two UTF-16 units in the result.
    if (!number || *number >= 0x110000 || (*number >= 0xD800 && *number <= 0xDFFF))
        return std::nullopt;
    const char32_t scalar = *number;
    return QString::fromUcs4(&scalar, 1);
}
} // namespace

// Goes through the text once and copies what it cannot decode unchanged, so unknown references and
// a "&" without a later ";" remain as they were.
QString decodingXMLEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype cursor = 0;
    while (true) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), cursor);
        if (amp < 0) {
            result.append(QStringView(text).mid(cursor));
            break;
        }
        result.append(QStringView(text).mid(cursor, amp - cursor));
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), amp);
        if (semicolon < 0) {
            result.append(QStringView(text).mid(amp));
            break;
        }
        const QStringView reference = QStringView(text).mid(amp, semicolon - amp + 1);
        if (std::optional<QString> decoded = decodeXMLEntity(reference))
            result.append(*decoded);
        else
            result.append(reference);
        // Continues after the reference, so decoded text is not decoded again: "&amp;lt;" becomes
        // "&lt;" and not "<".
        cursor = semicolon + 1;
    }
    return result;
}
