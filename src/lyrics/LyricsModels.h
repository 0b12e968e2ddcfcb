#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The four web lyrics services, stored by the names "qq", "netEase",
// "kugou" and "lrclib".
enum class LyricsSource { qq, netEase, kugou, lrclib };

QString lyricsSourceName(LyricsSource source);
std::optional<LyricsSource> lyricsSourceFromName(const QString &name);

// One word-timed unit of a line: text, start and length in milliseconds
// from the start of the track.
struct LyricTimedUnit {
    QString text;
    double startTimeMS = 0;
    double durationMS = 0;

    friend bool operator==(const LyricTimedUnit &, const LyricTimedUnit &) = default;
};
size_t qHash(const LyricTimedUnit &unit, size_t seed = 0) noexcept;

// One lyric line. `id` is fresh for every line made or decoded and never
// stored, so two lines decoded from the same JSON compare unequal.
struct LyricLine {
    QUuid id = QUuid::createUuid();
    double startTimeMS = 0;
    QString words;
    std::optional<QString> translation;
    std::optional<LyricsSource> source;
    std::optional<QList<LyricTimedUnit>> timedUnits;

    friend bool operator==(const LyricLine &, const LyricLine &) = default;
};
size_t qHash(const LyricLine &line, size_t seed = 0) noexcept;

// The stored JSON form of lines: an array of objects with "startTimeMS",
// "words" and, when present, "translation", "source" and "timedUnits".
namespace LyricJson {
QJsonObject encode(const LyricLine &line);
// Fails on a missing or ill-typed required key, an ill-typed optional key
// or an unknown source; null optionals count as absent.
std::optional<LyricLine> decode(const QJsonValue &value);
QByteArray encodeLines(const QList<LyricLine> &lines);
// One undecodable element fails the whole array.
std::optional<QList<LyricLine>> decodeLines(const QByteArray &json);
} // namespace LyricJson

// Undoes XML character references: "&#x4E2D;", "&#65;" and the five named
// ones. A reference runs from "&" to the first ";" after it; one that does
// not decode is kept as written.
QString decodingXMLEntities(const QString &text);
