#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include "core/settings/FileDataLocation.h"

#include "pointer_x11_support.h"

using Phase = IslandPresentationPhase;

namespace {

class IslandHoverX11Test : public IslandX11Fixture {
protected:
    // Opens the island by resting on the capsule; leaves the pointer on the shell.
    void openByHover()
    {
        moveMouseTo(capsule().center(), 3);
        ASSERT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
        clock.advance(3);
        ASSERT_EQ(vm().presentationPhase(), Phase::expanded);
        moveMouseTo(shell().center());
        ASSERT_EQ(vm().presentationPhase(), Phase::expanded);
    }
    QPointF farAway() { return QPointF(300, 700); }
};

TEST_F(IslandHoverX11Test, HoverStartsOnTheOutlineAndNotOnATransparentCorner)
{
    start();
    const QRectF c = capsule();
    // The floating pill's lower corners are transparent.
    for (const QPointF corner : {QPointF(c.left() + 1, c.bottom() - 1), QPointF(c.right() - 1, c.bottom() - 1)}) {
        moveMouseTo(farAway());
        moveMouseTo(corner);
        EXPECT_TRUE(tracker().isMouseInsidePanel());
        EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::idle);
        clock.advance(1);
        EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    }
    moveMouseTo(c.center());
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
    clock.advance(settings().island().hoverExpansionDelay() + 0.01);
    EXPECT_NE(vm().presentationPhase(), Phase::collapsed);
    clock.advance(3);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

TEST_F(IslandHoverX11Test, LeavingTheOpenIslandCollapsesItAtOnceUnlessPinned)
{
    start();
    settings().island().setCloseDelay(2);
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        openByHover();
        if (pinned)
            vm().hoverPin().togglePin();
        moveMouseTo(farAway(), 2);
        EXPECT_EQ(vm().presentationPhase(), pinned ? Phase::expanded : Phase::hidingContent);
        if (pinned) {
            vm().hoverPin().togglePin();
            vm().collapse();
        }
        clock.advance(3);
        ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
    }
}

TEST_F(IslandHoverX11Test, TheTabSwitchCorridorKeepsAStraightMoveAndNotADetour)
{
    start();
    // Every module on the home tab makes it wider than the files tab.
    for (auto setter : {&HomeSettings::setShowWeatherModule, &HomeSettings::setShowTodoModule,
                        &HomeSettings::setShowMediaModule, &HomeSettings::setShowQuickAppsModule,
                        &HomeSettings::setShowShortcutsModule, &HomeSettings::setShowImageCardModule,
                        &HomeSettings::setShowDeviceInfoModule})
        (settings().home().*setter)(true);
    clock.runPending();
    const QSizeF wide = IslandShellLayout::contentSize(settings(), IslandTopTab::home);
    const QSizeF narrow = IslandShellLayout::contentSize(settings(), IslandTopTab::files);
    ASSERT_GT(wide.width(), narrow.width() + 60);

    for (const bool detour : {false, true}) {
        SCOPED_TRACE(detour ? "detour" : "straight");
        openByHover();
        const QRectF oldShell = shell();
        const QRectF newShell = qtRect(tracker().interactiveShellRect(narrow));
        // On the old shell near its top, right of where the new one will end.
        const QPointF origin(newShell.right() + (oldShell.right() - newShell.right()) / 2, oldShell.top() + 20);
        moveMouseTo(origin, 2);
        // The tab button is pressed.
        vm().selectTopTab(IslandTopTab::files);
        clock.runPending();
        ASSERT_TRUE(tracker().tabTransitionOwnership());
        clock.advance(1.5);
        if (detour) {
            moveMouseTo(origin + QPointF(-4, 80));
            EXPECT_EQ(vm().presentationPhase(), Phase::hidingContent);
        } else {
            moveMouseTo(QPointF(newShell.right() - 10, origin.y()), 4);
            EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
            moveMouseTo(farAway(), 2);
        }
        clock.advance(3);
        ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
        vm().selectTopTab(IslandTopTab::home);
        clock.runPending();
    }
}

TEST_F(IslandHoverX11Test, AHeldButtonSuppressesHover)
{
    start();
    press();
    moveMouseTo(capsule().center(), 3);
    clock.advance(1);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::idle);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    release();
    moveMouseTo(capsule().center() + QPointF(2, 0));
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview) << "hover resumes once the button is up";
}

TEST_F(IslandHoverX11Test, AClickOutsideAfterAnAlertCollapsesTheIsland)
{
    start();
    openByHover();
    // The alert takes the pointer away from the island while it is up.
    alerts.whileShown = [this](const AlertContent &) { moveMouseTo(farAway(), 2); };
    vm().relay().presentStandaloneAlert(QStringLiteral("文件已在文档中"), QStringLiteral("“a.txt”已经在文档（FileData）中，无需重复存入。"),
                                QStringLiteral("知道了"));
    clock.runPending();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(controller->isPostAlertHoldActive());
    // Moving about does not close it; a click elsewhere does.
    moveMouseTo(farAway() + QPointF(30, 10));
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    click();
    EXPECT_TRUE(waitFor([this] { return vm().presentationPhase() == Phase::hidingContent; }));
    EXPECT_FALSE(controller->isPostAlertHoldActive());
}

TEST_F(IslandHoverX11Test, ExploreAuthorisationPrompt)
{
    start();
    settings().home().setFileDataLocation(FileDataLocation());
    openByHover();
    vm().selectTopTab(IslandTopTab::files);
    play(1);
    moveMouseTo(shell().center());
    ASSERT_EQ(vm().presentationPhase(), Phase::expanded);
    bool answered = false;
    QTimer hand;
    hand.setInterval(20);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || answered)
            return;
        auto *box = dialog->findChild<QDialogButtonBox *>();
        if (!box)
            return;
        QPushButton *accept = nullptr;
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                accept = qobject_cast<QPushButton *>(b);
        if (!accept || !accept->isEnabled())
            return;
        answered = true;
        const QPoint at = accept->mapToGlobal(accept->rect().center());
        fprintf(stderr, "dialog up; accept at %d,%d\n", at.x(), at.y());
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(100);
        xdotool({"click", "1"});
    });
    hand.start();
    vm().relay().requestFileDataAuthorization(true);
    const bool done = waitFor([&] { return answered && !QApplication::activeModalWidget(); }, 20000);
    fprintf(stderr, "done=%d authorised=%d\n", done, settings().home().fileDataLocation().hasAuthorization());
    for (int i = 0; i < 5; ++i) {
        play(0.2);
        fprintf(stderr, "phase=%d hold=%d inside=%d modal=%d pointer=%g,%g\n", int(vm().presentationPhase()),
                controller->isPostAlertHoldActive(), tracker().isMouseInsidePanel(),
                controller->isPresentingStandaloneAlert(), pointer->position().x(), pointer->position().y());
    }
    moveMouseTo(farAway(), 2);
    play(1);
    fprintf(stderr, "after move: phase=%d hold=%d\n", int(vm().presentationPhase()), controller->isPostAlertHoldActive());
    click();
    play(1);
    fprintf(stderr, "after click: phase=%d hold=%d\n", int(vm().presentationPhase()), controller->isPostAlertHoldActive());
}

TEST_F(IslandHoverX11Test, APointerAlreadyOnTheCapsuleWhenItAppearsStartsTheHover)
{
    // The pointer rests where the capsule is about to appear (the user
    // started Tarrowin and went for the island at once): no move follows.
    moveMouseTo(QPointF(QGuiApplication::primaryScreen()->geometry().center().x(), 10), 3);
    start();
    ASSERT_TRUE(capsule().contains(QPointF(mouseLocation()))) << "the capsule appeared under the pointer";
    EXPECT_TRUE(playUntil([this] { return vm().hoverPin().hoverPhase() != IslandHoverPhase::idle; }, 1));
    clock.advance(3);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

TEST_F(IslandHoverX11Test, ComingBackOntoTheCapsuleWhileTheIslandClosesOpensItOnceClosed)
{
    start();
    openByHover();
    // Off the island (it starts closing at once) and straight back onto the capsule.
    moveMouseTo(farAway(), 2);
    ASSERT_EQ(vm().presentationPhase(), Phase::hidingContent);
    moveMouseTo(capsule().center(), 2);
    // The pointer rests on the capsule while the close ends.
    EXPECT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::collapsed; }, 2));
    EXPECT_TRUE(playUntil([this] { return vm().hoverPin().hoverPhase() == IslandHoverPhase::preview; }, 1))
        << "hover phase " << int(vm().hoverPin().hoverPhase());
    clock.advance(3);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
}

} // namespace
