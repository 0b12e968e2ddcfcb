#include "platform/linux/X11IslandPanelWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QTransform>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <qpa/qplatformwindow.h>
#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include "foundation/FrameStats.h"
#include "foundation/FrameTicker.h"
#include "platform/AlertPresenter.h"
#include "platform/linux/X11Connection.h"

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;

// The window itself: transparent, lays its one child over its whole area.
// While a motion runs it paints once per frame: a change made between two
// frames (a timer, a change of state) is painted with the next frame, not
// in a frame of its own a few milliseconds before it.
class PanelSurface final : public QWidget {
public:
    PanelSurface(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
    QPointer<QWidget> content;
    // The window manager asked to close the window.
    std::function<void()> onCloseRequested;

    // Paints what is pending now, between frames too.
    void repaintNow()
    {
        m_paintingNow = true;
        repaint();
        m_paintingNow = false;
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && !m_paintingNow && waitsForNextFrame())
            return true;
        // Painting and flushing a frame happen inside the update request.
        FrameStats *stats = event->type() == QEvent::UpdateRequest ? FrameStats::active() : nullptr;
        if (stats)
            stats->presentStarted();
        const bool handled = QWidget::event(event);
        if (stats)
            stats->presentFinished();
        return handled;
    }
    // A window manager's close (Alt+F4, a window list's close button): the
    // window stays; what is open in it is told. A close of our own (the
    // application quitting closes every window first, and a refusal would
    // cancel the quit) is taken.
    void closeEvent(QCloseEvent *event) override
    {
        if (!event->spontaneous()) {
            QWidget::closeEvent(event);
            return;
        }
        event->ignore();
        if (onCloseRequested)
            onCloseRequested();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        if (content)
            content->setGeometry(QRect(QPoint(0, 0), event->size()));
        QWidget::resizeEvent(event);
    }

private:
    // Whether a paint asked for now waits for the next frame: the frame
    // clock runs and the window has painted since its last frame began.
    // The paint is asked for again as that frame begins (Qt asks no more
    // while one request is outstanding).
    bool waitsForNextFrame()
    {
        FrameTicker &ticker = FrameTicker::instance();
        if (!ticker.isRunning() || ticker.frameNumber() != m_paintedFrame) {
            m_paintedFrame = ticker.frameNumber();
            return false;
        }
        if (!ticker.contains(&m_nextFrame)) {
            ticker.add(&m_nextFrame, [this](double) {
                FrameTicker::instance().remove(&m_nextFrame);
                QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
            });
        }
        return true;
    }

    QObject m_nextFrame;
    quint64 m_paintedFrame = 0;
    bool m_paintingNow = false;
};

} // namespace

QRegion X11IslandPanelWindow::nativeRegion(const QPainterPath &path, qreal scale)
{
    // Pixels whose centres lie inside the path (on its edge counts as
    // inside, on the left and on the right alike, so a shape symmetric about
    // its middle keeps both ends equal; the X polygon rules do not).
    const QPolygonF polygon = QTransform::fromScale(scale, scale).map(path).toFillPolygon();
    const QRectF bounds = polygon.boundingRect();
    const bool winding = path.fillRule() == Qt::WindingFill;
    struct Crossing {
        qreal x;
        int direction;
    };
    // The edges that cross some row, by where they begin; each row looks
    // only at the edges it meets (the outline is redrawn on every frame of
    // a motion).
    struct Edge {
        QPointF a;
        QPointF b;
        qreal top;    // a row centre at or below it meets the edge…
        qreal bottom; // …up to but not including this
    };
    std::vector<Edge> edges;
    edges.reserve(std::size_t(polygon.size()));
    for (qsizetype i = 0, n = polygon.size(); i < n; ++i) {
        const QPointF a = polygon.at(i);
        const QPointF b = polygon.at((i + 1) % n);
        if (a.y() != b.y())
            edges.push_back({a, b, std::min(a.y(), b.y()), std::max(a.y(), b.y())});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge &l, const Edge &r) { return l.top < r.top; });
    std::vector<const Edge *> active;
    std::size_t next = 0;
    std::vector<Crossing> crossings;
    QList<QRect> rects;
    QList<QPair<int, int>> spans;
    QList<QPair<int, int>> previousSpans;
    qsizetype previousFirst = 0;
    const int top = int(std::floor(bounds.top()));
    const int bottom = int(std::ceil(bounds.bottom()));
    for (int y = top; y < bottom; ++y) {
        const qreal centreY = y + 0.5;
        while (next < edges.size() && edges[next].top <= centreY)
            active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge *e) { return e->bottom <= centreY; }),
                     active.end());
        crossings.clear();
        for (const Edge *e : active) {
            const QPointF &a = e->a;
            const QPointF &b = e->b;
            crossings.push_back(
                {a.x() + (centreY - a.y()) / (b.y() - a.y()) * (b.x() - a.x()), b.y() > a.y() ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing &l, const Crossing &r) { return l.x < r.x; });
        spans.clear();
        int count = 0;
        int left = 0;
        for (const Crossing &crossing : crossings) {
            const bool wasInside = winding ? count != 0 : (count & 1) != 0;
            count += winding ? crossing.direction : 1;
            const bool inside = winding ? count != 0 : (count & 1) != 0;
            if (inside && !wasInside) {
                left = int(std::ceil(crossing.x - 0.5));
            } else if (!inside && wasInside) {
                const int right = int(std::floor(crossing.x - 0.5));
                if (right < left)
                    continue;
                if (!spans.isEmpty() && spans.last().second >= left - 1)
                    spans.last().second = std::max(spans.last().second, right);
                else
                    spans.append({left, right});
            }
        }
        // Rows with the same spans as the row above extend its rectangles.
        if (!spans.isEmpty() && spans == previousSpans && rects.size() - previousFirst == spans.size()
            && rects.last().bottom() == y - 1) {
            for (qsizetype i = previousFirst; i < rects.size(); ++i)
                rects[i].setBottom(y);
            continue;
        }
        previousFirst = rects.size();
        for (const auto &span : spans)
            rects.append(QRect(span.first, y, span.second - span.first + 1, 1));
        previousSpans = spans;
    }
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

namespace {

QList<xcb_rectangle_t> nativeRectangles(const QRegion &region)
{
    QList<xcb_rectangle_t> rectangles;
    rectangles.reserve(region.rectCount());
    for (const QRect &r : region)
        rectangles.append({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    return rectangles;
}

// The screen under a global logical point, else the primary screen.
QScreen *screenAtLogical(QPointF p)
{
    QScreen *screen = QGuiApplication::screenAt(p.toPoint());
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

QRect X11IslandPanelWindow::deviceGeometry(const QRectF &frame, QPoint screenOrigin, qreal scale)
{
    // A frame on the grid already comes out exact; the rounding only absorbs
    // the arithmetic's error (and takes a frame off the grid onto it).
    const QPointF origin(screenOrigin);
    const QPointF topLeft = origin + (frame.topLeft() - origin) * scale;
    const auto up = [](qreal v) { return int(std::ceil(v - 1e-6)); };
    return QRect(int(std::round(topLeft.x())), int(std::round(topLeft.y())), up(frame.width() * scale),
                 up(frame.height() * scale));
}

std::unique_ptr<IslandPanelWindow> IslandPanelWindow::create()
{
    return std::make_unique<X11IslandPanelWindow>();
}

X11IslandPanelWindow::X11IslandPanelWindow(QObject *parent)
    : IslandPanelWindow(parent)
{
    m_x11 = X11::isAvailable();
    auto *surface = new PanelSurface(surfaceFlags());
    surface->onCloseRequested = [this] { emit closeRequested(); };
    m_surface = surface;
    m_surface->setObjectName(QStringLiteral("IslandPanel"));
    m_surface->setWindowTitle(QStringLiteral("Tarrowin"));
    m_surface->setAttribute(Qt::WA_TranslucentBackground);
    m_surface->setAttribute(Qt::WA_ShowWithoutActivating);
    m_surface->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    m_surface->setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    // The panel never becomes the active window; its buttons' tooltips
    // show all the same.
    m_surface->setAttribute(Qt::WA_AlwaysShowToolTips);
    m_surface->setAutoFillBackground(false);
    m_surface->winId();
    connect(m_surface->windowHandle(), &QWindow::screenChanged, this, [this]() { emit screenChanged(); });

    if (m_x11) {
        xcb_connection_t *c = X11::connection();
        m_window = xcb_window_t(m_surface->winId());
        const QByteArray screen = QByteArray::number(X11::defaultScreenNumber());
        m_compositorSelection = X11::atom(QByteArray("_NET_WM_CM_S" + screen).constData());
        m_windowManagerSelection = X11::atom(QByteArray("WM_S" + screen).constData());
        m_supportingWindowManager = X11::atom("_NET_SUPPORTING_WM_CHECK");
        if (const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
            fixes && fixes->present) {
            m_xfixesFirstEvent = fixes->first_event;
            xcb_discard_reply(c, xcb_xfixes_query_version(c, 5, 0).sequence);
            // A compositor and a window manager each own a selection while
            // they run.
            for (const xcb_atom_t selection : {m_compositorSelection, m_windowManagerSelection}) {
                xcb_xfixes_select_selection_input(c, X11::rootWindow(), selection,
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                      | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                      | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            }
        }
        // Window managers without the selection still announce themselves
        // on the root window.
        X11::addEventMask(X11::rootWindow(), XCB_EVENT_MASK_PROPERTY_CHANGE);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    refreshCompositing();
    applyWindowManagerHints();
}

X11IslandPanelWindow::~X11IslandPanelWindow()
{
    if (m_x11 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    delete m_surface;
}

Qt::WindowFlags X11IslandPanelWindow::surfaceFlags() const
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    if (m_level > WindowLevel::normal)
        flags |= Qt::WindowStaysOnTopHint;
    if (!m_acceptsKeyboard)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

quintptr X11IslandPanelWindow::nativeId() const
{
    return m_x11 ? quintptr(m_surface->winId()) : 0;
}

void X11IslandPanelWindow::setContentWidget(QWidget *content)
{
    auto *surface = static_cast<PanelSurface *>(m_surface);
    if (surface->content == content)
        return;
    if (surface->content)
        surface->content->setParent(nullptr);
    surface->content = content;
    m_content = content;
    if (content) {
        content->setParent(m_surface);
        content->setGeometry(m_surface->rect());
        content->show();
    }
}

QWidget *X11IslandPanelWindow::contentWidget() const
{
    return m_content;
}

QRect X11IslandPanelWindow::frame() const
{
    return m_surface->geometry();
}

QRect X11IslandPanelWindow::deviceFrame() const
{
    const QPlatformWindow *platform = m_surface->windowHandle()->handle();
    return platform ? platform->geometry() : m_surface->geometry();
}

QRectF X11IslandPanelWindow::exactFrame() const
{
    // At a scale of 1 the widget's geometry is the frame (Qt sends it to the
    // server only once the window shows).
    if (!m_x11 || !m_deviceFrame)
        return QRectF(frame());
    // Placed in device pixels: Qt's platform window has the frame as set
    // and then as every ConfigureNotify reports it.
    const QRectF device(deviceFrame());
    const QScreen *screen = X11::screenAtNative(device.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRectF(frame());
    return X11::toLogical(device, *screen);
}

void X11IslandPanelWindow::setFrame(const QRectF &frame, bool display)
{
    bool changed = false;
    QWindow *window = m_surface->windowHandle();
    QPlatformWindow *platform = window->handle();
    const QScreen *screen = screenAtLogical(frame.center());
    const qreal scale = screen ? screen->devicePixelRatio() : 1;
    if (m_x11 && platform && scale != 1) {
        // QWidget and QWindow take whole logical pixels only: the frame goes
        // to the server in device pixels, and Qt's platform window records
        // it as its geometry.
        const QRect device = deviceGeometry(frame, screen->geometry().topLeft(), scale);
        if (platform->geometry() != device || m_deviceFrame != device) {
            // Qt writes a position hint only for a window it has placed;
            // asking for the geometry it has sends nothing.
            window->setGeometry(window->geometry());
            m_deviceFrame = device;
            platform->QPlatformWindow::setGeometry(device);
            applyDeviceFrame();
            changed = true;
        }
        // The widget gets Qt's whole-pixel view of that geometry; Qt finds
        // its window there already and sends the server nothing more.
        const QRect logical = window->geometry();
        if (m_surface->geometry() != logical) {
            m_surface->setGeometry(logical);
            changed = true;
        }
    } else {
        m_deviceFrame.reset();
        const QRect logical = deviceGeometry(frame, QPoint(), 1);
        if (m_surface->geometry() != logical) {
            m_surface->setGeometry(logical);
            changed = true;
        }
    }
    if (changed && !m_inputShape)
        applyInputShape();
    if (display && m_surface->isVisible())
        static_cast<PanelSurface *>(m_surface)->repaintNow();
}

void X11IslandPanelWindow::applyDeviceFrame()
{
    if (!m_x11 || !m_deviceFrame)
        return;
    // Qt's own size hints ask a window manager for sizes in steps of whole
    // logical pixels (two device pixels at a scale of 2); these ask for the
    // frame as it is, placed by its top left corner (static gravity).
    const QRect &d = *m_deviceFrame;
    constexpr quint32 userPosition = 1;
    constexpr quint32 userSize = 2;
    constexpr quint32 gravity = 512;
    quint32 hints[18] = {userPosition | userSize | gravity, quint32(d.x()), quint32(d.y()), quint32(d.width()),
                         quint32(d.height())};
    hints[17] = XCB_GRAVITY_STATIC;
    xcb_connection_t *c = X11::connection();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, hints);
    ++m_ownSizeHintWrites;
    configureNative(d);
    xcb_flush(c);
}

void X11IslandPanelWindow::configureNative(const QRect &device)
{
    const quint32 geometry[4] = {quint32(device.x()), quint32(device.y()), quint32(device.width()),
                                 quint32(device.height())};
    xcb_configure_window(X11::connection(), m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
}

bool X11IslandPanelWindow::hasWholePixelSizeSteps() const
{
    // WM_SIZE_HINTS: flags first, the resize increments at 9 and 10.
    constexpr quint32 resizeIncrements = 64;
    const QList<quint32> hints = X11::cardinals(m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    return hints.size() >= 11 && (hints.at(0) & resizeIncrements) && (hints.at(9) > 1 || hints.at(10) > 1);
}

void X11IslandPanelWindow::setLevel(int level)
{
    if (level == m_level)
        return;
    const bool wasAbove = m_level > WindowLevel::normal;
    m_level = level;
    if (wasAbove != (level > WindowLevel::normal)) {
        m_surface->windowHandle()->setFlags(surfaceFlags());
        applyWindowManagerHints();
    }
}

void X11IslandPanelWindow::setCollectionBehavior(quint32 bits)
{
    if (bits == m_collectionBehavior)
        return;
    m_collectionBehavior = bits;
    applyWindowManagerHints();
}

void X11IslandPanelWindow::applyWindowManagerHints()
{
    writeWindowManagerHints(!m_surface->isVisible());
}

void X11IslandPanelWindow::writeWindowManagerHints(bool asProperties)
{
    if (!m_x11)
        return;
    const xcb_window_t window = m_window;
    const bool allSpaces = m_collectionBehavior & PanelCollection::canJoinAllSpaces;
    const bool skipLists = m_collectionBehavior & PanelCollection::ignoresCycle;
    const bool above = m_level > WindowLevel::normal;

    // Window type: a notification-like surface; window managers that know an
    // on-screen-display layer keep such windows over full-screen windows.
    QList<xcb_atom_t> types;
    if (m_collectionBehavior & PanelCollection::fullScreenAuxiliary)
        types.append(X11::atom("_KDE_NET_WM_WINDOW_TYPE_ON_SCREEN_DISPLAY"));
    types.append(X11::atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
    X11::setAtoms(window, "_NET_WM_WINDOW_TYPE", types);
    // No compositor shadow: the island draws all of its own look.
    X11::setCardinal(window, "_COMPTON_SHADOW", 0);

    const struct {
        const char *name;
        bool on;
    } states[] = {{"_NET_WM_STATE_SKIP_TASKBAR", skipLists},
                  {"_NET_WM_STATE_SKIP_PAGER", skipLists},
                  {"_NET_WM_STATE_STICKY", allSpaces},
                  {"_NET_WM_STATE_ABOVE", above}};
    const std::optional<quint32> currentDesktop = X11::cardinal(X11::rootWindow(), "_NET_CURRENT_DESKTOP");
    const quint32 desktop = allSpaces ? allDesktops : currentDesktop.value_or(0);

    if (asProperties) {
        // Unmapped: the properties are read by the window manager at map time.
        QList<xcb_atom_t> current = X11::atoms(window, "_NET_WM_STATE");
        for (const auto &state : states) {
            const xcb_atom_t a = X11::atom(state.name);
            current.removeAll(a);
            if (state.on)
                current.append(a);
        }
        X11::setAtoms(window, "_NET_WM_STATE", current);
        X11::setCardinal(window, "_NET_WM_DESKTOP", desktop);
    } else {
        for (const auto &state : states) {
            const quint32 data[5] = {state.on ? 1u : 0u, X11::atom(state.name), 0, 2, 0};
            X11::sendRootMessage(window, "_NET_WM_STATE", data);
        }
        const quint32 data[5] = {desktop, 2, 0, 0, 0};
        X11::sendRootMessage(window, "_NET_WM_DESKTOP", data);
    }
    xcb_flush(X11::connection());
}

void X11IslandPanelWindow::setInputShape(const QPainterPath &shape)
{
    if (m_inputShape && *m_inputShape == shape)
        return;
    m_inputShape = shape;
    applyInputShape();
}

QPainterPath X11IslandPanelWindow::inputShape() const
{
    if (m_inputShape)
        return *m_inputShape;
    QPainterPath whole;
    whole.addRect(QRectF(QPointF(0, 0), m_surface->size()));
    return whole;
}

void X11IslandPanelWindow::applyInputShape()
{
    if (!m_x11)
        return;
    // A shape that moved less than a device pixel sends nothing.
    const QRegion region = nativeRegion(inputShape(), m_surface->windowHandle()->devicePixelRatio());
    if (m_sentInputShape && *m_sentInputShape == region)
        return;
    // A shape that takes in more leaves at once: what the panel shows next
    // (the drop chooser over a drag, say) takes the pointer from its first
    // frame, also while this turn runs long (a drag source looks for its
    // target in the server's shapes).
    const bool grows = !m_sentInputShape || !(region - *m_sentInputShape).isEmpty();
    m_sentInputShape = region;
    xcb_connection_t *c = X11::connection();
    const xcb_window_t window = xcb_window_t(m_surface->winId());
    const QList<xcb_rectangle_t> rectangles = nativeRectangles(region);
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         uint32_t(rectangles.size()), rectangles.constData());
    if (grows)
        xcb_flush(c);
    else
        flushSoon();
}

void X11IslandPanelWindow::flushSoon()
{
    // Shapes change on the frames the panel paints: they leave with the
    // paint's own flush, or at the latest once this turn is done.
    if (m_flushTask.isPending())
        return;
    m_flushTask.set(Scheduler::instance().nextTurn(this, [] {
        if (xcb_connection_t *c = X11::connection())
            xcb_flush(c);
    }));
}

void X11IslandPanelWindow::setOutlineShape(const QPainterPath &shape)
{
    if (m_outlineShape && *m_outlineShape == shape)
        return;
    m_outlineShape = shape;
    applyBoundingShape();
}

void X11IslandPanelWindow::applyBoundingShape()
{
    if (!m_x11)
        return;
    // The window is always cut to the island's outline: a compositor would
    // otherwise cast its shadow around the whole (mostly clear) window. With
    // a compositor blending the edge, the cut keeps one more device pixel
    // all round so the outline's softened edge stays whole.
    const bool clips = bool(m_outlineShape);
    QRegion region =
        clips ? nativeRegion(*m_outlineShape, m_surface->windowHandle()->devicePixelRatio()) : QRegion();
    if (clips && m_compositing)
        region = region.united(region.translated(1, 0)).united(region.translated(-1, 0))
                     .united(region.translated(0, 1)).united(region.translated(0, -1))
                     .intersected(QRect(QPoint(0, 0), m_surface->size() * m_surface->windowHandle()->devicePixelRatio()));
    if (m_sentBoundingShape && m_sentBoundingShape->first == clips && m_sentBoundingShape->second == region)
        return;
    m_sentBoundingShape = std::make_pair(clips, region);
    xcb_connection_t *c = X11::connection();
    const xcb_window_t window = xcb_window_t(m_surface->winId());
    if (!clips) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
    } else {
        const QList<xcb_rectangle_t> rectangles = nativeRectangles(region);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                             0, uint32_t(rectangles.size()), rectangles.constData());
    }
    flushSoon();
}

void X11IslandPanelWindow::refreshCompositing()
{
    bool compositing = false;
    if (m_x11) {
        const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(X11::defaultScreenNumber());
        compositing = X11::selectionOwner(selection.constData()) != XCB_WINDOW_NONE;
    }
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    applyBoundingShape();
    emit compositingChanged(compositing);
}

bool X11IslandPanelWindow::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & ~0x80;
    switch (type) {
    case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == m_window)
            emit mapStateChanged();
        return false;
    case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == m_window)
            emit mapStateChanged();
        return false;
    case XCB_REPARENT_NOTIFY: {
        // A compositor reads the no-shadow request from the window manager's
        // frame around the panel.
        const auto *notify = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (notify->window == m_window && notify->parent != X11::rootWindow()) {
            X11::setCardinal(notify->parent, "_COMPTON_SHADOW", 0);
            xcb_flush(X11::connection());
        }
        return false;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->atom == m_supportingWindowManager && notify->window == X11::rootWindow())
            emit windowManagerChanged();
        // Qt wrote its whole-pixel size hints again (a window manager may
        // then have resized the window to them): the frame's own go back.
        // A change while one of ours is on its way is ours or is replaced by
        // ours; the last write checked is always the one that stays.
        if (notify->window == m_window && notify->atom == XCB_ATOM_WM_NORMAL_HINTS) {
            if (m_ownSizeHintWrites > 0)
                --m_ownSizeHintWrites;
            else if (m_deviceFrame && hasWholePixelSizeSteps())
                applyDeviceFrame();
        }
        return false;
    }
    default:
        break;
    }
    if (m_xfixesFirstEvent != 0 && type == m_xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        if (notify->selection == m_compositorSelection)
            refreshCompositing();
        else if (notify->selection == m_windowManagerSelection)
            emit windowManagerChanged();
    }
    return false;
}

void X11IslandPanelWindow::setBypassesWindowManager(bool bypasses)
{
    if (!m_x11)
        return;
    const quint32 value = bypasses ? 1 : 0;
    xcb_change_window_attributes(X11::connection(), m_window, XCB_CW_OVERRIDE_REDIRECT, &value);
    xcb_flush(X11::connection());
}

void X11IslandPanelWindow::orderFront()
{
    if (!m_surface->isVisible()) {
        // Written before mapping: a window manager reads them when it
        // manages the window (Qt merges its own state into them).
        applyWindowManagerHints();
        m_surface->show();
        // Qt rewrites the window type when it maps the window, and its size
        // hints.
        applyWindowManagerHints();
        applyDeviceFrame();
        m_sentInputShape.reset();
        m_sentBoundingShape.reset();
        applyInputShape();
        applyBoundingShape();
    }
    m_surface->raise();
    AlertPresenter::raiseElevatedDialogs();
}

void X11IslandPanelWindow::showAgain()
{
    if (!m_x11 || !m_surface->isVisible())
        return;
    xcb_connection_t *c = X11::connection();
    const xcb_window_t root = X11::rootWindow();
    xcb_unmap_window(c, m_window);
    // The synthetic unmap tells a window manager the window is withdrawn.
    xcb_unmap_notify_event_t withdrawn;
    std::memset(&withdrawn, 0, sizeof withdrawn);
    withdrawn.response_type = XCB_UNMAP_NOTIFY;
    withdrawn.event = root;
    withdrawn.window = m_window;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&withdrawn));
    writeWindowManagerHints(true);
    // Where and how large the island wants it: a window manager that
    // swallowed the map request may have swallowed the geometry too.
    if (m_deviceFrame) {
        applyDeviceFrame();
    } else {
        const qreal scale = m_surface->windowHandle()->devicePixelRatio();
        const QRect frame = m_surface->geometry();
        configureNative(QRect(qRound(frame.x() * scale), qRound(frame.y() * scale), qRound(frame.width() * scale),
                              qRound(frame.height() * scale)));
    }
    xcb_map_window(c, m_window);
    applyInputShape();
    applyBoundingShape();
    // Mapped anew, the panel goes on top: the dialogs over it go back above.
    AlertPresenter::raiseElevatedDialogs();
    xcb_flush(c);
}

bool X11IslandPanelWindow::isShownOnScreen() const
{
    if (!m_surface->isVisible())
        return false;
    return !m_x11 || X11::isViewable(m_window);
}

void X11IslandPanelWindow::orderOut()
{
    m_surface->hide();
}

bool X11IslandPanelWindow::isVisible() const
{
    return m_surface->isVisible();
}

bool X11IslandPanelWindow::isOnActiveSpace() const
{
    if (!m_surface->isVisible())
        return false;
    if (!m_x11)
        return true;
    const xcb_window_t window = xcb_window_t(m_surface->winId());
    if (X11::atoms(window, "_NET_WM_STATE").contains(X11::atom("_NET_WM_STATE_HIDDEN")))
        return false;
    const std::optional<quint32> desktop = X11::cardinal(window, "_NET_WM_DESKTOP");
    const std::optional<quint32> current = X11::cardinal(X11::rootWindow(), "_NET_CURRENT_DESKTOP");
    return !desktop || !current || *desktop == allDesktops || *desktop == *current;
}

void X11IslandPanelWindow::setAcceptsKeyboard(bool accepts)
{
    if (accepts == m_acceptsKeyboard)
        return;
    m_acceptsKeyboard = accepts;
    // The window that had the focus gets it back when the panel gives the
    // keyboard up.
    const xcb_window_t own = xcb_window_t(nativeId());
    if (accepts && m_x11) {
        const QList<xcb_window_t> active = X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW");
        m_previousActiveWindow = active.isEmpty() || active.first() == own ? quint32(XCB_WINDOW_NONE) : quint32(active.first());
    }
    if (accepts)
        m_activationRequestsAtCapture = X11::activationRequestCount();
    m_surface->setAttribute(Qt::WA_X11DoNotAcceptFocus, !accepts);
    m_surface->windowHandle()->setFlags(surfaceFlags());
    applyWindowManagerHints();
    if (accepts && m_surface->isVisible())
        m_surface->activateWindow();
    if (!accepts && m_x11 && m_previousActiveWindow != XCB_WINDOW_NONE) {
        // Not when another window was asked for meanwhile (an application the
        // island raised): the window manager may not have moved the focus
        // yet, and the old window would take it back from the raised one.
        const QList<xcb_window_t> active = X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW");
        if (!active.isEmpty() && active.first() == own
            && X11::activationRequestCount() == m_activationRequestsAtCapture) {
            const quint32 data[5] = {2, XCB_CURRENT_TIME, own, 0, 0};
            X11::sendRootMessage(m_previousActiveWindow, "_NET_ACTIVE_WINDOW", data);
        }
        m_previousActiveWindow = XCB_WINDOW_NONE;
    }
}

QScreen *X11IslandPanelWindow::screen() const
{
    return m_surface->screen();
}
