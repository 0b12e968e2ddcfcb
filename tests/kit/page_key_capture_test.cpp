/*
 * Takes one key capture through off, on and off again, and checks both sides of the split each
 * time: what the handler recorded in seen, and what the line edit still received as text or
 * returnPressed. The lists and counters run on through the whole test, so each expectation depends
 * on the key clicks before it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "kit/grid/PageKeyCapture.h"

namespace {
// While on, the unmodified key presses of the page's active window reach
// the handler before the focus widget; what the handler uses goes no
// further, the rest goes on to the widget.
TEST(PageKeyCaptureTest, TakesThePlainKeysOfTheActiveWindowWhileOn)
{
    QWidget window;
    auto *page = new QWidget(&window);
    auto *edit = new QLineEdit(page);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QSignalSpy returns(edit, &QLineEdit::returnPressed);

    QList<int> seen;
    QList<bool> changes;
    // The handler records each key offered to it but claims only Return, so A shows the pass-on
    // path and Return the stop path.
    PageKeyCapture capture(page, [&](const QKeyEvent &key) {
        seen << key.key();
        return key.key() == Qt::Key_Return;
    });
    capture.onChanged = [&](bool on) { changes << on; };

    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(seen.isEmpty()) << "off: nothing is taken";
    EXPECT_EQ(returns.count(), 1);

    EXPECT_TRUE(capture.setOn(true));
    // setOn tells whether the state changed: the repeated call gives false and adds no second
    // entry to changes.
    EXPECT_FALSE(capture.setOn(true));
    EXPECT_EQ(changes, QList<bool>{true});
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(seen, QList<int>{Qt::Key_A});
    EXPECT_EQ(edit->text(), "a") << "an unused key goes on to the widget";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(seen, (QList<int>{Qt::Key_A, Qt::Key_Return}));
    EXPECT_EQ(returns.count(), 1) << "a used key stops";
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(seen.size(), 2) << "held modifiers leave the key to the widgets";
    EXPECT_EQ(returns.count(), 3);

    QWidget other;
    auto *otherEdit = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    otherEdit->setFocus();
    // The capture is still on here, so only the change of active window keeps this Return out of
    // seen.
    QTest::keyClick(otherEdit, Qt::Key_Return);
    EXPECT_EQ(seen.size(), 2) << "another window's keys are its own";

    EXPECT_TRUE(capture.setOn(false));
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    // The page's window is active again, which leaves the off state as the only reason the handler
    // is not asked.
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(returns.count(), 4);
}
} // namespace
