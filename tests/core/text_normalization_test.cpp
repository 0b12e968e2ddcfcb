#include <gtest/gtest.h>

#include "core/text/TextNormalization.h"

TEST(TextNormalization, NormalizedFormOfTrackTexts)
{
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Hello (Live)  "), QStringLiteral(" hello -live- ")},
        {QStringLiteral("歌名（现场版）"), QStringLiteral("歌名-现场版-")},
        {QStringLiteral("A：B"), QStringLiteral("a-b")},
        {QStringLiteral("A:B"), QStringLiteral("a:b")},
        {QStringLiteral("a\u3000\u3000b"), QStringLiteral("a b")},
        {QStringLiteral("a\t\n b"), QStringLiteral("a b")},
        {QStringLiteral("ÄÖÜ İ"), QStringLiteral("äöü i̇")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalized(c.input), c.expected) << qPrintable(c.input);
}

TEST(TextNormalization, GraphemeCountsUserPerceivedCharacters)
{
    EXPECT_EQ(graphemeCount(QStringLiteral("ab")), 2);
    EXPECT_EQ(graphemeCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(graphemeCount(QStringLiteral("👍🏽")), 1);
    EXPECT_EQ(graphemeCount(QStringLiteral("中文")), 2);
    EXPECT_EQ(graphemeCount(QString()), 0);
}
