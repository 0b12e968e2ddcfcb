#include <QPointer>
#include <QDir>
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

// "授权默认目录" on the files page opens the folder dialog (the real one,
// modal, above the island). Once it is gone the island follows the
// post-modal rule: answered with the pointer away, the island is held open
// until a click elsewhere; answered from the keyboard with the pointer still
// on the island, leaving it collapses the island.
TEST_F(IslandHoverX11Test, AfterTheFolderPromptTheIslandCollapsesByTheUsualRules)
{
    start();
    for (const bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "answered with Return on the island" : "answered with a click on the dialog");
        settings().home().setFileDataLocation(FileDataLocation());
        openByHover();
        vm().selectTopTab(IslandTopTab::files);
        play(1);
        QAbstractButton *authorise = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QAbstractButton *b : root().findChildren<QAbstractButton *>())
                if (b->text() == QString::fromUtf8("授权默认目录") && b->isVisible())
                    authorise = b;
            return authorise != nullptr;
        }));
        moveMouseTo(globalCentre(authorise), 3);
        // The hand answers the dialog once it is up: on its accept button, or
        // with Return where the pointer is.
        bool answered = false;
        QTimer hand;
        hand.setInterval(20);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            QPointer<QDialog> dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            auto *box = dialog && dialog->isVisible() ? dialog->findChild<QDialogButtonBox *>() : nullptr;
            QAbstractButton *accept = nullptr;
            for (QAbstractButton *b : box ? box->buttons() : QList<QAbstractButton *>())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && b->isEnabled())
                    accept = b;
            if (!accept || answered)
                return;
            answered = true;
            // The hand acts on what the screen shows: the dialog where the
            // window manager put it, holding the keyboard. (No virtual clock
            // here: the prompt runs inside one of its tasks.)
            const auto id = xcb_window_t(dialog->winId());
            const auto target = [&] { return accept->mapToGlobal(accept->rect().center()); };
            ServerView server;
            const bool ready = QTest::qWaitFor(
                [&] {
                    x11test_roundTrip();
                    xcb_connection_t *c = X11::connection();
                    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
                    const bool focused = focus && focus->focus == id;
                    std::free(focus);
                    return focused && server.windowAt(target(), id);
                },
                TestSupport::eventBoundMs);
            EXPECT_TRUE(ready) << "the dialog did not come up on the screen";
            if (ready && byKeyboard) {
                xdotool({"key", "Return"});
            } else if (ready) {
                for (int i = 4; i >= 1; --i) {
                    const QPoint from = mouseLocation();
                    const QPoint step = (target() - from) / i;
                    xdotool({"mousemove_relative", "--", QString::number(step.x()), QString::number(step.y())});
                    EXPECT_TRUE(QTest::qWaitFor([&] { return pointer->position() == QPointF(from + step); },
                                                TestSupport::eventBoundMs));
                }
                xdotool({"click", "1"});
            }
            // A dialog the hand could not answer is closed, so that the test ends.
            if (!QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, TestSupport::eventBoundMs)) {
                ADD_FAILURE() << "the dialog was not answered";
                dialog->reject();
            }
        });
        hand.start();
        click();
        ASSERT_TRUE(waitFor([&] { return answered && !QApplication::activeModalWidget()
                                         && !controller->isPresentingStandaloneAlert(); }));
        hand.stop();
        ASSERT_TRUE(settings().home().fileDataLocation().hasAuthorization());
        play(0.5);
        EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
        EXPECT_EQ(controller->isPostAlertHoldActive(), !byKeyboard);
        if (!byKeyboard) {
            // Moving about keeps it; a click elsewhere closes it.
            moveMouseTo(farAway(), 2);
            play(0.5);
            EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
            click();
        } else {
            moveMouseTo(farAway(), 2);
        }
        EXPECT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::collapsed; }));
        EXPECT_FALSE(controller->isPostAlertHoldActive());
        QDir(FileDataLocation::documentsDirectory()).removeRecursively();
    }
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
