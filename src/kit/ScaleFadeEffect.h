#pragma once

#include <QGraphicsEffect>
#include <QMarginsF>
#include <QPixmap>
#include <QPointer>

#include <optional>

class QWidget;

// Draws a widget and everything in it as one picture: scaled about its
// centre, moved down by an offset and faded. At full opacity, unscaled and
// in place it draws the widget as it is (the effect is then switched off).
// While the look changes from frame to frame, the widget's content is drawn
// aside once and kept until something inside it changes.
// Nothing inside the widget may paint an opaque background (an opaque
// auto-filled background, Qt::WA_OpaquePaintEvent): Qt's repaint leaves
// such a widget's area to that widget alone, its ancestors skip it, and a
// new look does not repaint it, so the screen keeps an older picture there.
class ScaleFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ScaleFadeEffect(QObject *parent = nullptr);

    // The look: opacity (clamped to 0…1 when drawn), scale about the
    // centre, and offset in points downward. `forceRepaint` asks for a
    // repaint even when the drawn pixels would stay the same.
    void setLook(double opacity, double scale, double offset, bool forceRepaint = false);
    double drawnOpacity() const;
    double scale() const { return m_scale; }
    double offset() const { return m_offset; }
    // Shown, at full opacity, unscaled and in place: drawn as it is.
    bool isIdentity() const;

    // How far beyond the widget a look may reach (a spring carries the scale
    // or the offset a little past its end).
    void setReach(const QMarginsF &reach) { m_reach = reach; }
    QRectF boundingRectFor(const QRectF &sourceRect) const override;

    // The widget the effect is set on. Known, the content drawn aside is
    // kept from frame to frame while the widget shows in its window and
    // nothing inside it changes.
    void setSourceWidget(QWidget *widget) { m_widget = widget; }
    // How many times the content was drawn aside so far (for tests).
    int sourceRenderCount() const { return m_sourceRenders; }

protected:
    void draw(QPainter *painter) override;

private:
    void followIdentity();
    // What the content is drawn with: identity, opacity in the raster
    // engine's 256 steps, scale and offset.
    struct Look {
        bool identity = true;
        int opacityStep = 256;
        double scale = 1;
        double offset = 0;
    };
    Look look() const;
    // Whether `look` is drawn in place (see the .cpp), for content reaching
    // `reach` device pixels from its centre at `dpr` device pixels a point.
    static bool drawsInPlace(const Look &look, double reach, double dpr);
    void repaintIfChanged();
    QPixmap contentPixmap(const QPainter *painter, Qt::CoordinateSystem system, QPoint *origin);

    double m_opacity = 1;
    double m_scale = 1;
    double m_offset = 0;
    QMarginsF m_reach;
    // The content drawn aside, kept while it stays the same (see draw()).
    QPointer<QWidget> m_widget;
    QPixmap m_content;
    QSize m_contentSize;
    int m_sourceRenders = 0;
    std::optional<Look> m_requested; // the look last asked to be drawn
};
