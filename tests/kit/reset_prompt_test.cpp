/*
 * Opens the confirmation over a throwaway page in both colour schemes and answers it both ways,
 * four runs in all. Each run checks the box's texts, modality, buttons and colours while it is
 * open, then clicks one button and lets the deferred deletion run. The tracked pointer and the
 * reset counter then tell whether the box is gone and whether the callback ran.
 */
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "kit/AppColor.h"
#include "kit/Theme.h"
#include "kit/settings/ResetPrompt.h"
#include "platform/testing/FakeAppearanceSource.h"

namespace {

QAbstractButton *resetPromptButton(QMessageBox *box, const QString &text)
{
    // Buttons are found by their exact text; a missing one gives null, which the caller asserts on
    // before using it.
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The confirmation before a page's defaults come back: its window is titled
// by its question (never by the application's identifier), "取消" is the
// default and the Escape button, and "恢复默认" reads in the destructive
// colour of the scheme; only "恢复默认" resets, and either button closes it.
TEST(ResetPrompt, TitledByItsQuestionWithCancelAsDefaultAndADestructiveRestore)
{
    const QString question = QStringLiteral("恢复通知默认设置？");
    const QString detail = QStringLiteral("天气、设备状态与日常关怀的全部提醒规则和阈值将恢复为默认值。");
    for (const ColorSchemePreference scheme : {ColorSchemePreference::dark, ColorSchemePreference::light}) {
        FakeAppearanceSource appearance(scheme);
        const ColorScheme resolved = scheme == ColorSchemePreference::dark ? ColorScheme::dark : ColorScheme::light;
        // The fake is not passed to the theme here, so this confirms the theme has taken its
        // scheme before colours are compared.
        ASSERT_EQ(Theme::instance().colorScheme(), resolved);
        for (const bool restore : {false, true}) {
            SCOPED_TRACE(restore ? "restore" : "cancel");
            QWidget page;
            page.show();
            int resets = 0;
            // QPointer turns null once the box is deleted, so it can be tested after the click
            // without touching freed memory.
            QPointer<QMessageBox> box = openResetPrompt(&page, question, detail, [&resets] { ++resets; });
            ASSERT_TRUE(box);
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->windowTitle(), question);
            EXPECT_EQ(box->text(), question);
            EXPECT_EQ(box->informativeText(), detail);
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            ASSERT_EQ(box->buttons().size(), 2);
            QAbstractButton *cancel = resetPromptButton(box, QStringLiteral("取消"));
            QAbstractButton *confirm = resetPromptButton(box, QStringLiteral("恢复默认"));
            ASSERT_TRUE(cancel);
            ASSERT_TRUE(confirm);
            EXPECT_EQ(box->defaultButton(), cancel);
            EXPECT_EQ(box->escapeButton(), cancel);
            EXPECT_EQ(box->buttonRole(confirm), QMessageBox::DestructiveRole);
            const QColor destructive = AppColor::destructive().resolve(resolved);
            // The inactive group counts too, or the colour could change when the window loses
            // focus.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                EXPECT_EQ(confirm->palette().color(group, QPalette::ButtonText), destructive);
            EXPECT_NE(cancel->palette().color(QPalette::Active, QPalette::ButtonText), destructive);

            (restore ? confirm : cancel)->click();
            // A deferred delete waits for an event loop and none runs here, so it is delivered by
            // hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(box) << "closed and gone";
            EXPECT_EQ(resets, restore ? 1 : 0);
        }
    }
}
