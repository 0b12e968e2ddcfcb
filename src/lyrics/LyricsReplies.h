#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Strict decoding of the lyrics services' replies: required keys must be
// there with their JSON type, integers must be whole, base64 must be clean
// and text must be valid UTF-8. Anything else is "nothing".
namespace LyricsReplies {

// One song of a search reply, reduced to what scoring and the lyric
// request need. `key` is the songmid, the song id in decimal or the hash.
struct Song {
    QString key;
    QString title;
    QStringList artists;
    std::optional<QString> album;
    std::optional<double> duration; // seconds
};

struct QQLyrics {
    QByteArray lyric;
    std::optional<QByteArray> trans;
};

struct NetEaseLyrics {
    std::optional<QString> lrc;
    std::optional<QString> tlyric;
    std::optional<QString> yrc;
};

struct KugouCandidate {
    QString id;
    QString accesskey;
};

struct LrclibRecord {
    Song song;
    std::optional<QString> syncedLyrics;
};

// UTF-8 without a single bad byte.
std::optional<QString> strictUtf8(const QByteArray &bytes);
// Standard base64, padded, nothing outside the alphabet.
std::optional<QByteArray> strictBase64(const QString &text);
// The JSON between the first "(" and the last ")" of a UTF-8 body.
std::optional<QByteArray> unwrapJsonp(const QByteArray &body);

std::optional<QList<Song>> decodeQQSearch(const QByteArray &json);
std::optional<QQLyrics> decodeQQLyrics(const QByteArray &json);
std::optional<QList<Song>> decodeNetEaseSearch(const QByteArray &json);
std::optional<NetEaseLyrics> decodeNetEaseLyrics(const QByteArray &json);
std::optional<QList<Song>> decodeKugouSearch(const QByteArray &json);
std::optional<QList<KugouCandidate>> decodeKugouLyricsSearch(const QByteArray &json);
// The base64 text of "content".
std::optional<QString> decodeKugouDownload(const QByteArray &json);
std::optional<LrclibRecord> decodeLrclibRecord(const QByteArray &json);
// One undecodable record fails the whole array.
std::optional<QList<LrclibRecord>> decodeLrclibSearch(const QByteArray &json);

} // namespace LyricsReplies
