#pragma once

#include <QByteArray>
#include <QString>

// Text files in whatever encoding they were written: the start of a file
// read as bytes becomes text.
//
// The encoding is told, in this order, by
// 1. a byte-order mark (UTF-8, UTF-16 LE or BE, UTF-32 LE or BE), which is
//    left out of the text;
// 2. the bytes being valid UTF-8 (plain ASCII included), or nearly so (at
//    most one stray byte to eight well-formed characters: a damaged file);
// 3. ICU's charset detector (GB18030, Shift_JIS, EUC-JP, EUC-KR, Big5, the
//    ISO 8859 and Windows code pages, KOI8-R...), when it is sure enough;
// 4. else UTF-8, every byte it cannot read shown as U+FFFD.
// Every decoding goes through ICU's converters, which know every encoding
// the detector names.
//
// Limits: the detector judges by the statistics of the text. A few words
// in a legacy encoding ("你好，世界" in GB18030, "こんにちは" in Shift_JIS)
// are taken for another encoding of the same bytes; a sentence or more is
// told right. UTF-16 and UTF-32 without a byte-order mark are not
// recognised.
//
// Works on any thread.
namespace TextFileDecoding {

struct Decoded {
    QString text;
    // ICU's name of the encoding used ("UTF-8", "UTF-16LE", "GB18030",
    // "Shift_JIS", "ISO-8859-1"...).
    QByteArray encoding;
};

// The least confidence (0…100) of the detector that is believed (it gives
// 10 to encodings it merely cannot rule out).
constexpr int minimumConfidence = 15;

// `bytes` is the file's start; `whole` says whether it is the whole file.
// When it is not, a character cut at the end of `bytes` is left out (its
// rest lies past the read); in a whole file a broken last character shows
// as U+FFFD.
Decoded decode(const QByteArray &bytes, bool whole);

} // namespace TextFileDecoding
