#include "pointer_x11_support.h"

#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandTopBarButtons.h"
#include "island/views/HomeModulePage.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleRowView.h"
#include "kit/AppColor.h"
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "nowplaying/MusicPlaybackControls.h"
#include "platform/testing/FakeMprisPlayer.h"
#include "platform/linux/X11IslandPanelWindow.h"
#include "platform/x11_test_support.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QScreen>
#include <QThreadPool>

using Phase = IslandPresentationPhase;
using Tab = IslandTopTab;

namespace {

// The island's views on the X server: the root view in the real panel, the
// pointer moved and clicked with xdotool, every delay and every frame on the
// virtual clock. Screenshots go to the test output folder for review.
QStringList *paintWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

void recordPaintWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (paintWarnings && message.startsWith(QLatin1String("QPainter")))
        paintWarnings->append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

// The mapped top-level windows the X server has over `area` (root
// coordinates), top first: id, geometry, WM_CLASS of the window or of the
// client inside a window manager's frame, and its no-shadow request; for
// a failure message that names what covers the desktop.
std::string windowsOver(const QRect &area)
{
    xcb_connection_t *c = X11::connection();
    auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, X11::rootWindow()), nullptr);
    if (!tree)
        return "(no window tree)";
    const auto className = [c](xcb_window_t window) {
        auto *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        QByteArray name = reply ? QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                                             xcb_get_property_value_length(reply))
                                : QByteArray();
        std::free(reply);
        return name.replace('\0', ' ').trimmed();
    };
    std::string out;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0; --i) {
        const xcb_window_t window = children[i];
        auto *attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        auto *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const QRect rect = geometry ? QRect(geometry->x, geometry->y, geometry->width, geometry->height) : QRect();
        const bool overrideRedirect = attributes && attributes->override_redirect;
        std::free(attributes);
        std::free(geometry);
        if (!viewable || !rect.intersects(area))
            continue;
        QByteArray name = className(window);
        if (name.isEmpty()) {
            auto *inner = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            if (inner && xcb_query_tree_children_length(inner) > 0)
                name = "framed " + className(xcb_query_tree_children(inner)[0]);
            std::free(inner);
        }
        const std::optional<quint32> noShadow = X11::cardinal(window, "_COMPTON_SHADOW");
        out += QStringLiteral("; 0x%1 %2,%3 %4x%5 %6%7%8")
                   .arg(window, 0, 16)
                   .arg(rect.x())
                   .arg(rect.y())
                   .arg(rect.width())
                   .arg(rect.height())
                   .arg(QString::fromLatin1(name))
                   .arg(overrideRedirect ? QStringLiteral(" override-redirect") : QString())
                   .arg(noShadow ? QStringLiteral(" shadow %1").arg(*noShadow) : QString())
                   .toStdString();
    }
    std::free(tree);
    return out.empty() ? "no window" : out.substr(2);
}

class IslandViewsX11Test : public IslandX11Fixture {
protected:
    // Every frame is drawn whole: a painter that cannot start (a reveal
    // nested in another one's off-screen pass) leaves its content out.
    void SetUp() override
    {
        IslandX11Fixture::SetUp();
        paintWarnings = &m_paintWarnings;
        previousHandler = qInstallMessageHandler(recordPaintWarning);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        paintWarnings = nullptr;
        EXPECT_TRUE(m_paintWarnings.isEmpty()) << m_paintWarnings.first().toStdString();
        IslandX11Fixture::TearDown();
    }
    QStringList m_paintWarnings;


    // The deepest X window under the pointer is the island's panel (its
    // shapes let the pointer through everywhere else).
    bool pointerIsOnPanel()
    {
        x11test_roundTrip();
        xcb_connection_t *c = X11::connection();
        xcb_window_t window = X11::rootWindow();
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
            const xcb_window_t child = reply ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
            std::free(reply);
            if (child == XCB_WINDOW_NONE)
                break;
            window = child;
        }
        return window == xcb_window_t(static_cast<X11IslandPanelWindow *>(controller->panel())->nativeId());
    }

    // Rests on the capsule until the island is open; the pointer stays on it.
    void openByHover()
    {
        moveMouseTo(capsule().center(), 3);
        ASSERT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
        playUntil([this] { return vm().presentationPhase() == Phase::expanded; });
        ASSERT_EQ(vm().presentationPhase(), Phase::expanded);
        play(0.5);
    }

    // Where the island's black is: how many pixels of `area` are dark and opaque.
    static int darkPixels(const QImage &image, const QRect &area)
    {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += std::max({qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))}) < 20;
        return dark;
    }
    static int litPixels(const QImage &image, const QRect &area)
    {
        int lit = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                lit += std::max({qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))}) > 120;
        return lit;
    }

    // The picture of the open island in the README (docs/island-open.png):
    // the root view drawn at device pixel ratio 2 over a plain desktop
    // colour, as a compositor shows it (smooth corners, the shadow), with
    // room for the shadow around the shell. Saved to the output folder's
    // "docs" and returned at its device pixels.
    static constexpr QRgb docsBackdrop = 0xff5b6777;
    QImage docsPicture(const QString &name)
    {
        const QRect shell = root().currentFrame().shellRect.toAlignedRect();
        const QRect area = shell.adjusted(-48, 0, 48, 48) & root().rect();
        QImage image(area.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(docsBackdrop);
        root().render(&image, QPoint(), QRegion(area), QWidget::DrawChildren);
        image.setDevicePixelRatio(1);
        image.save(TestSupport::outputDirectory(QStringLiteral("docs")) + QLatin1Char('/') + name);
        return image;
    }
};

TEST_F(IslandViewsX11Test, HoveringTheCapsuleOpensTheIslandIntoTheTopBarAndTheHomeTab)
{
    start();
    // A white window of another application behind the island, so that the
    // screenshots show the island's edges and shadow.
    const x11test::ForeignWindow backdrop(controller->panel()->frame().adjusted(0, 0, 0, 40), 424242);
    ASSERT_TRUE(waitFor([&] { return x11test::isManaged(backdrop.id()); }));
    controller->panel()->orderFront();
    x11test_roundTrip();
    ASSERT_TRUE(controller->panel()->contentWidget()->inherits("IslandRootView"));
    play(0.2);
    const QImage capsuleShot = screenshot(QStringLiteral("views_capsule.png"));
    const QRect panel = controller->panel()->frame();
    const QRect capsuleLocal = capsule().toRect().translated(-panel.topLeft());
    EXPECT_GT(darkPixels(capsuleShot, capsuleLocal.adjusted(capsuleLocal.height() / 2, 2, -capsuleLocal.height() / 2, -2)),
              capsuleLocal.width());

    QList<std::pair<double, Phase>> phases;
    QObject::connect(&vm(), &IslandViewModel::presentationPhaseChanged, &vm(),
                     [&] { phases.append({clock.now(), vm().presentationPhase()}); });
    double trigger = -1;
    QObject::connect(&vm(), &IslandViewModel::openingAnimationTriggerChanged, &vm(), [&] { trigger = clock.now(); });

    // Beside the capsule the pointer reaches the window behind; on it, the island.
    moveMouseTo(capsule().center() + QPointF(0, 60), 2);
    EXPECT_FALSE(pointerIsOnPanel());
    moveMouseTo(capsule().center(), 2);
    EXPECT_TRUE(pointerIsOnPanel());
    ASSERT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
    const double rest = clock.now();
    playUntil([&] { return trigger >= 0; });
    ASSERT_GE(trigger, 0) << "the island did not open";
    // The opening starts after the hover delay (0.12 s, then the rest).
    EXPECT_NEAR(trigger - rest, std::max(settings().island().hoverExpansionDelay(), 0.12), 0.02);
    EXPECT_TRUE(vm().usesOpeningKeyframes());

    play(0.3);
    const QImage opening = screenshot(QStringLiteral("views_opening.png"));
    const QSizeF growing = root().currentFrame().shellSize;
    const QSizeF open = IslandShellLayout::contentSize(settings(), Tab::home);
    EXPECT_GT(growing.width(), vm().capsule().compactCapsuleSize().width());
    EXPECT_GT(growing.height(), open.height() * 0.8);

    playUntil([this] { return vm().presentationPhase() == Phase::expanded; });
    play(0.6);
    ASSERT_FALSE(phases.isEmpty());
    // The phases at the times of the opening timeline (T = 0.78 s): content
    // loads from the end of the rebound, the island is open once it has
    // revealed its items (0.08 + 0.05 + 0.24 s later).
    auto at = [&](Phase phase) {
        for (const auto &[time, p] : phases)
            if (p == phase)
                return time - trigger;
        return -1.0;
    };
    EXPECT_NEAR(at(Phase::expandingShell), 0, 1e-6);
    EXPECT_NEAR(at(Phase::loadingContent), 0.4758, 1e-6);
    EXPECT_NEAR(at(Phase::expanded), 0.4758 + 0.37, 1e-6);

    ASSERT_NE(expanded(), nullptr);
    EXPECT_TRUE(expanded()->isVisible());
    EXPECT_TRUE(expanded()->tabButton(Tab::home)->isSelected());
    EXPECT_EQ(expanded()->pageTab(), Tab::home);
    EXPECT_EQ(expanded()->topBarMaterialization()->visibility(), 1);
    EXPECT_EQ(root().currentFrame().shellSize, open);

    ASSERT_TRUE(waitForOpenIslandOnScreen());
    const QImage openShot = screenshot(QStringLiteral("views_open.png"));
    const QRect shellLocal = root().currentFrame().shellRect.toRect();
    EXPECT_GT(darkPixels(openShot, shellLocal.adjusted(40, 60, -40, -40)), shellLocal.width() * 20);
    // The top bar's "Tarrowin" title is drawn in white.
    const QRect title = expanded()->tabButton(Tab::home)->geometry().translated(
        expanded()->topBar()->mapTo(&root(), QPoint(0, 0)));
    EXPECT_GT(litPixels(openShot, title), 20);
    Q_UNUSED(opening);

    // The README's picture: the shell's black fills its middle, the title
    // is lit, and the desktop colour shows below the shell's shadow.
    const QImage docs = docsPicture(QStringLiteral("island-open.png"));
    const QRect shellInDocs((shellLocal.x() - std::max(shellLocal.x() - 48, 0)) * 2, 0, shellLocal.width() * 2,
                            shellLocal.height() * 2);
    EXPECT_GT(darkPixels(docs, shellInDocs.adjusted(80, 120, -80, -80)), shellInDocs.width() * 40);
    const QRect titleInDocs(title.topLeft() * 2 - QPoint(std::max(shellLocal.x() - 48, 0) * 2, 0), title.size() * 2);
    EXPECT_GT(litPixels(docs, titleInDocs), 80);
    EXPECT_EQ(docs.pixel(2, docs.height() - 3), docsBackdrop);
    EXPECT_EQ(docs.pixel(docs.width() - 3, docs.height() - 3), docsBackdrop);
}

TEST_F(IslandViewsX11Test, ClickingATabSwitchesPagesThePinKeepsTheIslandOpenAndLeavingCollapsesIt)
{
    start();
    openByHover();
    ASSERT_NE(expanded(), nullptr);

    moveMouseTo(globalCentre(expanded()->tabButton(Tab::files)), 2);
    click();
    ASSERT_TRUE(waitFor([this] { return vm().selectedTopTab() == Tab::files; }));
    EXPECT_EQ(expanded()->pageTab(), Tab::files);
    play(0.2);
    EXPECT_EQ(vm().contentRevealProgress(), 0); // the page fades in 0.4 s after the switch
    play(0.6);
    EXPECT_EQ(vm().contentRevealProgress(), 1);
    EXPECT_EQ(root().currentFrame().shellSize, IslandShellLayout::contentSize(settings(), Tab::files));
    screenshot(QStringLiteral("views_files_tab.png"));

    moveMouseTo(globalCentre(expanded()->tabButton(Tab::home)), 2);
    click();
    ASSERT_TRUE(waitFor([this] { return vm().selectedTopTab() == Tab::home; }));
    play(1);

    moveMouseTo(globalCentre(expanded()->pinButton()), 2);
    click();
    ASSERT_TRUE(waitFor([this] { return vm().hoverPin().isPinned(); }));
    EXPECT_TRUE(expanded()->pinButton()->isPinned());
    // The button shows its new state from the next frames on.
    play(0.5);
    const QImage pinnedShot = screenshot(QStringLiteral("views_pinned.png"));
    // The picture shows the closed lock in the accent colour.
    {
        PinButton *pin = expanded()->pinButton();
        const QRect area(pin->mapTo(&root(), QPoint(0, 0)), pin->size());
        const QColor accent = AppColor::accent().resolve(pin);
        const double dpr = pinnedShot.devicePixelRatio();
        int inAccent = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = pinnedShot.pixelColor(int(x * dpr), int(y * dpr));
                inAccent += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                        + std::abs(c.blue() - accent.blue()) < 60;
            }
        EXPECT_GT(inAccent, 12) << "the pinned lock in the picture";
    }
    moveMouseTo(QPointF(300, 700), 2);
    play(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);

    moveMouseTo(globalCentre(expanded()->pinButton()), 2);
    click();
    ASSERT_TRUE(waitFor([this] { return !vm().hoverPin().isPinned(); }));
    moveMouseTo(QPointF(300, 700), 2);
    EXPECT_NE(vm().presentationPhase(), Phase::expanded); // leaving collapses at once
    play(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    EXPECT_EQ(expanded(), nullptr);
    screenshot(QStringLiteral("views_collapsed_again.png"));
}

TEST_F(IslandViewsX11Test, TheMediaCardPlaysThePlayersTrackAndTheHomeRowScrollsSidewaysOnAWheelNotch)
{
    using M = IslandPanelModule;
    constexpr qint64 second = 1'000'000;
    const QString coverPath = folder.filePath(QStringLiteral("cover.png"));
    QImage cover(400, 400, QImage::Format_RGB32);
    cover.fill(QColor(200, 90, 40));
    ASSERT_TRUE(cover.save(coverPath));
    auto player = std::make_unique<FakeMprisPlayer>(QStringLiteral("vlc"));
    ASSERT_TRUE(player->isRegistered());
    player->setPlaybackStatus(QStringLiteral("Playing"));
    player->setTrack(QStringLiteral("/track/1"), QStringLiteral("Song A"), {QStringLiteral("Singer B")},
                     QStringLiteral("Album"), 200 * second, QUrl::fromLocalFile(coverPath).toString());
    player->setPositionMicroseconds(20 * second);

    start();
    settings().home().setShowWeatherModule(true);
    settings().home().setShowMediaModule(true);
    openByHover();
    ASSERT_NE(expanded(), nullptr);
    auto *home = qobject_cast<HomeModulePage *>(expanded()->page());
    ASSERT_NE(home, nullptr);
    ModuleRowView *row = home->row();
    auto *card = qobject_cast<MusicLyricsPlaybackCard *>(row->slot(M::media)->content());
    ASSERT_NE(card, nullptr);

    // Replies from the player arrive in real time; the provider's waits run
    // on the virtual clock, a frame per turn.
    auto settle = [&](const std::function<bool()> &condition) {
        return QTest::qWaitFor(
            [&] {
                clock.advance(1.0 / 60);
                TestSupport::waitForBackgroundWork(5);
                return condition();
            }, TestSupport::eventBoundMs);
    };
    ASSERT_TRUE(settle([&] { return card->playback().isLive && card->titleText() == QStringLiteral("Song A"); }));
    ASSERT_TRUE(settle([&] { return !card->showsIdleCard(); }));
    play(0.3);
    screenshot(QStringLiteral("media_live_card.png"));

    // The play button, clicked on the X server, pauses the player.
    moveMouseTo(globalCentre(card->playPauseButton()), 2);
    click();
    ASSERT_TRUE(settle([&] { return player->callMembers().contains(QStringLiteral("PlayPause")); }));
    EXPECT_EQ(player->playbackStatus(), QStringLiteral("Paused"));
    ASSERT_TRUE(settle([&] { return card->playback().state == PlaybackState::paused; }));

    // A click on the middle of the scrubber seeks the player there.
    MusicProgressScrubber *bar = card->scrubber();
    moveMouseTo(globalCentre(bar), 2);
    click();
    ASSERT_TRUE(settle([&] { return player->callMembers().contains(QStringLiteral("SetPosition")); }));
    EXPECT_NEAR(double(player->positionMicroseconds()) / second, 100, 200.0 * 2 / bar->width() + 0.5);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);

    // Every card on in a narrower island: the row overflows, and a plain
    // wheel notch over it scrolls it sideways.
    settings().island().setExpandedWidthLimit(1000);
    for (auto set : {&HomeSettings::setShowTodoModule, &HomeSettings::setShowQuickAppsModule,
                     &HomeSettings::setShowShortcutsModule, &HomeSettings::setShowImageCardModule,
                     &HomeSettings::setShowDeviceInfoModule, &HomeSettings::setShowMirrorModule})
        (settings().home().*set)(true);
    play(1);
    ASSERT_TRUE(row->isOverflowing());
    EXPECT_EQ(row->scrollOffset(), 0);
    screenshot(QStringLiteral("media_overflowing_row.png"));
    moveMouseTo(QPointF(row->mapToGlobal(QPoint(row->width() / 2, row->height() / 2))), 2);
    xdotool({"click", "5"});
    ASSERT_TRUE(waitFor([&] { return row->scrollOffset() > 0; }));
    EXPECT_TRUE(row->isEdgeMaskActive());
    // A plain notch (angle 120, no pixel delta) over any card but the
    // quick-apps card, which pages instead, scrolls the row.
    play(0.2);
    screenshot(QStringLiteral("media_row_scrolled.png"));
    const int scrolledByOneNotch = row->scrollOffset();
    const QRect shown(QPoint(0, 0), row->size());
    int tried = 0;
    for (M module : row->modules()) {
        SCOPED_TRACE(int(module));
        row->setScrollOffset(0);
        play(0.2);
        const QRect visible = row->slot(module)->geometry().intersected(shown);
        if (module == M::quickApps || visible.width() < 40)
            continue;
        ++tried;
        moveMouseTo(QPointF(row->mapToGlobal(visible.center())), 2);
        xdotool({"click", "5"});
        EXPECT_TRUE(waitFor([&] { return row->scrollOffset() > 0; }));
    }
    EXPECT_GE(tried, 4); // weather, to-do, media, shortcuts at least
    row->setScrollOffset(scrolledByOneNotch);

    // The player quits: the card turns into the idle player tiles.
    player.reset();
    ASSERT_TRUE(settle([&] { return card->showsIdleCard(); }));
    play(0.3);
    screenshot(QStringLiteral("media_idle_card.png"));
}

// Cards switched on while the island is open, as the settings window does
// it with another window of the application active beside the island: the
// row grows past the island, and one plain wheel notch over any part of a
// card (its own controls too, as the to-do card's date strip) but the
// quick-apps card, which pages instead, scrolls it sideways; also in a
// narrower island and after the island closes and opens again.
TEST_F(IslandViewsX11Test, CardsSwitchedOnWhileTheIslandIsOpenLetAWheelNotchScrollTheRow)
{
    using M = IslandPanelModule;
    const auto rest = {&HomeSettings::setShowMediaModule,     &HomeSettings::setShowQuickAppsModule,
                       &HomeSettings::setShowShortcutsModule,  &HomeSettings::setShowImageCardModule,
                       &HomeSettings::setShowDeviceInfoModule, &HomeSettings::setShowMirrorModule};
    start();
    settings().home().setShowWeatherModule(true);
    settings().home().setShowTodoModule(true);
    for (auto set : rest)
        (settings().home().*set)(false);
    // The settings window, active below the island.
    QWidget settingsWindow;
    settingsWindow.setWindowTitle(QStringLiteral("settings"));
    settingsWindow.setGeometry(QRect(QPoint(300, 220), QSize(900, 600)));
    settingsWindow.show();
    settingsWindow.activateWindow();
    ASSERT_TRUE(waitFor([&] { return settingsWindow.isActiveWindow(); }));
    openByHover();
    ASSERT_NE(expanded(), nullptr);
    auto rowOf = [this] {
        auto *home = qobject_cast<HomeModulePage *>(expanded() ? expanded()->page() : nullptr);
        return home ? home->row() : nullptr;
    };
    ModuleRowView *row = rowOf();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->modules().size(), 2);
    EXPECT_FALSE(row->isOverflowing());

    // The rest switched on one by one; the row lays itself out again.
    bool laidOut = false;
    QObject watching;
    QObject::connect(row, &ModuleRowView::viewportChanged, &watching, [&] { laidOut = true; });
    for (auto set : rest)
        (settings().home().*set)(true);
    ASSERT_TRUE(waitFor([&] { return laidOut && row->modules().size() == 8; }));
    play(1);
    ASSERT_TRUE(row->isOverflowing()) << row->rowWidth() << " in " << row->width();
    EXPECT_EQ(row->scrollOffset(), 0);

    // One notch over each card in view but the quick-apps card.
    auto notchScrollsOver = [&](ModuleRowView *row, bool everyPart = false) {
        const QRect shown(QPoint(0, 0), row->size());
        int tried = 0;
        for (M module : row->modules()) {
            SCOPED_TRACE(int(module));
            row->setScrollOffset(0);
            const QRect visible = row->slot(module)->geometry().intersected(shown).adjusted(6, 6, -6, -6);
            if (module == M::quickApps || visible.width() < 40)
                continue;
            ++tried;
            // Moved there by hand, and warped there as a program does; over
            // every part of the card (its controls too) where asked.
            QList<std::pair<QPoint, bool>> points{{visible.center(), false}, {visible.center(), true}};
            if (everyPart)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 3; ++x)
                        points.append({visible.topLeft() + QPoint(visible.width() * (1 + 2 * x) / 6,
                                                                  visible.height() * (1 + 2 * y) / 6), false});
            for (const auto &[point, warp] : points) {
                SCOPED_TRACE(QStringLiteral("%1 at %2,%3").arg(warp ? "warped" : "moved").arg(point.x()).arg(point.y()).toStdString());
                row->setScrollOffset(0);
                const QPointF where(row->mapToGlobal(point));
                warp ? warpMouseTo(where) : moveMouseTo(where, 2);
                xdotool({"click", "5"});
                EXPECT_TRUE(waitFor([&] { return row->scrollOffset() > 0; }));
            }
        }
        return tried;
    };
    EXPECT_GE(notchScrollsOver(row, true), 3);
    screenshot(QStringLiteral("views_row_cards_switched_on.png"));

    // A narrower island: the row follows it and still scrolls.
    settings().island().setExpandedWidthLimit(900);
    ASSERT_TRUE(playUntil([&] { return row->width() < 900; })) << row->width();
    ASSERT_TRUE(row->isOverflowing());
    {
        SCOPED_TRACE("narrower island");
        EXPECT_GE(notchScrollsOver(row), 3);
    }

    // Closed, cards switched off and on again while it is closed, reopened.
    auto closeAndReopen = [&] {
        moveMouseTo(QPointF(200, 900), 2);
        playUntil([this] { return vm().presentationPhase() == Phase::collapsed; });
        ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
        openByHover();
    };
    closeAndReopen();
    row = rowOf();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->modules().size(), 8);
    ASSERT_TRUE(row->isOverflowing());
    {
        SCOPED_TRACE("reopened");
        EXPECT_GE(notchScrollsOver(row), 3);
    }
    moveMouseTo(QPointF(200, 900), 2);
    playUntil([this] { return vm().presentationPhase() == Phase::collapsed; });
    for (auto set : rest)
        (settings().home().*set)(false);
    for (auto set : rest)
        (settings().home().*set)(true);
    settings().island().setExpandedWidthLimit(1020);
    openByHover();
    row = rowOf();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->modules().size(), 8);
    ASSERT_TRUE(row->isOverflowing());
    {
        SCOPED_TRACE("switched off and on while closed");
        EXPECT_GE(notchScrollsOver(row), 3);
    }
}

// Under a compositing manager (picom, shadows on) the panel is cut to the
// island: the desktop shows unchanged around the capsule and around the
// open island, with no shadow and no grey box over it. The compositor paints
// in its own time (a frame of the opening's spring, a shape it has not taken
// in yet): each picture is taken once the screen shows the island as the
// island now draws it, which it must come to.
TEST_F(IslandViewsX11Test, UnderACompositorTheDesktopShowsUnchangedAroundTheIsland)
{
    TestCompositor compositor;
    ASSERT_TRUE(TestCompositor::isRunning()) << "picom did not start";
    start();
    ASSERT_TRUE(waitFor([this] { return controller->panel()->isCompositing(); }));
    const QRect panel = controller->panel()->frame();
    // A white window under the panel: a dock (undecorated, and in the
    // panel's own layer, so over any ordinary window another program left
    // on the display), without the compositor's shadow.
    const x11test::ForeignWindow backdrop(panel.adjusted(-60, 0, 60, 60), 424242, "_NET_WM_WINDOW_TYPE_DOCK");
    ASSERT_TRUE(waitFor([&] { return x11test::isManaged(backdrop.id()); }));
    {
        // The compositor reads the no-shadow request from the outermost window.
        xcb_connection_t *c = X11::connection();
        xcb_window_t top = xcb_window_t(backdrop.id());
        for (;;) {
            auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
            std::free(tree);
            if (parent == XCB_WINDOW_NONE || parent == X11::rootWindow())
                break;
            top = parent;
        }
        X11::setCardinal(top, "_COMPTON_SHADOW", 0);
    }
    controller->panel()->orderFront();
    const auto panelId = quintptr(root().window()->winId());
    ASSERT_TRUE(waitFor([&] { return x11test::stackingIndex(panelId) > x11test::stackingIndex(backdrop.id()); }))
        << "the panel is not over the backdrop";
    x11test_roundTrip();
    play(0.3);
    // The pixels on the backdrop that are not white, but for the island's
    // own shape: how many (one in three each way) and where.
    struct Grey {
        int count = 0;
        QRect box;
    };
    auto greyOutside = [&](const QImage &shot, const QRectF &island) {
        Grey grey;
        const QRect islandLocal = island.toAlignedRect().translated(-panel.topLeft()).adjusted(-2, -2, 2, 2);
        for (int y = 0; y < shot.height(); y += 3) {
            for (int x = 0; x < shot.width(); x += 3) {
                if (islandLocal.contains(x, y))
                    continue;
                const QRgb pixel = shot.pixel(x, y);
                if (std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 250) {
                    ++grey.count;
                    grey.box |= QRect(x, y, 1, 1);
                }
            }
        }
        return grey;
    };
    // The island's black body where `island` (in the panel's frame) says:
    // inside its rounded ends, below the top bar of an open island.
    const auto bodyShown = [](const QImage &shot, const QRect &island, int top, int minimum) {
        const QRect body = island.adjusted(std::min(40, island.height() / 2), top, -std::min(40, island.height() / 2), -2);
        return darkPixels(shot, body) > minimum;
    };
    // Waits until the screen shows the island (`island`, read again each
    // round: it is where the island is now): its body (`body`), and the
    // white desktop all around. A window manager or compositor may show an
    // earlier frame for a while (the window manager copies the panel's new
    // shape to its frame in its own time), and an earlier frame of the
    // island has the desktop clean around it too. A picture that never
    // comes is saved as `failed` and what covers the desktop is named.
    auto settledShot = [&](const std::function<QRectF()> &island, const std::function<bool(const QImage &)> &body,
                           const QString &failed) {
        QImage shown;
        Grey grey;
        bool bodyThere = false;
        const bool clean = waitFor([&] {
            root().repaint();
            x11test_roundTrip();
            if (!waitForScreenPainted())
                return false;
            shown = QGuiApplication::primaryScreen()->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height())
                        .toImage();
            grey = greyOutside(shown, island());
            bodyThere = body(shown);
            return bodyThere && grey.count == 0;
        });
        if (!clean) {
            shown.save(TestSupport::outputDirectory(QStringLiteral("island")) + QLatin1Char('/') + failed);
            const QRectF now = island().translated(-panel.topLeft());
            ADD_FAILURE() << (bodyThere ? "" : "the screen never showed the island's body; ")
                          << "the screen never showed the white desktop around the island: " << grey.count
                          << " pixels of " << grey.box.x() << "," << grey.box.y() << " " << grey.box.width() << "x"
                          << grey.box.height() << " around the island at " << now.x() << "," << now.y() << " "
                          << now.width() << "x" << now.height() << " (in the panel's frame; " << failed.toStdString()
                          << "); windows there, top first: "
                          << windowsOver(grey.box.translated(panel.topLeft()));
        }
        return clean;
    };

    const QRect capsuleLocal = capsule().toRect().translated(-panel.topLeft());
    ASSERT_TRUE(settledShot([this] { return capsule(); },
                            [&](const QImage &shot) { return bodyShown(shot, capsuleLocal, 2, capsuleLocal.width()); },
                            QStringLiteral("views_capsule_compositor_failed.png")));
    const QImage capsuleShot = screenshot(QStringLiteral("views_capsule_compositor.png"));
    EXPECT_EQ(greyOutside(capsuleShot, capsule()).count, 0);
    EXPECT_TRUE(bodyShown(capsuleShot, capsuleLocal, 2, capsuleLocal.width()));

    openByHover();
    ASSERT_TRUE(waitForOpenIslandOnScreen());
    const auto shellNow = [&] { return root().currentFrame().shellRect.translated(panel.topLeft()); };
    // The open island's body below its top bar, where the capsule never reaches.
    const auto openBody = [&](const QImage &shot) {
        const QRect shellLocal = root().currentFrame().shellRect.toRect();
        return bodyShown(shot, shellLocal.adjusted(0, 0, 0, -38), 60, shellLocal.width() * 20);
    };
    ASSERT_TRUE(settledShot(shellNow, openBody, QStringLiteral("views_open_compositor_failed.png")));
    const QImage openShot = screenshot(QStringLiteral("views_open_compositor.png"));
    EXPECT_EQ(greyOutside(openShot, shellNow()).count, 0);
    EXPECT_TRUE(openBody(openShot));
}

} // namespace
