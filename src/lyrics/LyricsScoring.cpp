/*
 * Compares a search result's title, artists, album and duration with the requested track and gives
 * points, or rejects it. Texts are first reduced to a comparable form, so brackets and punctuation
 * don't decide. scoreSong runs the version check and then the title, artist and duration scores,
 * and the first objection rejects the song, while the album can only shift the sum.
 * LyricsCandidate carries a score together with its lines and hands out tagged copies of them.
 */
#include "lyrics/LyricsScoring.h"

#include "core/text/IcuRegex.h"
#include "core/text/TextNormalization.h"

#include <QUuid>

#include <cmath>

bool LyricsCandidate::hasExactWordTiming() const
{
    for (const LyricLine &line : lyrics) {
        if (!line.timedUnits)
            continue;
        for (const LyricTimedUnit &unit : *line.timedUnits) {
            // Both conditions must hold in the same unit: one with text and 0 ms beside an empty
            // one with 300 ms does not count.
            if (!unit.text.isEmpty() && unit.durationMS > 0)
                return true;
        }
    }
    return false;
}

QList<LyricLine> LyricsCandidate::taggedLyrics() const
{
    // Works on a copy, so the stored lines keep their ids, and two calls give different ids.
    QList<LyricLine> tagged = lyrics;
    for (LyricLine &line : tagged) {
        line.id = QUuid::createUuid();
        line.source = source;
    }
    return tagged;
}

namespace LyricsScoring {

namespace {
// The match ends at the nearest "]", so "[a[b]c]" loses "[a[b]" and keeps "c]". An unclosed "["
// matches nothing.
const IcuRegex &bracketed()
{
    static const IcuRegex regex(QStringLiteral("\\[[^\\]]*\\]"));
    return regex;
}
const IcuRegex &braced()
{
    static const IcuRegex regex(QStringLiteral("\\{[^\\}]*\\}"));
    return regex;
}
const IcuRegex &apostrophes()
{
    static const IcuRegex regex(QStringLiteral("['’]"));
    return regex;
}
const IcuRegex &nonLettersOrDigits()
{
    static const IcuRegex regex(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return regex;
}
const IcuRegex &whiteSpace()
{
    static const IcuRegex regex(QStringLiteral("\\s+"));
    return regex;
}

// The tokens are looked up in comparable texts, so a new one must be in that form or it would
// never match.
const QStringList &excludedVersionTokens()
{
    static const QStringList tokens{
        QStringLiteral("instrumental"), QStringLiteral("karaoke"), QStringLiteral("remix"), QStringLiteral("cover"),
        QStringLiteral("demo"),         QStringLiteral("live"),    QStringLiteral("伴奏"),  QStringLiteral("纯音乐"),
        QStringLiteral("翻唱"),         QStringLiteral("现场"),    QStringLiteral("剪辑"),  QStringLiteral("片段"),
    };
    return tokens;
}

bool isArtistSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'/':
    case u'&':
    case u'、':
    case u',':
    case u'，':
    case u';':
    case u'；':
    case u'|':
    case u'+':
        return true;
    default:
        return false;
    }
}

// `inner` stands in `outer` at its start or end or between spaces.
bool standsAsWordsIn(const QString &inner, const QString &outer)
{
    // The added spaces keep "art" from being found in "party time". Equal texts give false;
    // scoreTitle handles them before it asks.
    const QString space = QStringLiteral(" ");
    return outer.startsWith(inner + space) || outer.endsWith(space + inner) || outer.contains(space + inner + space);
}
} // namespace

QString comparableText(const QString &text)
{
    QString result = normalized(text);
    // Bracketed text has to go while its brackets are still there. A later step turns them into
    // spaces, and the words between them would stay.
    if (result.contains(QLatin1Char('[')))
        result = bracketed().replaceAll(result, QStringLiteral(" "));
    if (result.contains(QLatin1Char('{')))
        result = braced().replaceAll(result, QStringLiteral(" "));
    // Replaced by nothing rather than a space, so "don't" becomes "dont" and not "don t".
    result = apostrophes().replaceAll(result, QString());
    result = nonLettersOrDigits().replaceAll(result, QStringLiteral(" "));
    result = whiteSpace().replaceAll(result, QStringLiteral(" "));
    return result.trimmed();
}

// The word boundaries leave "forever" alone, while "song ver 2" becomes "song 2". A text of
// nothing but these words comes back empty.
QString stripVersionText(const QString &comparable)
{
    static const IcuRegex version(QStringLiteral("\\bversion\\b"));
    static const IcuRegex ver(QStringLiteral("\\bver\\b"));
    static const IcuRegex explicitWord(QStringLiteral("\\bexplicit\\b"));
    QString result = version.replaceAll(comparable, QString());
    result = ver.replaceAll(result, QString());
    result = explicitWord.replaceAll(result, QString());
    result = whiteSpace().replaceAll(result, QStringLiteral(" "));
    return result.trimmed();
}

// Separators must be found in the raw text, because comparableText turns them into spaces. "a & b
// feat. c" gives the pieces "a" and "b feat c", and the second then divides into "b" and "c".
QStringList splitArtistNames(const QString &artistText)
{
    QStringList names;
    qsizetype start = 0;
    // Runs one step past the last character, so the end of the text closes the final piece as a
    // separator would.
    for (qsizetype i = 0; i <= artistText.size(); ++i) {
        if (i < artistText.size() && !isArtistSeparator(artistText[i]))
            continue;
        const QString comparable = comparableText(artistText.mid(start, i - start));
        start = i + 1;
        if (comparable.isEmpty())
            continue;
        // The joining words divide names and are never part of one.
        QString padded = QLatin1Char(' ') + comparable + QLatin1Char(' ');
        // The padding lets a joining word match at the start or end of the piece. "|" can serve as
        // the mark because comparableText leaves none in a name.
        for (const QString &word : {QStringLiteral(" featuring "), QStringLiteral(" feat "), QStringLiteral(" ft ")})
            padded.replace(word, QStringLiteral(" | "));
        for (const QString &piece : padded.split(QLatin1Char('|'))) {
            const QString name = piece.trimmed();
            if (!name.isEmpty())
                names.append(name);
        }
    }
    return names;
}

bool hasExcludedVersionToken(const QString &resultTitle, const QString &requestTitle)
{
    const QString c = comparableText(resultTitle);
    const QString t = comparableText(requestTitle);
    for (const QString &token : excludedVersionTokens()) {
        // A marker in both titles is no objection: "song live" fits a request for "song live" but
        // not one for "song".
        if (c.contains(token) && !t.contains(token))
            return true;
    }
    return false;
}

std::optional<int> scoreTitle(const QString &resultTitle, const QString &requestTitle)
{
    const QString a = comparableText(resultTitle);
    const QString c = comparableText(requestTitle);
    if (a.isEmpty() || c.isEmpty())
        return std::nullopt;
    if (a == c)
        return 44;
    const QString strippedA = stripVersionText(a);
    // "version" and "ver" both strip to nothing, and two empty texts must not count as the same
    // title.
    if (!strippedA.isEmpty() && strippedA == stripVersionText(c))
        return 40;
    // For the request "hello world" the result "hello" gives 30; the other way round gives 28. A
    // single character inside a longer title is too weak a match and rejects the song.
    if (standsAsWordsIn(a, c))
        return graphemeCount(a) >= 2 ? std::optional<int>(30) : std::nullopt;
    if (standsAsWordsIn(c, a))
        return graphemeCount(c) >= 2 ? std::optional<int>(28) : std::nullopt;
    return std::nullopt;
}

std::optional<int> scoreArtist(const QStringList &resultArtists, const QString &requestArtist)
{
    const QStringList target = splitArtistNames(requestArtist);
    // Decided before the result's artists are looked at, so without a requested artist even a
    // result that names none passes.
    if (target.isEmpty())
        return 8;
    QStringList candidates;
    for (const QString &artist : resultArtists)
        candidates.append(splitArtistNames(artist));
    if (candidates.isEmpty())
        return std::nullopt;
    // Exact names are sought in the whole list first. In one shared loop an early partial match
    // would return 26 although a later name is worth 36.
    for (const QString &name : candidates) {
        if (target.contains(name))
            return 36;
    }
    for (const QString &name : candidates) {
        for (const QString &wanted : target) {
            if (name.contains(wanted) || wanted.contains(name))
                return 26;
        }
    }
    return std::nullopt;
}

std::optional<int> scoreDuration(std::optional<double> resultDuration, double requestDuration)
{
    // Written as !(x > 0) so that NaN also counts as unknown. An unknown length is neutral, not a
    // rejection.
    if (!(requestDuration > 0) || !resultDuration || !(*resultDuration > 0))
        return 0;
    // The limits are inclusive: 180 against 186 seconds gives 14, against 210 gives -14, and a gap
    // of 45.5 rejects.
    const double d = std::abs(*resultDuration - requestDuration);
    if (d <= 2)
        return 18;
    if (d <= 6)
        return 14;
    if (d <= 12)
        return 8;
    if (d <= 25)
        return 0;
    if (d <= 45)
        return -14;
    return std::nullopt;
}

int scoreAlbum(const std::optional<QString> &resultAlbum, const QString &requestAlbum)
{
    const QString t = comparableText(requestAlbum);
    // An album missing on either side is neutral; the penalty needs two known albums of which
    // neither contains the other.
    if (t.isEmpty())
        return 0;
    const QString c = comparableText(resultAlbum.value_or(QString()));
    if (c.isEmpty())
        return 0;
    if (c == t)
        return 16;
    if (c.contains(t) || t.contains(c))
        return 10;
    return -8;
}

std::optional<int> scoreSong(const LyricsSearchRequest &request, const QString &title, const QStringList &artists,
                             const std::optional<QString> &album, std::optional<double> duration)
{
    if (hasExcludedVersionToken(title, request.title))
        return std::nullopt;
    const std::optional<int> titleScore = scoreTitle(title, request.title);
    if (!titleScore)
        return std::nullopt;
    const std::optional<int> artistScore = scoreArtist(artists, request.artist);
    if (!artistScore)
        return std::nullopt;
    const std::optional<int> durationScore = scoreDuration(duration, request.duration);
    if (!durationScore)
        return std::nullopt;
    // The extremes are 44 + 36 + 16 + 18 = 114 and 28 + 8 - 8 - 14 = 14, so an accepted song stays
    // positive even with both penalties.
    return *titleScore + *artistScore + scoreAlbum(album, request.album) + *durationScore;
}

} // namespace LyricsScoring
