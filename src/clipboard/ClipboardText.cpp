/*
 * Turns clipboard payloads into plain text, hashes them, and breaks text into lines for a preview.
 * The HTML path decodes the bytes and strips markup with replacements, while the RTF path checks
 * the signature and then runs a single forward pass through RtfReader. That reader keeps a stack
 * of group states and two outputs: decoded text, and raw code page bytes that must be flushed
 * before later text is appended. The preview path splits text into paragraphs first, then wraps
 * each with QTextLayout until the line limit is reached.
 */
#include "clipboard/ClipboardText.h"

#include "platform/SystemClipboard.h"

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cctype>
#include <optional>
#include <vector>

namespace ClipboardText {

// Oversized data is dropped whole, not truncated, so a caller gets the same empty result for it as
// for empty input. A size of exactly maxRepresentationBytes is still accepted.
QByteArray boundedRepresentation(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > maxRepresentationBytes)
        return {};
    return data;
}

QString truncatedToCharacters(QStringView text, qsizetype maxCharacters, bool *isCut)
{
    return SystemClipboard::cutToCharacters(text, maxCharacters, isCut);
}

// Empty text counts as blank, since the loop finds no character to object to.
bool isBlank(const QString &text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// The prefix is put in front of the 64 lower-case hex digits and is not part of the hashed data.
QString sha256Hex(const QByteArray &data, const QString &prefix)
{
    return prefix + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString plainTextFromHtml(const QByteArray &html)
{
    QString text;
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next chunk.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = utf8.decode(html);
    // UTF-16 that opens with a byte order mark lands here, because the bytes 0xFE and 0xFF never
    // occur in UTF-8. An odd byte count cannot be whole UTF-16 units, so it is rejected as well.
    if (utf8.hasError()) {
        QStringDecoder utf16(QStringConverter::Utf16, QStringConverter::Flag::Stateless);
        text = utf16.decode(html);
        if (utf16.hasError() || html.size() % 2 != 0)
            return {};
    }
    // Each tag becomes a space so that words on either side stay apart: "a<br>b" gives "a b". The
    // closing simplified() collapses the surplus spaces and also folds line breaks into spaces.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    text.replace(tag, QStringLiteral(" "));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return text.simplified();
}

namespace {

// Single-use reader: read() consumes the input from m_pos to the end. It holds a reference to the
// data, so the caller's QByteArray must outlive it.
class RtfReader {
public:
    explicit RtfReader(const QByteArray &data) : m_data(data) {}

    QString read()
    {
        // This base group is never popped, even by surplus closing braces, so m_groups.back() is
        // valid throughout the pass.
        m_groups.push_back({});
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                flushBytes();
                // A nested group starts as a copy of its parent, which is how skip and the
                // fallback count are inherited. Popping the group restores the parent's values.
                m_groups.push_back(m_groups.back());
                m_groups.back().destinationPending = true;
            } else if (c == '}') {
                ++m_pos;
                flushBytes();
                if (m_groups.size() > 1)
                    m_groups.pop_back();
            } else if (c == '\\') {
                ++m_pos;
                controlWord();
            } else if (c == '\r' || c == '\n') {
                // Bare line breaks in RTF source are only formatting. They leave
                // destinationPending alone, so a destination word may follow on the next line.
                ++m_pos;
            } else {
                ++m_pos;
                m_groups.back().destinationPending = false;
                if (consumeFallback())
                    continue;
                if (!m_groups.back().skip) {
                    if (uchar(c) < 0x80) {
                        flushBytes();
                        m_text.append(QLatin1Char(c));
                    } else {
                        // Bytes from 0x80 up are collected instead of decoded singly, because one
                        // character may need several. With code page 65001, C3 A9 must reach the
                        // decoder together to become "é".
                        m_bytes.append(c);
                    }
                }
            }
        }
        flushBytes();
        return m_text;
    }

private:
    struct Group {
        bool skip = false;
        int unicodeFallback = 1;
        // True from an opening brace until the group's first content; only then can a control word
        // or \* mark the group as a destination.
        bool destinationPending = false;
    };

    // After \uN the next `unicodeFallback` characters are the fallback
    // for readers without Unicode: skip them.
    bool consumeFallback()
    {
        if (m_fallbackToSkip <= 0)
            return false;
        --m_fallbackToSkip;
        return true;
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_text.append(decodeCodePage(m_bytes));
        m_bytes.clear();
    }

    QString decodeCodePage(const QByteArray &bytes) const
    {
        // Code page 1252 is looked up as "windows-1252". If that name is unknown to the decoder,
        // "cp1252" is tried, and Latin-1 is the last resort, so bytes always yield some text.
        const QByteArray name = m_codePage == 65001 ? QByteArray("UTF-8") : "windows-" + QByteArray::number(m_codePage);
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid() && m_codePage != 65001) {
            const QByteArray cpName = "cp" + QByteArray::number(m_codePage);
            QStringDecoder cp(cpName.constData());
            if (cp.isValid())
                return cp.decode(bytes);
        }
        if (decoder.isValid())
            return decoder.decode(bytes);
        return QString::fromLatin1(bytes);
    }

    void emitText(const QString &text)
    {
        if (m_groups.back().skip)
            return;
        flushBytes();
        m_text.append(text);
    }

    void controlWord()
    {
        if (m_pos >= m_data.size())
            return;
        const char c = m_data[m_pos];
        Group &group = m_groups.back();
        const bool wasDestinationStart = group.destinationPending;
        group.destinationPending = false;
        // The uchar cast matters: isalpha has undefined behaviour for negative char values.
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            switch (c) {
            case '\'': {
                // Near the end of the data mid() returns fewer than two digits and m_pos may pass
                // the size; the bounds checks compare with "<" and ">=", so the pass simply ends.
                const QByteArray hex = m_data.mid(m_pos, 2);
                m_pos += 2;
                if (consumeFallback())
                    return;
                bool ok = false;
                const int value = hex.toInt(&ok, 16);
                if (ok && !group.skip)
                    m_bytes.append(char(value));
                return;
            }
            case '*':
                // \* at the start of a group marks a destination that readers may ignore, so the
                // whole group is skipped whatever word follows.
                if (wasDestinationStart)
                    group.skip = true;
                return;
            case '\\': case '{': case '}':
                if (!consumeFallback())
                    emitText(QString(QLatin1Char(c)));
                return;
            case '~':
                emitText(QString(QChar(0x00A0)));
                return;
            case '_':
                emitText(QString(QChar(0x2011)));
                return;
            case '\n': case '\r':
                emitText(QStringLiteral("\n"));
                return;
            case '\t':
                emitText(QStringLiteral("\t"));
                return;
            default:
                return;
            }
        }
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && std::isalpha(uchar(m_data[m_pos])))
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        std::optional<int> parameter;
        const qsizetype numberStart = m_pos;
        if (m_pos < m_data.size() && (m_data[m_pos] == '-' || std::isdigit(uchar(m_data[m_pos])))) {
            ++m_pos;
            while (m_pos < m_data.size() && std::isdigit(uchar(m_data[m_pos])))
                ++m_pos;
            parameter = m_data.mid(numberStart, m_pos - numberStart).toInt();
        }
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        handleWord(word, parameter, wasDestinationStart);
    }

    void handleWord(const QByteArray &word, std::optional<int> parameter, bool destinationStart)
    {
        static const QSet<QByteArray> destinations = {
            "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
            "footer", "footerl", "footerr", "footerf", "footnote", "object", "themedata", "colorschememapping",
            "latentstyles", "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator",
            "filetbl", "revtbl", "fldinst", "expandedcolortbl", "listtext", "pntext", "pntxta", "pntxtb",
            "bkmkstart", "bkmkend", "nonshppict", "shppict", "mmathPr", "author", "operator", "title",
            "comment", "doccomm", "keywords", "subject", "company", "xe", "tc", "txe", "private", "userprops",
        };
        Group &group = m_groups.back();
        // The same word later in a group does not start a destination and falls through to the
        // checks below.
        if (destinationStart && destinations.contains(word)) {
            group.skip = true;
            return;
        }
        if (word == "ansicpg" && parameter) {
            // Bytes gathered so far belong to the previous code page and must be decoded before it
            // changes.
            flushBytes();
            m_codePage = *parameter;
            return;
        }
        if (word == "uc" && parameter) {
            group.unicodeFallback = std::max(0, *parameter);
            return;
        }
        if (word == "u" && parameter) {
            int value = *parameter;
            if (value < 0)
                value += 65536;
            if (!group.skip) {
                flushBytes();
                m_text.append(QChar(char16_t(value)));
            }
            m_fallbackToSkip = group.unicodeFallback;
            return;
        }
        if (consumeFallback())
            return;
        static const QHash<QByteArray, QString> symbols = {
            {"par", QStringLiteral("\n")},       {"line", QStringLiteral("\n")},   {"row", QStringLiteral("\n")},
            {"sect", QStringLiteral("\n")},      {"page", QStringLiteral("\n")},   {"tab", QStringLiteral("\t")},
            {"cell", QStringLiteral("\t")},      {"emdash", QString(QChar(0x2014))},
            {"endash", QString(QChar(0x2013))},  {"bullet", QString(QChar(0x2022))},
            {"lquote", QString(QChar(0x2018))},  {"rquote", QString(QChar(0x2019))},
            {"ldblquote", QString(QChar(0x201C))}, {"rdblquote", QString(QChar(0x201D))},
            {"emspace", QString(QChar(0x2003))}, {"enspace", QString(QChar(0x2002))},
        };
        const auto found = symbols.constFind(word);
        if (found != symbols.constEnd())
            emitText(*found);
    }

    const QByteArray &m_data;
    qsizetype m_pos = 0;
    std::vector<Group> m_groups;
    QString m_text;
    QByteArray m_bytes;
    int m_codePage = 1252;
    int m_fallbackToSkip = 0;
};

} // namespace

QString plainTextFromRtf(const QByteArray &rtf)
{
    // Kept in a named variable because RtfReader refers to it while reading.
    const QByteArray trimmed = rtf.trimmed();
    if (!trimmed.startsWith("{\\rtf"))
        return {};
    QString text = RtfReader(trimmed).read();
    // A null result means the input is not RTF; RTF without any text gives an empty but non-null
    // string.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

namespace {

bool isPreviewLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The text's paragraphs, split at its line breaks (CR-LF counts once).
QList<QStringView> previewParagraphs(QStringView text)
{
    QList<QStringView> paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isPreviewLineBreak(text.at(i)))
            continue;
        paragraphs << text.mid(start, i - start);
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    paragraphs << text.mid(start);
    return paragraphs;
}

} // namespace

QStringList layoutPreviewLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    const QList<QStringView> paragraphs = previewParagraphs(text);
    const QFontMetricsF metrics(font);
    // The last line allowed: what is left of its paragraph, ending in "…"
    // when anything follows it.
    const auto lastLine = [&](QStringView rest, bool more) {
        if (!more)
            return rest.toString();
        // The ellipsis is added before eliding, so it shows even when the rest fits; if the result
        // is too wide, elidedText shortens it to the width.
        return metrics.elidedText(rest.toString() + QStringLiteral("…"), Qt::ElideRight, width);
    };
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QStringView paragraph = paragraphs.at(p);
        const bool laterParagraphs = p + 1 < paragraphs.size();
        if (paragraph.isEmpty()) {
            // With maxLines 2, "a\n\nb" gives "a" and then "…", because the empty second paragraph
            // takes the last line and "b" still follows.
            if (int(lines.size()) == maxLines - 1) {
                lines << lastLine(paragraph, laterParagraphs);
                return lines;
            }
            lines << QString();
            continue;
        }
        const QString paragraphText = paragraph.toString();
        QTextLayout layout(paragraphText, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before textLength() is read, since this is what decides where
            // the line breaks.
            line.setLineWidth(width);
            const qsizetype end = line.textStart() + line.textLength();
            if (int(lines.size()) == maxLines - 1) {
                // The last line receives the paragraph's whole remainder, not just the wrapped
                // part, so eliding can fill the width up to the ellipsis.
                lines << lastLine(paragraph.mid(line.textStart()), end < paragraph.size() || laterParagraphs);
                layout.endLayout();
                return lines;
            }
            lines << paragraphText.mid(line.textStart(), end - line.textStart());
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace ClipboardText
