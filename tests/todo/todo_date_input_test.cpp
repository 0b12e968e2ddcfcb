/*
 * Checks a date text field from its pure text functions up to the widget that uses them. The mask
 * reduces typed text to at most eight digits with slashes and moves the caret to match; parsing
 * accepts the result only as a real day; a commit takes that day or falls back to the current one.
 * The widget tests follow the same path with keys: typing goes through the mask, and Return, loss
 * of focus or the chevron commits. They need a shown, active window, because editing begins and
 * ends with the focus.
 */
#include "todo/panel/TodoDateInput.h"
#include "todo/panel/TodoDateField.h"
#include "todo/panel/TodoPanelChrome.h"

#include "todo_panel_support.h"
#include "todo_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using TodoDateInputFormatter::apply;

// Types `input` at the caret like the text field does: insert, then mask.
TodoDateInputFormatter::MaskResult type(const TodoDateInputFormatter::MaskResult &state, const QString &input)
{
    // With "2024" and the caret at 4, typing 0 gives the raw text "20240" with the caret at 5,
    // which the mask turns into "2024/0" with the caret at 6.
    QString raw = state.text;
    raw.insert(state.caret, input);
    return apply(raw, state.caret + int(input.size()));
}

TEST(TodoDateInputMask, TypingDigitsInsertsSlashesWithTheCaretAtTheEnd)
{
    // A slash appears together with the digit that follows it, not right after the fourth or sixth
    // digit, so no step ends in a slash. The last two keys, a ninth digit and a letter, change
    // nothing.
    const struct {
        const char *key;
        const char *text;
        int caret;
    } steps[] = {{"2", "2", 1},         {"0", "20", 2},         {"2", "202", 3},          {"4", "2024", 4},
                 {"0", "2024/0", 6},    {"3", "2024/03", 7},    {"0", "2024/03/0", 9},    {"5", "2024/03/05", 10},
                 {"9", "2024/03/05", 10}, {"x", "2024/03/05", 10}};
    TodoDateInputFormatter::MaskResult state {QString(), 0};
    for (const auto &step : steps) {
        state = type(state, QString::fromUtf8(step.key));
        EXPECT_EQ(state.text, QString::fromUtf8(step.text)) << step.key;
        EXPECT_EQ(state.caret, step.caret) << step.key;
    }
}

TEST(TodoDateInputMask, EditsKeepTheCaretAfterTheSameDigits)
{
    // The caret is carried over by counting the digits before it, not by position: up to 4 digits
    // it sits at that count, after 5 or 6 one further, after 7 or 8 two further. In "2024/3/05"
    // with the caret at 5, four digits come before it, so it lands at 4, before the slash. The
    // pasted text has twelve digits before the caret, capped at eight, which gives 10.
    const struct {
        const char *raw; // the text after the edit
        int caret;       // the caret after the edit
        const char *text;
        int expectedCaret;
    } cases[] = {
        // Backspace after the first slash: the slash comes back, caret before it.
        {"202403/05", 4, "2024/03/05", 4},
        // Deleting a digit in the middle.
        {"2024/3/05", 5, "2024/30/5", 4},
        // Pasting a date with a time keeps the first eight digits.
        {"2024.03.05 12:00", 16, "2024/03/05", 10},
        // Full-width digits (as Chinese input methods type them) become ASCII ones.
        {"２０２４０３", 6, "2024/03", 7},
        {"٢٠٢٤", 4, "2024", 4},
        // Han numerals count as numeric characters.
        {"2024五", 5, "2024/五", 6},
        // Letters vanish.
        {"20a24", 3, "2024", 2},
        {"", 0, "", 0},
    };
    for (const auto &c : cases) {
        const auto result = apply(QString::fromUtf8(c.raw), c.caret);
        EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.raw;
        EXPECT_EQ(result.caret, c.expectedCaret) << c.raw;
    }
}

TEST(TodoDateInputMask, CountsAndCaretInUtf16Units)
{
    EXPECT_EQ(TodoDateInputFormatter::digitCount(QStringLiteral("2024/03"), 0), 0);
    EXPECT_EQ(TodoDateInputFormatter::digitCount(QStringLiteral("2024/03"), 5), 4);
    // A caret past the end counts the whole text instead of failing, and a digit count beyond what
    // the text holds gives its end, as 9 does below.
    EXPECT_EQ(TodoDateInputFormatter::digitCount(QStringLiteral("2024/03"), 99), 6);
    EXPECT_EQ(TodoDateInputFormatter::cursorLocation(0, QStringLiteral("2024/03")), 0);
    EXPECT_EQ(TodoDateInputFormatter::cursorLocation(5, QStringLiteral("2024/03")), 6);
    EXPECT_EQ(TodoDateInputFormatter::cursorLocation(9, QStringLiteral("2024/03")), 7);
    // A numeric character outside the basic plane (Aegean number one) takes two units.
    const QString aegean1 = QString::fromUcs4(U"\U00010107");
    EXPECT_EQ(TodoDateInputFormatter::formattedDateInput(QStringLiteral("2024") + aegean1),
              QStringLiteral("2024/") + aegean1);
    // Four digits, the slash and a surrogate pair make 4 + 1 + 2 = 7 units, while the pair counts
    // as a single digit.
    EXPECT_EQ(TodoDateInputFormatter::cursorLocation(5, QStringLiteral("2024/") + aegean1), 7);
    // A decimal digit there (mathematical bold 1) becomes its ASCII digit.
    const QString bold1 = QString::fromUcs4(U"\U0001D7CF");
    EXPECT_EQ(TodoDateInputFormatter::apply(QStringLiteral("2024") + bold1, 6).text, QStringLiteral("2024/1"));
    EXPECT_EQ(TodoDateInputFormatter::apply(QStringLiteral("2024") + bold1, 6).caret, 6);
}

TEST(TodoDateText, ParsingAcceptsOnlyRealDaysOfEightAsciiDigits)
{
    const Calendar calendar = shanghaiCalendar();
    // The digits are picked out from whatever separates them and must number exactly eight. Unlike
    // the mask, parsing does not cut extra ones off: "2024/03/05/1" has nine and is refused. Eight
    // digits must still name a real day, so 29 February passes for 2024 but not for 2023.
    const struct {
        const char *text;
        QDate day; // invalid: no day
    } cases[] = {
        {"2024/03/05", QDate(2024, 3, 5)},
        {"20240229", QDate(2024, 2, 29)},
        {"2024年03月05日", QDate(2024, 3, 5)},
        {"2024-03-05", QDate(2024, 3, 5)},
        {"20230229", QDate()},
        {"2024/13/01", QDate()},
        {"2024/03/00", QDate()},
        {"2024-3-5", QDate()},
        {"２０２４/０３/０５", QDate(2024, 3, 5)},
        {"２０２４年３月５日", QDate()}, // seven digits
        {"二〇二四/〇三/〇五", QDate()}, // Han numerals never read as a day
        {"", QDate()},
        {"2024/03/05/1", QDate()},
        {"0000/01/01", QDate()},
    };
    for (const auto &c : cases) {
        const auto parsed = TodoDateText::parseDate(QString::fromUtf8(c.text), calendar);
        if (c.day.isValid()) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, calendar.startOfDay(c.day)) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
    EXPECT_EQ(TodoDateText::dateText(shanghaiTime(2024, 3, 5, 17), calendar), QStringLiteral("2024/03/05"));
}

TEST(TodoDateText, CommitAppliesARealDayAndPutsBackAnythingElse)
{
    const Calendar calendar = shanghaiCalendar();
    const QDateTime current = shanghaiTime(2026, 3, 2);
    // Text that does not parse gives back the current day, 2 March 2026, together with its text,
    // so the result can be shown without a separate failure case. dateChanged compares days, not
    // text.
    const struct {
        const char *typed;
        QDate day;
        const char *shown;
        bool changed;
    } cases[] = {
        {"20240229", QDate(2024, 2, 29), "2024/02/29", true},
        {"2024年03月05日", QDate(2024, 3, 5), "2024/03/05", true},
        {"20230229", QDate(2026, 3, 2), "2026/03/02", false},
        {"2024/13/01", QDate(2026, 3, 2), "2026/03/02", false},
        {"2024/03/00", QDate(2026, 3, 2), "2026/03/02", false},
        {"2024-3-5", QDate(2026, 3, 2), "2026/03/02", false},
        {"２０２４/０３/０５", QDate(2024, 3, 5), "2024/03/05", true},
        {"", QDate(2026, 3, 2), "2026/03/02", false},
        {"2026-03-02", QDate(2026, 3, 2), "2026/03/02", false}, // same day: normalised text
    };
    for (const auto &c : cases) {
        const auto result = TodoDateText::commit(QString::fromUtf8(c.typed), current, calendar);
        EXPECT_EQ(calendar.day(result.date), c.day) << c.typed;
        EXPECT_EQ(result.text, QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(result.dateChanged, c.changed) << c.typed;
    }
}

class TodoDateFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The field is a child of this window, so deleting the window in TearDown() deletes the
        // field too.
        window = new QWidget;
        field = new TodoDateField(shanghaiTime(2026, 3, 2), TodoScheduleCardMetricsBlue(), shanghaiCalendar(), window);
        window->show();
        window->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override { delete window; }
    static QColor TodoScheduleCardMetricsBlue() { return QColor::fromRgbF(0.06f, 0.43f, 1.0f); }

    QWidget *window = nullptr;
    TodoDateField *field = nullptr;
};

TEST_F(TodoDateFieldTest, ReturnCommitsDropsTheFocusAndLeavesItUnfocused)
{
    QLineEdit *input = field->inputField();
    input->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(input->hasFocus());
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(field->isActive());
    // Selecting all first makes the typing replace the shown day. With eight digits already there,
    // digits typed at the end would be dropped by the mask.
    input->selectAll();
    typeText(input, QStringLiteral("20240229"));
    EXPECT_EQ(input->text(), QStringLiteral("2024/02/29"));
    // Connected after the typing, so it counts just what Return and the loss of focus behind it
    // emit.
    int changes = 0;
    QObject::connect(field, &TodoDateField::dateChanged, [&] { ++changes; });
    QTest::keyClick(input, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(field->date(), shanghaiTime(2024, 2, 29));
    EXPECT_EQ(changes, 1); // the second commit on focus loss finds nothing to change
    EXPECT_FALSE(input->hasFocus());
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(field->isActive());
}

TEST_F(TodoDateFieldTest, LeavingTheFieldPutsBackAnUnrealDayAndShowsTheCurrentDayForEmptyText)
{
    QLineEdit *input = field->inputField();
    for (const char *typed : {"20230229", ""}) {
        input->setFocus();
        QApplication::processEvents();
        input->selectAll();
        // Backspace clears the selection itself, since the second round types nothing that would
        // replace it.
        QTest::keyClick(input, Qt::Key_Backspace);
        typeText(input, QString::fromUtf8(typed));
        input->clearFocus();
        QApplication::processEvents();
        EXPECT_EQ(field->date(), shanghaiTime(2026, 3, 2)) << typed;
        EXPECT_EQ(input->text(), QStringLiteral("2026/03/02")) << typed;
        EXPECT_EQ(field->dateText(), QStringLiteral("2026/03/02")) << typed;
    }
}

TEST_F(TodoDateFieldTest, FullWidthDigitsReadAsTheDay)
{
    QLineEdit *input = field->inputField();
    input->setFocus();
    QApplication::processEvents();
    input->selectAll();
    typeText(input, QStringLiteral("２０２４０３０５"));
    EXPECT_EQ(input->text(), QStringLiteral("2024/03/05"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->text(), QStringLiteral("2024/03/05"));
    EXPECT_EQ(field->date(), shanghaiTime(2024, 3, 5));
}

TEST_F(TodoDateFieldTest, ChevronCommitsBeforeItToggles)
{
    QLineEdit *input = field->inputField();
    input->setFocus();
    QApplication::processEvents();
    input->selectAll();
    typeText(input, QStringLiteral("20240305"));
    // Both signals write to one list so that their order can be checked: the typed day is already
    // committed when the calendar is announced as open.
    QList<QString> order;
    QObject::connect(field, &TodoDateField::dateChanged, [&] { order.append(QStringLiteral("date")); });
    QObject::connect(field, &TodoDateField::calendarPresentedChanged,
                     [&](bool on) { order.append(on ? QStringLiteral("open") : QStringLiteral("close")); });
    field->chevronButton()->click();
    EXPECT_EQ(order, (QList<QString> {QStringLiteral("date"), QStringLiteral("open")}));
    EXPECT_EQ(field->chevronButton()->symbol(), QStringLiteral("chevron.up"));
    EXPECT_TRUE(field->isActive());
    field->chevronButton()->click();
    EXPECT_FALSE(field->isCalendarPresented());
    EXPECT_EQ(field->chevronButton()->symbol(), QStringLiteral("chevron.down"));
}

TEST_F(TodoDateFieldTest, APickWhileEditingShowsWhenEditingEndsAndIsKept)
{
    QLineEdit *input = field->inputField();
    input->setFocus();
    QApplication::processEvents();
    input->selectAll();
    typeText(input, QStringLiteral("2024"));
    field->setDate(shanghaiTime(2026, 4, 9));
    EXPECT_EQ(field->dateText(), QStringLiteral("2026/04/09"));
    EXPECT_EQ(input->text(), QStringLiteral("2024")); // the typed text stays while editing
    // "2024" has too few digits to be a day, so the commit on losing the focus falls back to the
    // current day, which by now is the picked 9 April.
    input->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(field->date(), shanghaiTime(2026, 4, 9));
    EXPECT_EQ(input->text(), QStringLiteral("2026/04/09"));
}

} // namespace
