#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
class UnicodeString;
U_NAMESPACE_END

// A regular expression in ICU syntax, run on ICU's engine so that "\s",
// "\d", "\b" and the Unicode property classes have their full Unicode
// meaning. Offsets are UTF-16 indices into the QString searched.
//
// A compiled expression is immutable and may be shared between threads;
// each search uses its own Matcher.
class IcuRegex {
public:
    enum Option : unsigned {
        NoOptions = 0,
        CaseInsensitive = 1u << 0,
        // "^" and "$" also match at line starts and ends.
        AnchorsMatchLines = 1u << 1,
    };

    // Compiles `pattern`. A pattern that does not compile is a programming
    // error: the process stops with a message.
    explicit IcuRegex(const QString &pattern, unsigned options = NoOptions);
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    // Every match replaced by `replacement` (taken literally).
    QString replaceAll(const QString &text, const QString &replacement) const;
    bool containsMatchIn(const QString &text) const;

    // Iterates the matches in one text. The text must outlive the matcher.
    class Matcher {
    public:
        Matcher(const IcuRegex &regex, const QString &text);
        ~Matcher();
        Matcher(const Matcher &) = delete;
        Matcher &operator=(const Matcher &) = delete;

        // Finds the next match after the previous one.
        bool findNext();
        // Whether the whole text matches.
        bool matchesWhole();
        // Start and end of a group of the current match; -1 when the group
        // took no part in it.
        int start(int group = 0) const;
        int end(int group = 0) const;
        bool hasGroup(int group) const { return start(group) >= 0; }
        // The group's text; empty when it took no part.
        QString captured(int group = 0) const;
        QStringView capturedView(int group = 0) const;

    private:
        const QString &m_text;
        std::unique_ptr<icu::UnicodeString> m_input;
        std::unique_ptr<icu::RegexMatcher> m_matcher;
    };

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};
