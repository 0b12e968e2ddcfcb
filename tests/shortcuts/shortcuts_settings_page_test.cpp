/*
 * Drives the shortcuts settings page as a real widget and checks its layout, pinning, running,
 * filtering, loading and status texts. The tests share one fixture, which supplies settings kept
 * in a temporary directory, a virtual clock and a store whose command-line tool is a small shell
 * script. The script runs as a real process in real time, while timers and animations move only
 * when a test advances the clock, so the two must be waited for separately. A test therefore acts
 * on the page, calls settle or pumps events itself, and only then looks at the widgets. Widgets
 * are looked up again after a change, because settling also delivers pending deletions.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsFilterField.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsSliderRow.h"
#include "shortcuts/ShortcutItemViews.h"
#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutSlotViews.h"
#include "shortcuts/ShortcutsSettingsView.h"
#include "shortcuts/ShortcutsStore.h"
#include "ShortcutsTestSupport.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {
class ShortcutsSettingsPageTest : public ::testing::Test {
protected:
    // The initialisers build their paths from the temporary directory and hand one settings object
    // to the diagnostics store, so they rely on the order in which the members are declared.
    ShortcutsSettingsPageTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
    {
    }

    // A tool that lists S1…Sn and runs anything by sleeping a moment.
    std::unique_ptr<ShortcutsStore> storeListing(int count)
    {
        // The run branch comes first and exits, so running a shortcut never prints the list. Any
        // other call falls through to the echo lines.
        QByteArray body = "if [ \"$1\" = run ]; then exit 0; fi\n";
        // The number is padded to eight decimal digits to form the first group of the identifier:
        // n = 3 prints S3 (00000003-0000-4000-8000-000000000000). A count of 0 adds no line, which
        // stands for an empty folder.
        for (int n = 1; n <= count; ++n)
            body += "echo 'S" + QByteArray::number(n) + " (" +
                    QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')).toUtf8() + ")'\n";
        return std::make_unique<ShortcutsStore>(
            defaults, std::make_shared<ShortcutsCommandRunner>(writeScript(dir.filePath("tool"), body)), &diagnostics);
    }

    // Brings the page to rest after a change. It returns void because ASSERT_TRUE needs that; a
    // timeout leaves only this helper, and the calling test carries on with a recorded failure.
    void settle(ShortcutsSettingsView &page)
    {
        // The listing comes from a child process, so this waits in real time. Only then is the
        // work that became due run on the virtual clock, followed by the posted events. Deferred
        // deletions need the explicit call below, since processEvents does not deliver them.
        ASSERT_TRUE(waitUntil([&] { return !page.model().isLoading(); }));
        clock.runPending();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns null when no card has the name. Call it again after settle instead of keeping the
    // pointer, as settle may have deleted the widget.
    static ShortcutItemCard *card(ShortcutsSettingsView &page, const QString &name)
    {
        for (ShortcutItemCard *card : page.itemCards())
            if (card->shortcut().name == name)
                return card;
        return nullptr;
    }

    static const ShortcutItem &listed(ShortcutsSettingsView &page, const QString &name)
    {
        for (const ShortcutItem &item : page.model().shortcuts())
            if (item.name == name)
                return item;
        // A static item gives the returned reference something to refer to after the function
        // ends, so an unknown name yields an empty shortcut and not a dangling reference.
        static const ShortcutItem none;
        return none;
    }

    // Lets the layouts settle after a resize (a tier change relayouts the
    // sections, which asks the scroll area again).
    static void relayout()
    {
        // Each round sends the waiting layout requests first, then handles whatever they posted;
        // the next round picks up requests raised by that.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    // Saves the page for review; it must be laid out right at its size.
    void save(QWidget &page, const QString &name)
    {
        // The picture is only written out, never compared. What can fail the test is the layout
        // check below, made at the page's current size.
        page.grab().save(TestSupport::outputDirectory("shortcuts") + "/" + name + ".png");
        EXPECT_TRUE(LayoutCheck::clean(&page, {page.size()})) << name.toStdString();
    }

    // Must stay the first member: the settings files below live in it, and members are destroyed
    // in reverse order, so the directory goes last.
    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    // A file of its own keeps diagnostic records out of the settings that the page and the store
    // share.
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
};

// Finds the first button with this text that is not hidden inside the page, or null. findChildren
// also returns hidden widgets, so without the visibility test a button from a hidden section would
// count as present.
AppButton *buttonWithText(QWidget &page, const QString &text)
{
    for (AppButton *button : page.findChildren<AppButton *>())
        if (button->text() == text && button->isVisibleTo(&page))
            return button;
    return nullptr;
}

// Returns the empty state now showing, or null if there is none; hidden ones may exist in the page
// and are passed over.
EmptyStateView *emptyState(QWidget &page)
{
    for (EmptyStateView *view : page.findChildren<EmptyStateView *>())
        if (view->isVisibleTo(&page))
            return view;
    return nullptr;
}

// Pins one shortcut of three, so a filled slot and an empty one are measured together, then takes
// the same page through several widths.
TEST_F(ShortcutsSettingsPageTest, SlotsAndListFollowTheWidthTier)
{
    auto store = storeListing(3);
    ShortcutsSettingsView page(*store, &defaults);
    page.resize(900, 760);
    page.show();
    settle(page);
    page.model().setPinned(true, listed(page, "S2"));
    settle(page);

    struct Case {
        int width;
        SettingsLayoutTier tier;
        bool sideBySide;
        int columns;
        const char *screenshot;
    };
    // The widths 639 and 640 fix the border between compact and regular to the pixel. The order
    // makes the page both shrink and grow across tiers. A null screenshot also means that save,
    // and with it the layout check, is skipped for that width.
    const Case cases[] = {
        {900, SettingsLayoutTier::regular, true, 2, "page-regular"},
        {560, SettingsLayoutTier::compact, false, 1, "page-compact"},
        {1000, SettingsLayoutTier::expanded, true, 2, nullptr},
        {639, SettingsLayoutTier::compact, false, 1, nullptr},
        {640, SettingsLayoutTier::regular, true, 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        page.resize(c.width, 760);
        relayout();
        // The remaining checks of a round make sense only in the expected tier, so a wrong one
        // ends the test here.
        ASSERT_EQ(page.scaffold()->effectiveTier(), c.tier);
        EXPECT_EQ(page.slotsSideBySide(), c.sideBySide);
        EXPECT_EQ(page.listColumns(), c.columns);
        const auto held = page.slotCards();
        ASSERT_EQ(held.size(), 2);
        if (c.sideBySide) {
            EXPECT_EQ(held[0]->y(), held[1]->y());
            EXPECT_LT(held[0]->x(), held[1]->x());
            // One pixel of difference is allowed, since an odd width cannot be halved evenly.
            EXPECT_NEAR(held[0]->width(), held[1]->width(), 1);
        } else {
            EXPECT_EQ(held[0]->x(), held[1]->x());
            EXPECT_LT(held[0]->y(), held[1]->y());
        }
        // S1 and S2 are neighbours in the list: two columns put them in one row, a single column
        // puts S1 above S2.
        ShortcutItemCard *first = card(page, "S1");
        ShortcutItemCard *second = card(page, "S2");
        ASSERT_TRUE(first && second);
        if (c.columns == 2) {
            EXPECT_EQ(first->y(), second->y());
            EXPECT_NEAR(first->width(), second->width(), 1);
        } else {
            EXPECT_LT(first->y(), second->y());
        }
        if (c.screenshot)
            save(page, c.screenshot);
    }
    KitEnvironment::of(&page).setColorScheme(ColorScheme::dark);
    page.resize(900, 760);
    relayout();
    save(page, "page-regular-dark");
    page.resize(560, 760);
    relayout();
    save(page, "page-compact-dark");
    // The page in the settings window at its default and narrowest sizes.
    EXPECT_TRUE(LayoutCheck::clean(&page, {QSize(788, 680), QSize(588, 560)}));
}

// Fills both slots through the cards' own switches, then checks the full state, swapping, removing
// and choosing an icon. Each part starts from the state the one before it left.
TEST_F(ShortcutsSettingsPageTest, CapacityHeaderSlotsAndPinLimit)
{
    auto store = storeListing(3);
    ShortcutsSettingsView page(*store, &defaults);
    page.resize(900, 760);
    page.show();
    settle(page);

    struct Step {
        const char *pin;
        const char *count;
        const char *badge;
        SettingsStatusTone tone;
        bool swapShown;
    };
    // The steps add up: the null pin checks the page before any click, then S1 and S3 are pinned
    // in turn. S2 is left out so that one unpinned card meets the full slots.
    const Step steps[] = {
        {nullptr, "已固定 0 / 2", "还可固定 2 个", SettingsStatusTone::neutral, false},
        {"S1", "已固定 1 / 2", "还可固定 1 个", SettingsStatusTone::neutral, false},
        {"S3", "已固定 2 / 2", "席位已满", SettingsStatusTone::accent, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.count);
        if (step.pin) {
            card(page, step.pin)->pinSwitch()->click();
            settle(page);
        }
        const auto capacity = page.findChildren<KitTextLabel *>();
        // The count is searched for by its text among the page's labels, so the check does not
        // depend on where the header places it.
        bool found = false;
        for (KitTextLabel *label : capacity)
            found = found || label->text() == step.count;
        EXPECT_TRUE(found);
        EXPECT_EQ(page.capacityBadge()->title(), step.badge);
        EXPECT_EQ(page.capacityBadge()->tone(), step.tone);
        EXPECT_EQ(page.swapButton()->isVisible(), step.swapShown);
        EXPECT_EQ(page.swapButton()->isEnabled(), step.swapShown);
    }
    // Nothing pinned at first showed two numbered placeholders; now both
    // slots hold S1 and S3, and only pinned cards can still be switched.
    const auto held = page.slotCards();
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held[0]->shortcut()->name, "S1");
    EXPECT_EQ(held[1]->shortcut()->name, "S3");
    EXPECT_TRUE(card(page, "S1")->pinSwitch()->isEnabled());
    EXPECT_TRUE(card(page, "S3")->pinSwitch()->isEnabled());
    EXPECT_FALSE(card(page, "S2")->pinSwitch()->isEnabled());
    EXPECT_EQ(card(page, "S2")->statusText(), "席位已满");
    // The card that cannot be pinned is dimmed, still drawn, and the page
    // paints without a painter warning.
    {
        // Static because qInstallMessageHandler takes a plain function pointer, so the lambda
        // cannot capture a local. It is cleared first, since a static keeps its content if the
        // test is repeated in one process.
        static QStringList painterWarnings;
        painterWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.contains(QLatin1String("Painter")) || text.contains(QLatin1String("paint device")))
                painterWarnings.append(text);
        });
        const QImage shot = page.grab().toImage();
        // The former handler returns before any expectation runs; while the temporary one is
        // installed, messages of other kinds are dropped.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(painterWarnings.isEmpty()) << painterWarnings.join(u'\n').toStdString();
        // The card's rectangle is in logical pixels and the grabbed image in device pixels, hence
        // the scaling: at a ratio of 2, a card at (20, 300) is copied from (40, 600).
        const QRect s2 = QRect(card(page, "S2")->mapTo(&page, QPoint(0, 0)), card(page, "S2")->size());
        const QImage cardShot = shot.copy(QRect(s2.topLeft() * shot.devicePixelRatio(), s2.size() * shot.devicePixelRatio()));
        // Samples every second pixel in both directions. A blank or flat card would give only a
        // few colours, while smoothed text and a badge give many.
        QSet<QRgb> colours;
        for (int y = 0; y < cardShot.height(); y += 2)
            for (int x = 0; x < cardShot.width(); x += 2)
                colours.insert(cardShot.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << "the dimmed card is drawn (its name and badge show)";
        cardShot.save(TestSupport::outputDirectory("shortcuts") + "/settings-card-full-slots.png");
    }
    EXPECT_EQ(card(page, "S3")->statusText(), "槽位 2");

    page.swapButton()->click();
    settle(page);
    EXPECT_EQ(page.slotCards()[0]->shortcut()->name, "S3");
    // The swap must reach the store too, not just the cards on the page.
    EXPECT_EQ(store->islandSlots()[0]->name, "S3");

    // Remove, then the badge's picker chooses the icon of a slot.
    page.slotCards()[0]->removeButton()->click();
    settle(page);
    // With S3 removed from the first slot, S1 moves up from the second, so the gap is at the end.
    EXPECT_FALSE(page.slotCards()[1]->isFilled());
    EXPECT_EQ(page.slotCards()[0]->shortcut()->name, "S1");
    page.slotCards()[0]->badge()->click();
    ASSERT_TRUE(page.slotCards()[0]->badge()->picker());
    page.slotCards()[0]->badge()->picker()->cells()[3]->click();
    settle(page);
    EXPECT_EQ(page.model().iconPreset(listed(page, "S1")), ShortcutIconPreset::wand);
}

// Follows one run from click to end, and checks that it blocks the running shortcut in both places
// while leaving the other one free.
TEST_F(ShortcutsSettingsPageTest, RunningShowsSpinnersInSlotAndCard)
{
    auto store = storeListing(2);
    ShortcutsSettingsView page(*store, &defaults);
    page.resize(900, 760);
    page.show();
    settle(page);
    page.model().setPinned(true, listed(page, "S1"));
    settle(page);
    page.slotCards()[0]->runButton()->click();
    clock.runPending();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.slotCards()[0]->showsSpinner());
    EXPECT_FALSE(page.slotCards()[0]->runButton()->isEnabled());
    EXPECT_FALSE(card(page, "S1")->runButton()->isEnabled());
    EXPECT_TRUE(card(page, "S2")->runButton()->isEnabled());
    // Held until half a second after the shortcut's end.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(0.1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !page.slotCards()[0]->showsSpinner();
    }));
    EXPECT_TRUE(card(page, "S1")->runButton()->isEnabled());
}

// A run started on the page that fails says why on the status line. A
// failure too long for the line keeps its beginning (which shortcut) and
// its end, where the shell names what is missing.
TEST_F(ShortcutsSettingsPageTest, ALongFailureOnTheStatusLineKeepsItsBeginningAndItsEnd)
{
    // The 160 letters make the message far too long for the line, which forces it to be shortened.
    const QByteArray script = "/home/someone/.config/com.personal.Tarrowin/shortcuts/" + QByteArray(160, 'x') + ".sh";
    // For run, the script writes the error to stderr and exits with 127, the shell's status for a
    // command that was not found. Otherwise it lists the single shortcut S1.
    const QString tool = writeScript(dir.filePath("tool"),
                                     "if [ \"$1\" = run ]; then echo '" + script
                                         + ": line 3: ffmpeg: command not found' >&2; exit 127; fi\n"
                                           "echo 'S1 (00000001-0000-4000-8000-000000000000)'");
    ShortcutsStore store(defaults, std::make_shared<ShortcutsCommandRunner>(tool), &diagnostics);
    ShortcutsSettingsView page(store, &defaults);
    page.resize(900, 760);
    page.show();
    settle(page);
    card(page, "S1")->runButton()->click();
    // Both conditions are needed, as a message alone could be an ordinary one about the listing.
    ASSERT_TRUE(waitUntil([&] {
        return page.model().statusIsError() && page.model().statusMessage().has_value();
    }));
    clock.runPending();
    QCoreApplication::processEvents();
    QWidget *status = page.findChild<QWidget *>("shortcutsStatusRow");
    ASSERT_TRUE(status && status->isVisible());
    KitTextLabel *line = status->findChild<KitTextLabel *>();
    ASSERT_TRUE(line);
    const QString shown = line->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("“S1”执行失败。"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("ffmpeg: command not found"))) << shown.toStdString();
    // The ellipsis (U+2026) proves the text was shortened; without this check, a line showing the
    // whole message would pass the two above.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

// Covers searching with the clear button, then the two ways of filtering the list down to nothing.
TEST_F(ShortcutsSettingsPageTest, FilterFieldAndControlWithTheirEmptyStates)
{
    auto store = storeListing(3);
    ShortcutsSettingsView page(*store, &defaults);
    page.resize(900, 760);
    page.show();
    settle(page);
    SettingsFilterField *field = page.filterField();
    EXPECT_FALSE(field->clearButton()->isVisible());
    EXPECT_EQ(field->lineEdit()->placeholderText(), "筛选快捷指令");

    // Typed in lower case on purpose of the check: the query s2 must still find S2.
    QTest::keyClicks(field->lineEdit(), "s2");
    settle(page);
    EXPECT_EQ(page.model().searchQuery(), "s2");
    EXPECT_TRUE(field->clearButton()->isVisible());
    ASSERT_EQ(page.itemCards().size(), 1);
    field->clearButton()->click();
    settle(page);
    EXPECT_TRUE(page.model().searchQuery().isEmpty());
    EXPECT_FALSE(field->clearButton()->isVisible());
    EXPECT_EQ(page.itemCards().size(), 3);

    struct Case {
        const char *search;
        ShortcutListFilter filter;
        const char *message;
    };
    // The first case searches for a name no shortcut has. The second relies on nothing having been
    // pinned in this test, so the pinned filter leaves no cards.
    const Case cases[] = {
        {"nothing", ShortcutListFilter::all, "尝试更换其他关键词筛选。"},
        {"", ShortcutListFilter::pinned, "当前尚未固定任何快捷指令，切换到「全部」挑选常用操作。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        QTest::keyClicks(field->lineEdit(), c.search);
        if (c.filter == ShortcutListFilter::pinned) {
            page.filterControl()->segments()[1]->click();
            // The list follows at once; the pill keeps sliding over.
            QCoreApplication::processEvents();
            // The virtual clock has not moved since the click, so the slide cannot have finished;
            // advancing by a second afterwards completes it.
            EXPECT_LT(page.filterControl()->pillOpacity(1), 1.0);
            clock.advance(1);
        }
        settle(page);
        EXPECT_EQ(page.model().filter(), c.filter);
        EXPECT_EQ(page.filterControl()->selectedIndex(), c.filter == ShortcutListFilter::all ? 0 : 1);
        ASSERT_TRUE(emptyState(page));
        EXPECT_EQ(emptyState(page)->titleLabel()->text(), "没有匹配的快捷指令");
        EXPECT_EQ(emptyState(page)->messageLabel()->text(), c.message);
        AppButton *showAll = buttonWithText(page, "显示全部");
        ASSERT_TRUE(showAll);
        showAll->click();
        settle(page);
        // One click must reset both the query and the filter. It also returns the page to its
        // starting state, which the next case needs.
        EXPECT_TRUE(page.model().searchQuery().isEmpty());
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_EQ(page.model().filter(), ShortcutListFilter::all);
        EXPECT_EQ(page.filterControl()->selectedIndex(), 0);
        EXPECT_FALSE(emptyState(page));
    }
}

TEST_F(ShortcutsSettingsPageTest, LoadingThenEmptyFolderShowsTheLinuxText)
{
    auto store = storeListing(0);
    ShortcutsSettingsView page(*store, &defaults);
    page.resize(900, 600);
    page.show();
    // Showing the page starts the listing, so the loading view has to be read before settle lets
    // it finish.
    QWidget *loading = page.findChild<QWidget *>("shortcutsLoading");
    ASSERT_TRUE(loading);
    QStringList loadingTexts;
    for (KitTextLabel *label : loading->findChildren<KitTextLabel *>())
        loadingTexts << label->text();
    EXPECT_EQ(loadingTexts, QStringList {"正在读取快捷指令文件夹…"});
    PageHeaderView *header = page.findChild<PageHeaderView *>();
    ASSERT_TRUE(header && header->subtitleLabel());
    EXPECT_EQ(header->subtitleLabel()->text(), "把快捷指令文件夹中的常用指令固定到灵动岛。");
    settle(page);
    EXPECT_EQ(*page.model().statusMessage(), "未找到快捷指令，可先在快捷指令文件夹中添加");
    ASSERT_TRUE(emptyState(page));
    EXPECT_EQ(emptyState(page)->titleLabel()->text(), "快捷指令文件夹中暂无指令");
    // No filter is hiding anything here, so the offer to show everything would be pointless; the
    // folder button takes its place.
    EXPECT_FALSE(buttonWithText(page, "显示全部"));
    EXPECT_TRUE(buttonWithText(page, "快捷指令文件夹"));
    // The status row shows, then fades out with the message.
    QWidget *status = page.findChild<QWidget *>("shortcutsStatusRow");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());
    // Goes a second beyond the message's lifetime, which leaves time for the fade as well.
    clock.advance(ShortcutSettingsViewModel::statusLifetime + 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(status->isVisible());
}

// Hidden while loading, the page stops the listing without rebuilding
// anything (it may be hidden by its window going away); shown again it
// lists afresh.
TEST_F(ShortcutsSettingsPageTest, HiddenWhileLoadingStopsQuietlyAndListsWhenShownAgain)
{
    auto store = storeListing(2);
    ShortcutsSettingsView page(*store, &defaults);
    page.resize(900, 600);
    page.show();
    ASSERT_TRUE(page.model().isLoading());
    // A QPointer turns null when its widget is destroyed, so it can tell later whether the loading
    // view survived.
    QPointer<QWidget> loading = page.findChild<QWidget *>("shortcutsLoading");
    ASSERT_TRUE(loading);
    // Counts hidden empty states too, so an equal number after hiding shows that none was built or
    // removed.
    const qsizetype states = page.findChildren<EmptyStateView *>().size();

    page.hide();
    EXPECT_FALSE(page.model().isLoading());
    EXPECT_EQ(page.findChildren<EmptyStateView *>().size(), states);
    // Delivers any deletion that hiding might have scheduled; without it, the next check would
    // pass even if the loading view were about to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loading);

    page.show();
    ASSERT_TRUE(page.model().isLoading());
    settle(page);
    EXPECT_EQ(page.itemCards().size(), 2);
    // Now the list has arrived and the loading view must be gone, in contrast to the check after
    // hiding.
    EXPECT_FALSE(loading);
    AppButton *refresh = buttonWithText(page, "刷新");
    ASSERT_TRUE(refresh);
    // The interrupted listing must not leave the refresh button disabled.
    EXPECT_TRUE(refresh->isEnabled());
}
} // namespace
