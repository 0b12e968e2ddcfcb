// The home page's island preview on a real X server, driven by xdotool at two
// preview scales; the island's own timing runs on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QCursor>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "island/model/IslandViewModel.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandTopBarButtons.h"
#include "platform/linux/X11Connection.h"
#include "platform/testing/FakeDesktopBackgroundLocator.h"
#include "preview_support.h"
#include "settings_window_support.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/preview/HomeIslandPreviewSession.h"
#include "settingswindow/preview/HomeIslandSimulationCanvas.h"
#include "settingswindow/preview/PreviewDisplayStage.h"
#include "settingswindow/preview/SettingsIslandPreviewCard.h"
#include "settingswindow/preview/SettingsIslandPreviewDriver.h"
#include "settingswindow/preview/SettingsPreviewSamples.h"
#include "support/TestSupport.h"

namespace {

// Blocks until the tool has exited, or the time bound has passed. The X server has the input by
// then, but Qt may not yet have handled the events it causes, so callers follow up with waitFor()
// on the effect they expect.
void previewXdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(TestSupport::eventBoundMs);
}

// Width of the window that gives the preview scale: 750 → 0.73, 430 → 0.46.
class PreviewX11Test : public ::testing::TestWithParam<int> {
protected:
    // Ends with the card laid out, hover expansion on and the pointer outside the preview. The
    // cases build on this: a pointer already resting on the capsule could open the island early.
    void SetUp() override
    {
        ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
        f.settings->island().setExpansionMode(IslandExpansionMode::hover);
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        window.resize(GetParam(), 420);
        auto *layout = new QVBoxLayout(&window);
        card = new SettingsIslandPreviewCard(*f.settings, *model, SettingsPreviewSamples::sideStatusContext());
        layout->addWidget(card);
        layout->addStretch(1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventBoundMs));
        ASSERT_TRUE(waitFor([&] { return card->stage() && card->stage()->layoutNow().stageWidth > 0; }));
        // The pointer away from the preview, as Qt sees it, before each case.
        previewXdotool({"mousemove", "0", "0"});
        // QCursor::pos() tells where the pointer is, underMouse() whether Qt has handled the
        // window's leave event; the two can change at different moments, so both are awaited.
        ASSERT_TRUE(waitFor([&] { return QCursor::pos() == QPoint(0, 0) && !window.underMouse(); }))
            << "the pointer did not leave the preview";
        f.clock.advance(0.15);
    }
    void TearDown() override
    {
        // Deleting the card takes it off the window's list of children, so the window does not
        // delete it again. The events it leaves queued run while the model, settings and clock
        // still exist.
        delete card;
        QCoreApplication::processEvents();
    }

    // Each poll moves the virtual clock on by 0.01 s, so the island's timers run down while real X
    // events are being handled. With a condition that stays false it serves as a plain pause: 300
    // ms of real time at a poll about every 10 ms gives at most about 0.3 s of virtual time.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = TestSupport::eventBoundMs)
    {
        return QTest::qWaitFor(
            [&] {
                f.clock.advance(0.01);
                return condition();
            },
            timeoutMs);
    }

    IslandViewModel &vm() { return card->session()->viewModel(); }
    HomeIslandSimulationCanvas *canvas() { return card->canvas(); }

    // A point of the unscaled canvas, on the screen.
    QPoint global(QPointF canvasPoint) { return canvas()->viewport()->mapToGlobal(canvas()->viewPoint(canvasPoint).toPoint()); }
    void moveTo(QPoint at) { previewXdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}); }
    QPointF capsuleCentre() { return QPointF(canvas()->canvasWidth() / 2, vm().capsule().compactCapsuleSize().height() / 2); }

    // Members are destroyed in reverse order: the window before the model, the locator's
    // installation before the locator, and the settings fixture last, since the model and the card
    // are built on it.
    SettingsFixture f;
    ManualDecoder decoder;
    FakeDesktopBackgroundLocator locator;
    LocatorInstall install {&locator};
    std::unique_ptr<SettingsEditorModel> model;
    QWidget window;
    SettingsIslandPreviewCard *card = nullptr;
};

TEST_P(PreviewX11Test, RestingOnTheDrawnCapsuleOpensAndLeavingCollapses)
{
    const double expectedScale = GetParam() > 600 ? 0.73 : 0.46;
    EXPECT_NEAR(canvas()->scale(), expectedScale, 0.012);
    moveTo(global(capsuleCentre()));
    ASSERT_TRUE(waitFor([&] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    EXPECT_EQ(model->selectedPreviewMode(), SettingsPreviewMode::normal); // hover does not change the mode

    // A click on the drawn files tab selects it.
    ExpandedIslandView *expanded = canvas()->rootView()->expandedIsland();
    ASSERT_TRUE(expanded);
    TopTabButton *files = nullptr;
    for (TopTabButton *button : expanded->findChildren<TopTabButton *>())
        if (button->tab() == IslandTopTab::files)
            files = button;
    ASSERT_TRUE(files);
    ASSERT_TRUE(waitFor([&] { return files->isVisible(); }));
    // The button's centre in the root view's coordinates is handed to global() as a canvas point,
    // which holds as long as the root view lies unscaled at the canvas's origin.
    const QPointF inRoot = files->mapTo(canvas()->rootView(), QPointF(files->rect().center()));
    const QPoint at = global(inRoot);
    moveTo(at);
    previewXdotool({"click", "1"});
    ASSERT_TRUE(waitFor([&] { return vm().selectedTopTab() == IslandTopTab::files; }));

    // Leaving the band collapses after 0.16 s.
    moveTo(canvas()->viewport()->mapToGlobal(QPoint(4, canvas()->viewport()->height() - 4)));
    // Either state will do, because several polls may pass before the condition is read again and
    // the collapse may already have started by then.
    ASSERT_TRUE(waitFor([&] { return vm().hoverPin().hasScheduledCollapse() || vm().presentationPhase() != IslandPresentationPhase::expanded; }));
    ASSERT_TRUE(waitFor([&] { return vm().presentationPhase() == IslandPresentationPhase::collapsed; }));
}

// The points of the simulated menu bar (in window coordinates) where its
// text or symbols show, as bright pixels on the dark bar, with the part of
// the window `covered` leaves out.
QList<QPoint> menuBarInk(QWidget &window, PreviewDisplayStage *stage,
                         const std::function<bool(QPoint)> &covered = [](QPoint) { return false; })
{
    // The picture is in device pixels while the loops count window points, hence the factor: at a
    // ratio of 2, point (10, 7) is read from pixel (20, 14). The insets of 5 and 2 points keep the
    // bar's own edges out of the result.
    const QImage shot = window.grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const QRectF screen = stage->screenRect().translated(stage->mapTo(&window, QPoint(0, 0)));
    QList<QPoint> ink;
    for (int y = int(screen.top()) + 5; y < int(screen.top() + PreviewGeometry::menuBarHeight) - 5; ++y)
        for (int x = int(screen.left()) + 2; x < int(screen.right()) - 2; ++x)
            if (!covered(QPoint(x, y)) && shot.pixelColor(QPoint(x, y) * dpr).lightness() > 140)
                ink.append(QPoint(x, y));
    return ink;
}

TEST_P(PreviewX11Test, TheExpandedModeStaysOpenWhenThePointerLeaves)
{
    // At rest the menu bar shows its clock at the trailing end.
    const QRectF screen = card->stage()->screenRect().translated(card->stage()->mapTo(&window, QPoint(0, 0)));
    const QList<QPoint> resting = menuBarInk(window, card->stage());
    ASSERT_FALSE(resting.isEmpty());
    EXPECT_TRUE(std::any_of(resting.cbegin(), resting.cend(), [&](QPoint p) { return p.x() > screen.right() - 30; }));

    card->driver()->pickMode(SettingsPreviewMode::expanded);
    ASSERT_TRUE(waitFor([&] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    // The pointer first enters the open island and then leaves it, since leaving is what sets off
    // a collapse. Both pauses exceed the 0.16 s after which hover mode would collapse.
    moveTo(global(QPointF(canvas()->canvasWidth() / 2, 40)));
    waitFor([] { return false; }, 300);
    moveTo(window.mapToGlobal(QPoint(2, window.height() - 2)));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
    EXPECT_FALSE(vm().hoverPin().hasScheduledCollapse());

    // The open island covers the middle of the menu bar: what shows beside
    // it is whole, never a glyph cut at the island's edge.
    ASSERT_TRUE(waitFor([&] { return canvas()->rootView()->currentFrame().shellRect.width() > 400; }));
    waitFor([] { return false; }, 600); // the shell's last spring settles
    const QPainterPath island = canvas()->rootView()->outlineShape();
    const auto underIsland = [&](QPoint onWindow) {
        return island.contains(canvas()->canvasPoint(canvas()->viewport()->mapFrom(&window, onWindow)));
    };
    int besideTheEdge = 0;
    // Ink under the island is already left out, so a hit here is a visible pixel with the island 4
    // points to its left or right. With the island starting at x = 100, ink at 97 counts (101 is
    // inside) and ink at 95 does not.
    for (const QPoint p : menuBarInk(window, card->stage(), underIsland))
        if (underIsland(p + QPoint(4, 0)) || underIsland(p - QPoint(4, 0)))
            ++besideTheEdge;
    EXPECT_EQ(besideTheEdge, 0) << "menu-bar ink within 4 points of the island's edge";
    window.grab().save(TestSupport::outputDirectory(QStringLiteral("settingswindow"))
                       + QStringLiteral("/preview_expanded_%1.png").arg(GetParam()));
}

TEST_P(PreviewX11Test, ADragOfferingMoveIsTakenAsCopyAndImportsNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keep-me.txt"));
    TestSupport::writeFile(file, "data");
    QProcess source;
    source.setProcessChannelMode(QProcess::SeparateChannels);
    const QPoint windowAt = window.frameGeometry().bottomLeft() + QPoint(20, 40);
    source.start(QStringLiteral(TARROWIN_DROP_SOURCE_HELPER),
                 {QString::number(windowAt.x()), QString::number(windowAt.y()), file});
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += source.readAllStandardOutput();
        return output.contains("ready");
    }, TestSupport::eventBoundMs));
    // The helper's line holds the word and two coordinates: "ready 120 500" makes the press land
    // at (140, 520), 20 further along both axes.
    const QList<QByteArray> ready = output.trimmed().split(' ');
    const QPoint sourceAt(ready.value(1).toInt() + 20, ready.value(2).toInt() + 20);

    moveTo(sourceAt);
    previewXdotool({"mousedown", "1"});
    // Small steps with pauses add up to 24 pixels, past Qt's default drag distance of 10, and let
    // the helper process see movement with the button held before the pointer jumps to the target.
    for (int i = 1; i <= 6; ++i) {
        moveTo(sourceAt + QPoint(0, -4 * i));
        waitFor([] { return false; }, 30);
    }
    const QPoint target = global(capsuleCentre() + QPointF(0, 60));
    moveTo(target);
    waitFor([] { return false; }, 100);
    // A second, small movement gives the drop target a position update after the drag has entered
    // it.
    moveTo(target + QPoint(3, 2));
    ASSERT_TRUE(waitFor([&] { return vm().fileDrop().isFileDropChooserVisible(); }));
    EXPECT_EQ(vm().fileDrop().fileDropPreviewName(), QStringLiteral("拖入文件预演（不导入）"));
    previewXdotool({"mouseup", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += source.readAllStandardOutput();
        return output.contains("finished");
    }, TestSupport::eventBoundMs));
    EXPECT_TRUE(output.contains("finished 1")) << output.constData(); // Qt::CopyAction
    ASSERT_TRUE(waitFor([&] { return !vm().fileDrop().isFileDropChooserVisible(); }));
    // The file still being there rules out a move; the token still at 0 shows that no refresh of
    // the stored files was asked for.
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(vm().relay().fileDataRefreshToken(), 0);
    source.kill();
    source.waitForFinished(TestSupport::eventBoundMs);
}

INSTANTIATE_TEST_SUITE_P(Scales, PreviewX11Test, ::testing::Values(750, 430));

} // namespace
