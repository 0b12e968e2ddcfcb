/*
 * Finds the emoji in UTF-16 text and gives their ranges a font that tries the colour emoji face
 * first. One scanner walks the text by code point, groups a base character with what modifies it,
 * and reports runs of adjacent sequences to a callback. The yes-or-no test stops at the first run,
 * while the format builder collects them all. Offsets are in UTF-16 units, as QTextLayout expects.
 */
#include "kit/EmojiText.h"

#include <QFontDatabase>
#include <QTextCharFormat>

#include <algorithm>
#include <iterator>

namespace {

// A range of code points with both ends included.
struct Span {
    char32_t first;
    char32_t last;
};

// The characters below U+1F000 that show as emoji by default.
constexpr Span defaultEmojiBelowPlane1[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

constexpr char32_t textSelector = 0xFE0E;
constexpr char32_t emojiSelector = 0xFE0F;
constexpr char32_t keycapMark = 0x20E3;
constexpr char32_t joiner = 0x200D;

// Shown as an emoji unless asked otherwise: the listed characters and the
// pictographs, smileys, symbols and flags' letters of U+1F000-U+1FAFF (a
// few there default to text, but a user who copies one means the picture).
bool isDefaultEmoji(char32_t c)
{
    if (c >= 0x1F000 && c <= 0x1FAFF)
        return true;
    // These bounds are the first and last entries of the table and must move with it if it grows.
    if (c < 0x231A || c > 0x2B55)
        return false;
    // The binary search needs the spans sorted and disjoint. It finds the first span starting
    // after c, so the one before is the sole candidate: 0x23EA lands on 0x23E9–0x23EC and matches,
    // 0x23ED lands on the same span but lies past its end.
    const auto found = std::upper_bound(std::begin(defaultEmojiBelowPlane1), std::end(defaultEmojiBelowPlane1), c,
                                        [](char32_t value, const Span &span) { return value < span.first; });
    return found != std::begin(defaultEmojiBelowPlane1) && c <= std::prev(found)->last;
}

bool isSkinTone(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

bool isTag(char32_t c)
{
    return c >= 0xE0020 && c <= 0xE007F;
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Reads the code point at `at` and moves past it.
char32_t next(QStringView text, qsizetype &at)
{
    // The caller must make sure that `at` is inside the text. A surrogate without its partner is
    // returned as it stands and moves the position by one.
    const QChar c = text.at(at++);
    if (c.isHighSurrogate() && at < text.size() && text.at(at).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at++));
    return c.unicode();
}

char32_t peek(QStringView text, qsizetype at)
{
    // `at` is a copy here, so looking ahead does not move the caller. The 0 given at the end of
    // the text matches none of the scanner's tests and ends a sequence.
    return at < text.size() ? next(text, at) : 0;
}

// Calls `found(start, end)` for each emoji sequence of `text`, adjacent ones
// together; stops early when it returns false.
template<typename Found>
void forEachSequence(QStringView text, Found found)
{
    // No sequence starts at −1, so the first one found cannot be taken for the continuation of a
    // run.
    qsizetype runStart = -1, runEnd = -1;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype start = at;
        const char32_t base = next(text, at);
        // 0x23 is "#", the lowest keycap base. Selectors and joiners with no base before them are
        // skipped.
        if (base < 0x23 || base == joiner || base == emojiSelector || base == textSelector)
            continue;
        bool emoji = isDefaultEmoji(base);
        bool text_ = false;
        // Its selectors, keycap mark, skin tone, tags and joined parts.
        for (;;) {
            const char32_t following = peek(text, at);
            if (following == emojiSelector || following == keycapMark || isSkinTone(following)) {
                // This is how ordinary characters become emoji: "1" followed by U+FE0F and U+20E3
                // is one sequence of three units.
                emoji = true;
                next(text, at);
            } else if (following == textSelector) {
                text_ = true;
                next(text, at);
            } else if (isTag(following)) {
                next(text, at);
            } else if (following == joiner && at + 1 < text.size()) {
                // Takes the joiner and the part after it, whatever that is; the loop then reads
                // that part's own modifiers. Three pictographs with two joiners make one sequence
                // of 8 units. A joiner at the very end of the text is left out.
                next(text, at);
                next(text, at);
            } else if (isRegionalIndicator(base) && isRegionalIndicator(following) && at - start <= 2) {
                next(text, at);
            } else {
                break;
            }
        }
        // A text selector anywhere in the sequence outweighs whatever made it an emoji.
        if (!emoji || text_)
            continue;
        if (runEnd == start) {
            runEnd = at;
            continue;
        }
        // A gap has ended the previous run, so it is reported before the new one replaces it.
        if (runStart >= 0 && !found(runStart, runEnd))
            return;
        runStart = start;
        runEnd = at;
    }
    // The last run has no successor to trigger its report.
    if (runStart >= 0)
        found(runStart, runEnd);
}

} // namespace

namespace EmojiText {

QString colourFamily()
{
    // Looked up once per process, in order of preference; a font installed later is not noticed.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &candidate : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Twemoji"),
                                         QStringLiteral("JoyPixels"), QStringLiteral("Emoji One")}) {
            if (installed.contains(candidate, Qt::CaseInsensitive))
                return candidate;
        }
        return QString();
    }();
    return family;
}

bool contains(QStringView text)
{
    // Every emoji sequence has a character at or past U+20E3 (a surrogate
    // for most).
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20E3; }))
        return false;
    bool any = false;
    forEachSequence(text, [&any](qsizetype, qsizetype) {
        any = true;
        return false;
    });
    return any;
}

QList<QTextLayout::FormatRange> formats(QStringView text, const QFont &font)
{
    QList<QTextLayout::FormatRange> ranges;
    if (!contains(text) || colourFamily().isEmpty())
        return ranges;
    QFont emojiFont = font;
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    // The original families stay behind the emoji face as fallbacks for characters it lacks.
    families.prepend(colourFamily());
    emojiFont.setFamilies(families);
    QTextCharFormat format;
    format.setFont(emojiFont, QTextCharFormat::FontPropertiesAll);
    forEachSequence(text, [&](qsizetype start, qsizetype end) {
        ranges.append({int(start), int(end - start), format});
        return true;
    });
    return ranges;
}

} // namespace EmojiText
