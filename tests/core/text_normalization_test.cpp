/*
 * Pins the exact output of text normalisation, grapheme counting and shortcut formatting. Each
 * test calls free functions directly with fixed inputs and shares no state with the others. Two of
 * them walk a table and name the failing row, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "core/text/KeyShortcutText.h"
#include "core/text/TextNormalization.h"

TEST(TextNormalization, NormalizedFormOfTrackTexts)
{
    // Fullwidth brackets and colon become hyphens, while the ASCII colon stays, so "A：B" and "A:B"
    // differ. A run of blanks shrinks to one space and is not trimmed at the ends.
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
    // Two code points, a letter and its combining accent, count as one.
    EXPECT_EQ(graphemeCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(graphemeCount(QStringLiteral("👍🏽")), 1);
    EXPECT_EQ(graphemeCount(QStringLiteral("中文")), 2);
    EXPECT_EQ(graphemeCount(QString()), 0);
}

// One way of writing a shortcut, with the stored Command, Option and
// Control keys read as Ctrl, Alt and Super.
TEST(KeyShortcutText, NamesTheKeysOfAPcKeyboardInOneOrder)
{
    using namespace KeyShortcutText;
    const struct {
        unsigned modifiers;
        const char *key;
        const char *text;
    } cases[] = {
        {super, "V", "Super+V"},
        {ctrl | alt | shift | super, "F2", "Ctrl+Alt+Shift+Super+F2"},
        {shift, "Enter", "Shift+Enter"},
        {0, "Esc", "Esc"},
        {fromStoredModifiers(0x100), "1", "Ctrl+1"},
        {fromStoredModifiers(0x1000 | 0x800 | 0x200), "K", "Alt+Shift+Super+K"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format(c.modifiers, QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.text;
}
