#pragma once

#include "settingswindow/preview/PreviewGeometry.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class HomeIslandPreviewSession;
class HomeIslandSimulationCanvas;
struct SideStatusContext;

// The miniature laptop display of the island preview: a dark bezel, the
// simulated screen with the desktop picture, a decorative menu bar with a
// gap for the notch or the floating pill, a faint glass sheen, and on top
// the island canvas at the scale that fits the island the settings produce
// (0.46…0.92). The bezel and the static layers are cached pixmaps, redrawn
// only when their inputs change; the menu bar takes no pointer input.
class PreviewDisplayStage final : public QWidget {
    Q_OBJECT
public:
    PreviewDisplayStage(HomeIslandPreviewSession &session, HomeIslandSimulationCanvas *canvas,
                        const SideStatusContext &sampleContext, QWidget *parent = nullptr);

    const PreviewGeometry::StageLayout &layoutNow() const { return m_layout; }
    QRectF bezelRect() const;
    QRectF screenRect() const;
    // Lays out again from the current size, settings and view model.
    void relayout();
    void setContentOpacity(double opacity);

    // The decorative menu bar into `width` × 25 at the painter's origin.
    // Each item is drawn whole or not at all: inside its side, and while the
    // island is open (`islandGap` > 0, the middle it covers) clear of it.
    static void paintMenuBar(QPainter &painter, double width, double notchGap, int batteryPercent,
                             double islandGap = 0);
    // The middle of the menu bar the island covers now: the open island's
    // gap from its opening until its shell starts to close, else none.
    double islandGapNow() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuildBezel(qreal dpr);
    void rebuildStatic(qreal dpr);

    HomeIslandPreviewSession &m_session;
    HomeIslandSimulationCanvas *m_canvas;
    int m_batteryPercent = 90;
    PreviewGeometry::StageLayout m_layout;
    double m_opacity = 1;
    QPixmap m_bezel;
    QSizeF m_bezelSize;
    bool m_bezelDark = false;
    qreal m_bezelDpr = 0;
    QPixmap m_static;
    PreviewWallpaperBackdrop m_backdrop;
    double m_staticGap = -1;
    double m_staticIslandGap = -1;
    qreal m_staticDpr = 0;
};
