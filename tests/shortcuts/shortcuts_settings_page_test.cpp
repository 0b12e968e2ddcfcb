#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/AppSwitch.h"
#include "kit/settings/EmptyStateView.h"
#include "shortcuts/ShortcutItemViews.h"
#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutsSettingsView.h"
#include "shortcuts/ShortcutsStore.h"
#include "ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace {
class ShortcutsSettingsPageTest : public ::testing::Test {
protected:
    ShortcutsSettingsPageTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
    {
    }

    std::unique_ptr<ShortcutsStore> storeListing(int count)
    {
        QByteArray body;
        for (int n = 1; n <= count; ++n)
            body += "echo 'S" + QByteArray::number(n) + " (" +
                    QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')).toUtf8() + ")'\n";
        return std::make_unique<ShortcutsStore>(
            defaults, std::make_shared<ShortcutsCommandRunner>(writeScript(dir.filePath("tool"), body)), &diagnostics);
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
};

AppButton *buttonWithText(QWidget &page, const QString &text)
{
    for (AppButton *button : page.findChildren<AppButton *>())
        if (button->text() == text && button->isVisibleTo(&page))
            return button;
    return nullptr;
}

TEST_F(ShortcutsSettingsPageTest, ListsPinsAndFilters)
{
    auto store = storeListing(3);
    ShortcutsSettingsView page(store.get(), &defaults);
    page.resize(900, 760);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.model().isLoading(); }));
    clock.runPending();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.model().shortcuts().size(), 3);

    const auto cards = page.findChildren<ShortcutItemCard *>();
    ASSERT_EQ(cards.size(), 3);
    ShortcutItemCard *first = nullptr;
    for (ShortcutItemCard *card : cards)
        if (card->shortcut().name == "S1")
            first = card;
    ASSERT_TRUE(first);
    first->pinSwitch()->click();
    clock.runPending();
    QCoreApplication::processEvents();
    ASSERT_TRUE(store->islandSlots()[0]);
    EXPECT_EQ(store->islandSlots()[0]->name, "S1");
    // The rebuilt list shows S1 pinned in slot 1; choosing an icon in its
    // picker stores that shortcut's preset.
    ShortcutItemCard *pinnedCard = nullptr;
    for (ShortcutItemCard *card : page.findChildren<ShortcutItemCard *>())
        if (card->isVisible() && card->shortcut().name == "S1")
            pinnedCard = card;
    ASSERT_TRUE(pinnedCard);
    EXPECT_EQ(pinnedCard->statusText(), "槽位 1");
    EXPECT_TRUE(pinnedCard->pinSwitch()->isChecked());
    pinnedCard->badge()->click();
    ASSERT_TRUE(pinnedCard->badge()->picker());
    pinnedCard->badge()->picker()->cells()[3]->click();
    clock.runPending();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.model().iconPreset(*store->islandSlots()[0]), ShortcutIconPreset::wand);
    page.grab().save(TestSupport::outputDirectory("shortcuts") + "/page-regular.png");
    page.resize(560, 760);
    page.grab().save(TestSupport::outputDirectory("shortcuts") + "/page-compact.png");

    page.findChild<QLineEdit *>()->setText("nothing");
    clock.runPending();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.findChild<EmptyStateView *>());
    AppButton *showAll = buttonWithText(page, "显示全部");
    ASSERT_TRUE(showAll);
    showAll->click();
    clock.runPending();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.model().searchQuery().isEmpty());
    EXPECT_TRUE(page.findChild<QLineEdit *>()->text().isEmpty());
}

TEST_F(ShortcutsSettingsPageTest, EmptyFolderShowsTheLinuxText)
{
    auto store = storeListing(0);
    ShortcutsSettingsView page(store.get(), &defaults);
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.model().isLoading(); }));
    clock.runPending();
    QCoreApplication::processEvents();
    EXPECT_EQ(*page.model().statusMessage(), "未找到快捷指令，可先在快捷指令文件夹中添加");
    EXPECT_TRUE(page.findChild<EmptyStateView *>());
    EXPECT_TRUE(buttonWithText(page, "快捷指令文件夹"));
}
} // namespace
