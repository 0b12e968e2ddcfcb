#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardStore.h"
#include "island/paint_test_support.h"
#include "island/view_model_support.h"
#include "island/geometry/IslandShellReach.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandShellPresentation.h"
#include "island/views/IslandTopBarButtons.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "platform/testing/FakeAppearanceSource.h"
#include "platform/testing/FakeAudioOutputMute.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/FakePowerSource.h"
#include "platform/testing/FakeSystemClipboard.h"
#include "shelf/FileDataProvider.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using Phase = IslandPresentationPhase;
using Tab = IslandTopTab;

namespace {

class RootViewWidgetTest : public ViewModelFixture {
public:
    IslandRootView &makeView(bool live = true, std::optional<IslandPreviewOverride> override = std::nullopt)
    {
        make(live);
        IslandRootViewSources sources;
        sources.powerSource = &power;
        sources.outputMute = &mute;
        view = std::make_unique<IslandRootView>(vm(), *settings, IslandRootViewSamples(), override, sources);
        view->state().onOpenSettings = [this] { ++settingsOpened; };
        view->state().onOpenFeedback = [this] { ++feedbackOpened; };
        view->resize(1200, 320);
        view->setPanel(&panel);
        view->show();
        advance(0);
        return *view;
    }
    ~RootViewWidgetTest() override { view.reset(); }

    QPoint capsuleCentre() const { return view->currentFrame().capsuleRect.center().toPoint(); }
    void click(QWidget *widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
    void clickButton(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    // The view in `window` (as the panel's surface), clicked open and played
    // for `seconds`.
    IslandRootView &openInWindow(QWidget &window, double seconds)
    {
        settings->island().setExpansionMode(IslandExpansionMode::click);
        auto &v = makeView();
        window.resize(v.size());
        v.setParent(&window);
        window.show();
        v.show();
        advance(0);
        click(&v, capsuleCentre());
        advance(seconds);
        QCoreApplication::processEvents();
        return v;
    }

    FakePowerSource power;
    FakeAudioOutputMute mute;
    FakeIslandPanelWindow panel;
    std::unique_ptr<IslandRootView> view;
    int settingsOpened = 0;
    int feedbackOpened = 0;
};

QStringList texts(const QMenu &menu)
{
    QStringList out;
    for (QAction *action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

TEST_F(RootViewWidgetTest, AClickOnTheCapsuleOpensTheIslandIntoItsTopBarAndHomeTab)
{
    settings->island().setExpansionMode(IslandExpansionMode::click);
    auto &v = makeView();
    EXPECT_EQ(v.expandedIsland(), nullptr);
    click(&v, capsuleCentre());
    advance(3);
    ASSERT_EQ(vm().presentationPhase(), Phase::expanded);
    ExpandedIslandView *island = v.expandedIsland();
    ASSERT_NE(island, nullptr);
    EXPECT_TRUE(island->isVisible());
    EXPECT_FALSE(island->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(island->tabButton(Tab::home)->isSelected());
    EXPECT_EQ(island->pageTab(), Tab::home);
    EXPECT_TRUE(island->topBarMaterialization()->isVisible());
    EXPECT_EQ(island->topBarMaterialization()->visibility(), 1);
    // The column hangs from the top centre at the home tab's size.
    EXPECT_EQ(QRect(island->mapTo(&v, QPoint(0, 0)), island->size()), QRect(150, 0, 900, 171));
}

// Hover opening may wait (for a fresh entry after a drop); a click on the
// closed capsule opens it all the same.
TEST_F(RootViewWidgetTest, WithHoverOpeningAClickOnTheCapsuleOpensItToo)
{
    settings->island().setExpansionMode(IslandExpansionMode::hover);
    auto &v = makeView();
    click(&v, capsuleCentre());
    advance(3);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

TEST_F(RootViewWidgetTest, TabsSwitchPagesAndThePinKeepsTheIslandOpen)
{
    auto &v = makeView();
    openAndSettle();
    advance(0);
    ExpandedIslandView *island = v.expandedIsland();
    ASSERT_NE(island, nullptr);

    clickButton(island->tabButton(Tab::files));
    EXPECT_EQ(vm().selectedTopTab(), Tab::files);
    EXPECT_EQ(island->pageTab(), Tab::files);
    EXPECT_TRUE(island->tabButton(Tab::files)->isSelected());
    EXPECT_FALSE(island->tabButton(Tab::home)->isSelected());
    // The new page fades in 0.4 s later over 0.18 s.
    advance(0.39);
    EXPECT_EQ(vm().contentRevealProgress(), 0);
    advance(0.3);
    EXPECT_EQ(vm().contentRevealProgress(), 1);
    EXPECT_EQ(island->pageMaterialization()->effect()->opacity(), 1);

    clickButton(island->pinButton());
    EXPECT_TRUE(vm().hoverPin().isPinned());
    EXPECT_TRUE(island->pinButton()->isPinned());
    // A click beside the island does not collapse a pinned island.
    click(&v, QPoint(5, 300));
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);

    clickButton(island->pinButton());
    vm().hoverPin().cancelScheduledCollapse();
    click(&v, QPoint(5, 300));
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(v.expandedIsland(), nullptr);
}

// The clipboard tab's page and its cards are made once: closing and opening
// the island, or leaving the tab and coming back, shows the same widgets,
// which follow the history meanwhile and start each opening as a new page.
TEST_F(RootViewWidgetTest, TheClipboardPageAndItsCardsStayFromOneOpeningToTheNext)
{
    FakeSystemClipboard clipboard;
    std::unique_ptr<AutoPasteService> desktop = AutoPasteService::create();
    ClipboardAutoPaster autoPaster{*desktop};
    ClipboardStore store(folder.filePath(QStringLiteral("ClipboardHistory")), *defaults,
                         ClipboardStore::Services{&clipboard});
    const auto record = [&store](const QString &text) {
        store.recordText(text, {}, {}, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    };
    for (const char *text : {"alpha", "beta", "gamma"})
        record(QString::fromLatin1(text));
    ExpandedIslandView::setPageFactory(Tab::clipboard, ExpandedIslandView::clipboardPageFactory(store, autoPaster, {}),
                                       ExpandedIslandView::clipboardPageKeeping());
    // The view (and the page it keeps) goes before the history it shows.
    struct Teardown {
        std::unique_ptr<IslandRootView> &view;
        ClipboardStore &store;
        ~Teardown()
        {
            view.reset();
            ExpandedIslandView::setPageFactory(Tab::clipboard, {});
            store.shutdown();
        }
    } teardown{view, store};

    auto &v = makeView();
    vm().selectTopTab(Tab::clipboard);
    openAndSettle();
    const auto page = [&v]() -> ClipboardIslandPageView * {
        ExpandedIslandView *island = v.expandedIsland();
        return island ? qobject_cast<ClipboardIslandPageView *>(island->page()) : nullptr;
    };
    QPointer<ClipboardIslandPageView> first = page();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->cards().size(), 3);
    QList<QPointer<ClipboardIslandGridCard>> cards;
    for (ClipboardIslandGridCard *card : first->cards())
        cards << card;
    // What this opening leaves behind: a search and a chip (both still
    // showing every record).
    first->state().setSearchText(QStringLiteral("a"));
    first->state().setFilterMode(ClipboardFilterMode::text);
    EXPECT_EQ(first->cards().size(), 3);

    const auto close = [&] {
        click(&v, QPoint(5, 300));
        advance(2);
        ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
        ASSERT_EQ(v.expandedIsland(), nullptr);
    };
    close();
    // The history changes while the island is closed.
    record(QStringLiteral("delta"));
    EXPECT_FALSE(first.isNull());

    openAndSettle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page(), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->state().isActive());
    EXPECT_EQ(first->state().searchText(), QString());
    EXPECT_EQ(first->state().filterMode(), ClipboardFilterMode::all);
    EXPECT_EQ(first->searchField()->lineEdit()->text(), QString());
    const QList<ClipboardIslandGridCard *> shown = first->cards();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.first()->item().textContent, QStringLiteral("delta"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(cards[i].isNull()) << i;
        EXPECT_EQ(shown.at(i + 1), cards[i].data()) << i;
    }

    // Another tab and back: still the same page.
    clickButton(v.expandedIsland()->tabButton(Tab::home));
    advance(1);
    EXPECT_FALSE(first.isNull());
    EXPECT_FALSE(first->state().isActive());
    clickButton(v.expandedIsland()->tabButton(Tab::clipboard));
    advance(1);
    EXPECT_EQ(page(), first.data());
    EXPECT_TRUE(first->state().isActive());
}

// The tab buttons ease their symbols' colour on every frame of a switch or a
// hover: the drawn symbols are kept once, whatever the frame's opacity.
TEST_F(RootViewWidgetTest, SwitchingTabsAndPassingOverThemAddsNoDrawnSymbolsAfterTheFirstRound)
{
    auto &v = makeView();
    openAndSettle();
    ExpandedIslandView *island = v.expandedIsland();
    ASSERT_NE(island, nullptr);
    const auto play = [&] {
        for (int frame = 0; frame < 30; ++frame) {
            advance(1.0 / 60);
            island->topBar()->grab();
        }
    };
    const auto round = [&] {
        for (Tab tab : {Tab::applications, Tab::files, Tab::clipboard, Tab::home}) {
            clickButton(island->tabButton(tab));
            play();
        }
        // A pointer passing over the buttons.
        for (Tab tab : {Tab::home, Tab::applications, Tab::files, Tab::clipboard}) {
            TopTabButton *button = island->tabButton(tab);
            const QPointF centre = QRectF(button->rect()).center();
            QEnterEvent enter(centre, button->mapTo(button->window(), centre), button->mapToGlobal(centre));
            QCoreApplication::sendEvent(button, &enter);
            play();
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
            play();
        }
    };
    round();
    const int entries = SymbolRegistry::cacheUsage().entries;
    round();
    round();
    EXPECT_EQ(SymbolRegistry::cacheUsage().entries, entries);
}

TEST_F(RootViewWidgetTest, WithoutThePinButtonTheGearKeepsTheTrailingEdge)
{
    settings->general().setShowPinButton(false);
    auto &v = makeView();
    openAndSettle();
    advance(0);
    ExpandedIslandView *island = v.expandedIsland();
    EXPECT_FALSE(island->pinButton()->isVisibleTo(island));
    EXPECT_EQ(island->settingsButton()->geometry().right() + 1, 900 - 32);
    clickButton(island->settingsButton());
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(RootViewWidgetTest, ThePanelTakesClicksOnlyOnTheIsland)
{
    auto &v = makeView();
    const QPointF centre = v.currentFrame().capsuleRect.center();
    EXPECT_TRUE(panel.inputShape().contains(centre));
    EXPECT_FALSE(panel.inputShape().contains(QPointF(5, 5)));
    EXPECT_FALSE(panel.inputShape().contains(QPointF(600, 100)));

    openAndSettle();
    advance(0);
    EXPECT_TRUE(panel.inputShape().contains(QPointF(600, 100)));
    EXPECT_FALSE(panel.inputShape().contains(QPointF(151, 169))); // outside the rounded corner
    EXPECT_FALSE(panel.outline.isEmpty());

    // Content hanging below the shell: the whole frame takes clicks.
    vm().setExpandedContentOverflowHeight(30);
    advance(0);
    EXPECT_TRUE(panel.inputShape().contains(QPointF(151, 169)));
    EXPECT_TRUE(panel.inputShape().contains(QPointF(600, 190)));

    // Extra area while a drag is on.
    QPainterPath extra;
    extra.addRect(0, 0, 40, 40);
    v.setAdditionalInputShape(extra);
    EXPECT_TRUE(panel.inputShape().contains(QPointF(5, 5)));
}

TEST_F(RootViewWidgetTest, TheContextMenuOffersItsItemsOnlyOnTheOpenLiveIsland)
{
    auto &v = makeView();
    EXPECT_EQ(v.makeContextMenu(), nullptr); // collapsed
    vm().toggleExpandedByClick();
    advance(0.2);
    EXPECT_EQ(v.makeContextMenu(), nullptr); // opening
    advance(3);

    std::unique_ptr<QMenu> menu(v.makeContextMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(*menu), (QStringList{"打开设置", "固定展开", "选择语言", "—", "退出 Tarrowin"}));
    const QMenu *languages = menu->actions().at(2)->menu();
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(texts(*languages), (QStringList{"中文", "English"}));
    EXPECT_FALSE(languages->actions().at(0)->icon().isNull()); // the current language's checkmark
    EXPECT_TRUE(languages->actions().at(1)->icon().isNull());

    // Choosing English (twice: the same value is written again).
    QSignalSpy languageWrites(&settings->general(), &GeneralSettings::languageChanged);
    languages->actions().at(1)->trigger();
    languages->actions().at(1)->trigger();
    EXPECT_EQ(settings->general().language(), IslandLanguage::english);
    EXPECT_EQ(languageWrites.count(), 2);

    // "打开设置" keeps the island open while a collapse is scheduled.
    vm().hoverPin().scheduleCollapse(0.5);
    ASSERT_TRUE(vm().hoverPin().hasScheduledCollapse());
    menu->actions().at(0)->trigger();
    EXPECT_FALSE(vm().hoverPin().hasScheduledCollapse());
    EXPECT_EQ(settingsOpened, 1);

    menu->actions().at(1)->trigger();
    EXPECT_TRUE(vm().hoverPin().isPinned());
    std::unique_ptr<QMenu> pinned(v.makeContextMenu());
    EXPECT_EQ(pinned->actions().at(1)->text(), QStringLiteral("取消固定展开"));
    pinned->actions().at(1)->trigger();
    EXPECT_FALSE(vm().hoverPin().isPinned());
    advance(3); // unpinning collapses after the usual delay
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
}

// The symbols of the island's menus show on the menu's ground in either
// scheme, also when the scheme changes while a menu is open.
TEST_F(RootViewWidgetTest, TheMenusSymbolsShowInEitherSchemeAndFollowASwitch)
{
    FakeAppearanceSource appearance(ColorSchemePreference::light);
    Theme::instance();
    auto &v = makeView();
    openAndSettle();
    const auto expectVisibleIcons = [](QMenu &menu, const char *when) {
        for (QAction *action : menu.actions()) {
            if (action->icon().isNull() || action->objectName() == QStringLiteral("destructive"))
                continue;
            EXPECT_GT(TestSupport::menuIconContrast(menu, action), 120) << action->text().toStdString() << ", " << when;
            QMenu *submenu = action->menu();
            for (QAction *choice : submenu ? submenu->actions() : QList<QAction *>()) {
                if (!choice->icon().isNull()) {
                    EXPECT_GT(TestSupport::menuIconContrast(*submenu, choice), 120)
                        << choice->text().toStdString() << ", " << when;
                }
            }
        }
    };
    for (const auto &[first, then] : {std::pair{ColorSchemePreference::light, ColorSchemePreference::dark},
                                     std::pair{ColorSchemePreference::dark, ColorSchemePreference::light}}) {
        appearance.setColorSchemePreference(first);
        std::unique_ptr<QMenu> menu(v.makeContextMenu());
        ASSERT_NE(menu, nullptr);
        std::unique_ptr<QMenu> gears(v.expandedIsland()->settingsButton()->makeContextMenu(nullptr));
        expectVisibleIcons(*menu, "as built");
        expectVisibleIcons(*gears, "as built");
        appearance.setColorSchemePreference(then);
        expectVisibleIcons(*menu, "after a switch");
        expectVisibleIcons(*gears, "after a switch");
    }
}

// Pinned from a menu that outlived the island (it closed behind the menu):
// the island opens with its tabs and cards, not as an empty shell.
TEST_F(RootViewWidgetTest, PinningAClosedIslandShowsItsContent)
{
    auto &v = makeView();
    vm().toggleExpandedByClick();
    advance(3);
    std::unique_ptr<QMenu> menu(v.makeContextMenu());
    ASSERT_NE(menu, nullptr);
    vm().collapse();
    advance(3);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
    ASSERT_EQ(v.expandedIsland(), nullptr);

    menu->actions().at(1)->trigger(); // "固定展开"
    advance(1);
    EXPECT_TRUE(vm().hoverPin().isPinned());
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    ASSERT_NE(v.expandedIsland(), nullptr) << "the content is mounted";
    EXPECT_TRUE(v.expandedIsland()->isVisible());
    EXPECT_TRUE(v.expandedIsland()->tabButton(Tab::home)->isVisible());
}

TEST_F(RootViewWidgetTest, TheSettingsPreviewOffersNoMenuAndRunsNothing)
{
    auto &v = makeView(false, IslandPreviewOverride());
    vm().toggleExpandedByClick();
    advance(3);
    EXPECT_EQ(v.makeContextMenu(), nullptr);
    ASSERT_NE(v.expandedIsland(), nullptr);
    EXPECT_FALSE(v.expandedIsland()->state().runtimeIsActive());
    EXPECT_FALSE(v.state().batteryProvider().isPolling());
}

TEST_F(RootViewWidgetTest, TheGearsMenuOffersFeedbackAndQuitting)
{
    auto &v = makeView();
    openAndSettle();
    std::unique_ptr<QMenu> menu(v.expandedIsland()->settingsButton()->makeContextMenu(nullptr));
    EXPECT_EQ(texts(*menu), (QStringList{"问题反馈", "—", "退出 Tarrowin"}));
    menu->actions().at(0)->trigger();
    EXPECT_EQ(feedbackOpened, 1);
    EXPECT_EQ(v.expandedIsland()->settingsButton()->toolTip(), QStringLiteral("设置"));
}

TEST_F(RootViewWidgetTest, TheTopBarAppearsWithTheFirstRevealedItem)
{
    auto &v = makeView();
    vm().toggleExpandedByClick();
    advance(0.45);
    ExpandedIslandView *island = v.expandedIsland();
    ASSERT_NE(island, nullptr);
    EXPECT_EQ(vm().visibleCardCount(), 0);
    EXPECT_FALSE(island->topBarMaterialization()->isVisible());
    EXPECT_TRUE(island->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(island->testAttribute(Qt::WA_TransparentForMouseEvents)); // still opening
    advance(3);
    EXPECT_TRUE(island->topBarMaterialization()->isVisible());
    EXPECT_FALSE(island->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(RootViewWidgetTest, AShelfReloadOfTheOpenIslandReachesTheRootViewsShelfModel)
{
    settings->island().setExpansionMode(IslandExpansionMode::click);
    auto &v = makeView();
    click(&v, capsuleCentre());
    advance(3);
    ASSERT_NE(v.expandedIsland(), nullptr);
    FileDataProvider &shelf = v.state().fileDataProvider();
    const quint64 generation = shelf.loadGeneration();
    emit v.expandedIsland()->state().fileReloadRequested();
    EXPECT_EQ(shelf.loadGeneration(), generation + 1);
    EXPECT_EQ(&v.state().fileDataProvider(), &shelf) << "one model for the view's life";
}

// Early in the opening the content's column is far wider than the shell
// clipping it. A frame repaints the shell where it was and is; the clip
// following the outline repaints nothing of the column beyond it.
TEST_F(RootViewWidgetTest, AFrameOfTheOpeningRepaintsAroundTheShellOnly)
{
    QWidget window;
    auto &v = openInWindow(window, 0.04); // early in the opening
    ASSERT_TRUE(v.expandedIsland());
    ASSERT_TRUE(v.currentFrame().clips);
    for (int frame = 0; frame < 3; ++frame) {
        PaintCounter counter;
        v.installEventFilter(&counter);
        const QRectF before = v.currentFrame().outline.boundingRect();
        advance(1.0 / 60);
        QCoreApplication::processEvents();
        v.removeEventFilter(&counter);
        const QRectF after = v.currentFrame().outline.boundingRect();
        ASSERT_NE(after, before) << "the shell moved";
        ASSERT_LT(after.width(), 700) << "still narrower than the column: " << after.width();
        // The panel is cut to the outline: its softened edge and a pixel.
        const int reach = 2 + 1;
        const QRect around = before.united(after).toAlignedRect().adjusted(-reach, -reach, reach, reach);
        EXPECT_TRUE((counter.painted - QRegion(around)).isEmpty())
            << "painted beyond the shell: " << (counter.painted - QRegion(around)).boundingRect().width();
    }
    v.setParent(nullptr);
}

// The panel is cut to the island's outline. Without a compositing manager
// nothing beyond it shows and the screen's copy leaves the shadow out; under
// one (which keeps a pixel beyond the cut) it is drawn, and a picture of the
// view always has it.
TEST_F(RootViewWidgetTest, TheShadowIsLeftOutOnlyWhereTheScreenCannotShowIt)
{
    panel.compositing = false;
    QWidget window;
    auto &v = openInWindow(window, 3);
    const QRectF outline = v.currentFrame().outline.boundingRect();
    const QPoint below(int(outline.center().x()), int(std::ceil(outline.bottom())) + 6);
    const QPoint clear(5, v.height() - 5);
    ASSERT_FALSE(v.currentFrame().outline.contains(below));
    const auto onScreen = [&] {
        window.repaint();
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        return std::pair(shot.pixel(below), shot.pixel(clear));
    };
    const QImage picture = v.grab().toImage();
    EXPECT_NE(picture.pixel(below), picture.pixel(clear)) << "the view's picture has its shadow";
    const auto [shown, background] = onScreen();
    EXPECT_EQ(shown, background) << "no shadow where the screen cannot show it";

    panel.compositing = true;
    emit panel.compositingChanged(true);
    advance(0);
    const auto [composited, backdrop] = onScreen();
    EXPECT_NE(composited, backdrop) << "a compositing manager shows the shadow's pixel beyond the cut";
    v.setParent(nullptr);
}

// The window paints a frame's content and its shell together: a paint asked
// for in the turn the shell moved lays the island out first, and the shell's
// own repaint comes with it, not as a second paint.
TEST_F(RootViewWidgetTest, APaintInTheTurnOfAShellMoveShowsTheMovedShellOnce)
{
    QWidget window;
    auto &v = openInWindow(window, 0.12); // mid-opening
    ASSERT_TRUE(v.expandedIsland());

    PaintCounter counter;
    v.installEventFilter(&counter);
    // The shell jumps to its end; in the same turn a card asks for a paint.
    const QPainterPath before = panel.outline;
    v.presentation().settleAll();
    const IslandShellGeometry::Frame settled = v.currentFrame();
    v.expandedIsland()->update();
    // The window's paint comes before the scheduler's next turn.
    QCoreApplication::processEvents();
    EXPECT_NE(panel.outline, before);
    EXPECT_EQ(counter.paints, 1);
    EXPECT_TRUE(counter.painted.contains(settled.outline.boundingRect().toAlignedRect().adjusted(1, 1, -1, -1)));
    advance(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1) << "no second paint for the same frame";
    v.removeEventFilter(&counter);
    v.setParent(nullptr);
}

// A change the shell does not draw (content fading in over it) leaves a
// shell at rest unpainted; a change of its outline repaints it.
TEST_F(RootViewWidgetTest, AShellAtRestIsRepaintedOnlyWhenWhatItDrawsChanges)
{
    QWidget window;
    auto &v = openInWindow(window, 3);
    ASSERT_TRUE(v.expandedIsland());

    PaintCounter counter;
    v.installEventFilter(&counter);
    emit v.presentation().changed();
    advance(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    click(&v, QPoint(5, 300)); // beside the island: it collapses
    advance(0.1);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    v.removeEventFilter(&counter);
    v.setParent(nullptr);
}

} // namespace
