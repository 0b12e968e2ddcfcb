#include <gtest/gtest.h>

#include "core/text/TextFileDecoding.h"
#include "support/TextEncodings.h"

namespace {

using TextEncodings::encoded;

struct EncodedText {
    const char *name;
    QByteArray bytes;
    QString text;
    QList<QByteArray> encodings; // any of these is right
};

QList<EncodedText> encodedTexts()
{
    const QString chinese = TextEncodings::chineseSample();
    const QString japanese = TextEncodings::japaneseSample();
    const QString latin = TextEncodings::latinSample();
    const QString mixed = latin + chinese;
    return {
        {"UTF-16 LE with its mark", QByteArray("\xFF\xFE") + encoded(mixed, "UTF-16LE"), mixed, {"UTF-16LE"}},
        {"UTF-16 BE with its mark", QByteArray("\xFE\xFF") + encoded(mixed, "UTF-16BE"), mixed, {"UTF-16BE"}},
        {"UTF-32 LE with its mark", QByteArray("\xFF\xFE\x00\x00", 4) + encoded(mixed, "UTF-32LE"), mixed,
         {"UTF-32LE"}},
        {"UTF-32 BE with its mark", QByteArray("\x00\x00\xFE\xFF", 4) + encoded(mixed, "UTF-32BE"), mixed,
         {"UTF-32BE"}},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + mixed.toUtf8(), mixed, {"UTF-8"}},
        {"UTF-8", mixed.toUtf8(), mixed, {"UTF-8"}},
        {"ASCII", QByteArray("plain words\n"), QStringLiteral("plain words\n"), {"UTF-8"}},
        {"GB18030", encoded(chinese, "GB18030"), chinese, {"GB18030"}},
        {"Shift-JIS", encoded(japanese, "Shift_JIS"), japanese, {"Shift_JIS"}},
        {"Latin-1", encoded(latin, "ISO-8859-1"), latin, {"ISO-8859-1", "windows-1252"}},
        {"empty", QByteArray(), QString(), {"UTF-8"}},
    };
}

TEST(TextFileDecoding, MarksAreHonouredAndOtherEncodingsDetected)
{
    for (const EncodedText &f : encodedTexts()) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(f.bytes.size() > 0 || f.text.isEmpty()) << "the fixture could not be written";
        const TextFileDecoding::Decoded decoded = TextFileDecoding::decode(f.bytes, true);
        EXPECT_EQ(decoded.text.toStdString(), f.text.toStdString());
        EXPECT_TRUE(f.encodings.contains(decoded.encoding)) << decoded.encoding.toStdString();
    }
}

// The preview reads a file's first bytes: a character cut there is left
// out, not shown as a broken one, and does not make the rest unreadable.
TEST(TextFileDecoding, ACharacterCutAtTheEndOfTheReadIsLeftOut)
{
    const QString chinese = TextEncodings::chineseSample();
    struct Case {
        const char *name;
        QByteArray bytes;
        int cut; // bytes of the last character left out of the read
    };
    const Case cases[] = {
        {"UTF-8", chinese.toUtf8(), 2},
        {"UTF-16 LE", QByteArray("\xFF\xFE") + encoded(chinese, "UTF-16LE"), 1},
        {"GB18030", encoded(chinese, "GB18030"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sample ends in "。\n": drop the newline and cut into the "。".
        const QByteArray read = c.bytes.left(c.bytes.size() - (c.name == QByteArray("UTF-16 LE") ? 2 : 1) - c.cut);
        const TextFileDecoding::Decoded part = TextFileDecoding::decode(read, false);
        EXPECT_EQ(part.text.toStdString(), chinese.chopped(2).toStdString());
        const TextFileDecoding::Decoded whole = TextFileDecoding::decode(read, true);
        EXPECT_EQ(whole.text.toStdString(), QString(chinese.chopped(2) + QChar(0xFFFD)).toStdString())
            << "the end of a whole file is broken";
    }
}

// A UTF-8 file with a damaged byte stays UTF-8 (the detector alone calls it
// windows-1252 and garbles every character); bytes that no encoding the
// detector trusts fits read as UTF-8, each bad byte a replacement
// character, the good ones kept.
TEST(TextFileDecoding, DamagedUtf8AndUndetectableBytesReadAsUtf8WithReplacementCharacters)
{
    const QString chinese = TextEncodings::chineseSample();
    QByteArray damaged = chinese.toUtf8();
    const qsizetype at = damaged.indexOf(QStringLiteral("草地").toUtf8());
    ASSERT_GE(at, 0);
    damaged[at] = '\xFF'; // the lead byte of "草"
    const TextFileDecoding::Decoded fromDamaged = TextFileDecoding::decode(damaged, true);
    EXPECT_EQ(fromDamaged.encoding, QByteArray("UTF-8"));
    QString expected = chinese;
    expected.replace(QStringLiteral("草地"), QStringLiteral("\uFFFD\uFFFD\uFFFD地"));
    EXPECT_EQ(fromDamaged.text.toStdString(), expected.toStdString());

    // Continuation bytes alone: each single-byte code page would give ten
    // control characters, no detector is sure of any.
    const QByteArray stray("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89");
    const TextFileDecoding::Decoded fromStray = TextFileDecoding::decode(stray, true);
    EXPECT_EQ(fromStray.encoding, QByteArray("UTF-8"));
    EXPECT_EQ(fromStray.text, QString(10, QChar(0xFFFD)));
}

} // namespace
