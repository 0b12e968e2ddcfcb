#include "core/text/TextFileDecoding.h"

#include <QScopeGuard>

#include <optional>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

namespace TextFileDecoding {
namespace {

struct Mark {
    QByteArray bytes;
    const char *encoding;
};

// Longest first: a UTF-32 LE mark begins with UTF-16 LE's.
const Mark marks[] = {
    {QByteArray("\xFF\xFE\x00\x00", 4), "UTF-32LE"}, {QByteArray("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
    {QByteArray("\xEF\xBB\xBF", 3), "UTF-8"},         {QByteArray("\xFF\xFE", 2), "UTF-16LE"},
    {QByteArray("\xFE\xFF", 2), "UTF-16BE"},
};

// `bytes` through ICU's converter `encoding`. `flush`: the bytes end the
// text (a cut character is an error); otherwise a cut character at the end
// is left in the converter and out of the text. `strict`: any byte that is
// not of the encoding fails the whole; otherwise it shows as the
// converter's substitute (U+FFFD for the Unicode forms).
std::optional<QString> convert(const char *encoding, const char *data, qsizetype length, bool flush, bool strict)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    const auto closeConverter = qScopeGuard([converter] { ucnv_close(converter); });
    if (strict) {
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status))
            return std::nullopt;
    }
    // At most one UTF-16 unit per byte (a four-byte character gives two),
    // and a substitute per byte: the buffer grows only for odd converters.
    QString text;
    text.resize(length + 8);
    const char *source = data;
    const char *sourceLimit = data + length;
    qsizetype written = 0;
    for (;;) {
        auto *start = reinterpret_cast<UChar *>(text.data());
        UChar *target = start + written;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, start + text.size(), &source, sourceLimit, nullptr, flush, &status);
        written = target - start;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        text.resize(text.size() * 2);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(written);
    return text;
}

// How many well-formed multi-byte UTF-8 characters and how many bytes that
// fit in none the bytes hold (a character cut at the end counts as neither).
struct Utf8Tally {
    qsizetype characters = 0;
    qsizetype stray = 0;
};

Utf8Tally tallyUtf8(const QByteArray &bytes)
{
    Utf8Tally tally;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar lead = b[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range depends on the lead (no overlong forms,
        // no surrogates, nothing past U+10FFFF); the rest are 80…BF.
        int length = 0;
        uchar low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        int matched = length ? 1 : 0;
        while (matched > 0 && matched < length && i + matched < n) {
            const uchar next = b[i + matched];
            if (next < (matched == 1 ? low : 0x80) || next > (matched == 1 ? high : 0xBF))
                break;
            ++matched;
        }
        if (length && matched == length) {
            ++tally.characters;
            i += length;
        } else if (length && i + matched == n) {
            break; // cut at the end
        } else {
            ++tally.stray;
            ++i;
        }
    }
    return tally;
}

// The detector's best guess that a converter exists for, when it is sure
// enough.
std::optional<QByteArray> detect(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return std::nullopt;
    const auto closeDetector = qScopeGuard([detector] { ucsdet_close(detector); });
    // The detector reads at most an int's worth; the caller's bytes stay
    // alive while it looks.
    ucsdet_setText(detector, bytes.constData(), int32_t(std::min<qsizetype>(bytes.size(), INT32_MAX)), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector, &count, &status);
    if (U_FAILURE(status) || !matches)
        return std::nullopt;
    for (int32_t i = 0; i < count; ++i) { // best first
        UErrorCode matchStatus = U_ZERO_ERROR;
        const int32_t confidence = ucsdet_getConfidence(matches[i], &matchStatus);
        const char *name = ucsdet_getName(matches[i], &matchStatus);
        if (U_FAILURE(matchStatus) || !name || confidence < minimumConfidence)
            break;
        const QByteArray encoding(name);
        // EBCDIC code pages (Arabic and Hebrew mainframe text) and UTF-16 or
        // UTF-32 without their mark are guessed from bytes any file may
        // hold: never believed.
        if (encoding.startsWith("IBM") || encoding.startsWith("UTF-16") || encoding.startsWith("UTF-32"))
            continue;
        UErrorCode openStatus = U_ZERO_ERROR;
        UConverter *converter = ucnv_open(name, &openStatus);
        if (U_SUCCESS(openStatus)) {
            ucnv_close(converter);
            return encoding;
        }
    }
    return std::nullopt;
}

} // namespace

Decoded decode(const QByteArray &bytes, bool whole)
{
    for (const Mark &mark : marks) {
        if (!bytes.startsWith(mark.bytes))
            continue;
        const QByteArray rest = bytes.mid(mark.bytes.size());
        if (std::optional<QString> text = convert(mark.encoding, rest.constData(), rest.size(), whole, false))
            return {*std::move(text), mark.encoding};
    }
    if (std::optional<QString> text = convert("UTF-8", bytes.constData(), bytes.size(), whole, true))
        return {*std::move(text), "UTF-8"};
    // UTF-8 with a few damaged bytes stays UTF-8 (the detector would take
    // it for a single-byte code page and garble every character).
    const Utf8Tally tally = tallyUtf8(bytes);
    if (tally.characters > 0 && tally.stray * 8 <= tally.characters) {
        std::optional<QString> text = convert("UTF-8", bytes.constData(), bytes.size(), whole, false);
        return {text.value_or(QString()), "UTF-8"};
    }
    if (const std::optional<QByteArray> encoding = detect(bytes)) {
        if (std::optional<QString> text = convert(encoding->constData(), bytes.constData(), bytes.size(), whole, false))
            return {*std::move(text), *encoding};
    }
    std::optional<QString> text = convert("UTF-8", bytes.constData(), bytes.size(), whole, false);
    return {text.value_or(QString()), "UTF-8"};
}

} // namespace TextFileDecoding
