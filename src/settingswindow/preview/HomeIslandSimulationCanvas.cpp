/*
 * Hosts a live island widget in a graphics scene and sorts the input that reaches it. Mouse
 * positions are mapped back to unscaled canvas coordinates and given to the pointer rules first;
 * what those do not consume goes on through the base class to the embedded island. Drag events end
 * here and never go to the base class. The drag flag is kept in the pointer object alone, and this
 * view turns its changes into a signal. The layout, the transform and the scene rectangle have to
 * change together, or the mapping and the picture disagree.
 */
#include "settingswindow/preview/HomeIslandSimulationCanvas.h"

#include "island/model/IslandViewModel.h"
#include "island/views/IslandRootView.h"
#include "status/SideStatusContext.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMimeData>
#include <QMouseEvent>

namespace {

IslandRootViewSamples samplesOf(const SideStatusContext &context)
{
    IslandRootViewSamples samples;
    samples.weather = context.weather;
    samples.deviceInfo = context.deviceInfo;
    samples.battery = context.battery;
    return samples;
}

// Files only, and only as a copy: a move would let the source delete what
// nothing copied.
bool acceptAsCopy(QDropEvent *event)
{
    // The possible actions are a bit mask: a source offering copy and move passes and ends up with
    // copy, while one offering only move is ignored.
    if (!event->mimeData() || !event->mimeData()->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    // Plain accept keeps the action set above; accepting the proposed action instead could bring
    // back a move.
    event->accept();
    return true;
}

} // namespace

HomeIslandSimulationCanvas::HomeIslandSimulationCanvas(IslandViewModel &viewModel, IslandSettings &settings,
                                                       const SideStatusContext &sampleContext,
                                                       const IslandPreviewOverride &previewOverride,
                                                       const IslandRootViewSources &sources, QWidget *parent)
    : QGraphicsView(parent), m_viewModel(viewModel), m_pointer(viewModel, settings), m_scene(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("islandSimulationCanvas"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setScene(m_scene);

    // Created without a parent, because a scene can only embed a top-level widget; the proxy then
    // owns it.
    m_root = new IslandRootView(viewModel, settings, samplesOf(sampleContext), previewOverride, sources);
    m_root->setAttribute(Qt::WA_TranslucentBackground);
    m_root->setAutoFillBackground(false);
    m_root->setContextMenuPolicy(Qt::NoContextMenu);
    m_root->setAcceptDrops(false);
    m_proxy = m_scene->addWidget(m_root, Qt::Widget);
    m_proxy->setPos(0, 0);
    m_proxy->setAcceptDrops(false);
    // Needs the proxy, so it comes last; it applies the default canvas of 1000 × 400 at scale 1
    // until the stage sets its own.
    setLayout(m_canvasWidth, m_canvasHeight, m_scale);
}

// Deletes the scene by hand. Left to the QObject parent it would go only after this class's
// members, the pointer rules among them, were already destroyed.
HomeIslandSimulationCanvas::~HomeIslandSimulationCanvas()
{
    // The proxy (and the root view it owns) go with the scene, before the view model's owner.
    delete m_scene;
    m_scene = nullptr;
}

void HomeIslandSimulationCanvas::setLayout(double canvasWidth, double canvasHeight, double scale)
{
    m_canvasWidth = canvasWidth;
    m_canvasHeight = canvasHeight;
    // updateSceneRect divides by the scale and canvasPoint inverts the transform, so zero or a
    // negative value becomes 1.
    m_scale = scale > 0 ? scale : 1;
    m_pointer.setCanvasWidth(canvasWidth);
    m_proxy->resize(canvasWidth, canvasHeight);
    setTransform(QTransform::fromScale(m_scale, m_scale));
    updateSceneRect();
}

void HomeIslandSimulationCanvas::setPreviewOverride(const IslandPreviewOverride &previewOverride)
{
    m_root->state().setPreviewOverride(previewOverride);
}

void HomeIslandSimulationCanvas::setContentOpacity(double opacity)
{
    m_proxy->setOpacity(opacity);
}

QPointF HomeIslandSimulationCanvas::canvasPoint(QPointF viewPoint) const
{
    // The viewport transform holds both the scale and the scroll offset, so this inverse stays
    // right for whatever scene rectangle is set.
    return viewportTransform().inverted().map(viewPoint);
}

QPointF HomeIslandSimulationCanvas::viewPoint(QPointF canvasPoint) const
{
    return viewportTransform().map(canvasPoint);
}

void HomeIslandSimulationCanvas::updateSceneRect()
{
    // The visible part of the canvas: centred on its middle, from its top edge.
    const double w = viewport()->width() / m_scale;
    // Viewport pixels become canvas units by division. With a canvas 1000 wide, scale 0.5 and a
    // viewport of 400 × 150, the visible part is 800 × 300 starting at x = 100, so the canvas
    // middle, 500, lands at viewport x = 200.
    const double h = viewport()->height() / m_scale;
    setSceneRect(QRectF(m_canvasWidth / 2 - w / 2, 0, w, h));
}

void HomeIslandSimulationCanvas::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    updateSceneRect();
}

bool HomeIslandSimulationCanvas::viewportEvent(QEvent *event)
{
    // No move event reports a point outside the viewport, so without this the hover would stay on
    // after the pointer has gone.
    if (event->type() == QEvent::Leave)
        m_pointer.pointerLeftCanvas();
    return QGraphicsView::viewportEvent(event);
}

void HomeIslandSimulationCanvas::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer.pointerMoved(canvasPoint(event->position()));
    QGraphicsView::mouseMoveEvent(event);
}

void HomeIslandSimulationCanvas::mousePressEvent(QMouseEvent *event)
{
    // A tap on the resting capsule is consumed, so the embedded island never sees that press;
    // other presses take the normal way through the proxy.
    if (event->button() == Qt::LeftButton && m_pointer.isExpandTap(canvasPoint(event->position()))) {
        event->accept();
        if (onExpandRequested)
            onExpandRequested();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void HomeIslandSimulationCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept(); // the preview island has no menu
}

void HomeIslandSimulationCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptAsCopy(event))
        setDragTargeted(true);
}

void HomeIslandSimulationCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    // Moves repeat for as long as the drag lasts; setDragTargeted drops the repeats, so the signal
    // comes once.
    if (acceptAsCopy(event))
        setDragTargeted(true);
}

void HomeIslandSimulationCanvas::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    setDragTargeted(false);
}

void HomeIslandSimulationCanvas::dropEvent(QDropEvent *event)
{
    if (!acceptAsCopy(event))
        return;
    // The dropped items are neither read nor copied.
    m_pointer.dropped();
    // A drop is not followed by a leave event, so the end of the drag is announced here. The
    // pointer's flag is already cleared, and listeners that read it agree with the signal.
    emit dragTargetedChanged(false);
}

void HomeIslandSimulationCanvas::setDragTargeted(bool targeted)
{
    if (m_pointer.isDragTargeted() == targeted)
        return;
    m_pointer.setDragTargeted(targeted);
    emit dragTargetedChanged(targeted);
}
