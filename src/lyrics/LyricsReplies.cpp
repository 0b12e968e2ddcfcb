/*
 * Turns the raw replies of several lyrics services into song lists and lyrics records, or into
 * nullopt when a reply does not have the expected shape. A decoder parses the bytes, reads members
 * through a small reader whose failure flag sticks, and tests that flag before returning, so reads
 * in between need no checks of their own. A nested object gets its own reader with its own flag,
 * which has to be tested or folded into the outer one. Lists are all or nothing: one malformed
 * entry rejects the whole reply. The functions share no state, so they can be called in any order.
 */
#include "lyrics/LyricsReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

namespace LyricsReplies {

namespace {

// Boxes an object or array root in a QJsonValue, so callers can hand either to Fields or test its
// type. Empty input gives nullopt.
std::optional<QJsonValue> parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::nullopt;
}

// Reads typed fields of one object; any failure sticks.
class Fields {
public:
    // A value that is not an object starts out failed over an empty object, so later reads are
    // harmless and ok() stays false.
    explicit Fields(const QJsonValue &value)
        : m_ok(value.isObject())
        , m_object(value.toObject())
    {
    }

    bool ok() const { return m_ok; }

    QString string(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isString())
            m_ok = false;
        return value.toString();
    }
    // Absent and null both count as not given and leave the flag alone. A wrong type sets the flag
    // yet still returns an engaged, null string, so test ok() before using the result.
    std::optional<QString> optionalString(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            m_ok = false;
        return value.toString();
    }
    // The 0 returned on failure looks like a real 0; only ok() tells them apart.
    double integer(const char *key)
    {
        const std::optional<double> value = optionalInteger(key, true);
        return value.value_or(0);
    }
    std::optional<double> optionalInteger(const char *key, bool required = false)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!required && (value.isUndefined() || value.isNull()))
            return std::nullopt;
        const double number = value.toDouble();
        // With `required`, a missing member gets this far and fails on isDouble(). 215 and 215.0
        // pass, 215.5 does not. The bound stays below the qint64 maximum of about 9.22e18, which
        // keeps the cast in integerText defined.
        if (!value.isDouble() || !std::isfinite(number) || std::trunc(number) != number
            || std::abs(number) > 9.2e18) {
            m_ok = false;
            return std::nullopt;
        }
        return number;
    }
    QJsonArray array(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isArray())
            m_ok = false;
        return value.toArray();
    }
    // Returns the value even on a mismatch; a Fields built from it then starts out failed too, so
    // a broken level carries down the chain.
    QJsonValue object(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isObject())
            m_ok = false;
        return value;
    }
    std::optional<QJsonValue> optionalObject(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isObject())
            m_ok = false;
        return value;
    }
    // A required array of objects with a required string "name".
    QStringList names(const char *key)
    {
        QStringList result;
        // A missing array fails in array() and loops zero times; a present but empty one is
        // accepted and gives no names.
        for (const QJsonValue &entry : array(key)) {
            Fields fields(entry);
            result.append(fields.string("name"));
            m_ok = m_ok && fields.ok();
        }
        return result;
    }
    // Folds in failures the reader cannot see itself, such as a nested reader's flag or a failed
    // base64 decode.
    void require(bool ok) { m_ok = m_ok && ok; }

private:
    bool m_ok;
    QJsonObject m_object;
};

QString integerText(double value)
{
    // QString::number on a double keeps six significant digits, so 1974443814 would become
    // 1.97444e+09; going through qint64 prints every digit.
    return QString::number(qint64(value));
}

// An empty array gives an engaged, empty list, which callers can tell from the nullopt of a failed
// decode.
template<class T, class Decode>
std::optional<QList<T>> decodeEach(const QJsonArray &array, Decode decode)
{
    QList<T> result;
    result.reserve(array.size());
    for (const QJsonValue &value : array) {
        std::optional<T> one = decode(value);
        if (!one)
            return std::nullopt;
        result.append(std::move(*one));
    }
    return result;
}

std::optional<LrclibRecord> lrclibRecord(const QJsonValue &value)
{
    Fields fields(value);
    LrclibRecord record;
    // Read only for its check: a record without an integer id is rejected, and the value is
    // dropped.
    fields.integer("id");
    record.song.title = fields.string("trackName");
    record.song.artists = {fields.string("artistName")};
    record.song.album = fields.optionalString("albumName");
    record.song.duration = fields.optionalInteger("duration");
    fields.optionalString("plainLyrics");
    record.syncedLyrics = fields.optionalString("syncedLyrics");
    if (!fields.ok())
        return std::nullopt;
    return record;
}

} // namespace

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion runs when it becomes a QString, so
    // hasError() means something only after this line. Stateless makes a sequence cut off at the
    // end an error instead of input held for a next call.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> strictBase64(const QString &text)
{
    // Padding is mandatory: "TWE=" passes, "TWE" does not. An empty string passes and decodes to
    // zero bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Rejects whitespace and the URL-safe '-' and '_'. What remains is ASCII, so toLatin1()
        // below loses nothing.
        const bool alphabet = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'+' || u == u'/' || u == u'=';
        if (!alphabet)
            return std::nullopt;
    }
    // The loop accepts '=' anywhere; aborting on errors is what rejects misplaced padding such as
    // "T=Q=".
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QByteArray> unwrapJsonp(const QByteArray &body)
{
    const std::optional<QString> text = strictUtf8(body);
    if (!text)
        return std::nullopt;
    const qsizetype open = text->indexOf(QLatin1Char('('));
    const qsizetype close = text->lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    // First '(' to last ')', so parentheses inside the payload survive. For cb({"a":1}); open is 2
    // and close is 10, and the 7 characters from index 3 are {"a":1}.
    return text->mid(open + 1, close - open - 1).toUtf8();
}

std::optional<QList<Song>> decodeQQSearch(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    Fields top(*root);
    Fields data(top.object("data"));
    Fields song(data.object("song"));
    const QJsonArray list = song.array("list");
    // Each level has its own flag, so all three are tested before the list is trusted to be the
    // real one.
    if (!top.ok() || !data.ok() || !song.ok())
        return std::nullopt;
    return decodeEach<Song>(list, [](const QJsonValue &value) -> std::optional<Song> {
        Fields item(value);
        Song song;
        song.key = item.string("songmid");
        song.title = item.string("songname");
        song.album = item.string("albumname");
        item.string("albummid");
        song.artists = item.names("singer");
        song.duration = item.optionalInteger("interval");
        if (!item.ok())
            return std::nullopt;
        return song;
    });
}

std::optional<QQLyrics> decodeQQLyrics(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    Fields fields(*root);
    QQLyrics lyrics;
    // A missing "lyric" reads as a null string, which decodes without error to zero bytes; the
    // flag set by string() is what rejects the reply.
    const std::optional<QByteArray> lyric = strictBase64(fields.string("lyric"));
    fields.require(lyric.has_value());
    if (const std::optional<QString> trans = fields.optionalString("trans")) {
        // Without "trans" the member stays unset, while an empty "trans" gives engaged, empty
        // bytes.
        lyrics.trans = strictBase64(*trans);
        fields.require(lyrics.trans.has_value());
    }
    if (!fields.ok())
        return std::nullopt;
    lyrics.lyric = *lyric;
    return lyrics;
}

std::optional<QList<Song>> decodeNetEaseSearch(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    Fields top(*root);
    Fields result(top.object("result"));
    const QJsonArray songs = result.array("songs");
    if (!top.ok() || !result.ok())
        return std::nullopt;
    return decodeEach<Song>(songs, [](const QJsonValue &value) -> std::optional<Song> {
        Fields item(value);
        Song song;
        song.title = item.string("name");
        song.key = integerText(item.integer("id"));
        Fields album(item.object("al"));
        album.integer("id");
        song.album = album.string("name");
        album.optionalString("picUrl");
        // Without this fold a malformed album would pass, since its reader's flag is separate from
        // the item's.
        item.require(album.ok());
        song.artists = item.names("ar");
        // Milliseconds here, unlike the other decoders, which copy their duration unscaled: 215500
        // becomes 215.5.
        if (const std::optional<double> ms = item.optionalInteger("dt"))
            song.duration = *ms / 1000;
        if (!item.ok())
            return std::nullopt;
        return song;
    });
}

std::optional<NetEaseLyrics> decodeNetEaseLyrics(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    Fields fields(*root);
    NetEaseLyrics lyrics;
    // Gives nullopt both when the block is absent and when its "lyric" is. A block of the wrong
    // type, or a "lyric" that is not a string, fails the whole reply through the captured reader.
    // A reply with none of the three blocks still decodes, to three unset members.
    auto text = [&fields](const char *key) -> std::optional<QString> {
        const std::optional<QJsonValue> object = fields.optionalObject(key);
        if (!object)
            return std::nullopt;
        Fields inner(*object);
        std::optional<QString> lyric = inner.optionalString("lyric");
        fields.require(inner.ok());
        return lyric;
    };
    lyrics.lrc = text("lrc");
    lyrics.tlyric = text("tlyric");
    lyrics.yrc = text("yrc");
    if (!fields.ok())
        return std::nullopt;
    return lyrics;
}

std::optional<QList<Song>> decodeKugouSearch(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    Fields top(*root);
    Fields data(top.object("data"));
    const QJsonArray info = data.array("info");
    if (!top.ok() || !data.ok())
        return std::nullopt;
    return decodeEach<Song>(info, [](const QJsonValue &value) -> std::optional<Song> {
        Fields item(value);
        Song song;
        song.key = item.string("hash");
        song.title = item.string("songname");
        // The singer text is kept whole as a single artist, even if it names several.
        song.artists = {item.string("singername")};
        song.album = item.optionalString("album_name");
        song.duration = item.optionalInteger("duration");
        if (!item.ok())
            return std::nullopt;
        return song;
    });
}

std::optional<QList<KugouCandidate>> decodeKugouLyricsSearch(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    Fields top(*root);
    const QJsonArray candidates = top.array("candidates");
    if (!top.ok())
        return std::nullopt;
    return decodeEach<KugouCandidate>(candidates, [](const QJsonValue &value) -> std::optional<KugouCandidate> {
        Fields item(value);
        KugouCandidate candidate;
        // The id must be a JSON string here; a number rejects the reply.
        candidate.id = item.string("id");
        candidate.accesskey = item.string("accesskey");
        item.optionalInteger("duration");
        if (!item.ok())
            return std::nullopt;
        return candidate;
    });
}

std::optional<QString> decodeKugouDownload(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    Fields fields(*root);
    const QString content = fields.string("content");
    if (!fields.ok())
        return std::nullopt;
    // Handed on as received: unlike decodeQQLyrics, no base64 decoding or check happens here.
    return content;
}

std::optional<LrclibRecord> decodeLrclibRecord(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    if (!root)
        return std::nullopt;
    return lrclibRecord(*root);
}

std::optional<QList<LrclibRecord>> decodeLrclibSearch(const QByteArray &json)
{
    const std::optional<QJsonValue> root = parse(json);
    // The array test is needed because toArray() on an object gives an empty array, which would
    // pass for a search without hits.
    if (!root || !root->isArray())
        return std::nullopt;
    return decodeEach<LrclibRecord>(root->toArray(), lrclibRecord);
}

} // namespace LyricsReplies
