/*
 * Runs the clipboard popup from request to paste. A show first captures where the user was typing,
 * may wait briefly for that answer, then builds the panel on first use, places it and takes the
 * keyboard. While it is up, an application-wide event filter and a pointer monitor feed it keys
 * and outside presses, and both are removed on every hide. A chosen record is copied first; only
 * on success is the panel hidden and the paste requested, from a target saved before hiding clears
 * it. User drags pass through a next-turn task and a delayed save, while programmatic moves are
 * filtered out.
 */
#include "clipboard/ClipboardPopupWindowController.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#include "clipboard/ClipboardPopupSessionState.h"
#include "clipboard/ClipboardPopupView.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/UserDefaults.h"
#include "kit/KeyboardReturn.h"
#include "kit/Painting.h"
#include "platform/PointerMonitor.h"
#include "platform/PopupWindowSupport.h"
#include "platform/ScreenDescription.h"

namespace {

// Shown in the error banner when a failed copy carries no message of its own.
const QString copyFailureFallback = QStringLiteral("写入系统剪贴板失败，请稍后重试。");

// Accepts both the panel's widgets and its native window, since an application-wide filter sees
// events for each. A child that is a window of its own, such as a menu, has a different window()
// and does not count as the panel.
bool belongsTo(const QObject *object, const QWidget *panel)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (widget)
        return widget->window() == panel;
    if (const auto *window = qobject_cast<const QWindow *>(object))
        return panel->windowHandle() == window;
    return false;
}

} // namespace

ClipboardFloatingPanel::ClipboardFloatingPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ClipboardFloatingPanel"));
    setWindowTitle(QStringLiteral("剪贴板"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

// Reports every move, whoever caused it; the controller's slot decides which ones are the user's.
void ClipboardFloatingPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    emit moved();
}

ClipboardPopupWindowController::ClipboardPopupWindowController(ClipboardStore &store, UserDefaults &defaults,
                                                               Services services, QObject *parent)
    : QObject(parent), m_store(store), m_defaults(defaults), m_services(services),
      m_session(std::make_unique<ClipboardPopupSessionState>())
{
    // A pointer monitor or a factory for one is enough; the other two services have no fallback.
    Q_ASSERT(m_services.screens && (m_services.pointer || m_services.makePointer) && m_services.autoPaster);
    // The defaults are read only here. Later shows use the copy in memory, which drags keep up to
    // date.
    m_savedPlacement = loadSavedPlacement();
}

// The panel has no parent, so it is deleted here. That happens in the body, before the members go,
// because the view inside the panel holds a reference to the session state that m_session owns.
// The QPointer makes the delete harmless if the panel was never built or is already gone.
ClipboardPopupWindowController::~ClipboardPopupWindowController()
{
    removeEventMonitors();
    m_placementSaveTask.cancel();
    delete m_panel.data();
}

bool ClipboardPopupWindowController::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void ClipboardPopupWindowController::show()
{
    // With the history turned off, a request to show also closes a popup that is still open.
    if (!m_store.preferences().isEnabled) {
        hide();
        return;
    }
    if (m_showPending)
        return;
    // Before the panel takes the keyboard: the other application forgets
    // its focus once its window is deactivated. The answer comes from the
    // thread pool; the panel waits for it, a little.
    m_pendingPasteTarget = m_services.autoPaster->captureFrontmostInputTarget();
    // Brings the store up to date before present() hands its items to the session.
    m_store.syncNow();
    // With no target, or with an answer already there, nothing is worth waiting for and the panel
    // comes up at once.
    if (!m_pendingPasteTarget || !m_pendingPasteTarget->isSearching()) {
        present();
        return;
    }
    m_showPending = true;
    // Numbers this wait so that a late answer cannot complete another one. For example, a show
    // takes number 1, is hidden, and a second show takes 2: the first answer then finds a show
    // pending, but 1 differs from 2 and it is dropped.
    const quint64 generation = ++m_showGeneration;
    QPointer<ClipboardPopupWindowController> self(this);
    // Handed to both the answer and the timeout. Whichever runs first calls present(), which
    // clears m_showPending, so the other one returns early.
    const auto go = [self, generation] {
        if (!self || !self->m_showPending || self->m_showGeneration != generation)
            return;
        self->present();
    };
    m_pendingPasteTarget->whenAnswered(go);
    m_focusReadWait.set(Scheduler::instance().after(focusReadWaitSeconds, this, go));
}

// Also runs when the panel is already visible: it is then placed, raised and focused again, but no
// visibility change is announced.
void ClipboardPopupWindowController::present()
{
    m_showPending = false;
    m_focusReadWait.cancel();
    // Still no answer: the search goes on, but the application may drop
    // its focus from now on.
    if (m_pendingPasteTarget)
        m_pendingPasteTarget->keyboardTaken();
    ensurePanel();
    // Must be read before show(), which would make it true in every case.
    const bool wasVisible = isPanelVisible();
    m_session->resetForPresentation(m_store.items(), m_store.activeClipboardItemID());

    // setGeometry() can deliver the move event before it returns. The flag keeps that move from
    // being taken for the user's and saved as the new placement.
    m_isApplyingProgrammaticFrame = true;
    m_panel->setGeometry(resolvedPanelFrame());
    m_isApplyingProgrammaticFrame = false;

    const quint32 timestamp = userTimestamp ? userTimestamp() : 0;
    // The native window already exists before the first show because ensurePanel() forces its
    // creation.
    if (!wasVisible)
        PopupWindowSupport::prepareForShow(m_panel->windowHandle(), timestamp);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    PopupWindowSupport::activate(m_panel->windowHandle(), timestamp);
    m_view->searchField()->setFocus(Qt::OtherFocusReason);

    // Removing first keeps a repeated show from connecting the pointer signals twice. It also
    // cancels a close still queued from an earlier outside press, so the newer show wins.
    removeEventMonitors();
    installEventMonitors();
    if (!wasVisible)
        emit visibilityChanged(true);
}

void ClipboardPopupWindowController::hide()
{
    hidePanel(true);
}

void ClipboardPopupWindowController::hideForPress()
{
    hidePanel(false);
}

// The common end of all ways to close. It also runs when no panel is visible, which is how a show
// still waiting for its answer is called off. It clears the paste target, so a caller that needs
// the target must copy it first.
void ClipboardPopupWindowController::hidePanel(bool giveKeyboardBack)
{
    m_showPending = false;
    m_focusReadWait.cancel();
    // Writes a recent drag now instead of leaving it to the delayed save.
    flushPendingPlacementSave();
    removeEventMonitors();
    m_pendingPasteTarget.reset();
    m_session->setPresented(false);
    m_session->clearErrorBanner();
    if (m_panel && m_panel->isVisible()) {
        // Done while the panel is still visible, before hide() lets the window system choose where
        // the keyboard goes.
        if (giveKeyboardBack)
            m_keyboardReturn->giveBackIfHeld();
        m_panel->hide();
        emit visibilityChanged(false);
    }
}

// Builds the panel, its view and their connections once and does nothing afterwards, unless the
// panel was destroyed and the QPointer became null.
void ClipboardPopupWindowController::ensurePanel()
{
    if (m_panel)
        return;
    m_panel = new ClipboardFloatingPanel;
    // Asked once, when the panel is built; the translucency and the mask below stay as chosen for
    // the panel's life. The attribute is set before winId() creates the native window, which takes
    // its format from it.
    const bool translucent = PopupWindowSupport::hasCompositor();
    m_panel->setAttribute(Qt::WA_TranslucentBackground, translucent);
    m_panel->resize(panelWidth, panelHeight);
    m_panel->setFixedSize(panelWidth, panelHeight);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks are stored in the view, so each checks that the controller still exists before
    // using it.
    QPointer<ClipboardPopupWindowController> self(this);
    ClipboardPopupView::Callbacks callbacks;
    callbacks.onCopyAndDismiss = [self](const ClipboardItem &item) {
        if (self)
            self->copyItemAndDismiss(item, false);
    };
    callbacks.onCopyPlainTextAndDismiss = [self](const ClipboardItem &item) {
        if (self)
            self->copyItemAndDismiss(item, true);
    };
    callbacks.onOpenSettings = [self] {
        if (!self)
            return;
        // The settings window takes the keyboard.
        self->hidePanel(false);
        if (self->onOpenSettings)
            self->onOpenSettings();
    };
    callbacks.onDismiss = [self] {
        if (self)
            self->hide();
    };
    // While this flag is set, outside presses are ignored and panel moves count as the user's. It
    // is cleared by the left button's release or by removing the monitors.
    callbacks.onMoveStarted = [self] {
        if (self && self->isPanelVisible())
            self->m_isUserMoving = true;
    };
    // The drag's last move may reach the panel after the pointer monitor
    // reported the release: where the drag left it is kept.
    callbacks.onMoveFinished = [self] {
        if (self && self->isPanelVisible())
            self->m_moveTask.set(Scheduler::instance().nextTurn(self, [self] {
                if (self)
                    self->handlePanelDidMove();
            }));
    };
    m_view = new ClipboardPopupView(m_store, *m_session, std::move(callbacks), m_panel);
    m_view->setTranslucentBackdrop(translucent);
    layout->addWidget(m_view);
    if (!translucent) {
        // No compositor: the rounded outline is the window's shape.
        QBitmap mask(panelWidth, panelHeight);
        // Starts with every pixel cut away; the path then sets the visible ones. A bitmap has one
        // bit per pixel, so smoothing the edge would gain nothing.
        mask.fill(Qt::color0);
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(Painting::continuousRoundedRect(QRectF(0, 0, panelWidth, panelHeight), ClipboardPopupView::cornerRadius),
                         Qt::color1);
        // The painter has to finish with the bitmap before the bitmap is used as the mask.
        painter.end();
        m_panel->setMask(mask);
    }
    m_keyboardReturn = new WindowKeyboardReturn(m_panel);
    // Forces the native window into being, so that windowHandle() is valid in present() before the
    // first show().
    m_panel->winId();
    connect(m_panel, &ClipboardFloatingPanel::moved, this, [this] {
        // Only the user's moves are remembered: a drag by the header or
        // the footer, or the window manager's move with a button held
        // (Alt and a drag). Where the window manager puts the panel as it
        // maps it is not the user's choice.
        const bool buttonHeld = m_services.pointer && m_services.pointer->isRunning()
            && (m_services.pointer->pressedButtons() & Qt::LeftButton);
        if (m_isApplyingProgrammaticFrame || !(m_isUserMoving || buttonHeld))
            return;
        // Recording waits for the next turn, so the geometry is read after the current move event
        // has been handled.
        m_moveTask.set(Scheduler::instance().nextTurn(this, [this] { handlePanelDidMove(); }));
    });
}

// Built afresh on each call, so displays added, removed or rearranged since the last one are taken
// into account.
QList<ClipboardPopupScreenDescriptor> ClipboardPopupWindowController::screenDescriptors() const
{
    QList<ClipboardPopupScreenDescriptor> descriptors;
    for (const ScreenDescription &screen : m_services.screens->screens()) {
        descriptors.append({ClipboardPopupScreenDescriptor::displayNumber(screen.displayIdentifier, screen.name),
                            screen.frame, screen.visibleFrame});
    }
    return descriptors;
}

QRect ClipboardPopupWindowController::resolvedPanelFrame() const
{
    const QList<ClipboardPopupScreenDescriptor> screens = screenDescriptors();
    const ScreenCoordinateSpace space = m_services.screens->coordinateSpace();
    // QCursor gives Qt coordinates, while the screen frames are in the screen source's space, so
    // the pointer is converted before the comparison.
    const QPointF pointer = space.fromQt(QPointF(QCursor::pos()));
    // The fallback is the screen under the pointer, then the main screen, then the first one. The
    // 1280 by 800 rectangle remains only when no screen is reported at all.
    ClipboardPopupScreenDescriptor fallback{std::nullopt, QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800)};
    auto found = std::find_if(screens.begin(), screens.end(),
                              [&](const ClipboardPopupScreenDescriptor &screen) { return screen.frame.contains(pointer); });
    const int main = m_services.screens->mainScreenIndex();
    if (found != screens.end())
        fallback = *found;
    else if (main >= 0 && main < screens.size())
        fallback = screens.at(main);
    else if (!screens.isEmpty())
        fallback = screens.first();
    const QRectF frame = ClipboardPopupPlacementResolver::resolveFrame(m_savedPlacement, QSizeF(panelWidth, panelHeight),
                                                                       screens, fallback);
    // The resolver works in the screen source's space; the result goes back to Qt coordinates,
    // rounded to whole pixels, for setGeometry().
    return space.toQt(frame).toRect();
}

void ClipboardPopupWindowController::installEventMonitors()
{
    qApp->installEventFilter(this);
    // The monitor made here is kept in the services as well, so later shows reuse it instead of
    // making another.
    if (!m_services.pointer) {
        m_ownedPointer = m_services.makePointer();
        m_services.pointer = m_ownedPointer.get();
    }
    // A press elsewhere closes the popup. Where the press was is read when
    // the monitor reports it, so a quick drag from the header may already
    // have left the panel: a press that seems to be outside is checked
    // against the presses this application's windows got (by the server's
    // time of the press), once the application's own events have caught up.
    m_pointerConnection = connect(m_services.pointer, &PointerMonitor::buttonPressed, this,
                                  [this](Qt::MouseButton button, QPointF position) {
                                      if (button != Qt::LeftButton && button != Qt::RightButton)
                                          return;
                                      // While the panel holds a press, every press goes to it.
                                      if (!m_panel || m_isUserMoving
                                          || m_panel->frameGeometry().contains(position.toPoint()))
                                          return;
                                      const quint32 time = m_services.pointer->buttonEventTime();
                                      // Without a time the press cannot be matched against this
                                      // application's own presses, so the position alone decides.
                                      if (time == 0) {
                                          closeForOutsidePress();
                                          return;
                                      }
                                      // Remembers which showing the press belongs to. If the count
                                      // is 4 now and the popup is hidden before the answer comes,
                                      // removal makes it 5, and the answer holding 4 can no longer
                                      // close a popup shown since.
                                      const quint64 presses = m_outsidePressGeneration;
                                      PopupWindowSupport::whenPressOriginKnown(
                                          m_panel->windowHandle(), time, this, [this, presses](bool ownWindow) {
                                              if (!ownWindow && presses == m_outsidePressGeneration)
                                                  closeForOutsidePress();
                                          });
                                  });
    m_pointerReleaseConnection = connect(m_services.pointer, &PointerMonitor::buttonReleased, this,
                                         [this](Qt::MouseButton button, QPointF) {
                                             if (button == Qt::LeftButton && m_isUserMoving)
                                                 finishUserMove();
                                         });
    m_services.pointer->start();
    m_monitorsInstalled = true;
}

// Ends what one showing set up; a second call does nothing, thanks to the flag.
void ClipboardPopupWindowController::removeEventMonitors()
{
    if (!m_monitorsInstalled)
        return;
    m_monitorsInstalled = false;
    qApp->removeEventFilter(this);
    disconnect(m_pointerConnection);
    disconnect(m_pointerReleaseConnection);
    // Once the release signal is disconnected nothing else would clear this, and the next showing
    // would ignore outside presses.
    m_isUserMoving = false;
    ++m_outsidePressGeneration;
    m_outsideClickTask.cancel();
    // Only a monitor made by this controller is stopped; one that was passed in may have other
    // users and keeps running.
    if (m_services.pointer && m_ownedPointer)
        m_services.pointer->stop();
}

// Hiding is left to the next turn, so the monitor is not disconnected and stopped while it is
// still emitting the press.
void ClipboardPopupWindowController::closeForOutsidePress()
{
    if (!m_monitorsInstalled)
        return;
    // Not a grab: the click still lands where it was made.
    m_outsideClickTask.set(Scheduler::instance().nextTurn(this, [this] { hideForPress(); }));
}

void ClipboardPopupWindowController::finishUserMove()
{
    m_isUserMoving = false;
    // Nothing to take back if the panel was hidden meanwhile or still has the keyboard.
    if (!isPanelVisible() || m_panel->isActiveWindow())
        return;
    // The window manager kept the keyboard after the move: the panel takes
    // it back, the user goes on where they were.
    m_panel->activateWindow();
    PopupWindowSupport::activate(m_panel->windowHandle(), 0);
}

bool ClipboardPopupWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_panel || !m_panel->isVisible())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // A key press passes this filter for the native window and again for the focused widget.
        // Handling only the widget's turn keeps one Down from moving the selection by two.
        if (belongsTo(watched, m_panel) && qobject_cast<QWidget *>(watched))
            return handleKeyPress(static_cast<QKeyEvent *>(event));
        return false;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return false;
        // The widget test skips the native window's copy of the same press, for which belongsTo()
        // would say nothing about widgets.
        if (qobject_cast<QWidget *>(watched) && !belongsTo(watched, m_panel))
            hideForPress(); // a press in another of our windows; still delivered
        return false;
    }
    default:
        return false;
    }
}

bool ClipboardPopupWindowController::handleKeyPress(QKeyEvent *event)
{
    // During input method composition, Return, Escape and the arrows belong to the composition and
    // must not copy, close or move the selection.
    if (m_view->isComposing())
        return false;
    const int key = event->key();
    // The keypad flag is dropped so that Ctrl with a keypad digit equals plain Ctrl in the exact
    // comparison further down.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape) {
        // Escape works in two steps: with a query it clears the search, and with none it closes
        // the popup.
        if (m_session->searchQuery().isEmpty()) {
            hide();
        } else {
            m_session->setSearchQuery(QString());
            // The query is empty from here on, so the selection is matched against the list
            // filtered by mode alone.
            m_session->syncSelection(m_store.filteredItems(m_session->filterMode(), QString()));
        }
        return true;
    }
    const bool listKey = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ordinary typing leaves here, before the store is filtered, and goes on to the search field.
    if (!listKey && !(modifiers & Qt::ControlModifier))
        return false;
    const QList<ClipboardItem> items = m_store.filteredItems(m_session->filterMode(), m_session->searchQuery());
    if (key == Qt::Key_Down) {
        m_session->moveSelection(1, items);
        return true;
    }
    if (key == Qt::Key_Up) {
        m_session->moveSelection(-1, items);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Return on an empty list is still consumed, so it does not reach the search field.
        if (items.isEmpty())
            return true;
        const auto selected = std::find_if(items.begin(), items.end(), [&](const ClipboardItem &item) {
            return m_session->selectedItemID() == item.id;
        });
        // If the selected record is not in the filtered list, the first one shown is copied. Shift
        // asks for plain text.
        copyItemAndDismiss(selected != items.end() ? *selected : items.first(), modifiers & Qt::ShiftModifier);
        return true;
    }
    if (modifiers == Qt::ControlModifier && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Ctrl+3 gives n = 3 and copies items.at(2), the third record. With only two records the
        // test fails and the key is passed on unused.
        const int n = key - Qt::Key_0;
        if (n <= items.size()) {
            copyItemAndDismiss(items.at(n - 1), false);
            return true;
        }
    }
    return false;
}

void ClipboardPopupWindowController::copyItemAndDismiss(const ClipboardItem &item, bool asPlainText)
{
    // A plain text request for a record that cannot be copied that way falls back to the normal
    // copy.
    const ClipboardCopyResult result = asPlainText && item.canCopyAsPlainText() ? m_store.copyPlainTextToClipboard(item)
                                                                                : m_store.copyToClipboard(item);
    // The popup stays open and the paste target is kept, so another choice can still be pasted.
    if (!result.success) {
        m_session->showErrorBanner(result.message.value_or(copyFailureFallback));
        return;
    }
    // Copied because hide() resets m_pendingPasteTarget.
    const std::optional<ClipboardAutoPaster::PasteTarget> target = m_pendingPasteTarget;
    m_session->clearErrorBanner();
    hide();
    // Comes after hide(), which gives the keyboard back first; the delay is passed along with the
    // request. Without a target, or with the preference off, the record is only left on the
    // clipboard.
    if (m_store.preferences().autoPasteOnSelect && target)
        m_services.autoPaster->pasteInto(*target, pasteDelayMilliseconds);
}

void ClipboardPopupWindowController::handlePanelDidMove()
{
    // This runs a turn after the move, so the panel may have been hidden in between.
    if (m_isApplyingProgrammaticFrame || !m_panel || !m_panel->isVisible())
        return;
    const ScreenCoordinateSpace space = m_services.screens->coordinateSpace();
    const QRectF frame = space.fromQt(QRectF(m_panel->geometry()));
    const QList<ClipboardPopupScreenDescriptor> screens = screenDescriptors();
    if (screens.isEmpty())
        return;
    // The panel belongs to the screen that holds its centre. With two screens 1920 wide side by
    // side, a panel 372 wide at x = 1800 has its centre at 1986, so it is stored relative to the
    // second one.
    auto found = std::find_if(screens.begin(), screens.end(), [&](const ClipboardPopupScreenDescriptor &screen) {
        return screen.frame.contains(frame.center());
    });
    const int main = m_services.screens->mainScreenIndex();
    const ClipboardPopupScreenDescriptor screen = found != screens.end()                   ? *found
                                                  : (main >= 0 && main < screens.size()) ? screens.at(main)
                                                                                         : screens.first();
    m_savedPlacement = ClipboardPopupPlacementResolver::capture(frame, screen);
    m_hasUnsavedPlacement = true;
    schedulePlacementSave();
}

void ClipboardPopupWindowController::schedulePlacementSave()
{
    m_placementSaveTask.set(
        Scheduler::instance().after(placementSaveDelay, this, [this] { flushPendingPlacementSave(); }));
}

// Reached from the delayed task and from every hide. The unsaved flag lets only the first of them
// write, and a hide without a drag writes nothing.
void ClipboardPopupWindowController::flushPendingPlacementSave()
{
    m_placementSaveTask.cancel();
    if (m_hasUnsavedPlacement && m_savedPlacement) {
        m_hasUnsavedPlacement = false;
        persistSavedPlacement(*m_savedPlacement);
    }
}

void ClipboardPopupWindowController::persistSavedPlacement(const ClipboardPopupPlacement &placement)
{
    m_defaults.setData(QString::fromLatin1(ClipboardPopupPlacement::defaultsKey), placement.toJson());
}

// No stored value means no saved placement, and the resolver is then called with an empty one. The
// key is the same one persistSavedPlacement() writes.
std::optional<ClipboardPopupPlacement> ClipboardPopupWindowController::loadSavedPlacement() const
{
    const std::optional<QByteArray> data = m_defaults.dataValue(QString::fromLatin1(ClipboardPopupPlacement::defaultsKey));
    if (!data)
        return std::nullopt;
    return ClipboardPopupPlacement::fromJson(*data);
}
