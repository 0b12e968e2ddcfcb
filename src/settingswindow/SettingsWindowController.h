#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

#include "foundation/Scheduler.h"
#include "island/window/SettingsPresenter.h"
#include "kit/AppFonts.h"
#include "settingswindow/SettingsWindow.h"
#include "settingswindow/SettingsWindowServices.h"

class IslandSettings;
class LyricsProvider;
class PlaybackProvider;
class SettingsEditorModel;
class WindowKeyboardReturn;
#include "settingswindow/SettingsRootView.h"

// Owns the application's one settings window and the editor model behind
// it. `show()` builds both on demand, reloads the model, selects the page
// and presents the window on the screen under the pointer; closing the
// window drops the window, the root view and the model, so the next showing
// starts fresh. What the pages cached for a quick reopening (the decoded
// desktop picture of the island preview, the style's drawn controls, the
// font faces its texts loaded) stays `releaseDelay` seconds longer, then
// goes too (the faces once no other window shows them), and the freed
// memory is handed back to the system. Maximise and
// restore animate the window's frame between the screen's available area
// and the frame it had before.
//
// Presenting a hidden window makes it transparent until it is active (or
// until the fourth activation attempt, 45 ms apart on the Scheduler), so it
// never flashes up behind another application; without a compositor the
// opacity has no effect and the window simply shows.
class SettingsWindowController final : public QObject, public SettingsPresenter {
    Q_OBJECT
public:
    // Where the window may go: the available area of the screen under the
    // pointer (else the primary screen), and that of the screen a window is
    // on. Replaceable for tests.
    struct Screens {
        std::function<std::optional<QRect>()> preferredVisibleFrame;
        std::function<std::optional<QRect>(const QWidget &window)> visibleFrameOf;
        // Brings a shown window to the desktop (workspace) the user is on; may be empty.
        std::function<void(QWidget &window)> moveToCurrentDesktop;
    };
    static Screens qtScreens();

    static constexpr double revealAttemptInterval = 0.045;
    static constexpr int revealAttempts = 4;
    // Seconds after closing until the pages' caches are released.
    static constexpr double releaseDelay = 10;

    // `screens` (not owned) are the ones the general page offers; `services`
    // go to every page of the window.
    SettingsWindowController(IslandSettings &settings, PlaybackProvider *playbackProvider,
                             LyricsProvider *lyricsProvider, ScreenSource &screens,
                             SettingsWindowServices services = {}, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    void setScreens(Screens screens) { m_screens = std::move(screens); }
    // Run when the home page is asked for, before the window shows (the
    // island preview warms its desktop-picture cache there).
    static void setHomeWarmUp(std::function<void()> warmUp);

    bool isWindowVisible() const override;
    void show(SettingsPage page, bool presentFeedback) override;
    void presentWindowOnTop(bool centerOnScreen) override;
    // Presents the window when it is open and visible; false otherwise.
    bool bringToFrontIfVisible();
    // Maximises to the screen's available area, or restores.
    void toggleMaximizeRestore();

    SettingsWindow *window() const { return m_window; }
    SettingsEditorModel *editorModel() const { return m_model; }
    SettingsRootView *rootView() const { return m_root; }
    SettingsPage selectedPage() const;

    // The window frame (title bar and border included) and setting it (a
    // frame set here is kept: the new window is not centred again).
    QRect frame() const;
    void setFrame(const QRect &frame);

    bool isRevealing() const { return m_revealing; }
    // The caches are still kept after the window closed.
    bool isReleasePending() const { return m_release.isPending(); }
    bool isZoomAnimating() const { return m_zoom.has_value(); }
    std::optional<bool> zoomTargetIsMaximized() const;
    std::optional<QRect> zoomTargetFrame() const;
    std::optional<QRect> restoredFrameBeforeZoom() const { return m_restoredFrameBeforeZoom; }

private:
    struct ZoomState {
        QRect startFrame;
        QRect targetFrame;
        double startTime = 0;
        bool targetIsMaximized = false;
    };

    void createWindow();
    void revealStep(quint64 generation, int attempt);
    bool isRevealStale(quint64 generation) const;
    void animateZoom(const QRect &target, bool maximizing);
    void stepZoom(double now);
    void cancelZoom(bool clearLockedTier);
    void onWindowClosing();
    void onWindowResized(QSize size);
    void onWindowStateChanged(Qt::WindowStates oldState);
    void centreOnRealFrame();
    // The window's minimum lowered to what its screen shows, and the window
    // made to fit that screen whole where it does not (a screen smaller than
    // the usual minimum: the pages scroll inside).
    void fitToScreen();
    void applyFrame(const QRect &frame);
    void releaseCaches();

    IslandSettings &m_settings;
    PlaybackProvider *m_playbackProvider;
    LyricsProvider *m_lyricsProvider;
    ScreenSource &m_screenSource;
    SettingsWindowServices m_services;
    Screens m_screens;
    QPointer<SettingsWindow> m_window;
    QPointer<SettingsRootView> m_root;
    QPointer<WindowKeyboardReturn> m_keyboardReturn;
    SettingsEditorModel *m_model = nullptr;
    quint64 m_revealGeneration = 0;
    bool m_revealing = false;
    // A new window is centred before the window manager adds its frame;
    // once the frame is known it is centred again on the frame it got.
    bool m_centrePending = false;
    std::optional<QRect> m_restoredFrameBeforeZoom;
    std::optional<ZoomState> m_zoom;
    QSet<QPair<int, int>> m_zoomSizes;
    TaskSlot m_release;
    // The window's claim on the font faces, from its showing to the release.
    FontFaceHold m_faces;
};
