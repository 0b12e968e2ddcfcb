#include "foundation/ShownTextCap.h"

#include <gtest/gtest.h>

// Cuts keep whole user-perceived characters: never half a surrogate pair,
// never a letter without its combining mark.
TEST(ShownTextCapTest, CutsAtTheLastWholeCharacter)
{
    const QString note = QString::fromUcs4(U"\U0001F3B5");      // two UTF-16 units
    const QString accented = QStringLiteral("e\u0301");          // e + combining acute
    const QString flag = QString::fromUcs4(U"\U0001F1E8\U0001F1F3"); // one flag, four units
    const struct {
        const char *name;
        QString text;
        qsizetype maximum;
        QString expected;
    } cases[] = {
        {"short text unchanged", QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {"exact fit unchanged", QStringLiteral("abcde"), 5, QStringLiteral("abcde")},
        {"plain cut", QStringLiteral("abcdefgh"), 5, QStringLiteral("abcde")},
        {"pair across the cut goes whole", QStringLiteral("abcd") + note, 5, QStringLiteral("abcd")},
        {"pair inside stays", QStringLiteral("ab") + note + QStringLiteral("cd"), 5, QStringLiteral("ab") + note + "c"},
        {"mark across the cut takes its letter", QStringLiteral("abcd") + accented, 5, QStringLiteral("abcd")},
        {"flag across the cut goes whole", QStringLiteral("ab") + flag, 5, QStringLiteral("ab")},
        {"nothing allowed", QStringLiteral("abc"), 0, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShownTextCap::capped(c.text, c.maximum), c.expected) << c.name;

    // A text of megabytes: only its start is looked at.
    const QString huge(8 * 1024 * 1024, QLatin1Char('x'));
    EXPECT_EQ(ShownTextCap::capped(huge).size(), ShownTextCap::maximumLength);
}
