#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFont;

// Text helpers of the clipboard capture.
namespace ClipboardText {

// Representations (RTF, HTML) larger than this are treated as absent.
constexpr qsizetype maxRepresentationBytes = 2 * 1024 * 1024;
// Texts are cut to this many user-perceived characters.
constexpr qsizetype maxTextCharacters = 100000;

// Null when the data is empty or too large, else the data.
QByteArray boundedRepresentation(const QByteArray &data);

// The first `maxCharacters` grapheme clusters of `text`; only that part
// (and a little more) is examined. `isCut` tells whether any was left out.
QString truncatedToCharacters(QStringView text, qsizetype maxCharacters = maxTextCharacters,
                              bool *isCut = nullptr);

// Whether only white space and line breaks remain after trimming.
bool isBlank(const QString &text);

// prefix + lower-case hex SHA-256 of `data`.
QString sha256Hex(const QByteArray &data, const QString &prefix);

// Plain text of an HTML document: UTF-8 (else UTF-16 with its byte-order
// mark), tags replaced by spaces, &nbsp; &amp; &lt; &gt; decoded in that
// order, white space collapsed. Empty when nothing is left.
QString plainTextFromHtml(const QByteArray &html);

// Plain text of an RTF document: text of the body, ignoring destinations
// (font and colour tables, pictures, field instructions, "\*" groups);
// \par and \line as line breaks, \tab as a tab, \'hh in the document's
// \ansicpg code page, \uN with \ucN fallback characters skipped. Null
// when the data is not RTF.
QString plainTextFromRtf(const QByteArray &rtf);

// The lines `text` shows as in `font` within `width`: every line feed
// (also CR-LF, a lone CR and the Unicode line and paragraph separators)
// starts a new line, blank lines included; a longer line wraps at word
// boundaries, or anywhere when a word is wider than `width`. At most
// `maxLines` lines; when text is left over the last one ends in "…".
// Empty for empty text, a width of 0 or less, or no lines allowed.
QStringList layoutPreviewLines(const QString &text, const QFont &font, double width, int maxLines);

} // namespace ClipboardText
