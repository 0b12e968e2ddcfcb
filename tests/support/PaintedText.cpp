#include "support/PaintedText.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <private/qpaintengine_raster_p.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// The raster engine of a picture that notes each text run and leaves it
// out, so the picture shows what lies behind the text.
// The widget of the tree that last received a paint event.
class PaintedTextHost final : public QObject
{
public:
    explicit PaintedTextHost(QWidget *root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintedTextHost() override { qApp->removeEventFilter(this); }
    const QWidget *widget() const { return m_widget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w == m_root || m_root->isAncestorOf(w))
                m_widget = w;
        }
        return false;
    }

private:
    QWidget *m_root;
    QPointer<const QWidget> m_widget;
};

class PaintedTextEngine final : public QRasterPaintEngine
{
public:
    PaintedTextEngine(QImage *image, QList<PaintedTextRun> &runs, const PaintedTextHost &host)
        : QRasterPaintEngine(image), m_image(image), m_runs(runs), m_host(host)
    {
    }

    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        QPainter *p = painter();
        PaintedTextRun run;
        run.text = text;
        run.font = item.font();
        QColor color = p->pen().color();
        color.setAlphaF(float(color.alphaF() * p->opacity()));
        run.color = color;
        QPaintDevice *original = p->device();
        const QFontMetricsF metrics(run.font, original ? original : p->device());
        QRectF ink = metrics.tightBoundingRect(text).translated(at);
        // The run's advance bounds it sideways better than the ink of one
        // font's measure of a text that mixes fonts.
        ink.setLeft(std::max(ink.left(), at.x() - 1.0));
        ink.setRight(std::min(ink.right(), at.x() + item.width() + 1.0));
        const QTransform toDevice = p->deviceTransform();
        run.ink = toDevice.mapRect(ink);
        // A run wholly outside the part being painted shows nowhere.
        if (const QRegion painted = systemClip(); !painted.isEmpty() && !painted.intersects(run.ink.toAlignedRect()))
            return;
        if (p->hasClipping()) {
            // Clipped away wholly (a selection's second drawing with
            // nothing selected): it shows nowhere.
            run.clip = toDevice.mapRect(p->clipBoundingRect());
            if (!run.clip.intersects(run.ink))
                return;
        }
        if (original && original->devType() == QInternal::Widget)
            run.widget = static_cast<const QWidget *>(original);
        run.host = m_host.widget();
        run.groundRect = run.ink.toAlignedRect() & m_image->rect();
        run.ground = m_image->copy(run.groundRect);
        m_runs.append(run);
    }

    // A glyph run (QPainter::drawGlyphRun, QStaticText) has no text to
    // name; it is left out of the picture like the others.
    void drawStaticTextItem(QStaticTextItem *) override {}

private:
    const QImage *m_image;
    QList<PaintedTextRun> &m_runs;
    const PaintedTextHost &m_host;
};

class PaintedTextImage final : public QImage
{
public:
    PaintedTextImage(const QSize &size, QList<PaintedTextRun> &runs, const PaintedTextHost &host)
        : QImage(size, QImage::Format_ARGB32_Premultiplied), m_runs(runs), m_host(host)
    {
    }
    ~PaintedTextImage() override = default;
    PaintedTextImage(const PaintedTextImage &) = delete;
    PaintedTextImage &operator=(const PaintedTextImage &) = delete;

    QPaintEngine *paintEngine() const override
    {
        if (!m_engine)
            m_engine = std::make_unique<PaintedTextEngine>(const_cast<PaintedTextImage *>(this), m_runs, m_host);
        return m_engine.get();
    }

private:
    QList<PaintedTextRun> &m_runs;
    const PaintedTextHost &m_host;
    mutable std::unique_ptr<PaintedTextEngine> m_engine;
};

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The relative luminance of an 8-bit colour, from a table of the channels.
double luminanceOf(QRgb rgb)
{
    static const auto table = [] {
        std::array<double, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[size_t(i)] = linear(i / 255.0);
        return values;
    }();
    return 0.2126 * table[size_t(qRed(rgb))] + 0.7152 * table[size_t(qGreen(rgb))] + 0.0722 * table[size_t(qBlue(rgb))];
}

// Whether something drawn after `run` changed most pixels under its ink:
// then the run lies under it.
bool drawnOver(const PaintedTextRun &run, const QImage &finished)
{
    if (run.groundRect.isEmpty())
        return false;
    const QImage now = finished.copy(run.groundRect);
    int changed = 0;
    for (int y = 0; y < now.height(); ++y) {
        const auto *before = reinterpret_cast<const QRgb *>(run.ground.constScanLine(y));
        const auto *after = reinterpret_cast<const QRgb *>(now.constScanLine(y));
        for (int x = 0; x < now.width(); ++x) {
            const int difference = std::max({std::abs(qRed(before[x]) - qRed(after[x])),
                                             std::abs(qGreen(before[x]) - qGreen(after[x])),
                                             std::abs(qBlue(before[x]) - qBlue(after[x])),
                                             std::abs(qAlpha(before[x]) - qAlpha(after[x]))});
            if (difference > 6)
                ++changed;
        }
    }
    return changed * 2 > now.width() * now.height();
}

} // namespace

PaintedPicture PaintedText::record(QWidget *root)
{
    PaintedPicture picture;
    if (!root || root->size().isEmpty())
        return picture;
    {
        const PaintedTextHost host(root);
        PaintedTextImage image(root->size(), picture.runs, host);
        image.fill(Qt::transparent);
        // Without the root's window ground: a plain window's palette does
        // not follow the scheme the tree is drawn in, so text on it cannot
        // be judged (a tree that draws its own ground is judged on it).
        root->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        picture.withoutText = image.copy();
    }
    for (PaintedTextRun &run : picture.runs)
        run.covered = drawnOver(run, picture.withoutText);
    return picture;
}

double PaintedText::relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double PaintedText::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor PaintedText::groundBehind(const PaintedTextRun &run, const QRect &area)
{
    const QRect under = area & run.groundRect;
    if (under.isEmpty())
        return {};
    QList<std::pair<double, QRgb>> opaque;
    int all = 0;
    for (int y = under.top(); y <= under.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(run.ground.constScanLine(y - run.groundRect.top()));
        for (int x = under.left(); x <= under.right(); ++x, ++all) {
            const QRgb pixel = line[x - run.groundRect.left()];
            if (qAlpha(pixel) >= 250)
                opaque.append({luminanceOf(pixel), pixel});
        }
    }
    if (opaque.size() * 2 < all || opaque.isEmpty())
        return {};
    const auto middle = opaque.begin() + opaque.size() / 2;
    std::nth_element(opaque.begin(), middle, opaque.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return QColor(qRgb(qRed(middle->second), qGreen(middle->second), qBlue(middle->second)));
}

QColor PaintedText::shownOver(const QColor &text, const QColor &ground)
{
    const double a = text.alphaF();
    const QColor t = text.toRgb();
    const QColor g = ground.toRgb();
    return QColor::fromRgbF(float(t.redF() * a + g.redF() * (1 - a)), float(t.greenF() * a + g.greenF() * (1 - a)),
                            float(t.blueF() * a + g.blueF() * (1 - a)));
}
