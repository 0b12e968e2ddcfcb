#pragma once

#include "foundation/Scheduler.h"
#include "lyrics/desktop/DesktopLyricsPlacement.h"
#include "lyrics/desktop/LyricsTimelineController.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class IslandPanelWindow;
class IslandSettings;
class LyricsProvider;
class PlaybackProvider;
class PointerMonitor;
class ScreenSource;
class UserDefaults;
class DesktopLyricsView;

// The tray lyrics as the window controller drives them.
class LyricsTrayPresenter {
public:
    virtual ~LyricsTrayPresenter() = default;
    // Shows the item (creating it the first time) and lays it out.
    virtual void show() = 0;
    // Hides the item; it stays for the next showing.
    virtual void hide() = 0;
    // The width or the controls setting changed.
    virtual void updateLayout() = 0;
};

// Decides where the lyrics show outside the capsule and owns the desktop
// panel: one of the click-through panel, the tray item or neither, following
// the settings and the playback snapshots by itself. The panel is placed in
// the island's y-up screen plane (saved origin, else the chosen corner or
// edge), sized to the lines around the current one, dragged while
// interaction is on, and otherwise lets clicks through while the lyrics fade
// under the pointer. The click-through panel gets no pointer events of its
// own, so a pointer a program moved (a warp: xdotool mousemove, a remote
// desktop, an accessibility tool), which makes no device motion, is found
// by asking where the pointer is every `warpCheckInterval` while the
// lyrics are shown.
class DesktopLyricsWindowController final : public QObject {
    Q_OBJECT
public:
    // The platform services (the panel's maker, screens, pointer) are
    // required: the application's root chooses them.
    struct Environment {
        std::function<std::unique_ptr<IslandPanelWindow>()> makePanel;
        std::function<std::unique_ptr<LyricsTrayPresenter>()> makeTray;
        ScreenSource *screens = nullptr;       // required, not owned
        PointerMonitor *pointer = nullptr;     // required, not owned
        UserDefaults *defaults = nullptr;      // the standard store when null
    };

    DesktopLyricsWindowController(PlaybackProvider &playbackProvider, LyricsProvider &lyricsProvider,
                                  IslandSettings &settings, Environment environment, QObject *parent = nullptr);
    ~DesktopLyricsWindowController() override;

    // Builds the panel once and starts following the settings and snapshots.
    void setup();

    LyricsTimelineController &timeline() { return *m_timeline; }
    DesktopLyricsAppearanceController &appearance() { return *m_appearance; }
    // Made the first time the panel shows.
    IslandPanelWindow *panel() const { return m_panel.get(); }
    DesktopLyricsView *view() const;
    LyricsTrayPresenter &tray();
    bool hasTray() const { return m_tray != nullptr; }

    // The panel's frame in the island's plane.
    QRectF panelFrame() const { return m_frame; }
    bool isPointerTracking() const { return m_tracking; }
    static constexpr double warpCheckInterval = 0.25;

    void updateVisibility(const PlaybackSnapshot &snapshot);
    void applyInteractionState(bool enabled);
    void updatePointerHoverState();
    void resizePanel(double contentWidth);
    // A drag's translation in the view (y downward), and its end.
    void movePanel(QSizeF translation);
    void endDrag();
    void screenParametersDidChange();

private:
    void observeState();
    void startPointerTracking();
    void stopPointerTracking();
    void checkForWarpsLater();
    void placePanel();
    void ensurePanel();
    void setPanelFrame(const QRectF &frame);
    DesktopLyricsPlacement::Screens screens() const;
    std::optional<double> availableWidth() const;
    bool isDesktopShown() const;

    PlaybackProvider &m_playback;
    LyricsProvider &m_lyrics;
    IslandSettings &m_settings;
    Environment m_env;
    LyricsTimelineController *m_timeline = nullptr;
    DesktopLyricsAppearanceController *m_appearance = nullptr;
    std::unique_ptr<LyricsTrayPresenter> m_tray;
    std::unique_ptr<IslandPanelWindow> m_panel;
    QPointer<QWidget> m_view;
    QRectF m_frame;
    std::optional<QPointF> m_dragStartOrigin;
    bool m_tracking = false;
    bool m_isSetUp = false;
    QMetaObject::Connection m_pointerConnection;
    TaskSlot m_warpCheck;
};
