#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "kit/settings/SettingsFilterField.h"

namespace {
// The text belongs to the caller: only the user's typing and the clear
// button report, and the clear button shows only while there is text.
TEST(SettingsFilterFieldTest, ReportsOnlyTheUsersEditsAndClearsWithItsButton)
{
    SettingsFilterField field(QStringLiteral("筛选"));
    field.resize(240, 28);
    field.show();
    QSignalSpy edits(&field, &SettingsFilterField::textEdited);
    EXPECT_EQ(field.height(), 28);
    EXPECT_EQ(field.lineEdit()->placeholderText(), "筛选");
    EXPECT_FALSE(field.clearButton()->isVisible());

    field.setText(QStringLiteral("from the model"));
    EXPECT_EQ(edits.count(), 0);
    EXPECT_TRUE(field.clearButton()->isVisible());
    field.setText({});
    EXPECT_FALSE(field.clearButton()->isVisible());

    QTest::keyClicks(field.lineEdit(), "ab");
    ASSERT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.last().first().toString(), "ab");
    EXPECT_TRUE(field.clearButton()->isVisible());
    field.clearButton()->click();
    ASSERT_EQ(edits.count(), 3);
    EXPECT_EQ(edits.last().first().toString(), "");
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(field.clearButton()->isVisible());
}

// A page may give the field its own height and a widget after the clear
// button (a count), which keeps its place while the clear button comes and
// goes.
TEST(SettingsFilterFieldTest, TakesAnotherHeightAndATrailingWidget)
{
    SettingsFilterField field(QStringLiteral("筛选"));
    field.setFieldHeight(30);
    auto *count = new QLabel(QStringLiteral("12"));
    field.addTrailingWidget(count, 2);
    field.resize(240, 30);
    field.show();
    EXPECT_EQ(field.height(), 30);
    EXPECT_EQ(field.sizeHint().height(), 30);
    EXPECT_EQ(count->parentWidget(), &field);
    const int right = count->geometry().right();
    EXPECT_LE(right, 240 - int(SettingsFilterField::horizontalPadding) + 1);

    field.setText(QStringLiteral("a"));
    ASSERT_TRUE(field.clearButton()->isVisible());
    EXPECT_GE(count->geometry().left(), field.clearButton()->geometry().right() + 2);
    EXPECT_EQ(count->geometry().right(), right);
}
} // namespace
