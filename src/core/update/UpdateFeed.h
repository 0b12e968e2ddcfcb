#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One release named by an Atom releases feed.
struct UpdateRelease {
    QString version; // as numbers joined by ".", without a leading "v"
    QUrl link;       // the release page
};

// Reading an Atom releases feed (a forge's "releases.atom"): entry titles
// are versions, the highest one wins.
namespace UpdateFeed {

// The numbers of a version text: an optional leading "v" or "V", then one or
// more dot-separated decimal numbers ("v1.10" → 1, 10). Nothing for any
// other text ("1.2-beta", "Nightly", "").
std::optional<QList<qulonglong>> versionNumbers(const QString &text);
// Numeric comparison, missing components counting as 0 ("1.10" > "1.9",
// "1.0" == "1"): negative, zero or positive.
int compareVersions(const QList<qulonglong> &a, const QList<qulonglong> &b);

// Whether the feed may be fetched from `url`: https, or http to a loopback
// address (127.0.0.0/8, ::1, "localhost").
bool isAllowedFeedURL(const QUrl &url);
// Whether a redirect may be followed: https only.
bool isAllowedRedirectURL(const QUrl &url);

struct ParseResult {
    // The highest versioned entry, when the feed has one.
    std::optional<UpdateRelease> latest;
    // Empty when the document is an Atom feed; else why it is not.
    QString error;
};
// Parses an Atom document. A document type declaration, anything that is
// not well-formed XML or a root other than Atom's <feed> is an error. Entries
// whose title is not a version are skipped; an entry's link is its
// rel="alternate" (or rel-less) link, resolved against `base`.
ParseResult parse(const QByteArray &document, const QUrl &base = {});

} // namespace UpdateFeed
