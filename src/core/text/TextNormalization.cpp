/*
 * Folds, measures and splits Qt strings by handing their UTF-16 units to ICU. Folding treats white
 * space first, then punctuation, then case, and the case step can also be called alone. Graphemes
 * are counted by walking boundaries with an iterator kept per thread. Word and line boundaries
 * share one helper and differ only in the ICU factory passed to it.
 */
#include "core/text/TextNormalization.h"

#include "core/text/IcuRegex.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>

QString normalized(const QString &text)
{
    static const IcuRegex whiteSpace(QStringLiteral("\\s+"));
    QString result = whiteSpace.replaceAll(text, QStringLiteral(" "));
    for (const QChar c : {QChar(u'('), QChar(u')'), QChar(u'：'), QChar(u'（'), QChar(u'）')})
        result.replace(c, QLatin1Char('-'));
    return lowercasedRoot(result);
}

QString lowercasedRoot(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    // The first try assumes the length stays the same. It can grow: "İ" is one unit and becomes
    // "i" plus U+0307, which is two.
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source,
                                  int32_t(text.size()), "", &status);
    // On overflow ICU still returns the length it needs, so one retry is enough. The status has to
    // be reset first, because ICU functions return at once when handed an earlier failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source,
                              int32_t(text.size()), "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower();
    result.resize(length);
    return result;
}

int graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    bool ascii = true;
    for (const QChar c : text) {
        // A carriage return leaves the fast path because CR LF is one grapheme: "a\r\n" has three
        // units but counts as 2.
        if (c.unicode() >= 0x80 || c.unicode() == u'\r') {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return int(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // An iterator is costly to create and holds a position, so each thread keeps its own. Only a
    // thread's first call creates one.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator)
        return int(text.size());
    UText utext = UTEXT_INITIALIZER;
    utext_openUChars(&utext, reinterpret_cast<const UChar *>(text.utf16()), int64_t(text.size()), &status);
    iterator->setText(&utext, status);
    int count = 0;
    // first() stands at 0 and each next() moves to the end of one cluster, so the number of moves
    // is the number of clusters.
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    utext_close(&utext);
    return count;
}

namespace {

QList<int> boundaries(icu::BreakIterator *(*make)(const icu::Locale &, UErrorCode &), const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> iterator(make(icu::Locale::getSimplifiedChinese(), status));
    QList<int> found;
    if (U_FAILURE(status) || !iterator)
        return found;
    // The iterator refers to this string instead of copying it, so it must live until the walk is
    // over.
    const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    iterator->setText(unicode);
    // Offsets are in UTF-16 units. Empty text gives just 0, while an iterator that could not be
    // made gives an empty list.
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next())
        found.append(int(at));
    return found;
}

} // namespace

QList<int> wordBoundaries(const QString &text)
{
    return boundaries(&icu::BreakIterator::createWordInstance, text);
}

QList<int> lineBreakBoundaries(const QString &text)
{
    return boundaries(&icu::BreakIterator::createLineInstance, text);
}
