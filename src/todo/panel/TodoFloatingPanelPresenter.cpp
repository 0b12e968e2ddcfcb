/*
 * Shows one floating panel near an anchor point, keeps its window fitted to the content and closes
 * it after a click elsewhere in the application. Presenting builds new content, in the open window
 * if there is one, and the content calls back through actions to resize, take the keyboard or
 * close. Frames are worked out in the screens' own coordinates and converted for Qt when the
 * window is moved. The listener hears each reported frame, widened by the panel's menus, and an
 * empty value when its panel closes or is replaced. A generation number ties a pending outside
 * click to the panel it was made against.
 */
#include "todo/panel/TodoFloatingPanelPresenter.h"

#include "platform/IslandPanelWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

TodoFloatingPanelPresenter::TodoFloatingPanelPresenter(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Both are needed: the screens place the panel at every resize, and makeWindow builds its
    // window.
    Q_ASSERT(m_services.screens && m_services.makeWindow);
}

TodoFloatingPanelPresenter::~TodoFloatingPanelPresenter()
{
    // The application must stop calling this filter before the members go. The content is deleted
    // here while the window still exists; the pointer is null if it went earlier.
    removeOutsideClickMonitor();
    if (m_root)
        delete m_root.data();
}

QSizeF TodoFloatingPanelPresenter::roundedSize(QSizeF size)
{
    // Rounding up keeps fractional content from being cut: 300.2 becomes 301. Infinite, NaN and
    // smaller values become 1, so the window is never empty.
    const auto side = [](double v) { return std::isfinite(v) ? std::max(1.0, std::ceil(v)) : 1.0; };
    return {side(size.width()), side(size.height())};
}

QRectF TodoFloatingPanelPresenter::placement(QPointF anchor, QSizeF size, const QList<ScreenDescription> &screens,
                                             int mainIndex)
{
    const double w = size.width();
    const double h = size.height();
    const ScreenDescription *screen = nullptr;
    for (const ScreenDescription &s : screens) {
        // The frame is widened by one unit so that an anchor right on a screen's edge still
        // counts; where two screens match, the first in the list wins.
        if (s.frame.adjusted(-1, -1, 1, 1).contains(anchor)) {
            screen = &s;
            break;
        }
    }
    if (!screen && mainIndex >= 0 && mainIndex < screens.size())
        screen = &screens.at(mainIndex);
    // With no usable screen the rectangle starts at the anchor and is not clamped.
    if (!screen)
        return {anchor.x(), anchor.y(), w, h};
    const QRectF v = screen->visibleFrame;
    // The right edge lies 18 past the anchor, then the panel is held 10 inside the visible area.
    // With a width of 300 and a visible right edge of 1440, an anchor at x = 1430 gives 1148,
    // clamped to 1130. The far limit is applied last, so it wins when the panel is too large to
    // fit.
    const double x = std::min(std::max(anchor.x() - w + 18, v.left() + 10), v.right() - w - 10);
    const double y = std::min(std::max(anchor.y() - h - 12, v.top() + 10), v.bottom() - h - 10);
    return {x, y, w, h};
}

QRectF TodoFloatingPanelPresenter::frame(QSizeF size) const
{
    return placement(m_anchor, size, m_services.screens->screens(), m_services.screens->mainScreenIndex());
}

void TodoFloatingPanelPresenter::present(TodoFloatingPanelRequest request)
{
    m_anchor = request.anchor;
    // Without this reset, a new panel that lands on the old frame would skip the geometry and
    // shape steps in resize().
    m_requestedFrame.reset();
    m_popups.clear();
    m_closedPopups.clear();
    // The listener of the replaced panel is told that its frame is gone. It is taken out of the
    // member before the call, so it cannot be notified again from there.
    if (auto earlier = std::exchange(m_onExternalFrameChange, nullptr))
        earlier(std::nullopt);
    m_onExternalFrameChange = request.onExternalFrameChange;
    // Outside clicks still pending against the earlier content no longer match and will not close
    // the new one.
    ++m_generation;

    if (!m_window) {
        m_window = m_services.makeWindow();
        m_window->setLevel(WindowLevel::islandAlert);
        m_window->setCollectionBehavior(PanelCollection::overFullScreen);
        m_window->setAcceptsKeyboard(false);
    }

    // The actions live in the content and may outlast the presenter, so they hold a guarded
    // pointer.
    QPointer<TodoFloatingPanelPresenter> self(this);
    TodoFloatingPanelActions actions;
    // The caller's handler may destroy the presenter, hence the check after it. The draft may
    // belong to the content, which close() leaves alive until a later turn.
    actions.onCreate = [self, onCreate = request.onCreate](const TodoCardCreateDraft &draft) {
        if (onCreate)
            onCreate(draft);
        if (self)
            self->close();
    };
    actions.onComplete = request.onComplete;
    actions.onRestore = request.onRestore;
    actions.onDelete = request.onDelete;
    actions.onTodayOnlyChanged = request.onTodayOnlyChanged;
    actions.onOpenSettings = request.onOpenSettings;
    actions.onClose = [self] {
        if (self)
            self->close();
    };
    actions.onTakeKeyboard = [self] {
        if (self && self->m_window)
            self->m_window->setAcceptsKeyboard(true);
    };
    actions.onSizeChange = [self](QSizeF size, bool animated) {
        if (self)
            self->resize(size, animated);
    };
    auto *root = new TodoFloatingPanelRootView(request.tasks, request.selectedDate, request.calendar,
                                               request.cardSize, request.showTodayOnly, std::move(actions),
                                               m_services.defaults);
    // Guarded in case the window deletes its earlier content when given the new one. Otherwise
    // deleteLater() lets a handler of that content, which may have led here, return first.
    QPointer<TodoFloatingPanelRootView> earlierRoot = m_root;
    m_root = root;
    m_window->setContentWidget(root);
    if (earlierRoot) {
        earlierRoot->hide();
        earlierRoot->deleteLater();
    }
    // Sizing before orderFront() makes the window appear in its place, and gives the new listener
    // its first frame.
    resize(TodoFloatingPanelRootView::menuSize, false);
    m_window->orderFront();
    // Installing again puts this filter ahead of application filters added since.
    removeOutsideClickMonitor();
    installOutsideClickMonitor();
    emit panelShown();
}

void TodoFloatingPanelPresenter::applyShapes(QSizeF size)
{
    // Without a compositor the window is clipped to the glass; the
    // transparent corners still take the click, so it never lands on the
    // island behind.
    const double radius = m_root && !m_root->activePanel() ? 18 : 22;
    // The radius is 18 while the content has no active panel and 22 otherwise, so the outline
    // depends on the content as well as on the size.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    m_window->setOutlineShape(outline);
    QPainterPath input;
    input.addRect(QRectF(QPointF(0, 0), size));
    m_window->setInputShape(input);
}

void TodoFloatingPanelPresenter::resize(QSizeF size, bool)
{
    if (!m_window)
        return;
    const QSizeF rounded = roundedSize(size);
    const QRectF f = frame(rounded);
    // An unchanged frame needs no window work but is still reported, since open menus may have
    // changed the area.
    if (m_requestedFrame && *m_requestedFrame == f) {
        report(f);
        return;
    }
    // Stored before the window is touched, so that a nested call with the same size stops at the
    // check above.
    m_requestedFrame = f;
    const QRect qtFrame = m_services.screens->coordinateSpace().toQt(f).toRect();
    if (m_window->frame() != qtFrame)
        m_window->setFrame(qtFrame, true);
    if (m_root)
        m_root->setGeometry(QRect(QPoint(0, 0), qtFrame.size()));
    applyShapes(rounded);
    report(f);
}

void TodoFloatingPanelPresenter::report(const std::optional<QRectF> &frame)
{
    if (m_onExternalFrameChange)
        m_onExternalFrameChange(frame ? std::optional(reportedFrame(*frame)) : std::nullopt);
}

void TodoFloatingPanelPresenter::close()
{
    removeOutsideClickMonitor();
    // A close already scheduled by an outside click is no longer needed.
    m_outsideClose.cancel();
    if (!m_window) {
        m_requestedFrame.reset();
        m_onExternalFrameChange = nullptr;
        return;
    }
    m_popups.clear();
    m_closedPopups.clear();
    // Listener, window and content move into locals first. A callback that calls close() again
    // then finds no window and returns early.
    auto callback = std::exchange(m_onExternalFrameChange, nullptr);
    std::unique_ptr<IslandPanelWindow> window = std::move(m_window);
    QPointer<TodoFloatingPanelRootView> root = m_root;
    m_root = nullptr;
    m_requestedFrame.reset();
    // The keyboard goes back to the window that had it.
    window->setAcceptsKeyboard(false);
    if (callback)
        callback(std::nullopt);
    window->orderOut();
    emit panelClosed();
    // The content may be the sender of this close: it goes on a later turn.
    auto *held = window.release();
    // Ownership of the window passes to this lambda, which uses nothing of the presenter. The
    // content goes before the window, and its guarded pointer covers the case that it is already
    // deleted.
    Scheduler::instance().nextTurn(nullptr, [held, root] {
        if (root)
            delete root.data();
        delete held;
    });
}

void TodoFloatingPanelPresenter::installOutsideClickMonitor()
{
    if (m_monitorInstalled || !qApp)
        return;
    // The filter sits on the application because a click in another of its windows would not reach
    // the panel. Clicks in other programs do not pass through it.
    qApp->installEventFilter(this);
    m_monitorInstalled = true;
}

void TodoFloatingPanelPresenter::removeOutsideClickMonitor()
{
    if (!m_monitorInstalled)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_monitorInstalled = false;
}

bool TodoFloatingPanelPresenter::isInsidePanel(QObject *object) const
{
    // Objects that are not widgets count as outside, and so does everything when there is no
    // content.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !m_root)
        return false;
    // A picker's menu is a window of its own whose parent is inside the
    // panel: it belongs to the panel too.
    const QWidget *panel = m_root->window();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == m_root || w == panel)
            return true;
    }
    return false;
}

QRectF TodoFloatingPanelPresenter::reportedFrame(const QRectF &frame) const
{
    // While a menu of the panel is open, the pointer on it is over the panel.
    QRectF united = frame;
    // Menu geometry comes from Qt and must be converted before it is united with the panel's
    // frame.
    const ScreenCoordinateSpace space = m_services.screens->coordinateSpace();
    for (const QPointer<QWidget> &popup : m_popups) {
        if (popup && popup->isVisible())
            united = united.united(space.fromQt(QRectF(popup->frameGeometry())));
    }
    // A menu just closed: the pointer that chose in it is still where it
    // was, on its way back to the panel.
    for (const QRect &closed : m_closedPopups)
        united = united.united(space.fromQt(QRectF(closed)));
    return united;
}

void TodoFloatingPanelPresenter::popupShownOrHidden(QWidget *popup, bool shown)
{
    // Removing the entry first prevents duplicates when a menu that is already listed moves or
    // resizes, and drops menus that have been deleted.
    m_popups.removeIf([popup](const QPointer<QWidget> &p) { return !p || p == popup; });
    if (shown)
        m_popups.append(popup);
    else
        m_closedPopups.append(popup->frameGeometry());
    // The panel's own frame is unchanged; it is reported again so that the listener gets the new
    // united area.
    if (m_requestedFrame)
        report(*m_requestedFrame);
}

void TodoFloatingPanelPresenter::pointerBackOnPanel()
{
    if (m_closedPopups.isEmpty())
        return;
    // The pointer has arrived, so the areas of closed menus stop counting and the reported frame
    // shrinks.
    m_closedPopups.clear();
    if (m_requestedFrame)
        report(*m_requestedFrame);
}

bool TodoFloatingPanelPresenter::eventFilter(QObject *watched, QEvent *event)
{
    // The filter just observes: every path returns false, so the events go on to their targets.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize) && m_window
        && watched->isWidgetType()) {
        // Moves and resizes count once the menu is visible; those that come while it is being set
        // up are ignored. A hide arrives with its geometry still readable.
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->windowType() == Qt::Popup && isInsidePanel(widget)
            && ((type != QEvent::Move && type != QEvent::Resize) || widget->isVisible()))
            popupShownOrHidden(widget, type != QEvent::Hide);
        return false;
    }
    // Entering a menu does not count here, because a menu is a window of its own.
    if (type == QEvent::Enter && m_window && m_root && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == m_root->window()) {
        pointerBackOnPanel();
        return false;
    }
    // Mouse events also pass through the filter for the native window object, which is not a
    // widget and is skipped.
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) || !m_window ||
        !watched->isWidgetType())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        // The press elsewhere has been handled, its click included (the
        // more button's own toggle runs first): close on the next turn if
        // the panel is still this one.
        if (m_outsidePressGeneration != m_generation)
            return false;
        // One outside press leads to at most one scheduled close.
        m_outsidePressGeneration = 0;
        // If the press was made against generation 3 and its click presents a new panel, the
        // number is 4 by the next turn and that panel stays open.
        const quint64 generation = m_generation;
        m_outsideClose.set(Scheduler::instance().nextTurn(this, [this, generation] {
            if (m_window && generation == m_generation)
                close();
        }));
        return false;
    }
    if (isInsidePanel(watched)) {
        // A press in a text field hands the panel the keyboard.
        for (QObject *o = watched; o && o != m_root; o = o->parent()) {
            // A press in a text edit lands on its viewport, a child widget, so the parents are
            // searched up to the content's root.
            if (qobject_cast<QLineEdit *>(o) || qobject_cast<QAbstractSpinBox *>(o) ||
                qobject_cast<QPlainTextEdit *>(o) || qobject_cast<QTextEdit *>(o)) {
                m_window->setAcceptsKeyboard(true);
                break;
            }
        }
        return false;
    }
    // Elsewhere in the application: the panel closes once the click is over.
    m_outsidePressGeneration = m_generation;
    return false;
}
