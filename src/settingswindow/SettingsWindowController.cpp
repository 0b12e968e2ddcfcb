/*
 * Runs the settings window from the first show to some seconds after its close. A show readies the
 * model, builds the window around it when there is none, then retries activation until the window
 * may turn opaque. Frame changes meet in one function that turns an outer frame into client
 * geometry and, during a zoom, notes the size it asked for, so that the resize signal can tell the
 * animation's own steps from the user's. A generation counter makes pending reveal steps lapse.
 * Closing detaches window and model at once, and leaves the caches to a delayed task that the next
 * show cancels.
 */
#include "settingswindow/SettingsWindowController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QMargins>
#include <QScreen>

#include <cmath>

#include "foundation/FrameTicker.h"
#include "foundation/MemoryBudget.h"
#include "foundation/Scheduler.h"
#include "kit/AppFonts.h"
#include "kit/KeyboardReturn.h"
#include "kit/Theme.h"
#include "platform/WindowBackingStore.h"
#include "platform/WindowDesktop.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/SettingsWindowGeometry.h"
#include "settingswindow/preview/DesktopWallpaperPreviewCache.h"

namespace {

// A function-local static is built on first use, so the hook can be set before there is a
// controller, and every controller shares it.
std::function<void()> &homeWarmUp()
{
    static std::function<void()> warmUp;
    return warmUp;
}

QPair<int, int> key(QSize size)
{
    return {size.width(), size.height()};
}

} // namespace

// ---- SettingsWindowController -----------------------------------------------

SettingsWindowController::Screens SettingsWindowController::qtScreens()
{
    Screens screens;
    screens.preferredVisibleFrame = []() -> std::optional<QRect> {
        // No screen is found when the pointer lies in a gap between monitors, hence the two
        // fallbacks. With no screen at all the result is empty, and the geometry functions then
        // work without one.
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen && !QGuiApplication::screens().isEmpty())
            screen = QGuiApplication::screens().first();
        if (!screen)
            return std::nullopt;
        return screen->availableGeometry();
    };
    screens.visibleFrameOf = [](const QWidget &window) -> std::optional<QRect> {
        if (QScreen *screen = window.screen())
            return screen->availableGeometry();
        return std::nullopt;
    };
    screens.moveToCurrentDesktop = [](QWidget &window) { WindowDesktop::moveToCurrentDesktop(window); };
    return screens;
}

SettingsWindowController::SettingsWindowController(IslandSettings &settings, PlaybackProvider *playbackProvider,
                                                   LyricsProvider *lyricsProvider, ScreenSource &screens,
                                                   SettingsWindowServices services, QObject *parent)
    : QObject(parent), m_settings(settings), m_playbackProvider(playbackProvider), m_lyricsProvider(lyricsProvider),
      m_screenSource(screens), m_services(services), m_screens(qtScreens())
{
}

// The ticker goes first because its callback holds a bare `this`. The window is deleted before the
// model, since the root view inside it was built on a reference to that model.
SettingsWindowController::~SettingsWindowController()
{
    FrameTicker::instance().remove(this);
    delete m_window.data();
    delete m_model;
}

void SettingsWindowController::setHomeWarmUp(std::function<void()> warmUp)
{
    homeWarmUp() = std::move(warmUp);
}

// Qt counts a minimised window as visible, so this is true for one too, and
// `bringToFrontIfVisible()` can restore it.
bool SettingsWindowController::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

SettingsPage SettingsWindowController::selectedPage() const
{
    return m_model ? m_model->selectedSettingsPage() : SettingsPage::home;
}

// Also called while the window is open: window and model are then reused, and only the settings,
// the page and the feedback sheet are set anew. The pending release is cancelled first, or the
// caches of the reopened window would be dropped under it. The model has its page before
// `createWindow()`, because the root view is built on it.
void SettingsWindowController::show(SettingsPage page, bool presentFeedback)
{
    m_release.cancel();
    m_faces.hold();
    if (page == SettingsPage::home && homeWarmUp())
        homeWarmUp()();
    if (!m_model)
        m_model = new SettingsEditorModel(m_settings);
    m_model->reloadFromSettings();
    m_model->setSelectedSettingsPage(page);
    m_model->setShowFeedbackSheet(presentFeedback);
    m_model->setWindowVisible(true);
    if (!m_window)
        createWindow();
    presentWindowOnTop(true);
}

// The frame is applied and fitted before the signals are connected, so `fitToScreen()` has to be
// called by hand once. Later it runs on each move and resize, and ahead of `centreOnRealFrame()`,
// as Qt calls slots in the order they were connected: the minimum size is then already lowered
// when the window is centred.
void SettingsWindowController::createWindow()
{
    const QRect frame =
        SettingsWindowGeometry::centeredFrame(SettingsWindowGeometry::defaultSize, m_screens.preferredVisibleFrame());
    m_window = new SettingsWindow;
    // The root view keeps this callback, and the guarded pointer turns it into a no-op once the
    // controller is gone.
    QPointer<SettingsWindowController> self(this);
    m_root = new SettingsRootView(m_settings, *m_model, m_playbackProvider, m_lyricsProvider, m_screenSource,
                                  [self] {
                                      if (self)
                                          self->toggleMaximizeRestore();
                                  },
                                  m_services, m_window);
    m_window->setContent(m_root);
    applyFrame(frame);
    m_centrePending = true;
    fitToScreen();
    connect(m_window, &SettingsWindow::moved, this, &SettingsWindowController::fitToScreen);
    connect(m_window, &SettingsWindow::resized, this, &SettingsWindowController::fitToScreen);
    connect(m_window, &SettingsWindow::moved, this, &SettingsWindowController::centreOnRealFrame);
    connect(m_window, &SettingsWindow::resized, this, &SettingsWindowController::centreOnRealFrame);
    // Closed with the keyboard, the window gives it back to the field of
    // the application's window it took it from (the island's search).
    m_keyboardReturn = new WindowKeyboardReturn(m_window);
    connect(m_window, &SettingsWindow::closing, this, &SettingsWindowController::onWindowClosing);
    connect(m_window, &SettingsWindow::resized, this, &SettingsWindowController::onWindowResized);
    connect(m_window, &SettingsWindow::windowStateChanged, this, &SettingsWindowController::onWindowStateChanged);
}

QRect SettingsWindowController::frame() const
{
    return m_window ? m_window->frameGeometry() : QRect();
}

void SettingsWindowController::setFrame(const QRect &frame)
{
    m_centrePending = false; // a frame chosen from outside stays
    applyFrame(frame);
}

// Qt's `setGeometry()` takes the client area, so the borders are measured from the present window
// and taken off the wanted frame. With an outer frame of (100, 100, 984 x 710) around a client of
// (102, 128, 980 x 680) the borders are 2, 28, 2 and 2, and a wanted (0, 0, 1920 x 1040) becomes a
// client of (2, 28, 1916 x 1010). Before the window manager has framed the window the borders are
// all 0.
void SettingsWindowController::applyFrame(const QRect &frame)
{
    if (!m_window)
        return;
    const QRect outer = m_window->frameGeometry();
    const QRect inner = m_window->geometry();
    const int left = inner.x() - outer.x();
    const int top = inner.y() - outer.y();
    const int right = (outer.x() + outer.width()) - (inner.x() + inner.width());
    const int bottom = (outer.y() + outer.height()) - (inner.y() + inner.height());
    const QRect client = frame.adjusted(left, top, -right, -bottom);
    // Noted before the geometry changes, because the resize may be reported from inside
    // `setGeometry()`. A size missing from the set would make `onWindowResized()` cancel the zoom.
    if (m_zoom)
        m_zoomSizes.insert(key(client.size()));
    m_window->setGeometry(client);
}

// Raising the generation ends any reveal still under way. Such a reveal may have left the window
// transparent, which is why the branch for a window that is already active sets the opacity back
// to 1 itself. Centring keeps the window's current size, within the limits of the minimum and the
// screen.
void SettingsWindowController::presentWindowOnTop(bool centerOnScreen)
{
    if (!m_window)
        return;
    ++m_revealGeneration;
    m_revealing = false;
    const bool wasVisible = m_window->isVisible();
    if (!wasVisible)
        m_window->setWindowOpacity(0);
    if (centerOnScreen)
        applyFrame(SettingsWindowGeometry::centeredFrame(frame().size(), m_screens.preferredVisibleFrame()));
    if (wasVisible && m_screens.moveToCurrentDesktop)
        m_screens.moveToCurrentDesktop(*m_window);
    // A minimised window counts as visible, so it needs its own test here to be restored.
    if (!wasVisible || m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    if (wasVisible && m_window->isActiveWindow()) {
        m_window->setWindowOpacity(1);
        return;
    }
    m_revealing = true;
    revealStep(m_revealGeneration, 0);
}

// While the outer and the inner geometry are equal there are no borders to allow for, and the
// request stays pending for the next move or resize.
void SettingsWindowController::centreOnRealFrame()
{
    if (!m_centrePending || !m_window || !m_window->isVisible() || m_window->frameGeometry() == m_window->geometry())
        return; // no frame from the window manager yet
    // Cleared before the frame is applied: the move that follows calls this slot again, and it
    // must then return at once.
    m_centrePending = false;
    if (m_zoom || m_window->isMaximized() || m_window->isFullScreen())
        return;
    // The window is shown by now, so its own screen decides, not the one the pointer may have
    // moved to since.
    std::optional<QRect> visible = m_screens.visibleFrameOf ? m_screens.visibleFrameOf(*m_window) : std::nullopt;
    if (!visible)
        visible = m_screens.preferredVisibleFrame();
    const QRect target = SettingsWindowGeometry::centeredFrame(SettingsWindowGeometry::defaultSize, visible);
    if (target != frame())
        applyFrame(target);
}

// A window that is not shown yet is measured against the screen under the pointer, where it is
// going to appear.
void SettingsWindowController::fitToScreen()
{
    if (!m_window)
        return;
    std::optional<QRect> visible = m_window->isVisible() && m_screens.visibleFrameOf
        ? m_screens.visibleFrameOf(*m_window)
        : std::nullopt;
    if (!visible)
        visible = m_screens.preferredVisibleFrame();
    if (!visible)
        return;
    // The window manager's frame around the window (none before it framed it).
    const QRect outer = m_window->frameGeometry();
    const QRect inner = m_window->geometry();
    // `right()` and `bottom()` of a QRect lie one less than x plus width or y plus height, but the
    // difference of two of them is still the true border.
    const QMargins decorations(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                               outer.bottom() - inner.bottom());
    // The minimum has to be lowered first, otherwise Qt would hold the window at the old one and
    // the smaller frame below could not take effect.
    m_window->setMinimumSize(SettingsWindowGeometry::minimumSizeWithin(*visible, decorations));
    // During a zoom, or when maximised or full screen, the frame is governed elsewhere, and a
    // correction here would work against it.
    if (!m_window->isVisible() || m_zoom || m_window->isMaximized() || m_window->isFullScreen())
        return;
    // Only size counts here, so a window dragged partly off the screen stays there. A 984 x 710
    // frame on a 960 x 540 area becomes 960 x 540, after which the test is false and the repeated
    // call from the resize stops.
    if (outer.width() > visible->width() || outer.height() > visible->height())
        applyFrame(SettingsWindowGeometry::fittedFrame(outer, *visible));
}

bool SettingsWindowController::isRevealStale(quint64 generation) const
{
    return generation != m_revealGeneration || !m_window || !m_window->isVisible();
}

// Attempts count from 0, so with four of them number 3 shows the window even if it never became
// active; the waits between them add up to 3 x 0.045 = 0.135 seconds. Staleness is tested again in
// the callback, as the window can be closed or presented anew in the meantime.
void SettingsWindowController::revealStep(quint64 generation, int attempt)
{
    if (isRevealStale(generation))
        return;
    m_window->raise();
    m_window->activateWindow();
    // Let the window manager act, then look.
    Scheduler::instance().after(-1, this, [this, generation, attempt] {
        if (isRevealStale(generation))
            return;
        if (m_window->isActiveWindow() || attempt >= revealAttempts - 1) {
            // The last centring comes before the opacity, so the jump to the new place happens
            // while the window is still transparent.
            centreOnRealFrame();
            m_centrePending = false; // from now on the frame is the user's
            m_window->setWindowOpacity(1);
            m_revealing = false;
            return;
        }
        Scheduler::instance().after(revealAttemptInterval, this,
                                    [this, generation, attempt] { revealStep(generation, attempt + 1); });
    });
}

bool SettingsWindowController::bringToFrontIfVisible()
{
    if (!isWindowVisible())
        return false;
    presentWindowOnTop(false);
    return true;
}

// At rest the frame itself tells the direction. During a zoom the direction is the opposite of the
// one running, since a frame halfway says nothing, and for the same reason such a frame is not
// remembered as the one to restore.
void SettingsWindowController::toggleMaximizeRestore()
{
    if (!m_window)
        return;
    m_centrePending = false;
    if (m_window->isMaximized()) {
        // Maximised by the window manager: its own restore, no animation.
        cancelZoom(true);
        m_window->showNormal();
        return;
    }
    std::optional<QRect> visible = m_screens.visibleFrameOf(*m_window);
    if (!visible)
        visible = m_screens.preferredVisibleFrame();
    if (!visible || visible->width() <= 0 || visible->height() <= 0)
        return;
    const QRect v = *visible;
    bool maximize;
    if (!m_zoom) {
        maximize = !SettingsWindowGeometry::isEffectivelyMaximized(frame(), v);
        if (maximize)
            m_restoredFrameBeforeZoom = frame();
    } else {
        maximize = !m_zoom->targetIsMaximized;
    }
    if (maximize) {
        animateZoom(v, true);
        return;
    }
    QRect target;
    // Without a remembered frame, or with one that already filled the screen, restoring would
    // change nothing to be seen, so the default size is centred instead.
    if (!m_restoredFrameBeforeZoom || SettingsWindowGeometry::isEffectivelyMaximized(*m_restoredFrameBeforeZoom, v))
        target = SettingsWindowGeometry::centeredFrame(SettingsWindowGeometry::defaultSize, v);
    else
        target = SettingsWindowGeometry::fittedFrame(*m_restoredFrameBeforeZoom, v);
    m_restoredFrameBeforeZoom.reset();
    animateZoom(target, false);
}

// Starts from the present frame, so a zoom that replaces another continues from where that one
// stood. With reduced motion, or a target within the tolerance, the window jumps there; tier and
// content are let go before the jump, so that the live content takes the new size.
void SettingsWindowController::animateZoom(const QRect &target, bool maximizing)
{
    if (!m_window)
        return;
    FrameTicker::instance().remove(this);
    m_zoom.reset();
    m_zoomSizes.clear();
    const QRect current = frame();
    if (Theme::instance().reduceMotion() || SettingsWindowGeometry::isEffectivelyMaximized(current, target)) {
        if (m_model)
            m_model->setLockedLayoutTier(std::nullopt);
        m_window->releaseContent();
        applyFrame(target);
        return;
    }
    // The wider end of the animation picks the tier: growing to 1920 leaves 1920 - 192 = 1728,
    // which is expanded. It is locked before the content is held, because the picture is drawn
    // only once and must already show that tier.
    const double width = (maximizing ? target.width() : current.width()) - SettingsWindowGeometry::expandedSidebarWidth;
    if (m_model)
        m_model->setLockedLayoutTier(SettingsWindowGeometry::tierForWidth(width));
    // The content is laid out once at the larger of the two sizes and drawn
    // once; the frames in between only clip that picture. (A hold left by the
    // animation this one replaces is kept when it is large enough.)
    const QSize decoration = current.size() - m_window->size();
    // Frames include the borders but the content does not. Going from 984 x 710 to 1920 x 1040
    // with 4 x 30 of borders holds the content at 1916 x 1010.
    m_window->holdContent(current.size().expandedTo(target.size()) - decoration);
    m_zoom = ZoomState{current, target, Scheduler::instance().now(), maximizing};
    // A late report of the size the window starts from must not pass for a resize by the user.
    m_zoomSizes.insert(key(m_window->size()));
    FrameTicker::instance().add(this, [this](double now) { stepZoom(now); });
}

void SettingsWindowController::stepZoom(double now)
{
    if (!m_window || !m_zoom) {
        cancelZoom(true);
        return;
    }
    const double p = std::max(0.0, now - m_zoom->startTime) / SettingsWindowGeometry::zoomDuration;
    // Written as a negation so that a progress that is not a number also ends the zoom. The exact
    // target is applied while the zoom is still set, and only then is the content released, so it
    // is laid out at the final size.
    if (!(p < 1)) {
        const QRect target = m_zoom->targetFrame;
        applyFrame(target);
        cancelZoom(true);
        return;
    }
    const QRect next = SettingsWindowGeometry::interpolatedFrame(m_zoom->startFrame, m_zoom->targetFrame, p);
    // Growing: paint into one buffer of the largest size rather than a new
    // one per frame.
    const QSize current = frame().size();
    if (next.width() * next.height() > current.width() * current.height() && m_window->heldContentSize())
        WindowBackingStore::reserve(*m_window, *m_window->heldContentSize());
    applyFrame(next);
}

// Ends the zoom where it stands and leaves the frame alone; moving it to the target is up to the
// caller.
void SettingsWindowController::cancelZoom(bool clearLockedTier)
{
    FrameTicker::instance().remove(this);
    m_zoom.reset();
    m_zoomSizes.clear();
    // The tier first: the released content is then laid out once, in the
    // tier of its own width.
    if (clearLockedTier && m_model)
        m_model->setLockedLayoutTier(std::nullopt);
    if (m_window)
        m_window->releaseContent();
}

std::optional<bool> SettingsWindowController::zoomTargetIsMaximized() const
{
    if (!m_zoom)
        return std::nullopt;
    return m_zoom->targetIsMaximized;
}

std::optional<QRect> SettingsWindowController::zoomTargetFrame() const
{
    if (!m_zoom)
        return std::nullopt;
    return m_zoom->targetFrame;
}

void SettingsWindowController::onWindowResized(QSize size)
{
    // A size the animation did not ask for is the user's live resize.
    if (m_zoom && !m_zoomSizes.contains(key(size)))
        cancelZoom(true);
}

// The window already has its new state here, so a return from minimised can only be told by the
// old one. Other changes, such as maximising, pass through without effect.
void SettingsWindowController::onWindowStateChanged(Qt::WindowStates oldState)
{
    if (!m_window)
        return;
    if (m_window->isMinimized()) {
        cancelZoom(true);
        if (m_model)
            m_model->setWindowVisible(false);
    } else if (oldState & Qt::WindowMinimized) {
        if (m_model)
            m_model->setWindowVisible(true);
    }
}

// Runs inside the window's close event, so the window must outlive this call and is deleted later
// from the event loop.
void SettingsWindowController::onWindowClosing()
{
    cancelZoom(true);
    if (m_model)
        m_model->setWindowVisible(false);
    ++m_revealGeneration;
    m_revealing = false;
    m_restoredFrameBeforeZoom.reset();
    if (!m_window)
        return;
    SettingsWindow *window = m_window;
    if (m_keyboardReturn)
        m_keyboardReturn->giveBackIfHeld();
    window->setWindowOpacity(1);
    // The model goes with the window, after the root view that uses it.
    if (m_model)
        m_model->setParent(window);
    // Cleared before that deletion happens, so a `show()` arriving in between builds a new window
    // and model instead of using the ones on their way out.
    m_window = nullptr;
    m_root = nullptr;
    m_model = nullptr;
    window->deleteLater();
    // The window, its pages and the model go now; the allocator keeps most
    // of what they freed unless asked.
    MemoryBudget::shared().releaseFreedMemory();
    m_release.set(Scheduler::instance().after(releaseDelay, this, [this] { releaseCaches(); }));
}

// Reached only if no `show()` cancelled the task. The pixmap cache is shared by the whole
// application, so other windows may have to draw their cached parts again. The memory is handed
// back last, once everything above has been dropped.
void SettingsWindowController::releaseCaches()
{
    DesktopWallpaperPreviewCache::releasePicture();
    // What the style drew for the window's controls, and the faces its
    // texts loaded unless the island still shows them (then they go when
    // the island lets go of them).
    QPixmapCache::clear();
    m_faces.letGo();
    MemoryBudget::shared().releaseFreedMemory();
}
