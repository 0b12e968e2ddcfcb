/*
 * Compiles a pattern once with ICU and searches QString text through a Matcher, which keeps the
 * position within one text. replaceAll and containsMatchIn each create their own Matcher, so
 * searches share only the compiled pattern. An ICU error during a search reads as no match or -1,
 * while a failed compile ends the process.
 */
#include "core/text/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <QtGlobal>

namespace {
// The alias holds only while `text` lives and stays unmodified. `false` tells ICU not to count on
// a terminating NUL.
icu::UnicodeString aliasOf(const QString &text)
{
    // Read-only alias of the QString's UTF-16 buffer; no copy.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}
} // namespace

IcuRegex::IcuRegex(const QString &pattern, unsigned options)
{
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString source(reinterpret_cast<const char16_t *>(pattern.utf16()), int32_t(pattern.size()));
    m_pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !m_pattern)
        qFatal("Invalid regular expression %s: %s", qPrintable(pattern), u_errorName(status));
}

// Defined here because the header only forward-declares the ICU types, and unique_ptr needs them
// complete to delete them.
IcuRegex::~IcuRegex() = default;

QString IcuRegex::replaceAll(const QString &text, const QString &replacement) const
{
    Matcher matcher(*this, text);
    QString result;
    int cursor = 0;
    bool matched = false;
    while (matcher.findNext()) {
        // Space is reserved at the first match only, so a text without matches is returned as a
        // shared copy.
        if (!matched) {
            result.reserve(text.size());
            matched = true;
        }
        // `cursor` is the end of the previous match. Replacing "b" with "-" in "abcb" appends "a",
        // "-", "c", "-", and then an empty tail.
        result.append(QStringView(text).mid(cursor, matcher.start() - cursor));
        result.append(replacement);
        cursor = matcher.end();
    }
    if (!matched)
        return text;
    result.append(QStringView(text).mid(cursor));
    return result;
}

bool IcuRegex::containsMatchIn(const QString &text) const
{
    Matcher matcher(*this, text);
    return matcher.findNext();
}

IcuRegex::Matcher::Matcher(const IcuRegex &regex, const QString &text)
    : m_text(text)
    , m_input(std::make_unique<icu::UnicodeString>(aliasOf(text)))
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU's matcher refers to its input instead of copying it, so m_input must outlive m_matcher;
    // the members' declaration order ensures this.
    m_matcher.reset(regex.m_pattern->matcher(*m_input, status));
    if (U_FAILURE(status))
        m_matcher.reset();
}

IcuRegex::Matcher::~Matcher() = default;

bool IcuRegex::Matcher::findNext()
{
    if (!m_matcher)
        return false;
    // Starts fresh on each call, since ICU functions do nothing when handed a status that already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m_matcher->find(status);
    return U_SUCCESS(status) && found;
}

bool IcuRegex::Matcher::matchesWhole()
{
    if (!m_matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m_matcher->matches(status);
    return U_SUCCESS(status) && found;
}

// ICU itself gives -1 for a group that took no part; an unknown group number or the lack of a
// current match is an error, turned into -1 here.
int IcuRegex::Matcher::start(int group) const
{
    if (!m_matcher)
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = m_matcher->start(group, status);
    return U_SUCCESS(status) ? int(value) : -1;
}

int IcuRegex::Matcher::end(int group) const
{
    if (!m_matcher)
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = m_matcher->end(group, status);
    return U_SUCCESS(status) ? int(value) : -1;
}

// The view points into the searched text, so it must not outlive that text.
QStringView IcuRegex::Matcher::capturedView(int group) const
{
    const int from = start(group);
    if (from < 0)
        return {};
    return QStringView(m_text).mid(from, end(group) - from);
}

QString IcuRegex::Matcher::captured(int group) const
{
    return capturedView(group).toString();
}
