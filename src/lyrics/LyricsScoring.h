#pragma once

#include "lyrics/LyricsModels.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The arguments of one lyrics search as the player gave them.
struct LyricsSearchRequest {
    QString title;
    QString artist;
    QString album;   // empty when the player gives none
    double duration = 0; // seconds; 0 or less when unknown
};

// The best lyrics one service found, with the score of their song.
struct LyricsCandidate {
    LyricsSource source = LyricsSource::qq;
    int score = 0;
    QList<LyricLine> lyrics;

    // Some line has a unit with text and a positive duration.
    bool hasExactWordTiming() const;
    // The lines with fresh ids and this candidate's source.
    QList<LyricLine> taggedLyrics() const;
};

// Decides from a search result's text fields whether it is the track being
// played and how well it matches. Pure functions.
namespace LyricsScoring {

// `normalized`, bracketed and braced text removed, apostrophes dropped,
// every run of non-letters/digits one space, trimmed.
QString comparableText(const QString &text);
// Removes the words "version", "ver" and "explicit" from a comparable text.
QString stripVersionText(const QString &comparable);
// The artist names of one artist text in comparable form, none empty. The
// text is divided at "/", "&", "、", ",", "，", ";", "；", "|", "+" and at the
// joining words "featuring", "feat" and "ft".
QStringList splitArtistNames(const QString &artistText);
// The result title carries a version marker ("live", "伴奏", …) that the
// request title does not.
bool hasExcludedVersionToken(const QString &resultTitle, const QString &requestTitle);
std::optional<int> scoreTitle(const QString &resultTitle, const QString &requestTitle);
std::optional<int> scoreArtist(const QStringList &resultArtists, const QString &requestArtist);
std::optional<int> scoreDuration(std::optional<double> resultDuration, double requestDuration);
int scoreAlbum(const std::optional<QString> &resultAlbum, const QString &requestAlbum);

// The search-result score of one song (14 to 114), or none when rejected.
std::optional<int> scoreSong(const LyricsSearchRequest &request, const QString &title, const QStringList &artists,
                             const std::optional<QString> &album, std::optional<double> duration);

} // namespace LyricsScoring
