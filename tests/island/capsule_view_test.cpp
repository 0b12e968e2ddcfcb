/*
 * Checks what the compact capsule lays out, what it paints and when its side status runs. Most
 * tests put readings into the fixture's side status, pick a screen shape, mode and icon pair with
 * show(), then read view.drawing(), an offscreen image or the status itself. Status and view live
 * for a whole test, so a reading set early still holds in later steps. The virtual clock starts at
 * 09:00 UTC, which makes clock texts and pending timers predictable. The lyric tests hand the view
 * a complete lyric state instead, and the screenshot tests also save PNG files.
 */
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/capsule/CapsuleSidePainter.h"
#include "island/capsule/CapsuleSideStatus.h"
#include "island/capsule/CompactCapsuleContentView.h"
#include "island/capsule/CompactLyricsPillView.h"
#include "lyrics/LyricTimingEstimator.h"
#include "lyrics/views/SyncedCompactLyricText.h"
#include "island/capsule/IslandCapsuleContent.h"
#include "island/model/IslandViewModel.h"
#include "kit/SymbolRegistry.h"
#include "nowplaying/MediaRemoteStreamBridge.h"
#include "platform/MediaPlayerBus.h"
#include "platform/testing/FakePowerSource.h"
#include "status/BatteryProvider.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

#include "island/capsule_test_support.h"
#include "platform/testing/FakeLoginItemService.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A track a player reports.
PlaybackSnapshot liveSong(const QString &app, const QString &title)
{
    // Starts from the idle snapshot, so fields not set here keep their idle values; the lyric
    // tests set elapsed themselves afterwards.
    PlaybackSnapshot s = PlaybackSnapshot::idle();
    s.appName = app;
    s.state = PlaybackState::playing;
    s.title = title;
    s.isLive = true;
    return s;
}

using Icon = SettingsHomeSideIcon;
using Mode = CompactCapsuleContentMode;
using namespace capsuletest;

// Image pixels per point. One pixel is a quarter of a point, so a tolerance of 0.5 points below
// allows two pixels.
constexpr double dpr = 4;

// Paints the view offscreen; it need not be shown. The transparent default lets paintedBounds()
// tell untouched pixels by their alpha, while an opaque background gives blended colours that can
// be measured. Without DrawChildren in the flags the lyric views are left out.
QImage render(const CompactCapsuleContentView &view, QColor background = Qt::transparent,
             QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren)
{
    QImage image((QSizeF(view.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Makes the painter work in points. Without it the view would cover only a quarter of the
    // image's width and height.
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    // QWidget::render() is not const; the cast lets callers pass a const view.
    const_cast<CompactCapsuleContentView &>(view).render(&image, QPoint(), QRegion(), flags);
    return image;
}

// The bounding box, in points, of every pixel that is not fully transparent.
QRectF paintedBounds(const QImage &image)
{
    // The box starts inside out, so the first painted pixel sets all four edges. If none is found,
    // right stays at -1 and the result is a null rectangle, which callers test with isNull().
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    // right and bottom are the last painted pixels, hence the + 1: columns 8 to 27 at four pixels
    // per point give a left edge of 2 and a width of 5 points.
    return QRectF(left / dpr, top / dpr, (right - left + 1) / dpr, (bottom - top + 1) / dpr);
}

class CapsuleViewTest : public ::testing::Test {
protected:
    // Configures the view but does not make it visible; a test that needs that calls view.show()
    // itself. Readings in the status, the prompt flag and the opacity are left as they were, so
    // each test resets those it changes between cases.
    void show(const Capsule &capsule, Mode mode, Icon left, Icon right)
    {
        status.setSideIcons(left, right);
        view.setNotchGeometry(capsule.geometry);
        view.setMode(mode);
        view.resize(capsule.size.toSize());
    }

    // The order of these members matters: the clock exists before the status and the view and
    // outlives both, and the view, which holds the status's address, is destroyed before it.
    VirtualScheduler clock{true, QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    CapsuleSideStatus status;
    CompactCapsuleContentView view{&status};
};

// Each width is checked twice, first in the computed layout and then in the pixels, so a correct
// layout that is painted wrongly still fails.
TEST_F(CapsuleViewTest, TheMeterBarFillsItsShareOfThirtyFourPoints)
{
    // Half load fills 34 × 0.5 = 17 points. An idle processor still shows a fill of 4 points
    // rather than an empty bar.
    const struct {
        int cpuPercent;
        double fillWidth;
    } cases[] = {{0, 4}, {50, 17}, {100, 34}};
    const Capsule notched = notchedCapsule();
    show(notched, Mode::status, Icon::cpu, Icon::none);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cpuPercent);
        DeviceInfoSnapshot device;
        device.cpuPercent = c.cpuPercent;
        status.setDeviceInfo(device);
        const CompactCapsuleContentView::Drawing drawing = view.drawing();
        ASSERT_FALSE(drawing.left.meterFill().isEmpty());
        EXPECT_DOUBLE_EQ(drawing.left.meterFill().width(), c.fillWidth);
        EXPECT_DOUBLE_EQ(drawing.left.meterTrack().width(), 34);

        // Measure the painted fill along the bar's middle row over black: the
        // track is white at 0.18, the fill the accent colour.
        const QImage image = render(view, Qt::black);
        // The layout is in the capsule frame's coordinates, so it has to be moved by the frame's
        // origin before it can be looked up in the image of the whole view.
        const QRectF track = drawing.left.meterTrack().translated(view.capsuleFrame().topLeft());
        const int y = int(track.center().y() * dpr);
        // White at 0.18 over black gives a green value of 45.9. The sums below tell fill from
        // track by green alone, so the accent colour must have more green than that.
        const double trackGreen = 0.18 * 255;
        const double accentGreen = SideIcons::accentColor(Icon::cpu).greenF() * 255;
        double filled = 0;
        double painted = 0;
        // Scans one point beyond each end to catch paint that spills over. Black adds nothing to
        // either sum, a track pixel adds 1 to painted only, a fill pixel adds 1 to both, and a
        // blended edge pixel adds a fraction.
        for (int x = int(track.left() * dpr) - 4; x <= int(track.right() * dpr) + 4; ++x) {
            const QRgb pixel = image.pixel(x, y);
            painted += qGreen(pixel) > 0 ? std::min(qGreen(pixel) / trackGreen, 1.0) : 0;
            filled += std::clamp((qGreen(pixel) - trackGreen) / (accentGreen - trackGreen), 0.0, 1.0);
        }
        // The sums are in pixels: a fill of 17 points comes to about 68, and dividing by 4 brings
        // it back to points.
        EXPECT_NEAR(filled / dpr, c.fillWidth, 0.4);
        EXPECT_NEAR(painted / dpr, 34, 0.4);
    }
}

TEST_F(CapsuleViewTest, IdleDotOnThePillAndNothingBesideTheCameraOrUnderAPrompt)
{
    const Capsule notched = notchedCapsule();
    const Capsule pill = pillCapsule();
    // The cases below mean something only if the two capsules take different layouts, so the test
    // stops here if they do not.
    ASSERT_TRUE(CompactCapsuleContentLayout::usesSideZoneLayout(
        {notched.geometry.hasNotch, notched.geometry.cameraZoneWidth, 0, 0, 0}));
    ASSERT_FALSE(CompactCapsuleContentLayout::usesSideZoneLayout(
        {pill.geometry.hasNotch, pill.geometry.cameraZoneWidth, 0, 0, 0}));

    // Mute counts as an empty side while the sound is on, so those two cases must look just like a
    // pair of none. Camera mode ignores the chosen icons, and lyrics mode paints nothing of its
    // own, not even the dot.
    const struct {
        const char *label;
        Capsule capsule;
        Mode mode;
        Icon left, right;
        bool idleDot; // else nothing at all
        bool promptShown = false;
    } cases[] = {
        {"status, both none, notch", notched, Mode::status, Icon::none, Icon::none, false},
        {"status, both none, pill", pill, Mode::status, Icon::none, Icon::none, true},
        {"status, mute with the sound on and none, notch", notched, Mode::status, Icon::mute, Icon::none, false},
        {"status, none and mute with the sound on, pill", pill, Mode::status, Icon::none, Icon::mute, true},
        {"camera, notch", notched, Mode::camera, Icon::battery, Icon::clock, false},
        {"camera, pill", pill, Mode::camera, Icon::battery, Icon::clock, true},
        {"lyrics leave the capsule to its lyric views", pill, Mode::lyrics, Icon::battery, Icon::clock, false},
        {"a prompt replaces both icons, notch", notched, Mode::status, Icon::battery, Icon::clock, false, true},
        {"a prompt replaces both icons and the dot, pill", pill, Mode::status, Icon::none, Icon::none, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        show(c.capsule, c.mode, c.left, c.right);
        // Set for every case, also to false, because the view is reused and would otherwise keep
        // the prompt of the case before.
        view.setForegroundPromptShown(c.promptShown);
        // The view's own painting; the lyric views are its children.
        const QImage image = render(view, Qt::transparent, QWidget::DrawWindowBackground);
        const QRectF painted = paintedBounds(image);
        if (!c.idleDot) {
            EXPECT_TRUE(painted.isNull()) << "painted " << painted.width() << " × " << painted.height();
            continue;
        }
        // A dot of min(max(h × 0.16, 4), 5) in white at 0.28, in the middle.
        const double d = std::min(std::max(c.capsule.geometry.height * 0.16, 4.0), 5.0);
        // A height of 28 gives 4.48 points; below 25 the dot stays at 4 and above 31.25 at 5. The
        // half point of slack covers the antialiased rim.
        EXPECT_NEAR(painted.width(), d, 0.5);
        EXPECT_NEAR(painted.height(), d, 0.5);
        EXPECT_NEAR(painted.center().x(), view.width() / 2.0, 0.3);
        EXPECT_NEAR(painted.center().y(), view.height() / 2.0, 0.3);
        // The image was transparent before painting, so the alpha of the middle pixel is the dot's
        // own opacity, unmixed with a background.
        const QColor middle = image.pixelColor(int(view.width() / 2.0 * dpr), int(view.height() / 2.0 * dpr));
        EXPECT_NEAR(middle.alphaF(), 0.28, 0.02);
    }
}

// The title and the transfer rates are made long on purpose: the contents have to be fitted into
// the zones instead of happening to be narrow enough.
TEST_F(CapsuleViewTest, SideContentsStayInTheirZonesAndClearOfTheCamera)
{
    const Capsule notched = notchedCapsule();
    const NotchGeometry &g = notched.geometry;
    // The camera sits in the middle of the capsule and takes its full height. The rectangle uses
    // the same coordinates as the zones and bounds in the drawing.
    const QRectF camera(g.totalWidth / 2 - g.cameraZoneWidth / 2, 0, g.cameraZoneWidth, g.height);
    SideStatusContext context;
    status.setPlayback(liveSong(QStringLiteral("Music"), QStringLiteral("A very long title that cannot fit beside the camera")));
    DeviceInfoSnapshot device;
    device.uploadBytesPerSecond = 2'345'000'000;
    device.downloadBytesPerSecond = 12'500'000;
    status.setDeviceInfo(device);
    status.setBattery({100, true});
    const std::pair<Icon, Icon> pairs[] = {
        {Icon::battery, Icon::clock}, {Icon::music, Icon::lunar}, {Icon::network, Icon::memory}, {Icon::date, Icon::disk}};
    for (auto [left, right] : pairs) {
        SCOPED_TRACE(toRaw(left).toStdString() + "/" + toRaw(right).toStdString());
        show(notched, Mode::status, left, right);
        const auto drawing = view.drawing();
        for (const auto &[layout, zone] : {std::pair{drawing.left, drawing.leftZone}, std::pair{drawing.right, drawing.rightZone}}) {
            ASSERT_FALSE(layout.isEmpty());
            EXPECT_NEAR(layout.bounds.center().x(), zone.center().x(), 0.01) << "centred in its zone";
            EXPECT_LE(layout.bounds.width(), zone.width() + 0.01);
            // The camera is narrowed by 0.01 on each side so that contents which just touch it, or
            // overlap by a rounding error, do not count as intersecting.
            EXPECT_FALSE(layout.bounds.intersects(camera.adjusted(0.01, 0, -0.01, 0)));
        }
    }
    // Asked once after the loop, so an unknown symbol name requested for any of the pairs fails
    // the test.
    EXPECT_TRUE(SymbolRegistry::unknownNamesRequested().isEmpty()) << SymbolRegistry::unknownNamesRequested().join(
        QLatin1Char(' ')).toStdString();
}

// On a pill the drawing's left layout holds the whole row, both sides and the divider, so this
// test never reads the right one.
TEST_F(CapsuleViewTest, ThePillRowKeepsBothSidesInsideItsInsetsWithTheDividerBetween)
{
    const Capsule pill = pillCapsule();
    const double inset = CompactCapsuleContentLayout::pillHorizontalInset;
    status.setPlayback(liveSong(QStringLiteral("Music"), QStringLiteral("Another title far too long for a floating pill")));
    // Needed for the mute icon to show at all; with the sound on its side would be empty and the
    // row would have no divider.
    status.setMuted(true);
    status.setBattery({64, false}); // a machine with a battery: its side shows
    // The last pair puts the long title on both sides, so the two compete for the same room.
    const std::pair<Icon, Icon> pairs[] = {{Icon::battery, Icon::clock}, {Icon::music, Icon::network},
                                           {Icon::cpu, Icon::mute}, {Icon::music, Icon::music}};
    for (auto [left, right] : pairs) {
        SCOPED_TRACE(toRaw(left).toStdString() + "/" + toRaw(right).toStdString());
        show(pill, Mode::status, left, right);
        const CapsuleSideLayout row = view.drawing().left;
        EXPECT_GE(row.bounds.left(), inset - 0.01);
        EXPECT_LE(row.bounds.right(), pill.geometry.totalWidth - inset + 0.01);
        EXPECT_NEAR(row.bounds.center().x(), pill.geometry.totalWidth / 2, 0.01);
        // The divider: 0.75 wide, white at 0.16, between the two sides.
        const auto divider = std::find_if(row.shapes.begin(), row.shapes.end(),
                                          [](const auto &s) { return s.rect.width() == 0.75; });
        // The divider is recognised by its width alone. Comparing with == works because 0.75 has
        // an exact binary form. The check comes before the iterator is used, since a row without a
        // divider would give end().
        ASSERT_NE(divider, row.shapes.end());
        // Each text must lie wholly to one side of the divider, at least 8 points from its centre,
        // less 0.01 for rounding.
        const double dividerX = divider->rect.center().x();
        for (const auto &text : row.texts)
            EXPECT_TRUE(text.rect.right() <= dividerX - 7.99 || text.rect.left() >= dividerX + 7.99);
    }

    // With room to spare, figures of different widths both stay whole.
    DeviceInfoSnapshot device;
    // 48'200 has to read 48K, without a decimal, and 3'600'000 has to read 3.6M, upload first. The
    // mute text comes third because the sound is still off from above.
    device.uploadBytesPerSecond = 48'200;
    device.downloadBytesPerSecond = 3'600'000;
    status.setDeviceInfo(device);
    show(pill, Mode::status, Icon::network, Icon::mute);
    QStringList texts;
    for (const auto &text : view.drawing().left.texts)
        texts << text.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("48K"), QStringLiteral("3.6M"), QStringLiteral("静音")}));

    // One side alone is centred, without a divider.
    show(pill, Mode::status, Icon::none, Icon::battery);
    const CapsuleSideLayout single = view.drawing().left;
    // The divider is one of the row's shapes, so an empty list proves there is none. The battery's
    // own icon and text add no shapes.
    EXPECT_EQ(single.shapes.size(), 0);
    EXPECT_NEAR(single.bounds.center().x(), pill.geometry.totalWidth / 2, 0.01);
}

// The status may run only while the view is visible, in status mode, not fully transparent and not
// under a prompt. Each step breaks one of these conditions and restores it before the next, so
// that every failure points to a single cause.
TEST_F(CapsuleViewTest, RepaintsWhenTheSideStatusChangesAndFollowsItsVisibility)
{
    const Capsule notched = notchedCapsule();
    show(notched, Mode::status, Icon::clock, Icon::none);
    EXPECT_FALSE(status.isActive()) << "a view that is not shown keeps no clock running";
    EXPECT_EQ(clock.pendingCount(), 0);
    view.show();
    EXPECT_TRUE(status.isActive());
    // One timer is enough for the view, and it exists only from the moment the status becomes
    // active.
    EXPECT_EQ(clock.pendingCount(), 1);
    view.setMode(Mode::lyrics);
    EXPECT_FALSE(status.isActive());
    view.setMode(Mode::status);
    view.setContentOpacity(0);
    EXPECT_FALSE(status.isActive());
    view.setContentOpacity(1);
    EXPECT_TRUE(status.isActive());
    view.setForegroundPromptShown(true);
    EXPECT_FALSE(status.isActive());
    // The prompt goes first, so that hiding the view is the only reason left for the status to
    // stop.
    view.setForegroundPromptShown(false);
    view.hide();
    EXPECT_FALSE(status.isActive());
}

TEST_F(CapsuleViewTest, TheIslandsContentFollowsTheViewModelTheSettingsAndTheProviders)
{
    // Declared first so that the directory, which is deleted with this object, outlives the
    // defaults that keep their file in it.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    settings.general().setShowCustomCompactIcons(true);
    settings.home().setCompactLeftSideIcon(Icon::battery);
    settings.home().setCompactRightSideIcon(Icon::none);
    const std::unique_ptr<MediaPlayerBus> mediaPlayers = MediaPlayerBus::create();
    MediaRemoteStreamBridge mediaBridge;
    // The model is given plain pointers to the media bus and the bridge, so both are declared
    // before it and outlive it.
    IslandViewModel viewModel(settings, true, {mediaPlayers.get(), &mediaBridge});
    FakePowerSource power;
    power.sources = {{62.0, 100.0, PowerSourceDescription::State::batteryPower}};
    BatteryProvider battery(std::nullopt, &power);

    // The content has no parent, so the test owns it. It is declared last and therefore destroyed
    // before the model, the settings and the battery provider it follows. Two of the three
    // providers are null.
    std::unique_ptr<CompactCapsuleContentView> content(
        IslandCapsuleContent::make(viewModel, settings, {&battery, nullptr, nullptr}));
    ASSERT_NE(content->sideStatus(), nullptr);
    // A fixed time zone keeps the clock text at 09:00 whatever zone the machine is in.
    content->sideStatus()->setCalendar(StatusCalendar{QTimeZone::utc(), 2});
    // Before anything changes, the content must already match the model; the updates further down
    // test that later changes reach it too.
    EXPECT_EQ(content->mode(), viewModel.capsule().compactContentMode());
    EXPECT_EQ(content->notchGeometry(), viewModel.capsule().notchGeometry());

    const Capsule notched = notchedCapsule();
    viewModel.capsule().updateNotchGeometry(notched.geometry);
    viewModel.capsule().updateCompactContentMode(Mode::status);
    EXPECT_EQ(content->mode(), Mode::status);
    EXPECT_EQ(content->notchGeometry(), notched.geometry);

    // The first refresh comes after the content was made, so the text can only be right if the
    // content follows the provider. A charge of 62 out of 100 reads 62%.
    battery.refresh();
    EXPECT_EQ(content->sideStatus()->left().statusText, QStringLiteral("62%"));
    // Changes the right side from none to the clock on existing content, which must pick up the
    // setting without being made again.
    settings.home().setCompactRightSideIcon(Icon::clock);
    EXPECT_EQ(content->sideStatus()->right().statusText, QStringLiteral("09:00"));
}

// A sheet of capsules at three times the density, for review by eye.
TEST_F(CapsuleViewTest, RendersASheetOfSideIconsForReview)
{
    WeatherSnapshot weather;
    weather.temperature = 23.4;
    weather.symbolName = QStringLiteral("cloud.sun.fill");
    weather.humidity = 64;
    DeviceInfoSnapshot device;
    device.cpuPercent = 37;
    device.memoryPercent = 68;
    device.diskPercent = 81;
    device.uploadBytesPerSecond = 48'200;
    device.downloadBytesPerSecond = 3'600'000;
    // The sheet calls the function once per capsule, 16 times for these eight pairs, and only
    // while it is constructed, so capturing the local snapshots by reference is enough. The last
    // pair shows the capsules with no icons.
    CapsuleSheet sheet({{Icon::weather, Icon::battery},
                        {Icon::cpu, Icon::memory},
                        {Icon::network, Icon::mute},
                        {Icon::disk, Icon::clock},
                        {Icon::date, Icon::lunar},
                        {Icon::weekday, Icon::dayProgress},
                        {Icon::music, Icon::humidity},
                        {Icon::none, Icon::none}},
                       [&](CapsuleSideStatus &s) {
                           // With the virtual clock and a fixed zone, the clock and date sides
                           // come out the same on every run.
                           s.setCalendar(StatusCalendar{QTimeZone::utc(), 2});
                           s.setWeather(weather);
                           s.setDeviceInfo(device);
                           s.setBattery({76, false});
                           s.setMuted(true);
                           s.setPlayback(liveSong(QStringLiteral("Music"), QStringLiteral("晴天")));
                       });
    // The image is not filled first because the sheet paints its whole area in opaque grey.
    QImage image(sheet.size() * 3, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(3);
    sheet.render(&image);
    const QString path = TestSupport::outputDirectory(QStringLiteral("capsule")) + QStringLiteral("/capsule_sheet@3x.png");
    EXPECT_TRUE(image.save(path));
    EXPECT_TRUE(SymbolRegistry::unknownNamesRequested().isEmpty());
    // Each side's texts and symbols stay inside their zone (or the pill).
    EXPECT_TRUE(LayoutCheck::clean(&sheet, {sheet.size()}));
}

TEST_F(CapsuleViewTest, LyricsModeShowsThePillOrTheTwoLinesBesideTheCamera)
{
    CompactCapsuleLyricState lyrics;
    lyrics.snapshot = liveSong(QStringLiteral("Player"), QStringLiteral("Song"));
    lyrics.snapshot.elapsed = 12;
    lyrics.currentLyricText = QStringLiteral("first line");
    lyrics.nextLyricText = QStringLiteral("second line");
    // The active index is that of the next line, not the current one. The pill has room for one
    // line and must follow the index; the pair beside the camera keeps the current line on the
    // left and the next on the right.
    EstimatedLyricLine t0;
    t0.sourceIndex = 4;
    EstimatedLyricLine t1;
    t1.sourceIndex = 5;
    lyrics.currentLyricTiming = t0;
    lyrics.nextLyricTiming = t1;
    lyrics.activeLyricSourceIndex = 5;
    view.setLyricState(lyrics);
    // The anchor takes its position from the snapshot's elapsed time and its rate from the state,
    // 1 while playing.
    EXPECT_DOUBLE_EQ(view.playbackAnchor().mediaTime, 12);
    EXPECT_DOUBLE_EQ(view.playbackAnchor().playbackRate, 1);

    const Capsule pill = pillCapsule();
    const Capsule notched = notchedCapsule();
    show(pill, Mode::lyrics, Icon::none, Icon::none);
    view.show();
    // isVisibleTo() asks whether the child would show if the view did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(view.lyricsPill()->isVisibleTo(&view));
    EXPECT_FALSE(view.leftLyric()->isVisibleTo(&view));
    ASSERT_TRUE(view.lyricsPill()->line());
    EXPECT_EQ(view.lyricsPill()->line()->text, QStringLiteral("second line")); // the singer reached it

    // The view switches layout while shown, and the lyric state is not set again: the side views
    // must fill from the one it already has.
    show(notched, Mode::lyrics, Icon::none, Icon::none);
    EXPECT_FALSE(view.lyricsPill()->isVisibleTo(&view));
    EXPECT_TRUE(view.leftLyric()->isVisibleTo(&view));
    EXPECT_EQ(view.leftLyric()->text(), QStringLiteral("first line"));
    EXPECT_EQ(view.rightLyric()->text(), QStringLiteral("second line"));
    // right() is the last column inside a rectangle, so two views that touch each other pass.
    EXPECT_LE(view.leftLyric()->QWidget::geometry().right(), view.rightLyric()->QWidget::geometry().left());

    // Paused: the anchor stops; status mode hides every lyric view.
    lyrics.snapshot.state = PlaybackState::paused;
    view.setLyricState(lyrics);
    EXPECT_DOUBLE_EQ(view.playbackAnchor().playbackRate, 0);
    view.setMode(Mode::status);
    EXPECT_FALSE(view.leftLyric()->isVisibleTo(&view));
    EXPECT_FALSE(view.lyricsPill()->isVisibleTo(&view));
}

TEST_F(CapsuleViewTest, LyricsScreenshotsBesideTheCameraAndOnThePill)
{
    // The two lines start 4 seconds apart, which leaves the first one plenty of time to be caught
    // half sung.
    LyricLine first;
    first.startTimeMS = 10'000;
    first.words = QStringLiteral("那年夏天的风还记得吗");
    LyricLine second;
    second.startTimeMS = 14'000;
    second.words = QStringLiteral("我们在路口说了再见");
    const auto timings = LyricTimingEstimator().estimate({first, second}, 30.0);
    ASSERT_EQ(timings.size(), 2);
    CompactCapsuleLyricState lyrics;
    lyrics.snapshot = liveSong(QStringLiteral("Player"), QStringLiteral("Song"));
    lyrics.snapshot.state = PlaybackState::paused;
    // Stands 1.2 seconds into the first line, so part of it is sung. As playback is paused the
    // position does not move, and both pictures show the same moment.
    lyrics.snapshot.elapsed = timings.at(0).lineStartTime + 1.2;
    lyrics.currentLyricText = first.words;
    lyrics.nextLyricText = second.words;
    lyrics.currentLyricTiming = timings.at(0);
    lyrics.nextLyricTiming = timings.at(1);
    lyrics.activeLyricSourceIndex = 0;
    view.setLyricState(lyrics);
    const QString out = TestSupport::outputDirectory(QStringLiteral("capsule"));
    for (const auto &[capsule, name] : {std::pair{notchedCapsule(), QStringLiteral("lyrics-beside-camera")},
                                        std::pair{pillCapsule(), QStringLiteral("lyrics-pill")}}) {
        show(capsule, Mode::lyrics, Icon::none, Icon::none);
        // Gives the lyrics a view at least 420 points wide; the height and the notch geometry stay
        // those of the capsule.
        view.resize(std::max(view.width(), 420), view.height());
        view.show();
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // The capsule's outline is not drawn here, so black takes its place and gives the count
        // below a known background.
        image.fill(Qt::black);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int sung = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Adds 1 for a pixel with strong green and weak red. White text fails on red and
                // black fails on green, so only text in the sung colour counts.
                sung += qGreen(p) > 150 && qRed(p) < 150;
            }
        EXPECT_GT(sung, 10) << name.toStdString();
        EXPECT_TRUE(image.save(out + QLatin1Char('/') + name + QStringLiteral("@2x.png")));
        EXPECT_TRUE(LayoutCheck::clean(&view, {view.size()})) << name.toStdString();
    }
}

} // namespace
