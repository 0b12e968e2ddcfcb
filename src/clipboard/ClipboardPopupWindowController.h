#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "clipboard/ClipboardAutoPaster.h"
#include "clipboard/ClipboardModels.h"
#include "clipboard/ClipboardPopupPlacement.h"
#include "foundation/Scheduler.h"

class ClipboardPopupSessionState;
class WindowKeyboardReturn;
class ClipboardPopupView;
class ClipboardStore;
class PointerMonitor;
class QKeyEvent;
class ScreenSource;
class UserDefaults;

// The popup's window: frameless, above other windows on every workspace,
// without a taskbar entry; it takes the keyboard when shown and never
// becomes the application's main window.
class ClipboardFloatingPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardFloatingPanel(QWidget *parent = nullptr);

signals:
    void moved();

protected:
    void moveEvent(QMoveEvent *event) override;
};

// The hot-key popup: builds its panel once, shows it where the user left it
// last time, hides it on a click elsewhere (not when another window takes
// the keyboard), drives it from the keyboard, writes the chosen record to the clipboard and
// hands the paste to the auto paster. Main thread only.
class ClipboardPopupWindowController : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Required, not owned; must outlive the controller.
        ScreenSource *screens = nullptr;
        // Null: the monitor `makePointer` makes on the first show.
        PointerMonitor *pointer = nullptr;
        std::function<std::unique_ptr<PointerMonitor>()> makePointer;
        // Required, not owned: pastes the chosen record where the user was.
        ClipboardAutoPaster *autoPaster = nullptr;
    };
    ClipboardPopupWindowController(ClipboardStore &store, UserDefaults &defaults, Services services,
                                   QObject *parent = nullptr);
    ~ClipboardPopupWindowController() override;

    static constexpr int panelWidth = 372;
    static constexpr int panelHeight = 484;
    static constexpr double placementSaveDelay = 0.25;
    static constexpr int pasteDelayMilliseconds = 70;
    // How long a show waits for the answer about the front window's input
    // before the panel takes the keyboard (the other application drops its
    // focus once deactivated).
    static constexpr double focusReadWaitSeconds = 0.3;

    // Opens the settings window on the clipboard page.
    std::function<void()> onOpenSettings;
    // The display server's time of the press that opens the popup (0: now);
    // read at each show.
    std::function<quint32()> userTimestamp;

    // Whether the popup's panel exists and is shown.
    bool isPanelVisible() const;
    ClipboardFloatingPanel *panel() const { return m_panel; }
    ClipboardPopupView *view() const { return m_view; }
    ClipboardPopupSessionState &sessionState() const { return *m_session; }
    const std::optional<ClipboardAutoPaster::PasteTarget> &pendingPasteTarget() const { return m_pendingPasteTarget; }
    const std::optional<ClipboardPopupPlacement> &savedPlacement() const { return m_savedPlacement; }

    // Shows the popup (only while the clipboard history is on), once the
    // answer about the front window's input came or `focusReadWaitSeconds`
    // passed; a show on its way is not started again.
    void show();
    // A show waits for the answer about the front window's input.
    bool isShowPending() const { return m_showPending; }
    // Hides the popup (harmless when nothing is shown); the keyboard it
    // holds goes back to the field of the application's window it took it
    // from.
    void hide();

    // The panel's key handling; true when the key was used.
    bool handleKeyPress(QKeyEvent *event);
    // Writes the record to the clipboard, closes and pastes (or shows the
    // failure in the banner and stays open).
    void copyItemAndDismiss(const ClipboardItem &item, bool asPlainText);
    // The panel's frame (Qt coordinates) for the next show.
    QRect resolvedPanelFrame() const;

    // While shown: keys for the panel, presses in the application's other
    // windows (which close the popup and are still delivered).
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void visibilityChanged(bool visible);

private:
    void present();
    // Hides the popup for a press elsewhere: the press decides where the
    // keyboard goes.
    void hideForPress();
    void hidePanel(bool giveKeyboardBack);
    void ensurePanel();
    QList<ClipboardPopupScreenDescriptor> screenDescriptors() const;
    void installEventMonitors();
    // The left button came up after a move by a drag area.
    void finishUserMove();
    // A press outside the panel and the application's windows: hides next turn.
    void closeForOutsidePress();
    void removeEventMonitors();
    void handlePanelDidMove();
    void schedulePlacementSave();
    void flushPendingPlacementSave();
    void persistSavedPlacement(const ClipboardPopupPlacement &placement);
    std::optional<ClipboardPopupPlacement> loadSavedPlacement() const;

    ClipboardStore &m_store;
    UserDefaults &m_defaults;
    Services m_services;
    std::unique_ptr<PointerMonitor> m_ownedPointer;
    std::unique_ptr<ClipboardPopupSessionState> m_session;
    QPointer<ClipboardFloatingPanel> m_panel;
    ClipboardPopupView *m_view = nullptr;
    WindowKeyboardReturn *m_keyboardReturn = nullptr;
    bool m_monitorsInstalled = false;
    QMetaObject::Connection m_pointerConnection;
    QMetaObject::Connection m_pointerReleaseConnection;
    // From a press on a drag area to the button's release.
    bool m_isUserMoving = false;
    // Drops the answers about presses seen before the monitors were removed.
    quint64 m_outsidePressGeneration = 0;
    std::optional<ClipboardAutoPaster::PasteTarget> m_pendingPasteTarget;
    std::optional<ClipboardPopupPlacement> m_savedPlacement;
    bool m_isApplyingProgrammaticFrame = false;
    bool m_hasUnsavedPlacement = false;
    bool m_showPending = false;
    // Tells a pending show's answer from an older one's.
    quint64 m_showGeneration = 0;
    TaskSlot m_focusReadWait;
    TaskSlot m_placementSaveTask;
    TaskSlot m_moveTask;
    TaskSlot m_outsideClickTask;
};
