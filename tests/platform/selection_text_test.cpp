// The text of a STRING answer of the clipboard's owner.
#include <gtest/gtest.h>

#include "platform/linux/QtSystemClipboard.h"

TEST(QtSystemClipboard, StringAnswersAreReadAsUtf8WhenTheyAreAndNeverGarbled)
{
    // Five characters of three bytes each, 15 in all. Cut to 14, the last character is incomplete,
    // and its two remaining bytes are dropped, which leaves 12 bytes or four characters.
    const QByteArray chinese = "你好，世界";
    // Bytes that are not UTF-8 pass as Latin-1 unless some lie in 0x80 to 0x9f: 0xe9 gives é, 0x93
    // gives nullopt. Empty input is an empty text, not a refusal.
    const struct {
        const char *name;
        QByteArray bytes;
        std::optional<QString> text;
    } cases[] = {
        {"UTF-8, as xclip and terminals send", chinese, QString::fromUtf8(chinese)},
        {"ASCII", "plain text", QStringLiteral("plain text")},
        {"UTF-8 cut inside its last character", chinese.left(chinese.size() - 1),
         QString::fromUtf8(chinese.left(chinese.size() - 3))},
        {"Latin-1, as the X conventions say", "caf\xe9 na\xefve", QStringLiteral("café naïve")},
        {"C1 control bytes of another encoding (GBK)", "\xc4\xe3\xba\xc3\x82\x80", std::nullopt},
        {"Windows-1252 quotes", "\x93quoted\x94", std::nullopt},
        {"empty", "", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QtSystemClipboard::stringTargetText(c.bytes), c.text);
    }
}
