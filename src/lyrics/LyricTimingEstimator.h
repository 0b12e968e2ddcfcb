#pragma once

#include "lyrics/LyricsModels.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Kinds of the units of a line; the first three are sung. CJK characters
// include kana and Hangul syllables.
enum class LyricUnitKind { chineseCharacter, englishWord, number, punctuation, whitespace };
enum class LyricTimingPrecision { exactWord, estimated };

QString lyricUnitKindName(LyricUnitKind kind);

// A half-open range of UTF-16 offsets.
struct LyricTextRange {
    int lower = 0;
    int upper = 0;

    int length() const { return upper - lower; }
    friend bool operator==(const LyricTextRange &, const LyricTextRange &) = default;
};

struct EstimatedLyricUnit {
    int id = 0; // token index (estimated) or range start (exact word timing)
    QString text;
    double startTime = 0; // seconds on the song's clock
    double endTime = 0;
    LyricTextRange range;
    LyricUnitKind kind = LyricUnitKind::whitespace;

    friend bool operator==(const EstimatedLyricUnit &, const EstimatedLyricUnit &) = default;
};

// How much of a line is revealed at a playback time.
struct LyricRevealState {
    int revealedLength = 0; // UTF-16 code units fully revealed
    std::optional<LyricTextRange> activeRange;
    double activeProgress = 0;
    bool isComplete = false;

    friend bool operator==(const LyricRevealState &, const LyricRevealState &) = default;
};

// One line of the estimated timeline (times in seconds).
struct EstimatedLyricLine {
    QUuid id;
    int sourceIndex = 0;
    QString text;
    double lineStartTime = 0;
    double vocalEndTime = 0;
    double lineEndTime = 0;
    QList<EstimatedLyricUnit> units;
    double localRate = 0;
    double baseVocalDuration = 0;
    double finalHoldDuration = 0;
    double trailingRestDuration = 0;
    LyricTimingPrecision precision = LyricTimingPrecision::estimated;

    friend bool operator==(const EstimatedLyricLine &, const EstimatedLyricLine &) = default;

    // Single pass over the units; `t` already includes the caller's lead.
    LyricRevealState revealState(double t) const;
};

struct LyricTimingEstimatorConfiguration {
    double defaultRate = 3.2;
    double minimumRate = 1.8;
    double maximumRate = 6.5;
    double minimumUnitDuration = 0.1;
    double maximumNormalUnitDuration = 0.75;
    double maximumFinalHoldDuration = 2.2;
    double shortLineMaximumFinalHoldDuration = 3.0;
    int localContextRadius = 3;
    double maximumBaseDurationRatio = 0.9;
    double shortWindowBaseDurationRatio = 0.98;
    double minimumObservedLineDuration = 0.8;
    double maximumObservedLineDuration = 8.0;
    double minimumObservedRate = 1.2;
    double maximumObservedRate = 8.0;
    double shortPunctuationPause = 0.08;
    double mediumPunctuationPause = 0.14;
    double longPunctuationPause = 0.22;
    double noPunctuationFinalHoldRatio = 0.7;
    double longPunctuationFinalHoldRatio = 0.85;
    double shortPunctuationFinalHoldRatio = 0.52;
    double sentencePunctuationFinalHoldRatio = 0.32;
    double fallbackTrailingRestDuration = 0.9;
    double minimumFallbackLineDuration = 1.5;
    double maximumFallbackLineDuration = 4.5;

    friend bool operator==(const LyricTimingEstimatorConfiguration &,
                           const LyricTimingEstimatorConfiguration &) = default;
};

// Turns line-timed (or word-timed) lines into a timeline with a start and
// end for every character or word. Pure; safe on any thread.
class LyricTimingEstimator {
public:
    struct Token {
        QString text;
        LyricTextRange range;
        LyricUnitKind kind = LyricUnitKind::whitespace;
        double weight = 0;
    };

    explicit LyricTimingEstimator(LyricTimingEstimatorConfiguration configuration = {})
        : m_configuration(configuration)
    {
    }

    const LyricTimingEstimatorConfiguration &configuration() const { return m_configuration; }

    // One estimated line per input line, in input order. `songDuration` is
    // none when the track has no duration.
    QList<EstimatedLyricLine> estimate(const QList<LyricLine> &lines, std::optional<double> songDuration) const;

    // The trimmed words, else the trimmed translation, else empty.
    static QString displayText(const LyricLine &line);

    static QList<Token> tokenize(const QString &text);
    static int estimatedSyllables(const QString &word);
    static LyricUnitKind unitKind(const QString &text);
    static bool isMetadataLine(const QString &displayText);

private:
    LyricTimingEstimatorConfiguration m_configuration;
};
