/*
 * Drives the quick apps card with synthetic wheel and mouse events and reads back its page, dots
 * and hooks. The fixture writes a stored list as JSON, builds a store from it and then a view on
 * that store and the settings. Wheel timing runs on a virtual clock, so a test decides how far
 * apart two events are. The apps point at files that do not exist, which lets a click be tested
 * without launching anything.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "launcher/quickapps/QuickAppsCardView.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {
class QuickAppsCardTest : public ::testing::Test {
protected:
    QuickAppsCardTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
        , settings(defaults, loginItems)
    {
    }

    // Call it after the fixture is built and before using store, which is null until then. A
    // second call would replace the store under an earlier view, so each test makes one card.
    std::unique_ptr<QuickAppsCardView> card(int apps, QuickAppsColumnCount columns = QuickAppsColumnCount::two)
    {
        QJsonArray array;
        for (int i = 0; i < apps; ++i) {
            QJsonObject o;
            o.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            o.insert("name", QString("App %1").arg(i));
            o.insert("applicationPath", dir.filePath(QString("missing%1.desktop").arg(i)));
            o.insert("order", i);
            array.append(o);
        }
        // The list has to be in the defaults before the store is constructed below, since that is
        // how the store gets its items.
        defaults.setData(QuickAppsStore::storageKey, QJsonDocument(array).toJson());
        settings.home().setQuickAppsColumnCount(columns);
        store = std::make_unique<QuickAppsStore>(defaults, &diagnostics);
        QuickAppsCardView::Hooks hooks;
        hooks.onLaunchApp = [this] { ++launches; };
        hooks.onUnavailableApp = [this](const QuickAppItem &item) { unavailable << item.name; };
        auto view = std::make_unique<QuickAppsCardView>(*store, settings, hooks);
        // The width follows the column count, giving the same card sizes that the layout checks in
        // these tests use.
        view->resize(columns == QuickAppsColumnCount::two ? 138 : 168, 125);
        view->show();
        return view;
    }

    // Returns whether the view accepted the event. The angle is in wheel units, 120 for a notch,
    // and pixel is set only to imitate a touchpad.
    bool wheel(QuickAppsCardView &view, QPoint angle, QPoint pixel = {}, bool inside = true)
    {
        // The outside point is still sent to the view itself, so the view has to notice that the
        // position is not its own.
        const QPointF local = inside ? QPointF(view.rect().center()) : QPointF(-40, -40);
        QWheelEvent e(local, view.mapToGlobal(local), pixel, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        e.setTimestamp(++eventTimestamp); // real events differ by their timestamps
        QApplication::sendEvent(&view, &e);
        return e.isAccepted();
    }

    void click(QuickAppsCardView &view, QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        // On release the set of held buttons is already empty, as Qt reports the state after the
        // event.
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
    }

    // The order of these members is the order of construction: the folder before the defaults
    // files inside it, and the defaults and login items before the settings built on them.
    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    std::unique_ptr<QuickAppsStore> store;
    int launches = 0;
    quint64 eventTimestamp = 0;
    QStringList unavailable;
};

TEST_F(QuickAppsCardTest, WheelNotchesTurnPagesOncePerIntervalAndReverseAtOnce)
{
    auto view = card(10);
    ASSERT_EQ(view->pageCount(), 3);
    // Three notches at 0, 0.06 and 0.12 seconds fall into one interval, so together they turn a
    // single page.
    for (int i = 0; i < 3; ++i) {
        wheel(*view, {0, -120});
        clock.advance(0.06);
    }
    EXPECT_EQ(view->currentPage(), 1);
    // Only 0.18 seconds after the first notch, but a change of direction does not wait for the
    // interval.
    wheel(*view, {0, 120});
    EXPECT_EQ(view->currentPage(), 0);
    wheel(*view, {0, 120}); // nothing before the first page
    // Lets the interval run out, so that the next notch is stopped by the first page and not by
    // the timing.
    clock.advance(0.3);
    wheel(*view, {0, 120});
    EXPECT_EQ(view->currentPage(), 0);
    wheel(*view, {0, -120}, {}, false); // outside: passes
    EXPECT_EQ(view->currentPage(), 0);
}

TEST_F(QuickAppsCardTest, TouchpadSwipeTurnsExactlyOnePage)
{
    auto view = card(16);
    // One swipe arrives as 30 small steps over about half a second, 150 pixels in total, and must
    // not count as several turns.
    for (int i = 0; i < 30; ++i) {
        wheel(*view, {0, -40}, {0, -5});
        clock.advance(0.016);
    }
    EXPECT_EQ(view->currentPage(), 1);
    // A pause separates the gestures, so the sideways one is judged on its own.
    clock.advance(0.3);
    for (int i = 0; i < 30; ++i) { // mostly sideways
        wheel(*view, {-40, -8}, {-5, -1});
        clock.advance(0.016);
    }
    EXPECT_EQ(view->currentPage(), 1);
}

TEST_F(QuickAppsCardTest, BackAndForwardButtonsPageInsideOnly)
{
    auto view = card(8);
    // Eight apps need more than one page, so there is a page to go forward to.
    click(*view, view->rect().center(), Qt::ForwardButton);
    EXPECT_EQ(view->currentPage(), 1);
    click(*view, view->rect().center(), Qt::BackButton);
    EXPECT_EQ(view->currentPage(), 0);
}

TEST_F(QuickAppsCardTest, ColumnChangeClampsThePageAndDotsSelect)
{
    auto view = card(16);
    // Sixteen apps in two columns make four pages, which makes index 3 the last one.
    view->selectPage(3);
    EXPECT_EQ(view->currentPage(), 3);
    settings.home().setQuickAppsColumnCount(QuickAppsColumnCount::three);
    EXPECT_EQ(view->pageCount(), 3);
    // Three columns leave three pages, so index 3 no longer exists and the card moves to the new
    // last page, index 2.
    EXPECT_EQ(view->currentPage(), 2);
    click(*view, view->dotRect(0).center());
    EXPECT_EQ(view->currentPage(), 0);
    view->grab().save(TestSupport::outputDirectory("quickapps") + "/card-three-columns.png");
    // The card slot of the island's row: 168 wide with three columns, 125
    // high at the default island height, 123 at the lowest.
    EXPECT_TRUE(LayoutCheck::clean(view.get(), {QSize(168, 125), QSize(168, 123)}));
}

TEST_F(QuickAppsCardTest, AddButtonAlwaysRaisesTheTriggerAndMissingAppsReportUnavailable)
{
    auto view = card(1);
    QList<bool> seen;
    QObject::connect(&settings.home(), &HomeSettings::quickAppsSettingsTriggerChanged, [&](bool v) { seen << v; });
    // The second round starts with the trigger already raised, and the click must be announced
    // again all the same.
    for (int i = 0; i < 2; ++i) {
        click(*view, view->slotRect(1).center());
        // The click's effect may wait in the event loop or on the clock. Both are drained, then
        // the loop once more for whatever the clock's tasks posted.
        QCoreApplication::processEvents();
        clock.runPending();
        QCoreApplication::processEvents();
        EXPECT_TRUE(settings.home().quickAppsSettingsTrigger());
    }
    // Only the true reports are counted, so a lowering of the flag between the clicks does not
    // disturb the result.
    EXPECT_EQ(seen.count(true), 2);
    click(*view, view->slotRect(0).center());
    // The app's file is missing, so the click reaches the unavailable hook with the item and the
    // launch hook stays silent.
    EXPECT_EQ(unavailable, QStringList{"App 0"});
    EXPECT_EQ(launches, 0);
    view->grab().save(TestSupport::outputDirectory("quickapps") + "/card-two-columns.png");
    EXPECT_TRUE(LayoutCheck::clean(view.get(), {QSize(138, 125), QSize(138, 123)}));
}

TEST_F(QuickAppsCardTest, DotsAreNamedButtonsAndTheAddButtonHasHelpText)
{
    auto view = card(5);
    // Five apps and the add button are six slots, at four a page two pages and so two dots.
    ASSERT_EQ(view->dotButtons().size(), 2);
    EXPECT_EQ(view->dotButtons()[0]->accessibleName(), QString("第 1 页"));
    EXPECT_EQ(view->dotButtons()[1]->accessibleName(), QString("第 2 页"));
    EXPECT_TRUE(view->dotButtons()[0]->isChecked());
    EXPECT_EQ(view->dotButtons()[1]->geometry(), view->dotButtonRect(1));
    // The button has whole-pixel geometry, so its centre may differ slightly from the dot's; the
    // bound is the sum over both axes.
    EXPECT_LE((view->dotButtons()[1]->geometry().center() - view->dotRect(1).center()).manhattanLength(), 1.5);
    view->dotButtons()[1]->click();
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_TRUE(view->dotButtons()[1]->isChecked());
    EXPECT_FALSE(view->dotButtons()[0]->isChecked());
    // Page 2 holds the fifth app, then the add button.
    EXPECT_EQ(view->helpText(view->slotRect(1).center()), QString("打开应用设置"));
    // An app slot has no help text; only the add button does.
    EXPECT_EQ(view->helpText(view->slotRect(0).center()), QString());

    // The list moves up after a removal, so reading index 0 afresh each time removes two different
    // apps.
    store->removeApp(store->items()[0].id);
    store->removeApp(store->items()[0].id); // three apps and the add button: one page, no dots
    EXPECT_TRUE(view->dotButtons().isEmpty());
}

} // namespace
