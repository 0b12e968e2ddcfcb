/*
 * Builds the real settings view over a fixture store and fake platform services, then works it
 * through mouse clicks, signals and its state object. A change travels from the widget through the
 * page state to the store, and the tests read both ends: the stored items or preferences and the
 * rows, labels and badges that follow. Several steps also check the layout and save a picture of
 * the page. Copy marks run on the fixture's scheduler, so the tests advance it instead of waiting.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardHistoryRow.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardHotKeyRecorder.h"
#include "clipboard/ClipboardHotKeyRecorderView.h"
#include "clipboard/ClipboardSettingsPageState.h"
#include "clipboard/ClipboardSettingsView.h"
#include "clipboard/store_support.h"
#include "kit/AppButton.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/testing/FakeAccessibilityBusStatus.h"
#include "platform/testing/FakeAutoPasteService.h"
#include "platform/testing/FakeGlobalHotKeyGrabber.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

// Members are destroyed in reverse order, so the store goes first, while the fixture that made it
// still exists. The grabber stands before the manager, which takes its address. Each test declares
// this struct before its view, because the view holds on to the store, manager and fakes.
struct SettingsPageFixture {
    SettingsPageFixture()
    {
        store = f.make();
        manager.configure(true, ClipboardHotKey::defaultValue(), [] {});
    }

    // Returns the store's own copy of the new item, found by its text, so that tests can compare
    // ids. An empty item means that the store did not keep the text.
    ClipboardItem add(const QString &text, const QByteArray &rtf = {})
    {
        store->recordText(text, rtf, {}, QStringLiteral("Editor"), std::nullopt, QDateTime::currentDateTimeUtc());
        for (const ClipboardItem &item : store->items())
            if (item.textContent == text)
                return item;
        return {};
    }

    ClipboardStoreFixture f;
    FakeAutoPasteService paster;
    FakeAccessibilityBusStatus bus;
    FakeGlobalHotKeyGrabber grabber;
    ClipboardHotKeyManager manager{&grabber};
    std::unique_ptr<ClipboardStore> store;
};

// The settings window's page area at its default and at its smallest size.
const QList<QSize> clipboardSettingsPageSizes = {QSize(788, 680), QSize(588, 560)};

void savePage(QWidget &page, const QString &name)
{
    // The layout is checked at both page sizes. A failure is reported with the picture's name but
    // does not stop the test, so the picture is still saved for a look.
    EXPECT_TRUE(LayoutCheck::clean(&page, clipboardSettingsPageSizes)) << name.toStdString();
    page.grab().save(TestSupport::outputDirectory(QStringLiteral("clipboard-settings")) + QLatin1Char('/') + name
                     + QStringLiteral(".png"));
}

} // namespace

TEST(ClipboardSettingsView, EmptyHistoryShowsTheEmptyStateAndDisablesClearing)
{
    SettingsPageFixture fx;
    ClipboardSettingsView page(*fx.store, fx.manager, fx.bus, fx.paster);
    page.resize(760, 900);
    page.show();
    EXPECT_FALSE(page.clearButton()->isEnabled());
    // Opening the popup does not depend on having items; only clearing does.
    EXPECT_TRUE(page.popupButton()->isEnabled());
    ASSERT_NE(page.emptyState(), nullptr);
    EXPECT_EQ(page.emptyState()->titleLabel()->text(), QStringLiteral("暂无剪贴板记录"));
    // The empty state has two forms, one for a history without records and one for a search
    // without matches. This is the first.
    EXPECT_FALSE(page.showsFilteredEmptyState());
    EXPECT_EQ(page.capacitySummary()->summaryText(), QStringLiteral("已保存 0 / 50"));
    EXPECT_DOUBLE_EQ(page.capacitySummary()->drawnRatio(), 0);
    ASSERT_NE(page.accessibilityRow(), nullptr);
    EXPECT_EQ(page.accessibilityBadge()->title(), QStringLiteral("未授权"));
    ASSERT_NE(page.accessibilityButton(), nullptr);
    savePage(page, QStringLiteral("empty-light"));

    // "开启" turns the accessibility bus on and the row follows.
    QTest::mouseClick(page.accessibilityButton(), Qt::LeftButton);
    EXPECT_EQ(fx.bus.enableCalls, 1);
    EXPECT_EQ(page.accessibilityBadge()->title(), QStringLiteral("已授权"));
    // Once access is granted the page offers no button, so the pointer has to be fetched anew and
    // may be null.
    EXPECT_EQ(page.accessibilityButton(), nullptr);
    EXPECT_EQ(page.accessibilityRow()->subtitleLabel()->text(),
              QStringLiteral("已授权，选中剪贴板记录时会自动检测输入框并粘贴"));
    savePage(page, QStringLiteral("accessibility-granted"));

    // The fake only changes a flag, so the page is told to read it again. The badge then shows
    // unavailable even though the bus was turned on above.
    fx.paster.keystrokesAvailable = false;
    page.state().refreshAccessibility();
    EXPECT_EQ(page.accessibilityBadge()->title(), QStringLiteral("不可用"));
    savePage(page, QStringLiteral("accessibility-unavailable"));
}

TEST(ClipboardSettingsView, RowsCopyPinAndDeleteThroughTheStore)
{
    SettingsPageFixture fx;
    const ClipboardItem a = fx.add(QStringLiteral("alpha"), QByteArray("{\\rtf1 alpha}"));
    // Newer items come first, so beta takes the first row and alpha the last.
    fx.add(QStringLiteral("beta"));
    ClipboardSettingsView page(*fx.store, fx.manager, fx.bus, fx.paster);
    page.resize(760, 900);
    KitEnvironment::of(&page).setColorScheme(ColorScheme::dark);
    page.show();
    ASSERT_EQ(page.rows().size(), 2);
    EXPECT_EQ(page.emptyState(), nullptr);
    // The divider separates a row from the next one, so the last row has none.
    EXPECT_FALSE(page.rows().last()->flags().showsDivider);
    EXPECT_TRUE(page.rows().first()->flags().showsDivider);
    ClipboardHistoryRow *rowA = page.rows().last();
    ASSERT_EQ(rowA->item().id, a.id);

    QTest::mouseClick(rowA->plainTextButton(), Qt::LeftButton);
    // Only the plain-text mark is set. The row's primary copy button keeps its normal look.
    EXPECT_TRUE(rowA->flags().isCopiedPlain);
    EXPECT_FALSE(rowA->flags().isCopiedPrimary);
    EXPECT_TRUE(rowA->plainTextButton()->isTitleActive());
    savePage(page, QStringLiteral("list-dark"));
    // The mark lasts 1.2 s on the fixture's scheduler.
    fx.f.scheduler.advance(1.2);
    EXPECT_FALSE(rowA->flags().isCopiedPlain);

    QTest::mouseClick(rowA->pinButton(), Qt::LeftButton);
    EXPECT_TRUE(fx.store->items().first().isPinned);
    // Pinning moves alpha from the last row to the first. The rows are read from the page again
    // from here on, as rowA was taken before the reordering.
    EXPECT_EQ(page.rows().first()->item().id, a.id);
    EXPECT_EQ(page.rows().first()->pinButton()->toolTip(), QStringLiteral("取消置顶"));
    EXPECT_TRUE(page.rows().first()->metadataTexts().contains(QStringLiteral("置顶")));

    QTest::mouseClick(page.rows().first()->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(fx.store->items().size(), 1);
    EXPECT_EQ(page.rows().size(), 1);

    // Beta is still in the store, so the page has to say that nothing matches, not that there are
    // no records.
    page.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(page.showsFilteredEmptyState());
    EXPECT_EQ(page.emptyState()->titleLabel()->text(), QStringLiteral("没有匹配的记录"));
}

TEST(ClipboardSettingsView, ClearAlertOffersUnpinnedOnlyWhenBothKindsExist)
{
    SettingsPageFixture fx;
    for (int i = 0; i < 8; ++i)
        fx.add(QStringLiteral("r%1").arg(i));
    // Index 7 is the last of the eight items, r0 at first. Pinning moves it to the front, which
    // brings r1 and then r2 to the same index, so three passes pin three different items and never
    // unpin one.
    for (int i = 0; i < 3; ++i)
        fx.store->togglePin(fx.store->items().at(7).id);
    ClipboardSettingsView page(*fx.store, fx.manager, fx.bus, fx.paster);
    ASSERT_EQ(fx.store->pinnedCount(), 3);
    // The alert is examined without being shown. It is a child of the page but owned by this
    // pointer, which is declared later and so deletes it before the page goes.
    std::unique_ptr<QMessageBox> box(page.makeClearAlert(&page));
    QStringList titles;
    for (QAbstractButton *button : box->buttons())
        titles << button->text();
    // QMessageBox orders its buttons by the platform's convention, so both lists are sorted before
    // they are compared.
    titles.sort();
    QStringList expected{"仅清空未置顶（保留 3 条）", "清空全部（8 条）", "取消"};
    expected.sort();
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(box->text(), QStringLiteral("清空剪贴板历史？"));
    // The button is found by the start of its title, as the rest carries a count. Clicking it
    // removes the five unpinned items and leaves the three pinned ones.
    for (QAbstractButton *button : box->buttons())
        if (button->text().startsWith(QStringLiteral("仅清空")))
            button->click();
    EXPECT_EQ(fx.store->items().size(), 3);
}

TEST(ClipboardSettingsView, SwitchingTheHistoryOffStopsRecordingAndDisablesTheOptions)
{
    SettingsPageFixture fx;
    ClipboardSettingsView page(*fx.store, fx.manager, fx.bus, fx.paster);
    page.resize(760, 900);
    page.show();
    ClipboardHotKeyRecorder &recorder = page.recorder()->recorder();
    recorder.toggle();
    ASSERT_TRUE(recorder.isRecording());
    EXPECT_TRUE(fx.manager.isSuspended());
    savePage(page, QStringLiteral("recording"));
    // The change is made on the page state, not on the recorder, so the view has to pass it on. If
    // recording went on, the hot key would stay suspended.
    page.state().setEnabled(false);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(fx.manager.isSuspended());
    EXPECT_FALSE(page.hotKeyRow()->isEnabled());
    // A keyboard beside the shortcut, not the Command key's sign.
    EXPECT_EQ(page.hotKeyRow()->icon(), QStringLiteral("keyboard"));
    EXPECT_FALSE(page.capacityRow()->isEnabled());
    EXPECT_FALSE(page.popupButton()->isEnabled());
    // The main switch must stay usable, or the history could not be turned on again from this
    // page.
    EXPECT_TRUE(page.enabledRow()->isEnabled());

    // The slider writes rounded capacities and the summary follows.
    page.state().setEnabled(true);
    // Emitting the row's signal stands in for dragging the slider. 29.5 is stored as 30, and the
    // summary shows the stored number.
    emit page.capacityRow()->valueEdited(29.5);
    EXPECT_EQ(fx.store->preferences().maxHistoryCount, 30);
    EXPECT_EQ(page.capacitySummary()->summaryText(), QStringLiteral("已保存 0 / 30"));
}

TEST(ClipboardCapacitySummary, WarnsFromNinetyPercent)
{
    ClipboardCapacitySummary summary;
    // 45 of 50 is exactly 90 percent and already warns, so the limit is inclusive. 44 of 50 is 88
    // percent and does not.
    summary.setCounts(45, 50, 45, 0, 0, 0);
    EXPECT_TRUE(summary.usesWarningColor());
    summary.setCounts(44, 50, 44, 0, 0, 0);
    EXPECT_FALSE(summary.usesWarningColor());
}

TEST(ClipboardSettingsView, RowButtonsStayInsideTheRow)
{
    SettingsPageFixture fx;
    fx.add(QStringLiteral("alpha"), QByteArray("{\\rtf1 alpha}"));
    ClipboardSettingsView page(*fx.store, fx.manager, fx.bus, fx.paster);
    page.resize(760, 900);
    page.show();
    // Pending layout work has to run first, or the geometry below might not be final.
    QApplication::processEvents();
    ClipboardHistoryRow *row = page.rows().first();
    // A widget's geometry is in its parent's coordinates, so the row is measured against its
    // parent's width and the delete button against the row's.
    EXPECT_LE(row->geometry().right(), row->parentWidget()->width()) << row->geometry().width() << " in "
                                                                       << row->parentWidget()->width();
    EXPECT_LE(row->deleteButton()->geometry().right(), row->width()) << row->deleteButton()->geometry().right();
}

// Automatic pasting stays on (the store keeps it on): a click on its switch
// leaves the switch, the store and the stored value all on.
TEST(ClipboardSettingsView, TheAutoPasteSwitchShowsTheValueInForce)
{
    SettingsPageFixture fx;
    ClipboardSettingsView page(*fx.store, fx.manager, fx.bus, fx.paster);
    page.resize(760, 900);
    page.show();
    ASSERT_TRUE(page.autoPasteRow()->isOn());
    QAbstractButton *toggle = page.autoPasteRow()->toggle();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(fx.store->preferences().autoPasteOnSelect);
    // Reads the preferences back from the saved JSON, apart from the store's copy in memory.
    // Absent or unreadable data counts as the default preferences.
    EXPECT_TRUE(ClipboardPreferences::fromJson(fx.f.defaults.dataValue(ClipboardPreferences::defaultsKey).value_or(QByteArray()))
                    .value_or(ClipboardPreferences::defaultValue())
                    .autoPasteOnSelect);
    EXPECT_TRUE(page.autoPasteRow()->isOn());
    // A checkable button flips its own state when clicked, so the widget is checked as well as the
    // row's value.
    EXPECT_TRUE(page.autoPasteRow()->toggle()->isChecked());
    ASSERT_NE(page.accessibilityRow(), nullptr);
    savePage(page, QStringLiteral("auto-paste-after-click"));
}
