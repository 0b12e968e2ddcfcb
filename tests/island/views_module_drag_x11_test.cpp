#include "pointer_x11_support.h"

#include "island/views/ExpandedIslandView.h"
#include "island/views/HomeModulePage.h"
#include "island/views/IslandRootView.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleDragController.h"
#include "island/views/ModuleRowDragGesture.h"
#include "island/views/ModuleRowView.h"
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "nowplaying/MusicPlaybackControls.h"
#include "platform/testing/FakeMprisPlayer.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QThreadPool>
#include <QWheelEvent>

using M = IslandPanelModule;

namespace {

// Reordering the home row on the X server: xdotool presses, holds and drags
// a card; every delay and frame runs on the virtual clock.
class ModuleDragX11Test : public IslandX11Fixture {
protected:

    QPointF globalAt(QWidget *widget, QPointF local) { return QPointF(widget->mapToGlobal(local.toPoint())); }
    QPointF globalCentre(QWidget *widget) { return globalAt(widget, widget->rect().center()); }

};

// Counts the wheel events Qt delivers anywhere.
class WheelCounter final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ++count;
        return false;
    }
};

TEST_F(ModuleDragX11Test, HoldingAndDraggingTheMediaCardPastTheWeatherCardStoresTheNewOrder)
{
    constexpr qint64 second = 1'000'000;
    auto player = std::make_unique<FakeMprisPlayer>(QStringLiteral("vlc"));
    ASSERT_TRUE(player->isRegistered());
    player->setPlaybackStatus(QStringLiteral("Playing"));
    player->setTrack(QStringLiteral("/track/1"), QStringLiteral("Song A"), {QStringLiteral("Singer B")},
                     QStringLiteral("Album"), 200 * second, QString());
    player->setPositionMicroseconds(20 * second);

    start();
    settings().home().setShowWeatherModule(true);
    settings().home().setShowMediaModule(true);
    settings().home().setShowTodoModule(false);
    // More cards than fit: the row could scroll sideways.
    settings().home().setShowDeviceInfoModule(true);
    settings().home().setShowImageCardModule(true);
    settings().home().setShowQuickAppsModule(true);
    settings().home().setShowShortcutsModule(true);
    settings().island().setExpandedWidthLimit(1000);
    moveMouseTo(capsule().center(), 3);
    playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; });
    ASSERT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
    play(0.5);
    auto *home = qobject_cast<HomeModulePage *>(root().expandedIsland()->page());
    ASSERT_NE(home, nullptr);
    ModuleRowView *row = home->row();
    ASSERT_EQ(row->modules().mid(0, 2), (QList<M>{M::weather, M::media}));
    auto *card = qobject_cast<MusicLyricsPlaybackCard *>(row->slot(M::media)->content());
    ASSERT_NE(card, nullptr);
    auto settle = [&](const std::function<bool()> &condition) {
        return QTest::qWaitFor(
            [&] {
                clock.advance(1.0 / 60);
                TestSupport::waitForBackgroundWork(5);
                return condition();
            }, TestSupport::eventBoundMs);
    };
    ASSERT_TRUE(settle([&] { return !card->showsIdleCard() && card->titleText() == QStringLiteral("Song A"); }));
    play(0.3);

    // A quick click on a button inside a card still reaches it.
    moveMouseTo(globalCentre(card->playPauseButton()), 2);
    click();
    ASSERT_TRUE(settle([&] { return player->callMembers().contains(QStringLiteral("PlayPause")); }));
    ModuleDragController &drag = root().state().moduleDragController();
    EXPECT_FALSE(drag.isDragging());

    // Press the media card's top and hold it past the long press.
    ModuleCardSlot *media = row->slot(M::media);
    ModuleCardSlot *weather = row->slot(M::weather);
    const QPointF grip = globalAt(media, QPointF(media->width() / 2.0, 14));
    moveMouseTo(grip, 2);
    press();
    // The hold starts when the card gets the press, not when the server has it.
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); }));
    play(0.35);
    ASSERT_TRUE(home->dragGesture()->isArmed());
    // Dragged left by the distance between the two cards' centres.
    const double shift = globalCentre(media).x() - globalCentre(weather).x();
    moveMouseTo(grip - QPointF(shift / 3, 0), 1);
    ASSERT_TRUE(waitFor([&] { return drag.isDragging(); }));
    EXPECT_NE(QWidget::mouseGrabber(), nullptr) << "the pointer is grabbed while dragging";
    moveMouseTo(grip - QPointF(shift, 0), 3);
    play(0.3);
    EXPECT_EQ(drag.targetIndex(), 0);
    screenshot(QStringLiteral("module_drag_in_progress.png"));

    // A wheel notch during the drag does not move the row.
    ASSERT_TRUE(row->isOverflowing());
    WheelCounter wheels;
    qApp->installEventFilter(&wheels);
    const int offset = row->scrollOffset();
    xdotool({"click", "5"});
    EXPECT_TRUE(waitFor([&] { return wheels.count > 0; }));
    qApp->removeEventFilter(&wheels);
    EXPECT_EQ(row->scrollOffset(), offset);
    EXPECT_TRUE(drag.isDragging());

    release();
    ASSERT_TRUE(waitFor([&] { return !drag.isDragging(); }));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the grab ends with the drag";
    const QList<M> order = IslandShellLayout::visibleModules(settings());
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order.mid(0, 2), (QList<M>{M::media, M::weather}));
    play(0.5);
    EXPECT_EQ(row->modules().mid(0, 2), (QList<M>{M::media, M::weather}));
}

} // namespace
