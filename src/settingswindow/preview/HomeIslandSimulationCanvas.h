#pragma once

#include "island/views/IslandRootViewState.h"
#include "settingswindow/preview/IslandSimulationPointer.h"

#include <QGraphicsView>

#include <functional>

class IslandRootView;
class IslandSettings;
class IslandViewModel;
class QGraphicsProxyWidget;
class QGraphicsScene;
struct SideStatusContext;

// The preview island: a real IslandRootView on the preview's view model,
// hosted by a proxy in a scene and shown through a uniform scale anchored at
// the top centre of an unscaled canvas, clipped to the viewport. The proxy
// maps presses, hover, cursor, tooltips and wheel through the same scale, so
// the island's own hit testing works; the view adds the preview's rules on
// points mapped back to the canvas (IslandSimulationPointer): the hover
// band, the tap on the resting capsule, and the file-drop rehearsal. Drags
// stop here (nothing reaches the island's file page) and are only ever
// accepted as copies, so a source offering a move never deletes anything.
// No native child windows, no panel, no context menu.
class HomeIslandSimulationCanvas final : public QGraphicsView {
    Q_OBJECT
public:
    // `sources`: the services the island's views reach (its providers never
    // start here).
    HomeIslandSimulationCanvas(IslandViewModel &viewModel, IslandSettings &settings,
                               const SideStatusContext &sampleContext, const IslandPreviewOverride &previewOverride,
                               const IslandRootViewSources &sources = {}, QWidget *parent = nullptr);
    ~HomeIslandSimulationCanvas() override;

    // The unscaled canvas, the scale and the viewport that clips it.
    void setLayout(double canvasWidth, double canvasHeight, double scale);
    double canvasWidth() const { return m_canvasWidth; }
    double canvasHeight() const { return m_canvasHeight; }
    double scale() const { return m_scale; }
    void setKeepsExpandedOpen(bool keeps) { m_pointer.setKeepsExpandedOpen(keeps); }
    void setPreviewOverride(const IslandPreviewOverride &previewOverride);
    // Paint opacity of the island (the dimmed home page), no graphics effect.
    void setContentOpacity(double opacity);

    IslandRootView *rootView() const { return m_root; }
    IslandSimulationPointer &pointer() { return m_pointer; }
    // A point of this view in canvas coordinates.
    QPointF canvasPoint(QPointF viewPoint) const;
    QPointF viewPoint(QPointF canvasPoint) const;

    // Called when the user taps the resting capsule.
    std::function<void()> onExpandRequested;

signals:
    void dragTargetedChanged(bool targeted);

protected:
    bool viewportEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSceneRect();
    void setDragTargeted(bool targeted);

    IslandViewModel &m_viewModel;
    IslandSimulationPointer m_pointer;
    QGraphicsScene *m_scene;
    QGraphicsProxyWidget *m_proxy;
    IslandRootView *m_root;
    double m_canvasWidth = 1000;
    double m_canvasHeight = 400;
    double m_scale = 1;
};
