/*
 * Puts the island preview card into a plain frame and drives it as a user would, with clicks on
 * the mode picker, the screen-shape button and the drawn capsule. A click changes the editor model
 * at once, while the island's opening and closing run on a virtual clock, so the tests pump that
 * clock before they read the presentation phase. The card has no preview session until it is first
 * shown, and a test that needs a wallpaper therefore sets the locator's path before showing the
 * frame. The remaining tests compare rendered pixels and save screenshots by scheme, backdrop,
 * screen shape and mode.
 */
#include <gtest/gtest.h>

#include "island/model/IslandViewModel.h"
#include "island/views/IslandRootView.h"
#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsLayoutTier.h"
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
#include "support/LayoutCheck.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Mode = SettingsPreviewMode;

// Moves virtual time and Qt's event queue forward together. An animation step that runs on the
// clock may post repaints or layout requests, and these are delivered only by processEvents, so
// one big jump of the clock would leave the widgets behind the model.
void pump(VirtualScheduler &clock, double seconds = 2)
{
    // The default of 2 s makes about 40 turns of 0.05 s each, and work that one turn schedules can
    // still run in a later one.
    for (double t = 0; t < seconds; t += 0.05) {
        clock.advance(0.05);
        QApplication::processEvents();
    }
}

// The members are destroyed in reverse order, and that order matters: the frame goes first and
// takes the card with it, while the editor model, the locator and the settings that the card was
// built on are still alive.
struct CardFixture {
    explicit CardFixture(int width = 820)
    {
        model = std::make_unique<SettingsEditorModel>(*f.settings);
        frame.resize(width, 520);
        auto *layout = new QVBoxLayout(&frame);
        card = new SettingsIslandPreviewCard(*f.settings, *model, SettingsPreviewSamples::sideStatusContext());
        // Adding the card to the frame's layout makes it a child of the frame, which owns it from
        // here on; the card member is a plain pointer.
        layout->addWidget(card);
        // The stretch takes up the height the card leaves over, so the frame's lower edge stays
        // empty; the screenshot test reads the page colour there.
        layout->addStretch(1);
    }
    void show()
    {
        frame.show();
        // Half a second lets the first show, the layout and the creation of the session finish
        // before a test looks at them.
        pump(f.clock, 0.5);
    }

    SettingsFixture f;
    ManualDecoder decoder;
    FakeDesktopBackgroundLocator locator;
    // Takes the address of the locator, so it has to be declared after it.
    LocatorInstall install {&locator};
    std::unique_ptr<SettingsEditorModel> model;
    QWidget frame;
    SettingsIslandPreviewCard *card = nullptr;
};

// Walks through the card's life: no session before the first show, then the expanded and playing
// modes by their segments, the screen-shape switch, and the card's removal while the island is
// open.
TEST(SettingsIslandPreviewCardTest, SessionOnFirstShowModesHintsAndScreenShape)
{
    CardFixture c;
    EXPECT_FALSE(c.card->session());
    c.show();
    ASSERT_TRUE(c.card->session());
    IslandViewModel &vm = c.card->session()->viewModel();
    EXPECT_EQ(c.card->hintText(), QStringLiteral("悬停或点击灵动岛体验真实展开动效，拖入文件可预演投放界面"));

    // The segments stand in the order normal, playing, expanded, so index 2 opens the island and
    // index 1 plays. The model has the new mode right after the click; the phase needs the pump.
    c.card->modePicker()->segments().at(2)->click();
    EXPECT_EQ(c.model->selectedPreviewMode(), Mode::expanded);
    pump(c.f.clock);
    EXPECT_EQ(vm.presentationPhase(), IslandPresentationPhase::expanded);
    EXPECT_EQ(c.card->hintText(),
              QStringLiteral("使用真实灵动岛视图与动效模拟：可切换顶部标签、拖动文件预演，或点击空白处收起"));
    // In the expanded mode the simulated pointer may leave the island without closing it;
    // otherwise moving on to another control would collapse the preview the user has just picked.
    EXPECT_TRUE(c.card->canvas()->pointer().keepsExpandedOpen());

    c.card->modePicker()->segments().at(1)->click();
    pump(c.f.clock);
    EXPECT_EQ(vm.presentationPhase(), IslandPresentationPhase::collapsed);
    EXPECT_TRUE(c.card->canvas()->rootView()->state().previewOverride()->forcesPlayingLyrics);

    // The screen-shape switch re-syncs the capsule geometry.
    EXPECT_TRUE(vm.capsule().notchGeometry().hasNotch);
    // No pump follows, because the new geometry must be in place when the click returns. The
    // compact height drops from 32 under a notch to 22.5 on a plain screen.
    c.card->screenShapeButton()->click();
    EXPECT_FALSE(c.card->session()->simulatesNotch());
    EXPECT_FALSE(vm.capsule().notchGeometry().hasNotch);
    EXPECT_EQ(vm.capsule().compactCapsuleSize().height(), 22.5);

    // Leaving the page (the card goes away) returns the island to rest.
    c.card->modePicker()->segments().at(2)->click();
    pump(c.f.clock);
    // Deleting a child widget also takes it out of its parent, so the frame will not delete it a
    // second time. The pointer is cleared, and the pump then runs whatever is still scheduled on
    // the clock with the card already gone.
    delete c.card;
    c.card = nullptr;
    pump(c.f.clock);
}

TEST(SettingsIslandPreviewCardTest, DisplayHeightsByTierAndStageLayout)
{
    EXPECT_EQ(SettingsIslandPreviewCard::displayHeight(SettingsLayoutTier::compact), 256);
    EXPECT_EQ(SettingsIslandPreviewCard::displayHeight(SettingsLayoutTier::regular), 296);
    EXPECT_EQ(SettingsIslandPreviewCard::displayHeight(SettingsLayoutTier::expanded), 332);

    CardFixture c;
    c.show();
    PreviewDisplayStage *stage = c.card->stage();
    ASSERT_TRUE(stage);
    // In a frame 820 wide the card uses the regular tier's 296. The stage layout works with 4
    // less, 292, as in the geometry tests.
    EXPECT_EQ(stage->height(), 296);
    const PreviewGeometry::StageLayout &l = stage->layoutNow();
    EXPECT_EQ(l.stageHeight, 292);
    // These are the limits that stageLayout puts on the scale, whatever width the card was given.
    EXPECT_GE(l.scale, 0.46);
    EXPECT_LE(l.scale, 0.92);
    EXPECT_EQ(c.card->canvas()->scale(), l.scale);
    // The canvas widget is as large as the simulated screen, not as the scaled island; what the
    // scaled canvas has beyond that is cut off.
    EXPECT_EQ(c.card->canvas()->geometry().size(), QSizeF(l.screenWidth, l.screenHeight).toSize());
}

TEST(SettingsIslandPreviewCardTest, TapOnTheDrawnCapsuleAsksForTheExpandedPreview)
{
    CardFixture c;
    c.show();
    HomeIslandSimulationCanvas *canvas = c.card->canvas();
    IslandViewModel &vm = c.card->session()->viewModel();
    // The tap area exists only while the island is closed, so the click below would ask for
    // nothing if the island were already open.
    ASSERT_EQ(vm.presentationPhase(), IslandPresentationPhase::collapsed);
    // The capsule's centre in the view, through the scale.
    const QPointF centre = canvas->viewPoint(QPointF(canvas->canvasWidth() / 2, vm.capsule().compactCapsuleSize().height() / 2));
    EXPECT_NEAR(centre.x(), canvas->width() / 2.0, 1.0);
    // A graphics view gets its mouse events through its viewport, so the click goes there, in view
    // coordinates.
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(c.model->selectedPreviewMode(), Mode::expanded);
    // The mode that was left is remembered, so that the picker can return to it when the island
    // closes by itself.
    EXPECT_EQ(c.card->driver()->lastCompactMode(), Mode::normal);
    pump(c.f.clock);
    EXPECT_EQ(vm.presentationPhase(), IslandPresentationPhase::expanded);
}

// The proxied island at the preview scale against the root view rendered at
// 1 and scaled afterwards: the proxy draws through the same transform.
TEST(SettingsIslandPreviewCardTest, ProxiedIslandMatchesTheScaledRootView)
{
    CardFixture c;
    c.show();
    HomeIslandSimulationCanvas *canvas = c.card->canvas();
    pump(c.f.clock);
    const double s = canvas->scale();
    const QImage proxied = canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    IslandRootView *root = canvas->rootView();
    // The reference is painted at canvas size, before any scaling. It has the same pixel format as
    // the grabbed image, so the channels can be compared directly.
    QImage direct(QSize(int(canvas->canvasWidth()), int(canvas->canvasHeight())), QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        QPainter p(&direct);
        // DrawChildren alone leaves out the root's own window background, and the image stays
        // transparent where the island draws nothing.
        root->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The visible part of the canvas, scaled.
    const QPointF origin = canvas->canvasPoint(QPointF(0, 0));
    // The canvas can be wider than the view and is centred in it. A canvas of 1020 at scale 0.729,
    // for instance, is about 744 wide against a screen of 684, so some 30 pixels hang over on each
    // side. The copy starts at the scaled origin to cut off the same part.
    const QImage expected = direct.scaled(QSize(qRound(direct.width() * s), qRound(direct.height() * s)),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .copy(qRound(origin.x() * s), qRound(origin.y() * s), proxied.width(), proxied.height());
    // Compare the island's neighbourhood (top centre), where anything is drawn.
    const QSizeF capsule = c.card->session()->viewModel().capsule().compactCapsuleSize() * s;
    // The drawn capsule with 8 pixels more on each side and 12 below. Over the whole picture, the
    // large areas where both images agree would thin out a difference at the island.
    const QRect area(int(proxied.width() / 2 - capsule.width() / 2 - 8), 0, int(capsule.width() + 16),
                     int(capsule.height() + 12));
    double total = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = proxied.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            total += std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                     + std::abs(qBlue(a) - qBlue(b));
            ++count;
        }
    ASSERT_GT(count, 0);
    // The mean difference per channel, out of 255. Smoothing a finished image and painting through
    // a transform differ a little along edges, so the limit is on the average and not on single
    // pixels.
    EXPECT_LT(total / (count * 4.0), 12.0);
}

// Saves 24 pictures: two schemes, with and without a wallpaper, two screen shapes and three modes.
// A new card is built for each pair of scheme and wallpaper; shape and mode are switched on the
// same card.
TEST(SettingsIslandPreviewCardTest, Screenshots)
{
    const struct {
        ColorScheme scheme;
        const char *name;
    } schemes[] = {{ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}};
    QImage wallpaper(1080, 720, QImage::Format_RGB32);
    {
        QPainter p(&wallpaper);
        QLinearGradient g(0, 0, 1080, 720);
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(220, 120, 80));
        p.fillRect(wallpaper.rect(), g);
    }
    for (const auto &scheme : schemes) {
        for (bool withPicture : {false, true}) {
            CardFixture c;
            KitEnvironment::of(&c.frame).setColorScheme(scheme.scheme);
            // The card lies on the settings page, in the page's colour.
            const QColor page = AppColor::pageBackground().resolve(scheme.scheme);
            c.frame.setAutoFillBackground(true);
            QPalette palette = c.frame.palette();
            palette.setColor(QPalette::Window, page);
            c.frame.setPalette(palette);
            if (withPicture) {
                const QString path = c.f.dir.filePath(QStringLiteral("wall.png"));
                ASSERT_TRUE(wallpaper.save(path));
                // Must come before the show below, since the session that looks for the wallpaper
                // is created then.
                c.locator.setPath(path);
            }
            c.show();
            if (withPicture) {
                // The decoder holds each request until the test completes it. The first wait is
                // for the request to arrive, the second for the session to take over the picture.
                ASSERT_TRUE(settleUntil(c.f.clock, [&] { return c.decoder.decodes() == 1; }));
                c.decoder.complete(0, wallpaper);
                ASSERT_TRUE(settleUntil(c.f.clock, [&] { return c.card->session()->desktopWallpaper().has_value(); }));
            }
            for (bool notched : {true, false}) {
                c.card->session()->setSimulatesNotch(notched);
                for (Mode mode : {Mode::normal, Mode::playing, Mode::expanded}) {
                    c.card->driver()->pickMode(mode);
                    // Two seconds bring the opening or closing to its end, so the picture shows a
                    // resting state.
                    pump(c.f.clock);
                    const QString name = QStringLiteral("preview-%1-%2-%3-%4.png")
                                             .arg(notched ? QStringLiteral("notched") : QStringLiteral("plain"),
                                                  SettingsPreviewModes::rawValue(mode),
                                                  QString::fromLatin1(scheme.name),
                                                  withPicture ? QStringLiteral("picture") : QStringLiteral("fallback"));
                    const QImage image = c.frame.grab().toImage();
                    ASSERT_TRUE(image.save(TestSupport::outputDirectory(QStringLiteral("settingswindow")) + QLatin1Char('/')
                                           + name));
                    // Below the card the page shows, in the scheme's colour.
                    const QColor below = image.pixelColor(image.width() / 2, image.height() - 4);
                    EXPECT_LE(std::abs(below.lightness() - page.lightness()), 4)
                        << name.toStdString() << ": " << below.name().toStdString();
                    // On the settings page at its default and narrowest widths.
                    EXPECT_TRUE(LayoutCheck::clean(&c.frame, {QSize(788, 520), QSize(588, 520)},
                                                   LayoutCheck::Schemes::asShown))
                        << name.toStdString();
                }
            }
        }
    }
}

} // namespace
