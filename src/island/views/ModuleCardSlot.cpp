/*
 * Builds a card from three layers: a background painted by the slot itself, the content as a child
 * widget, and a border child kept on top. The content's geometry is worked out when it is set and
 * again on each resize, from the paddings and the bleed it asks for. Slots whose metrics have no
 * chrome create no border and paint nothing, so just their content shows.
 */
#include "island/views/ModuleCardSlot.h"

#include "kit/AppColor.h"
#include "kit/Painting.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

// A widget of its own, because a parent paints beneath its children and a border drawn by the slot
// would be covered by the content.
class ModuleCardSlot::Border final : public QWidget {
public:
    explicit Border(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One device pixel in points: a ratio of 2 gives 0.5. The lower bound of 0.01 keeps the
        // division from meeting zero.
        ModuleCardSlot::paintBorder(painter, rect(), 1.0 / std::max(devicePixelRatioF(), 0.01));
    }
};

ModuleCardSlot::ModuleCardSlot(IslandPanelModule module, double height, QWidget *parent)
    : QWidget(parent)
    , m_module(module)
{
    setObjectName(QStringLiteral("ModuleCard_%1").arg(toRaw(module)));
    setAttribute(Qt::WA_TranslucentBackground);
    if (metrics().hasChrome)
        m_border = new Border(this);
    // The width is provisional until `setSlotSize`; the height is rounded up so that a fraction of
    // a point is not cut off.
    resize(1, int(std::ceil(height)));
}

void ModuleCardSlot::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The old content is destroyed at once, so callers must not keep using it. Passing null leaves
    // the slot empty, and the check above keeps a widget that is set again from being deleted.
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        // Comes after `m_content` is assigned, since the geometry reads the bleed property from
        // it. A bleed changed later takes effect at the next resize.
        content->setGeometry(contentGeometry());
        content->show();
    }
    // A newly parented child lands above its siblings, so the border has to be lifted over it
    // again.
    if (m_border)
        m_border->raise();
}

QRect ModuleCardSlot::contentRect() const
{
    const auto m = metrics();
    // A slot smaller than its paddings gives a size of zero instead of a negative one. Fractional
    // edges move outward to whole points: 10.5 to 89.5 becomes 10 to 90.
    return QRectF(m.horizontalPadding, m.verticalPadding, std::max(width() - 2 * m.horizontalPadding, 0.0),
                  std::max(height() - 2 * m.verticalPadding, 0.0))
        .toAlignedRect();
}

QRect ModuleCardSlot::contentGeometry() const
{
    // A content that draws past its edges (a glow) asks for that much more
    // room on every side with the property "contentBleed".
    const int bleed = m_content ? m_content->property("contentBleed").toInt() : 0;
    // A bleed of 6 moves each edge out by 6, making the content 12 wider and 12 taller. Without
    // the property it is 0.
    return contentRect().adjusted(-bleed, -bleed, bleed, bleed);
}

void ModuleCardSlot::setAccent(const std::optional<ModuleRowLayout::Accent> &accent)
{
    if (m_accent == accent)
        return;
    m_accent = accent;
    update();
}

void ModuleCardSlot::setInViewport(bool inViewport)
{
    if (m_isInViewport == inViewport)
        return;
    m_isInViewport = inViewport;
    emit inViewportChanged(inViewport);
}

void ModuleCardSlot::setSlotSize(QSizeF size)
{
    resize(int(std::round(size.width())), int(std::round(size.height())));
}

void ModuleCardSlot::paintBackground(QPainter &painter, const QRectF &rect,
                                     const std::optional<ModuleRowLayout::Accent> &accent)
{
    const QPainterPath shape = Painting::continuousRoundedRect(rect, ModuleRowLayout::cardCornerRadius);
    painter.fillPath(shape, Painting::verticalGradient(rect, AppColor::islandCardTop(),
                                                       AppColor::islandCardBottom()));
    if (accent) {
        // The accent's centre is a fraction of the card: x = 0.5 in a card 200 wide lies 100 from
        // its left edge.
        const QPointF center(rect.left() + accent->center.x() * rect.width(),
                             rect.top() + accent->center.y() * rect.height());
        // The glow has its full opacity within 4 points of the centre and fades to nothing at 118.
        // Filling the card's own shape keeps it inside the rounded corners.
        QRadialGradient glow(center, 118, center, 4);
        QColor inner = accent->color;
        inner.setAlphaF(float(accent->opacity));
        QColor outer = accent->color;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        glow.setColorAt(1, outer);
        painter.fillPath(shape, glow);
    }
}

void ModuleCardSlot::paintBorder(QPainter &painter, const QRectF &rect, double pixelLength)
{
    QGradientStops stops{{0, whiteColor(0.095)},
                         {0.55, whiteColor(0.055)},
                         {1, whiteColor(0.045)}};
    Painting::strokeInside(painter, rect, ModuleRowLayout::cardCornerRadius, Painting::verticalGradient(rect, stops),
                           ModuleRowLayout::borderLineWidth(pixelLength));
}

void ModuleCardSlot::paintEvent(QPaintEvent *)
{
    if (!metrics().hasChrome)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, rect(), m_accent);
}

void ModuleCardSlot::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(contentGeometry());
    if (m_border)
        m_border->setGeometry(rect());
}
