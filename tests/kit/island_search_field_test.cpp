/*
 * Drives a real search field with synthetic key and mouse events and compares the resulting
 * geometry, visibility and focus with exact values. The first test takes each look through one
 * cycle, from empty to typed to emptied, so every step starts from the state the one before it
 * left. The second presses outside the text under both settings of `focusesOnPress`.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "kit/IslandSearchField.h"

namespace {
// The clear button shows only while there is text, sits at the inset from
// the right and takes the text's room while it shows; it empties the field.
TEST(IslandSearchFieldTest, ClearButtonFollowsTheTextAndEmptiesIt)
{
    struct Case {
        const char *name;
        IslandSearchField::Look look;
        QSize size;
        QRect emptyText;
        QRect typedText;
        QRect clear;
    };
    IslandSearchField::Look narrow;
    narrow.inset = 11;
    narrow.symbolSize = 12.5;
    narrow.clearSide = 18;
    narrow.textHeight = 24;
    // In the regular look the button ends 12 points from the right: 212 + 16 = 228 = 240 - 12.
    // Typing narrows the text by the button's side plus 8 points: 195 - 16 - 8 = 171, and in the
    // narrow look 181 - 18 - 8 = 155.
    const Case cases[] = {
        {"regular", {}, {240, 34}, {33, 0, 195, 34}, {33, 0, 171, 34}, {212, 9, 16, 16}},
        {"narrow", narrow, {224, 34}, {31, 5, 181, 24}, {31, 5, 155, 24}, {195, 8, 18, 18}},
    };
    for (const Case &c : cases) {
        IslandSearchField field(QStringLiteral("搜索"), QStringLiteral("搜索…"), c.look);
        field.resize(c.size);
        field.show();
        EXPECT_EQ(field.lineEdit()->accessibleName(), "搜索") << c.name;
        EXPECT_EQ(field.lineEdit()->placeholderText(), "搜索…") << c.name;
        EXPECT_FALSE(field.clearButton()->isVisible()) << c.name;
        EXPECT_EQ(field.lineEdit()->geometry(), c.emptyText) << c.name;

        QTest::keyClicks(field.lineEdit(), "ab");
        EXPECT_TRUE(field.clearButton()->isVisible()) << c.name;
        EXPECT_EQ(field.lineEdit()->geometry(), c.typedText) << c.name;
        EXPECT_EQ(field.clearButton()->geometry(), c.clear) << c.name;
        // With this policy a click on the button leaves the keyboard focus where it was.
        EXPECT_EQ(field.clearButton()->focusPolicy(), Qt::NoFocus) << c.name;

        QTest::mouseClick(field.clearButton(), Qt::LeftButton);
        EXPECT_TRUE(field.lineEdit()->text().isEmpty()) << c.name;
        EXPECT_FALSE(field.clearButton()->isVisible()) << c.name;
        EXPECT_EQ(field.lineEdit()->geometry(), c.emptyText) << c.name;
    }
}

// A press beside the text reports and, unless the page focuses the field
// itself later, focuses the text.
TEST(IslandSearchFieldTest, PressBesideTheTextFocusesItUnlessThePageDoes)
{
    for (const bool focuses : {true, false}) {
        IslandSearchField::Look look;
        look.focusesOnPress = focuses;
        IslandSearchField field(QStringLiteral("搜索"), QString(), look);
        field.resize(240, 34);
        field.show();
        QSignalSpy pressed(&field, &IslandSearchField::pressed);
        QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(10, 17));
        EXPECT_EQ(pressed.count(), 1);
        // focusWidget() names the child that last asked for the focus, so the result does not
        // depend on the window being active.
        EXPECT_EQ(field.focusWidget() == field.lineEdit(), focuses);
        QTest::mouseRelease(&field, Qt::LeftButton, {}, QPoint(10, 17));
    }
}
} // namespace
