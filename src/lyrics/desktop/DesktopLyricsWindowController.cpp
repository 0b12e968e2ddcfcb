/*
 * Shows the lyrics in a floating desktop panel, in the tray or nowhere, and keeps the panel's
 * place, size and response to the pointer. Playback snapshots and settings signals lead to
 * updateVisibility, which picks one of the three and makes the panel or tray on first need. Frame
 * changes go through setPanelFrame, so m_frame holds the geometry even before a panel exists; its
 * y axis points up, and it is converted for Qt on the way out. The timeline shared with the view
 * is told whether the pointer hovers and whether the lyrics can be seen. setup has to run first:
 * until then nothing is observed or shown.
 */
#include "lyrics/desktop/DesktopLyricsWindowController.h"

#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "lyrics/LyricsProvider.h"
#include "lyrics/desktop/DesktopLyricsView.h"
#include "nowplaying/PlaybackProvider.h"
#include "platform/IslandPanelWindow.h"
#include "platform/PointerMonitor.h"

#include <QGuiApplication>
#include <QScreen>

using namespace DesktopLyricsPlacement;

namespace {
// The floating level: above normal windows, below the island.
constexpr int floatingLevel = 3;
} // namespace

DesktopLyricsWindowController::DesktopLyricsWindowController(PlaybackProvider &playbackProvider,
                                                             LyricsProvider &lyricsProvider, IslandSettings &settings,
                                                             Environment environment, QObject *parent)
    : QObject(parent), m_playback(playbackProvider), m_lyrics(lyricsProvider), m_settings(settings),
      m_env(std::move(environment))
{
    // A panel factory, a screen source and a pointer monitor are required and used without further
    // checks. The tray factory and the defaults may be left out; both have a fallback.
    Q_ASSERT(m_env.makePanel && m_env.screens && m_env.pointer);
    if (!m_env.defaults)
        m_env.defaults = &UserDefaults::standard();
    m_appearance = new DesktopLyricsAppearanceController(this);
    m_timeline = new LyricsTimelineController(&m_playback, &m_lyrics, this);
}

DesktopLyricsWindowController::~DesktopLyricsWindowController()
{
    // Stopped first, while the members it uses are still there: this balances the pointer
    // monitor's start and cancels the pending warp check.
    stopPointerTracking();
    if (m_panel)
        m_panel->orderOut();
    // The view draws from the timeline: it never outlives it.
    if (m_panel)
        m_panel->setContentWidget(nullptr);
    // Detached from the panel above, the view is deleted here, while the timeline, a child of this
    // object, still exists; children go only in the QObject destructor, after this body. Deleting
    // null is harmless when no panel was ever made.
    delete m_view.data();
    m_panel.reset();
}

DesktopLyricsView *DesktopLyricsWindowController::view() const
{
    // The cast holds because ensurePanel is what fills m_view, with a DesktopLyricsView. Null
    // until then.
    return static_cast<DesktopLyricsView *>(m_view.data());
}

LyricsTrayPresenter &DesktopLyricsWindowController::tray()
{
    // Made on first use and then kept. With no factory, or one that returns null, a presenter that
    // does nothing takes its place, so callers always get a valid reference. Code that only hides
    // or lays out the tray tests m_tray instead, so as not to create one for that.
    if (!m_tray) {
        if (m_env.makeTray)
            m_tray = m_env.makeTray();
        if (!m_tray) {
            struct NoTray final : LyricsTrayPresenter {
                void show() override {}
                void hide() override {}
                void updateLayout() override {}
            };
            m_tray = std::make_unique<NoTray>();
        }
    }
    return *m_tray;
}

Screens DesktopLyricsWindowController::screens() const
{
    Screens s;
    s.screens = m_env.screens->screens();
    s.main = m_env.screens->mainScreenIndex();
    // The panel's own screen, else the pointer's.
    auto indexHolding = [&](QPointF p) {
        // The first match wins, and QRectF::contains counts the edges, so a point on the border of
        // two screens belongs to the one listed earlier. The result is -1 when the point lies on
        // none.
        for (int i = 0; i < s.screens.size(); ++i) {
            if (s.screens.at(i).frame.contains(p))
                return i;
        }
        return -1;
    };
    if (m_panel && m_panel->isVisible() && !m_frame.isEmpty())
        s.preferred = indexHolding(m_frame.center());
    // Reached when the panel is hidden, its frame is empty or its centre lies off every screen.
    // The pointer comes in Qt coordinates and is converted to those of the screen frames first.
    if (s.preferred < 0)
        s.preferred = indexHolding(m_env.screens->coordinateSpace().fromQt(m_env.pointer->position()));
    return s;
}

std::optional<double> DesktopLyricsWindowController::availableWidth() const
{
    const Screens s = screens();
    if (const ScreenDescription *screen = s.preferredOrMain())
        return screen->visibleFrame.width();
    return std::nullopt;
}

void DesktopLyricsWindowController::setup()
{
    if (m_isSetUp)
        return;
    m_isSetUp = true;
    // The line count goes first, because the content width and the panel height on the next line
    // depend on it. placePanel then keeps this size and replaces only the origin.
    m_timeline->setLineCount(m_settings.music().desktopLyricsLineCount());
    m_frame = QRectF(0, 0, m_timeline->contentWidth(), panelHeight(m_timeline->lineCount()));
    m_timeline->start();
    m_appearance->setMode(m_settings.music().desktopLyricsColorMode());
    placePanel();
    updatePointerHoverState();
    observeState();
    applyInteractionState(m_settings.music().desktopLyricsInteractionEnabled());
    // The signals connected above report only later changes, so the present state is applied once
    // by hand.
    updateVisibility(m_playback.snapshot());
    connect(m_env.screens, &ScreenSource::changed, this, &DesktopLyricsWindowController::screenParametersDidChange);
}

// The window itself is made the first time the panel shows, so a user who
// never shows the desktop lyrics has no window for them.
void DesktopLyricsWindowController::ensurePanel()
{
    if (m_panel)
        return;
    m_panel = m_env.makePanel();
    m_panel->setLevel(floatingLevel);
    m_panel->setCollectionBehavior(PanelCollection::overFullScreen);
    m_panel->setAcceptsKeyboard(false);
    auto *view = new DesktopLyricsView(*m_timeline, *m_appearance);
    m_view = view;
    connect(view, &DesktopLyricsView::dragChanged, this, &DesktopLyricsWindowController::movePanel);
    connect(view, &DesktopLyricsView::dragEnded, this, &DesktopLyricsWindowController::endDrag);
    m_panel->setContentWidget(view);
    view->setCompositing(m_panel->isCompositing());
    connect(m_panel.get(), &IslandPanelWindow::compositingChanged, view, &DesktopLyricsView::setCompositing);
    // Without a compositor the window is clipped to what the view paints.
    connect(view, &DesktopLyricsView::shapeChanged, this, [this] {
        if (m_panel && m_view)
            m_panel->setOutlineShape(this->view()->paintedShape());
    });
    // Hands the frame worked out so far to the new panel and view; earlier calls could only store
    // it.
    setPanelFrame(m_frame);
    m_panel->setOutlineShape(view->paintedShape());
    // Repeated here because setup applied the setting when there was no panel to take an input
    // shape.
    applyInteractionState(m_timeline->isInteractionEnabled());
}

void DesktopLyricsWindowController::placePanel()
{
    const QSizeF size = m_frame.size();
    QPointF origin;
    // A position saved after a drag wins over the position setting, but is clamped to the present
    // screens, which may differ from those it was saved on.
    if (const auto saved = savedOrigin(*m_env.defaults, size.height())) {
        origin = clampedOrigin(*saved, size, screens());
    } else {
        const Screens s = screens();
        const ScreenDescription *screen = s.preferredOrMain();
        origin = defaultOrigin(m_settings.music().desktopLyricsPosition(), size, screen ? screen->visibleFrame : QRectF());
    }
    setPanelFrame(QRectF(origin, size));
}

void DesktopLyricsWindowController::setPanelFrame(const QRectF &frame)
{
    m_frame = frame;
    // toAlignedRect rounds outwards so that no fraction is cut off: a span from 10.4 to 110.4
    // becomes 10 to 111.
    if (m_panel)
        m_panel->setFrame(m_env.screens->coordinateSpace().toQt(frame).toAlignedRect(), true);
    // The panel lays its content out too; a panel that does not still gets a fitting view.
    if (m_view)
        m_view->resize(frame.size().toSize());
}

void DesktopLyricsWindowController::observeState()
{
    connect(&m_playback, &PlaybackProvider::snapshotChanged, this,
            [this](const PlaybackSnapshot &s) { updateVisibility(s); });
    auto visibility = [this] { updateVisibility(m_playback.snapshot()); };
    connect(&m_settings.general(), &GeneralSettings::isIslandEnabledChanged, this, visibility);
    connect(&m_settings.music(), &MusicSettings::showDesktopLyricsChanged, this, visibility);
    connect(&m_settings.music(), &MusicSettings::lyricsPresentationModeChanged, this, visibility);
    auto trayLayout = [this] {
        if (m_tray)
            m_tray->updateLayout();
    };
    connect(&m_settings.music(), &MusicSettings::menuBarLyricsWidthChanged, this, trayLayout);
    connect(&m_settings.music(), &MusicSettings::menuBarLyricsShowsPlaybackControlsChanged, this, trayLayout);
    connect(&m_settings.music(), &MusicSettings::desktopLyricsPositionChanged, this, [this](DesktopLyricsPosition position) {
        // The dragged position is forgotten first; otherwise the next placePanel, on a screen
        // change for example, would bring it back over the newly chosen one.
        eraseOrigin(*m_env.defaults);
        if (!m_isSetUp)
            return;
        const Screens s = screens();
        const ScreenDescription *screen = s.preferredOrMain();
        setPanelFrame(QRectF(defaultOrigin(position, m_frame.size(), screen ? screen->visibleFrame : QRectF()),
                             m_frame.size()));
        updatePointerHoverState();
    });
    connect(&m_settings.music(), &MusicSettings::desktopLyricsInteractionEnabledChanged, this,
            &DesktopLyricsWindowController::applyInteractionState);
    connect(&m_settings.music(), &MusicSettings::desktopLyricsColorModeChanged, m_appearance,
            &DesktopLyricsAppearanceController::setMode);
    connect(&m_settings.music(), &MusicSettings::desktopLyricsLineCountChanged, this, [this](DesktopLyricsLineCount count) {
        // Set before resizePanel, which reads the line count back from the timeline for the new
        // height.
        m_timeline->setLineCount(count);
        resizePanel(m_timeline->contentWidth());
    });
    connect(m_timeline, &LyricsTimelineController::contentWidthChanged, this, [this](double width) {
        resizePanel(width);
    });
}

bool DesktopLyricsWindowController::isDesktopShown() const
{
    // The mode is tested too, since the setting can already have changed while the panel is still
    // waiting for updateVisibility to order it out.
    return m_panel && m_panel->isVisible() && m_settings.music().lyricsPresentationMode() == LyricsPresentationMode::desktop;
}

// Runs for every snapshot and may be repeated freely: ensurePanel and the tracking calls return at
// once when there is nothing to change.
void DesktopLyricsWindowController::updateVisibility(const PlaybackSnapshot &snapshot)
{
    if (!m_isSetUp)
        return;
    switch (presentation(m_settings.general().isIslandEnabled(), snapshot.isLive, m_settings.music().showDesktopLyrics(),
                         m_settings.music().lyricsPresentationMode())) {
    case Presentation::desktop:
        if (m_tray)
            m_tray->hide();
        ensurePanel();
        // Ordered to the front before the hover update below, which takes the panel as shown only
        // once it is visible.
        m_panel->orderFront();
        if (m_settings.music().desktopLyricsInteractionEnabled()) {
            stopPointerTracking();
            m_timeline->setPointerHovering(false);
        } else {
            startPointerTracking();
        }
        updatePointerHoverState();
        return;
    case Presentation::menuBar:
        // A drag cut short by hiding must not lend its start to the next one.
        m_dragStartOrigin.reset();
        stopPointerTracking();
        m_timeline->setPointerHovering(false);
        if (m_panel)
            m_panel->orderOut();
        tray().show();
        m_timeline->setWindowIsVisible(false);
        return;
    case Presentation::hidden:
        m_dragStartOrigin.reset();
        stopPointerTracking();
        m_timeline->setPointerHovering(false);
        if (m_panel)
            m_panel->orderOut();
        if (m_tray)
            m_tray->hide();
        m_timeline->setWindowIsVisible(false);
        return;
    }
}

void DesktopLyricsWindowController::applyInteractionState(bool enabled)
{
    // The timeline is told first, because updatePointerHoverState at the end reads the setting
    // from there.
    m_timeline->setInteractionEnabled(enabled);
    if (!enabled)
        m_dragStartOrigin.reset();
    if (m_panel) {
        // An empty input shape lets every click through to the windows below.
        QPainterPath input;
        if (enabled)
            input.addRect(QRectF(QPointF(0, 0), m_frame.size()));
        m_panel->setInputShape(input);
    }
    if (!enabled) {
        if (m_settings.general().isIslandEnabled() && isDesktopShown())
            startPointerTracking();
    } else {
        stopPointerTracking();
        m_timeline->setPointerHovering(false);
    }
    updatePointerHoverState();
}

void DesktopLyricsWindowController::startPointerTracking()
{
    if (m_tracking)
        return;
    // Set before the hover update and the warp check, whose callback stops when it finds tracking
    // off.
    m_tracking = true;
    m_env.pointer->start();
    m_pointerConnection = connect(m_env.pointer, &PointerMonitor::moved, this, [this] { updatePointerHoverState(); });
    updatePointerHoverState();
    checkForWarpsLater();
}

void DesktopLyricsWindowController::checkForWarpsLater()
{
    // A warp is found only by a question; the answer comes as a move.
    m_warpCheck.set(Scheduler::instance().after(warpCheckInterval, this, [this] {
        if (!m_tracking)
            return;
        // refresh can emit a move, and what follows from it may stop the tracking or delete this
        // controller. The guard is therefore tested before m_tracking is read, and the one-shot
        // timer is armed again only if both still hold.
        QPointer<DesktopLyricsWindowController> alive(this);
        m_env.pointer->refresh();
        if (alive && m_tracking)
            checkForWarpsLater();
    }));
}

void DesktopLyricsWindowController::stopPointerTracking()
{
    // Keeps start and stop on the pointer monitor paired, however often either method is called.
    if (!m_tracking)
        return;
    m_tracking = false;
    m_warpCheck.cancel();
    disconnect(m_pointerConnection);
    m_env.pointer->stop();
}

void DesktopLyricsWindowController::updatePointerHoverState()
{
    if (isDesktopShown()) {
        bool visible = true;
        if (m_timeline->isInteractionEnabled()) {
            m_timeline->setPointerHovering(false);
        } else {
            const QPointF pointer = m_env.screens->coordinateSpace().fromQt(m_env.pointer->position());
            // Only with interaction off do the lyrics give way to the pointer. The timeline is
            // then told the window is not visible, though the panel stays ordered in and tracking
            // goes on, so moving the pointer away brings them back.
            const bool hovering = hoverRegion(m_frame, m_timeline->lineCount()).contains(pointer);
            m_timeline->setPointerHovering(hovering);
            visible = !hovering;
        }
        m_timeline->setWindowIsVisible(visible);
        return;
    }
    m_timeline->setPointerHovering(false);
}

void DesktopLyricsWindowController::resizePanel(double contentWidth)
{
    if (!m_isSetUp)
        return;
    // The height for the new line count, not that of m_frame, which is still the old one; the
    // saved origin is looked up for it.
    const double newHeight = panelHeight(m_timeline->lineCount());
    const auto frame = resizedFrame(m_frame, contentWidth, availableWidth(), m_timeline->lineCount(),
                                    m_settings.music().desktopLyricsPosition(), savedOrigin(*m_env.defaults, newHeight),
                                    screens());
    // No frame means there is nothing to apply, and the present one stays.
    if (!frame)
        return;
    setPanelFrame(*frame);
    if (m_timeline->isInteractionEnabled())
        applyInteractionState(true); // the input shape follows the size
    updatePointerHoverState();
}

void DesktopLyricsWindowController::movePanel(QSizeF translation)
{
    if (!m_panel || !m_timeline->isInteractionEnabled())
        return;
    if (!m_dragStartOrigin)
        m_dragStartOrigin = m_frame.topLeft();
    // The translation counts from the start of the drag, not from the last move, so clamping at an
    // edge does not add up. Its y points down while the frame's points up, hence the minus: from
    // (100, 200), a translation of (30, 40) proposes (130, 160).
    const QPointF proposed(m_dragStartOrigin->x() + translation.width(),
                           m_dragStartOrigin->y() - translation.height());
    setPanelFrame(QRectF(clampedOrigin(proposed, m_frame.size(), screens()), m_frame.size()));
}

void DesktopLyricsWindowController::endDrag()
{
    if (!m_panel)
        return;
    m_dragStartOrigin.reset();
    // What is saved is the clamped origin the panel really reached, along with its height, since
    // savedOrigin is asked for a height when reading it back.
    saveOrigin(*m_env.defaults, m_frame.topLeft(), m_frame.height());
}

void DesktopLyricsWindowController::screenParametersDidChange()
{
    if (!m_isSetUp)
        return;
    // Places the panel afresh from the saved origin or the position setting, keeping its size; the
    // hover state follows because the frame may have moved under a resting pointer.
    placePanel();
    updatePointerHoverState();
}
