#pragma once

#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "platform/ScreenDescription.h"
#include "todo/TodoTask.h"
#include "todo/panel/TodoFloatingPanelRootView.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class IslandPanelWindow;
class UserDefaults;

// What the card hands over when it opens the floating panel.
struct TodoFloatingPanelRequest {
    // The point the panel hangs from, in the island's screen plane (y up):
    // the centre of the card's more button.
    QPointF anchor;
    QList<TodoTask> tasks; // every day, completed ones included
    QDateTime selectedDate;
    bool showTodayOnly = false;
    Calendar calendar = Calendar::current();
    QSizeF cardSize;
    std::function<void(const TodoCardCreateDraft &)> onCreate;
    // `done` (may be null) gets whether the completion was written.
    TodoRowAction onComplete;
    TodoRowAction onRestore;
    TodoRowAction onDelete;
    std::function<void(bool)> onTodayOnlyChanged;
    // The panel's frame in the island's plane, or nothing once it is gone.
    std::function<void(std::optional<QRectF>)> onExternalFrameChange;
    std::function<void()> onOpenSettings;
};

// Opens, places, sizes and closes the to-do card's floating panel: a second
// island panel window (frameless, translucent, on every workspace, above the
// island) hosting TodoFloatingPanelRootView. The panel hangs below and to
// the left of its anchor inside the visible area of the anchor's screen,
// takes the size of the page it shows, reports its frame to the card after
// every resize (so the island stays open while the pointer is over it; a
// menu the panel opens, a window of its own, counts as part of the panel
// while it is open, and after it closed until the pointer is back on the
// panel) and closes when the user clicks elsewhere in the
// application (on the turn after the click's release, so a button's own
// action runs first; a click in one of its menus is inside). It shows
// without taking the keyboard; a page that focuses a text field (the create
// page's title) or a press in a text field hands it the keyboard, and
// closing gives the keyboard back to the window that had it.
// The application makes one and hands it to every card. Main thread only.
class TodoFloatingPanelPresenter final : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Where the panel goes (not owned; required).
        ScreenSource *screens = nullptr;
        // Makes the panel's window (required).
        std::function<std::unique_ptr<IslandPanelWindow>()> makeWindow;
        // The card settings' store; null: the standard one.
        UserDefaults *defaults = nullptr;
    };

    explicit TodoFloatingPanelPresenter(Services services, QObject *parent = nullptr);
    ~TodoFloatingPanelPresenter() override;

    // Opens the panel on its more menu (reusing an open panel's window with
    // new content). An earlier frame callback is told "none" first.
    void present(TodoFloatingPanelRequest request);
    // Fits the panel to a content size (rounded up, at least 1 × 1) and
    // reports the frame, also when nothing moved.
    void resize(QSizeF size, bool animated = false);
    // Where a panel of `size` goes for the current anchor.
    QRectF frame(QSizeF size) const;
    // Closes the panel; with nothing open it only forgets the callback.
    void close();

    // The placement rule: the panel's right edge 18 points right of the
    // anchor and its top 12 points below it, kept 10 points inside the
    // visible frame of the screen holding the anchor (else the main screen;
    // the right and top margins win). No screen: at the anchor, unclamped.
    static QRectF placement(QPointF anchor, QSizeF size, const QList<ScreenDescription> &screens, int mainIndex);
    // A content size rounded up to whole points, each side at least 1.
    static QSizeF roundedSize(QSizeF size);

    bool isOpen() const { return m_window != nullptr; }
    IslandPanelWindow *window() const { return m_window.get(); }
    TodoFloatingPanelRootView *rootView() const { return m_root; }
    QPointF anchor() const { return m_anchor; }
    std::optional<QRectF> requestedFrame() const { return m_requestedFrame; }
    ScreenSource &screens() const { return *m_services.screens; }

signals:
    void panelShown();
    void panelClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(const std::optional<QRectF> &frame);
    // The panel's frame with the menus it has open.
    QRectF reportedFrame(const QRectF &frame) const;
    void popupShownOrHidden(QWidget *popup, bool shown);
    void pointerBackOnPanel();
    void installOutsideClickMonitor();
    void removeOutsideClickMonitor();
    bool isInsidePanel(QObject *object) const;
    void applyShapes(QSizeF size);

    Services m_services;
    std::unique_ptr<IslandPanelWindow> m_window;
    QPointer<TodoFloatingPanelRootView> m_root;
    QPointF m_anchor;
    std::function<void(std::optional<QRectF>)> m_onExternalFrameChange;
    std::optional<QRectF> m_requestedFrame;
    bool m_monitorInstalled = false;
    TaskSlot m_outsideClose;
    // The panel's open menus (windows of their own), and where the menus
    // closed since the pointer was last on the panel stood (Qt's plane).
    QList<QPointer<QWidget>> m_popups;
    QList<QRect> m_closedPopups;
    quint64 m_generation = 0;
    // The generation of the panel a press outside it was seen for (0: none).
    quint64 m_outsidePressGeneration = 0;
};
