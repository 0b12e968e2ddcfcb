/*
 * Picks the highest version out of an Atom feed and holds the rules for which addresses may be
 * used. The parser walks the feed's direct children, reads each entry's title as a version and
 * keeps the best so far with its link. Versions are compared as lists of numbers, not as text. A
 * document that is not well-formed Atom yields an error and no release, even if good entries came
 * before the fault.
 */
#include "core/update/UpdateFeed.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

namespace {
const QString atomNamespace = QStringLiteral("http://www.w3.org/2005/Atom");
const QString notAtomFeed = QStringLiteral("更新源不是有效的 Atom 订阅");
} // namespace

std::optional<QList<qulonglong>> UpdateFeed::versionNumbers(const QString &text)
{
    // Takes digits and dots with an optional leading v: "v1.4.0" gives 1, 4, 0, while "1.4-beta"
    // gives nothing.
    static const QRegularExpression pattern(QStringLiteral("^[vV]?([0-9]+(?:\\.[0-9]+)*)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QList<qulonglong> numbers;
    const QStringList parts = match.captured(1).split(QLatin1Char('.'));
    for (const QString &part : parts) {
        bool ok = false;
        const qulonglong value = part.toULongLong(&ok);
        // A part too large for 64 bits makes the whole text no version, so it cannot wrap round to
        // a small number.
        if (!ok)
            return std::nullopt;
        numbers.append(value);
    }
    return numbers;
}

int UpdateFeed::compareVersions(const QList<qulonglong> &a, const QList<qulonglong> &b)
{
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Missing parts count as 0, so 1.2 equals 1.2.0 and is lower than 1.2.1.
        const qulonglong x = i < a.size() ? a[i] : 0;
        const qulonglong y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool UpdateFeed::isAllowedFeedURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// Stricter than the feed rule: plain http is refused even to a loopback address. The release page
// is held to this rule too.
bool UpdateFeed::isAllowedRedirectURL(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

namespace {

struct Entry {
    QString title;
    QUrl link;
};

// Reads one <entry> (the reader stands on its start element).
Entry readEntry(QXmlStreamReader &reader, const QUrl &base)
{
    Entry entry;
    std::optional<QUrl> alternate;
    std::optional<QUrl> anyLink;
    // The loop ends at the entry's own end tag. Each branch must consume its element to the end,
    // or the next call would step into that element's children.
    while (reader.readNextStartElement()) {
        if (reader.namespaceUri() != atomNamespace) {
            reader.skipCurrentElement();
            continue;
        }
        if (reader.name() == QLatin1String("title")) {
            // Including child elements lets a title with markup inside be read as its text instead
            // of raising an error.
            entry.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (reader.name() == QLatin1String("link")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString rel = attributes.value(QLatin1String("rel")).toString();
            const QUrl href = base.resolved(QUrl(attributes.value(QLatin1String("href")).toString().trimmed()));
            // A link without rel counts as alternate, as Atom defines it, and the first one wins.
            // The first link of any kind is kept as a fallback.
            if ((rel.isEmpty() || rel == QLatin1String("alternate")) && !alternate)
                alternate = href;
            if (!anyLink)
                anyLink = href;
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    // An entry without links gets an empty URL, which isAllowedRedirectURL refuses.
    entry.link = alternate.value_or(anyLink.value_or(QUrl()));
    return entry;
}

} // namespace

UpdateFeed::ParseResult UpdateFeed::parse(const QByteArray &document, const QUrl &base)
{
    ParseResult result;
    QXmlStreamReader reader(document);
    // Entities of a document type declaration are never expanded: a DTD
    // ends the reading.
    bool sawRoot = false;
    // The numbers behind result.latest, kept so that later entries can be compared without parsing
    // its text again.
    std::optional<QList<qulonglong>> best;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            result.error = notAtomFeed;
            return result;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!sawRoot) {
            sawRoot = true;
            // The name alone is not enough: a root called "feed" outside the Atom namespace is
            // refused as well.
            if (reader.name() != QLatin1String("feed") || reader.namespaceUri() != atomNamespace) {
                result.error = notAtomFeed;
                return result;
            }
            continue;
        }
        if (reader.name() == QLatin1String("entry") && reader.namespaceUri() == atomNamespace) {
            const Entry entry = readEntry(reader, base);
            const std::optional<QList<qulonglong>> numbers = versionNumbers(entry.title);
            // Entries whose title is not a plain version, such as "nightly", are passed over
            // without an error.
            if (!numbers)
                continue;
            // The order of the feed does not matter. Among equal versions the first stays: after
            // "1.2", an entry "1.2.0" does not replace its link.
            if (!best || compareVersions(*numbers, *best) > 0) {
                best = numbers;
                QStringList text;
                // The text is rebuilt from the numbers, so "v1.04" is reported as "1.4".
                for (qulonglong n : *numbers)
                    text.append(QString::number(n));
                result.latest = UpdateRelease{text.join(QLatin1Char('.')), entry.link};
            }
        } else {
            // Skipping the whole element keeps an entry nested inside it from being taken for one
            // of the feed's own.
            reader.skipCurrentElement();
        }
    }
    // A feed cut off halfway ends in a reader error, and a release found before that point is
    // dropped. A sound feed without versions leaves both error and latest empty, which the caller
    // has to handle.
    if (reader.hasError() || !sawRoot) {
        result.latest.reset();
        result.error = notAtomFeed;
    }
    return result;
}
