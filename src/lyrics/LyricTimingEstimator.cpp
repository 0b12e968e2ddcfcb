/*
 * Estimates when the parts of a lyric line are sung, mostly from the lines' start times, and tells
 * how much of a line is revealed at a given moment. estimate() first splits the lines into
 * weighted tokens and measures the gaps between line starts, then derives a singing rate for a
 * line from its neighbours, and finally spreads the tokens over the line's window. A line with
 * usable timed units of its own skips the spreading and takes those times. revealState() later
 * walks the finished units in order. Source times are in milliseconds and results in seconds;
 * ranges are UTF-16 offsets into the display text.
 */
#include "lyrics/LyricTimingEstimator.h"

#include "core/text/TextNormalization.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>

QString lyricUnitKindName(LyricUnitKind kind)
{
    switch (kind) {
    case LyricUnitKind::chineseCharacter:
        return QStringLiteral("chineseCharacter");
    case LyricUnitKind::englishWord:
        return QStringLiteral("englishWord");
    case LyricUnitKind::number:
        return QStringLiteral("number");
    case LyricUnitKind::punctuation:
        return QStringLiteral("punctuation");
    case LyricUnitKind::whitespace:
        return QStringLiteral("whitespace");
    }
    // Reached only by a value outside the enumeration; having no default case lets the compiler
    // warn when a new kind is not handled.
    return {};
}

namespace {

// What the estimator needs to know of one user-perceived character.
struct CharacterClass {
    int from = 0; // UTF-16 offsets
    int to = 0;
    // `whitespace` and `digit` need every code point of the character to qualify, `cjk` and
    // `wordLetter` just one. `cjk` rules out `wordLetter`, so a character never counts as both.
    bool whitespace = false;
    bool digit = false;
    bool cjk = false;
    bool wordLetter = false;
    bool apostrophe = false;
};

bool isWhitespaceScalar(char32_t c)
{
    // These are control characters by general category, so the separator test below would miss
    // them.
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    const int8_t type = u_charType(UChar32(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Covers kana and Hangul syllables as well as ideographs, so tokenize() makes each such character
// a token of its own.
bool isCJKScalar(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool isLetterOrMarkScalar(char32_t c)
{
    const int8_t type = u_charType(UChar32(c));
    // The range test relies on ICU numbering the letter categories consecutively. Marks count too,
    // so a decomposed accent stays part of its word.
    return (type >= U_UPPERCASE_LETTER && type <= U_OTHER_LETTER) || type == U_NON_SPACING_MARK
        || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

CharacterClass classify(const QString &text, int from, int to)
{
    CharacterClass result;
    result.from = from;
    result.to = to;
    bool allWhitespace = true;
    bool allDigits = true;
    bool anyCJK = false;
    bool anyLetter = false;
    for (int i = from; i < to;) {
        char32_t c = text[i].unicode();
        int width = 1;
        // Joins a surrogate pair into one code point, since the category lookups need the whole
        // value. The bound on `to` keeps the pair inside this character.
        if (QChar::isHighSurrogate(c) && i + 1 < to && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        i += width;
        allWhitespace = allWhitespace && isWhitespaceScalar(c);
        allDigits = allDigits && u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
        anyCJK = anyCJK || isCJKScalar(c);
        anyLetter = anyLetter || isLetterOrMarkScalar(c);
    }
    // An empty range would leave both "all" flags true, so it is excluded explicitly.
    const bool empty = from >= to;
    result.whitespace = !empty && allWhitespace;
    result.digit = !empty && allDigits;
    result.cjk = anyCJK;
    result.wordLetter = !anyCJK && anyLetter;
    result.apostrophe = to - from == 1 && (text[from] == u'\'' || text[from] == u'’');
    return result;
}

// The text's user-perceived characters with their classes.
std::vector<CharacterClass> characters(const QString &text)
{
    std::vector<CharacterClass> result;
    const int size = int(text.size());
    result.reserve(size);
    bool simple = true;
    for (const QChar c : text) {
        // Below U+0300 there are no combining marks, so each UTF-16 unit is a character of its
        // own. The exception is a carriage return, which forms one character with a following line
        // feed; text containing one takes the ICU path.
        if (c.unicode() >= 0x300 || c.unicode() == u'\r') {
            simple = false;
            break;
        }
    }
    if (simple) {
        for (int i = 0; i < size; ++i)
            result.push_back(classify(text, i, i + 1));
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The iterator carries its position and text, so each thread keeps its own, created once and
    // reused. When creation fails, the fallback below treats each UTF-16 unit as a character.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator) {
        for (int i = 0; i < size; ++i)
            result.push_back(classify(text, i, i + 1));
        return result;
    }
    UText utext = UTEXT_INITIALIZER;
    status = U_ZERO_ERROR;
    // Opens the string's own buffer without copying it, so `text` must stay alive and unchanged
    // until the loop is done.
    utext_openUChars(&utext, reinterpret_cast<const UChar *>(text.utf16()), size, &status);
    iterator->setText(&utext, status);
    int from = iterator->first();
    for (int to = iterator->next(); to != icu::BreakIterator::DONE; to = iterator->next()) {
        result.push_back(classify(text, from, to));
        from = to;
    }
    utext_close(&utext);
    return result;
}

// These are the kinds that carry weight in tokenize(); whitespace and punctuation weigh 0 there.
bool isSungKind(LyricUnitKind kind)
{
    return kind == LyricUnitKind::chineseCharacter || kind == LyricUnitKind::englishWord
        || kind == LyricUnitKind::number;
}

bool containsAnyOf(const QString &text, QStringView set)
{
    for (const QChar c : text) {
        if (set.contains(c))
            return true;
    }
    return false;
}

// If the bounds ever cross, `high` wins, whereas std::clamp would be undefined.
double clampValue(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

// Takes its values by copy because it sorts them. 2, 9, 3 gives 3; 1, 3 gives 2; an empty list
// gives nothing, so the caller chooses the fallback.
std::optional<double> median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Per line facts the estimate reads more than once.
struct LinePlan {
    QString text;
    QList<LyricTimingEstimator::Token> tokens;
    double rawStart = 0;
    // The start of the next line that begins more than 0.05 s later; unset when there is none.
    std::optional<double> nextLaterStart;
    std::optional<double> observedDuration;
    double sungWeight = 0;
    bool hasSung = false;
    bool metadata = false;
};

// The longest pause wins in a mixed run: "，…" counts as long and "，。" as medium. Marks in none of
// the sets, such as quotes, give no pause.
double punctuationPause(const QString &text, const LyricTimingEstimatorConfiguration &c)
{
    if (containsAnyOf(text, u"…～~"))
        return c.longPunctuationPause;
    if (containsAnyOf(text, u"。！？!?."))
        return c.mediumPunctuationPause;
    if (containsAnyOf(text, u"，、,；;：:"))
        return c.shortPunctuationPause;
    return 0;
}

// Here commas are tested before sentence marks, unlike in punctuationPause(), so "，。" takes the
// comma ratio. Semicolons and colons fall through to the ratio for no punctuation.
double finalHoldRatio(const std::optional<QString> &mark, const LyricTimingEstimatorConfiguration &c)
{
    if (!mark)
        return c.noPunctuationFinalHoldRatio;
    if (containsAnyOf(*mark, u"…～~"))
        return c.longPunctuationFinalHoldRatio;
    if (containsAnyOf(*mark, u"，、,"))
        return c.shortPunctuationFinalHoldRatio;
    if (containsAnyOf(*mark, u"。！？!?."))
        return c.sentencePunctuationFinalHoldRatio;
    return c.noPunctuationFinalHoldRatio;
}

// Builds a line from its own timed units, or returns nothing so that estimate() spreads the tokens
// instead. It needs at least one non-empty unit with a positive duration, and the units joined
// must equal the display text exactly, because their ranges are offsets into it.
std::optional<EstimatedLyricLine> exactTimedLine(int sourceIndex, const LyricLine &line, const QString &text,
                                                 double lineStart, double resolvedLineEnd, double localRate)
{
    if (!line.timedUnits)
        return std::nullopt;
    bool usable = false;
    QString joined;
    for (const LyricTimedUnit &unit : *line.timedUnits) {
        usable = usable || (!unit.text.isEmpty() && unit.durationMS > 0);
        joined += unit.text;
    }
    if (!usable || joined != text)
        return std::nullopt;

    QList<EstimatedLyricUnit> units;
    int offset = 0;
    for (const LyricTimedUnit &unit : *line.timedUnits) {
        if (unit.text.isEmpty())
            continue;
        EstimatedLyricUnit estimated;
        estimated.range = {offset, offset + int(unit.text.size())};
        // The id is the unit's text offset here, whereas estimated units use their token index.
        estimated.id = offset;
        estimated.text = unit.text;
        // No unit starts before its line or ends before it starts. With the line at 10 s, a unit
        // at 9800 ms lasting 500 ms runs from 10.0 to 10.3.
        estimated.startTime = std::max(unit.startTimeMS / 1000, lineStart);
        estimated.endTime = std::max((unit.startTimeMS + std::max(unit.durationMS, 0.0)) / 1000, estimated.startTime);
        estimated.kind = LyricTimingEstimator::unitKind(unit.text);
        offset = estimated.range.upper;
        units.append(std::move(estimated));
    }
    if (units.isEmpty() || offset != text.size())
        return std::nullopt;

    // Sung units are tracked apart from the rest so that punctuation timed after the last word
    // does not prolong the vocals.
    std::optional<double> maxSungEnd;
    std::optional<double> firstSungStart;
    double maxEnd = units.first().endTime;
    for (const EstimatedLyricUnit &unit : units) {
        maxEnd = std::max(maxEnd, unit.endTime);
        if (isSungKind(unit.kind)) {
            maxSungEnd = std::max(maxSungEnd.value_or(unit.endTime), unit.endTime);
            firstSungStart = std::min(firstSungStart.value_or(unit.startTime), unit.startTime);
        }
    }
    EstimatedLyricLine result;
    result.id = line.id;
    result.sourceIndex = sourceIndex;
    result.text = text;
    result.lineStartTime = lineStart;
    // A line without sung units falls back to the latest end of any unit.
    result.vocalEndTime = std::max(lineStart, maxSungEnd.value_or(maxEnd));
    // Vocals that run past the resolved end push the line's end out, so the trailing rest cannot
    // become negative.
    result.lineEndTime = std::max(resolvedLineEnd, result.vocalEndTime);
    result.units = std::move(units);
    result.localRate = localRate;
    result.baseVocalDuration = std::max(result.vocalEndTime - firstSungStart.value_or(lineStart), 0.0);
    result.finalHoldDuration = 0;
    result.trailingRestDuration = std::max(result.lineEndTime - result.vocalEndTime, 0.0);
    result.precision = LyricTimingPrecision::exactWord;
    return result;
}

} // namespace

QString LyricTimingEstimator::displayText(const LyricLine &line)
{
    const QString words = line.words.trimmed();
    // Blank words fall back to the translation; with neither, the text is empty and the line gets
    // no tokens.
    if (!words.isEmpty())
        return words;
    if (line.translation)
        return line.translation->trimmed();
    return {};
}

// Counts runs of vowels, with y as a vowel: "queue" has one run and gives 1, "love" has two and
// gives 2. A word without vowels, such as "hmm", still counts as 1 so that it gets singing time.
int LyricTimingEstimator::estimatedSyllables(const QString &word)
{
    const QString lower = lowercasedRoot(word);
    int count = 0;
    bool inVowels = false;
    for (const char32_t c : lower.toUcs4()) {
        const bool vowel = c == U'a' || c == U'e' || c == U'i' || c == U'o' || c == U'u' || c == U'y';
        if (vowel && !inVowels)
            ++count;
        inVowels = vowel;
    }
    return std::max(count, 1);
}

// Splits the text into tokens that cover it without gaps or overlaps. "Don't 24时" becomes "Don't",
// a space, "24" and "时", with weights 1, 0, 1.25 and 1.
QList<LyricTimingEstimator::Token> LyricTimingEstimator::tokenize(const QString &text)
{
    QList<Token> tokens;
    if (text.isEmpty())
        return tokens;
    const std::vector<CharacterClass> chars = characters(text);
    const size_t n = chars.size();
    size_t i = 0;
    // `last` is exclusive, and the indices count characters; the token's range is converted to
    // UTF-16 offsets.
    auto makeToken = [&](size_t first, size_t last, LyricUnitKind kind, double weight) {
        Token token;
        token.range = {chars[first].from, chars[last - 1].to};
        token.text = text.mid(token.range.lower, token.range.length());
        token.kind = kind;
        token.weight = weight;
        tokens.append(std::move(token));
    };
    while (i < n) {
        const CharacterClass &c = chars[i];
        size_t j = i + 1;
        if (c.whitespace) {
            while (j < n && chars[j].whitespace)
                ++j;
            makeToken(i, j, LyricUnitKind::whitespace, 0);
        } else if (c.digit) {
            while (j < n && chars[j].digit)
                ++j;
            const double count = double(j - i);
            // One digit weighs 1, three weigh 1.5, and from five digits on the weight stays at 2.
            makeToken(i, j, LyricUnitKind::number, std::min(std::max(0.25 * count + 0.75, 1.0), 2.0));
        } else if (c.cjk) {
            makeToken(i, j, LyricUnitKind::chineseCharacter, 1);
        } else if (c.wordLetter) {
            while (j < n) {
                if (chars[j].wordLetter)
                    ++j;
                else if (chars[j].apostrophe && j + 1 < n && chars[j + 1].wordLetter)
                    j += 2;
                else
                    break;
            }
            makeToken(i, j, LyricUnitKind::englishWord, 0);
            // Set afterwards because the syllable count needs the token's text.
            tokens.last().weight = estimatedSyllables(tokens.last().text);
        } else {
            while (j < n && !chars[j].whitespace && !chars[j].digit && !chars[j].cjk && !chars[j].wordLetter)
                ++j;
            makeToken(i, j, LyricUnitKind::punctuation, 0);
        }
        i = j;
    }
    return tokens;
}

// Gives one kind to a whole timed unit, which may mix characters. Tests run from strict to loose:
// "love " with its blank is still a word, and a unit containing both ideographs and letters counts
// as Chinese. Empty text counts as whitespace.
LyricUnitKind LyricTimingEstimator::unitKind(const QString &text)
{
    const std::vector<CharacterClass> chars = characters(text);
    if (chars.empty() || std::all_of(chars.begin(), chars.end(), [](const auto &c) { return c.whitespace; }))
        return LyricUnitKind::whitespace;
    if (std::all_of(chars.begin(), chars.end(), [](const auto &c) { return c.digit; }))
        return LyricUnitKind::number;
    if (std::any_of(chars.begin(), chars.end(), [](const auto &c) { return c.cjk; }))
        return LyricUnitKind::chineseCharacter;
    if (std::any_of(chars.begin(), chars.end(), [](const auto &c) { return c.wordLetter; }))
        return LyricUnitKind::englishWord;
    return LyricUnitKind::punctuation;
}

// Matches the start of the trimmed, lowercased text, so "Music by" and "music by" both match. Such
// lines are still timed; they are just left out when neighbours' rates are sampled.
bool LyricTimingEstimator::isMetadataLine(const QString &displayText)
{
    static const QStringList prefixes{
        QStringLiteral("作词"), QStringLiteral("作曲"),         QStringLiteral("编曲"),      QStringLiteral("制作人"),
        QStringLiteral("混音"), QStringLiteral("母带"),         QStringLiteral("间奏"),      QStringLiteral("前奏"),
        QStringLiteral("instrumental"), QStringLiteral("lyrics by"), QStringLiteral("music by"),
    };
    const QString lower = lowercasedRoot(displayText.trimmed());
    for (const QString &prefix : prefixes) {
        if (lower.startsWith(prefix))
            return true;
    }
    return false;
}

QList<EstimatedLyricLine> LyricTimingEstimator::estimate(const QList<LyricLine> &lines,
                                                         std::optional<double> songDuration) const
{
    QList<EstimatedLyricLine> result;
    if (lines.isEmpty())
        return result;
    const LyricTimingEstimatorConfiguration &c = m_configuration;
    const int count = int(lines.size());

    // Facts for all lines are gathered first, because a line's rate depends on neighbours on both
    // sides.
    std::vector<LinePlan> plans(count);
    for (int i = 0; i < count; ++i) {
        LinePlan &plan = plans[i];
        plan.text = displayText(lines[i]);
        plan.tokens = tokenize(plan.text);
        plan.rawStart = lines[i].startTimeMS / 1000;
        for (const Token &token : plan.tokens) {
            if (isSungKind(token.kind)) {
                plan.hasSung = true;
                plan.sungWeight += token.weight;
            }
        }
        plan.metadata = isMetadataLine(plan.text);
    }
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            // Lines starting almost together share the same next start. With starts 10.0, 10.03
            // and 14.0, the first line skips the second and both end at 14.0, with observed
            // durations of 4.0 and 3.97.
            if (plans[j].rawStart > plans[i].rawStart + 0.05) {
                plans[i].nextLaterStart = plans[j].rawStart;
                break;
            }
        }
        if (plans[i].nextLaterStart) {
            const double observed = *plans[i].nextLaterStart - plans[i].rawStart;
            if (std::isfinite(observed) && observed > 0)
                plans[i].observedDuration = observed;
        }
    }
    std::vector<double> usableDurations;
    for (const LinePlan &plan : plans) {
        if (plan.observedDuration && *plan.observedDuration >= c.minimumObservedLineDuration
            && *plan.observedDuration <= c.maximumObservedLineDuration)
            usableDurations.push_back(*plan.observedDuration);
    }
    // The median gap stands in for a line that has neither a later line nor a usable song duration
    // to end it.
    const std::optional<double> typicalDuration = median(usableDurations);

    // Gives the singing rate around line `i` in weight per second. A neighbour of weight 8 lasting
    // 4 s contributes 2. The line itself, metadata, very light lines and implausible durations or
    // rates are skipped; the median of what remains, or the default rate, is then clamped.
    auto localRate = [&](int i) {
        std::vector<double> samples;
        // The window of neighbours shrinks at both ends of the song instead of running outside the
        // list.
        const int from = std::max(i - c.localContextRadius, 0);
        const int to = std::min(i + c.localContextRadius, count - 1);
        for (int j = from; j <= to; ++j) {
            const LinePlan &neighbour = plans[j];
            if (j == i || neighbour.metadata || !neighbour.observedDuration || !neighbour.hasSung
                || neighbour.sungWeight < 2)
                continue;
            const double observed = *neighbour.observedDuration;
            if (observed < c.minimumObservedLineDuration || observed > c.maximumObservedLineDuration)
                continue;
            const double sample = neighbour.sungWeight / observed;
            if (sample >= c.minimumObservedRate && sample <= c.maximumObservedRate)
                samples.push_back(sample);
        }
        return clampValue(median(std::move(samples)).value_or(c.defaultRate), c.minimumRate, c.maximumRate);
    };

    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        const LinePlan &plan = plans[i];
        const double start = (plan.rawStart >= 0) ? plan.rawStart : 0; // NaN and negatives give 0
        const double rate = localRate(i);
        double end;
        // The end comes from the next later start, else the song's duration, else the typical gap.
        // Failing all three, it is the weight divided by the rate plus a rest, clamped to the
        // fallback limits.
        if (plan.nextLaterStart)
            end = *plan.nextLaterStart;
        else if (songDuration && std::isfinite(*songDuration) && *songDuration > start + 0.05)
            end = *songDuration;
        else {
            const double d = typicalDuration.value_or(clampValue(
                plan.sungWeight / std::max(rate, 0.1) + c.fallbackTrailingRestDuration,
                c.minimumFallbackLineDuration, c.maximumFallbackLineDuration));
            end = start + std::max(d, 0.05);
        }

        if (std::optional<EstimatedLyricLine> exact = exactTimedLine(i, lines[i], plan.text, start, end, rate)) {
            result.append(std::move(*exact));
            continue;
        }

        EstimatedLyricLine line;
        line.id = lines[i].id;
        line.sourceIndex = i;
        line.text = plan.text;
        line.lineStartTime = start;
        line.lineEndTime = end;
        line.localRate = rate;
        line.precision = LyricTimingPrecision::estimated;
        const double window = std::max(end - start, 0.05);
        const QList<Token> &tokens = plan.tokens;
        line.units.reserve(tokens.size());

        // With nothing sung, the units are zero-length at the start and the vocals end there too,
        // so revealState() reports the line complete as soon as it begins.
        if (!plan.hasSung) {
            for (int k = 0; k < tokens.size(); ++k)
                line.units.append({k, tokens[k].text, start, start, tokens[k].range, tokens[k].kind});
            line.vocalEndTime = start;
            line.trailingRestDuration = window;
            result.append(std::move(line));
            continue;
        }

        int lastSung = -1;
        int sungCount = 0;
        for (int k = 0; k < tokens.size(); ++k) {
            if (isSungKind(tokens[k].kind)) {
                lastSung = k;
                ++sungCount;
            }
        }
        std::vector<double> durations(tokens.size(), 0);
        std::vector<double> pauses(tokens.size(), 0);
        double total = 0;
        // Sung tokens get weight divided by rate, so weight 1 at rate 4 is 0.25 s before clamping.
        // Punctuation gets a pause only when something sung follows; after the last sung token the
        // remaining time is hold and rest.
        for (int k = 0; k < tokens.size(); ++k) {
            if (isSungKind(tokens[k].kind))
                durations[k] = clampValue(tokens[k].weight / rate, c.minimumUnitDuration, c.maximumNormalUnitDuration);
            else if (tokens[k].kind == LyricUnitKind::punctuation && k < lastSung)
                pauses[k] = punctuationPause(tokens[k].text, c);
            total += durations[k] + pauses[k];
        }
        double budget = window * (window < 1.2 ? c.shortWindowBaseDurationRatio : c.maximumBaseDurationRatio);
        budget = std::max(budget, 0.05);
        // Durations and pauses shrink by the same factor, so their proportions stay: a total of 4
        // s against a budget of 3 s scales all by 0.75. This may take a unit below the minimum
        // duration.
        if (total > budget) {
            const double scale = budget / total;
            for (size_t k = 0; k < durations.size(); ++k) {
                durations[k] *= scale;
                pauses[k] *= scale;
            }
        }
        double base = 0;
        for (size_t k = 0; k < durations.size(); ++k)
            base += durations[k] + pauses[k];
        const double slack = std::max(window - base, 0.0);
        std::optional<QString> trailingMark;
        // Looks at the last token that is not whitespace, so a trailing blank does not hide the
        // closing mark. A line ending in a word leaves the mark unset.
        for (int k = int(tokens.size()) - 1; k >= 0; --k) {
            if (tokens[k].kind == LyricUnitKind::whitespace)
                continue;
            if (tokens[k].kind == LyricUnitKind::punctuation)
                trailingMark = tokens[k].text;
            break;
        }
        // The hold lengthens the last sung token by a share of the spare time, up to a cap that
        // depends on whether there are fewer than four sung tokens. What the hold does not take
        // becomes rest.
        const double cap = sungCount < 4 ? c.shortLineMaximumFinalHoldDuration : c.maximumFinalHoldDuration;
        const double hold = std::min(slack * finalHoldRatio(trailingMark, c), cap);
        const double rest = std::max(slack - hold, 0.0);

        // Lays the tokens end to end. Punctuation has zero length itself and its pause follows it,
        // so the mark is revealed first and then the reveal waits for the next word.
        double cursor = start;
        for (int k = 0; k < tokens.size(); ++k) {
            const double unitEnd = cursor + durations[k] + (k == lastSung ? hold : 0);
            line.units.append({k, tokens[k].text, cursor, unitEnd, tokens[k].range, tokens[k].kind});
            cursor = unitEnd + pauses[k];
        }
        line.vocalEndTime = std::min(start + base + hold, end);
        line.trailingRestDuration = std::max(rest, end - line.vocalEndTime);
        line.baseVocalDuration = base;
        line.finalHoldDuration = hold;
        result.append(std::move(line));
    }
    return result;
}

// Turns a time into a revealed text length plus one partly sung range. For units 0–1 from 10.0 to
// 10.4 and 1–2 from 10.4 to 11.0, the time 10.7 gives length 1, active range 1–2 and progress 0.5.
// Before the line starts nothing is revealed; from the end of the vocals on, the whole text is.
LyricRevealState EstimatedLyricLine::revealState(double t) const
{
    LyricRevealState state;
    if (t < lineStartTime)
        return state;
    if (t >= vocalEndTime) {
        state.revealedLength = int(text.size());
        state.activeProgress = 1;
        state.isComplete = true;
        return state;
    }
    for (const EstimatedLyricUnit &unit : units) {
        // Zero-length units appear at once when their time comes. Handling them here also keeps
        // the division below from dividing by zero.
        if (!(unit.endTime > unit.startTime)) {
            if (t < unit.startTime)
                break;
            state.revealedLength = std::max(state.revealedLength, unit.range.upper);
            continue;
        }
        if (t >= unit.endTime) {
            state.revealedLength = std::max(state.revealedLength, unit.range.upper);
            continue;
        }
        if (t >= unit.startTime) {
            state.revealedLength = std::max(state.revealedLength, unit.range.lower);
            state.activeRange = unit.range;
            state.activeProgress = clampValue((t - unit.startTime) / (unit.endTime - unit.startTime), 0, 1);
            return state;
        }
        // The time lies in a pause before this unit, so what is revealed so far stands and no
        // range is active.
        break;
    }
    return state;
}
