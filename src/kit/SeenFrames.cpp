#include "kit/SeenFrames.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include "foundation/FrameTicker.h"
#include "platform/WindowOcclusion.h"

namespace {
// Whether the widget may be seen, its window's exposure aside.
bool mayBeSeen(const QWidget &widget)
{
    if (!widget.isVisible())
        return false;
    const QWidget *top = widget.window();
    if (top->isMinimized())
        return false;
    // Inside the bounds and the masks (the window's shape among them) of it
    // and its ancestors, in each one's coordinates in turn.
    QRegion region(widget.rect());
    for (const QWidget *w = &widget;; w = w->parentWidget()) {
        region &= w->rect();
        if (const QRegion mask = w->mask(); !mask.isEmpty())
            region &= mask;
        if (region.isEmpty() || w->isWindow() || !w->parentWidget())
            break;
        region.translate(w->pos());
    }
    return !region.isEmpty();
}

// Exposed, and not covered whole by other windows (Qt keeps a window that
// is covered exposed).
bool isExposed(const QWidget &widget)
{
    const QWindow *handle = widget.window()->windowHandle();
    return handle && handle->isExposed() && !WindowOcclusion::instance().isCovered(*handle);
}
} // namespace

SeenFrames::SeenFrames(QWidget &widget, std::function<void(double)> onFrame)
    : QObject(&widget)
    , m_widget(widget)
    , m_onFrame(std::move(onFrame))
{
    widget.installEventFilter(this);
    connect(&WindowOcclusion::instance(), &WindowOcclusion::coveredChanged, this, [this](QWindow *window, bool) {
        if (m_wanted && window && window == m_window)
            follow(true);
    });
}

SeenFrames::~SeenFrames()
{
    FrameTicker::instance().remove(this);
}

bool SeenFrames::canBeSeen(const QWidget &widget)
{
    return mayBeSeen(widget) && isExposed(widget);
}

void SeenFrames::setWanted(bool wanted)
{
    if (m_wanted == wanted)
        return;
    m_wanted = wanted;
    follow(false);
}

void SeenFrames::follow(bool knownExposed)
{
    watchWindow();
    // A window shown a moment ago is exposed a little later: it is taken
    // at its word until the first frame, which checks.
    const bool tick = m_wanted && mayBeSeen(m_widget) && (!knownExposed || isExposed(m_widget));
    if (tick == m_ticking)
        return;
    m_ticking = tick;
    if (tick)
        FrameTicker::instance().add(this, [this](double now) { frame(now); });
    else
        FrameTicker::instance().remove(this);
}

void SeenFrames::frame(double now)
{
    if (!canBeSeen(m_widget)) {
        m_ticking = false;
        FrameTicker::instance().remove(this);
        return;
    }
    m_onFrame(now);
}

void SeenFrames::watchWindow()
{
    QWindow *window = m_widget.isVisible() ? m_widget.window()->windowHandle() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        WindowOcclusion::instance().follow(*window);
    }
}

bool SeenFrames::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_wanted)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched == &m_widget)
            follow(false);
        break;
    case QEvent::Paint:
        // Painted: it may have come into view (a window exposed again, a
        // parent scrolled or grown). A paint of a window nobody sees starts
        // nothing.
        if (watched == &m_widget && !m_ticking)
            follow(true);
        break;
    case QEvent::Expose:
        if (watched == m_window)
            follow(true);
        break;
    default:
        break;
    }
    return false;
}
