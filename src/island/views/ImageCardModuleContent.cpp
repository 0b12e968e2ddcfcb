/*
 * Paints a tilted photo over a tilted back card, driven by two animated values, hover and
 * dissolve, whose changes schedule repaints. setImage moves the shown picture into the outgoing
 * slot and starts the dissolve; once that settles, the outgoing picture is dropped. paintEvent
 * draws the artwork afresh while either value is moving and otherwise blits a stored rendering,
 * redrawn when its key no longer matches. paintArtwork stacks back card, shadow and pictures, and
 * paintPicture takes its scaled squares from a small cache that the default, old and new pictures
 * share.
 */
#include "island/views/ImageCardModuleContent.h"

#include "core/image/PictureFile.h"
#include "foundation/AnimatedValue.h"
#include "island/capsule/ForegroundPromptMaterialization.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor backCardColor = AppColor::liftedSurfaceDark();

// Does not clamp t, so callers bring it into 0…1 first.
double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QImage paintDefaultPicture()
{
    // A quiet dusk over hills and a lake, drawn once.
    const int side = 320;
    // The pixels start uninitialised; the opaque sky fill covers the whole square before anything
    // translucent is blended in.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Ends at 62 % of the height; the gradient's pad spread carries its last colour on to the
    // bottom edge.
    QLinearGradient sky(0, 0, 0, side * 0.62);
    sky.setColorAt(0, QColor(38, 52, 96));
    sky.setColorAt(0.55, QColor(186, 110, 128));
    sky.setColorAt(1, QColor(246, 178, 122));
    p.fillRect(QRectF(0, 0, side, side), sky);
    QRadialGradient sun(QPointF(side * 0.66, side * 0.5), side * 0.2);
    sun.setColorAt(0, QColor(255, 236, 196));
    sun.setColorAt(0.35, QColor(255, 214, 160, 220));
    sun.setColorAt(1, QColor(255, 214, 160, 0));
    p.fillRect(QRectF(0, 0, side, side), sun);
    // Fills from a ridge line down to the bottom edge. The ridge is sampled every 8 pixels, and y
    // grows downwards, so subtracting the sines raises it above `base`. The second, faster sine at
    // 0.45 of the amplitude keeps the ridge from looking like a plain wave.
    const auto hill = [&](double base, double amplitude, double phase, const QColor &color) {
        QPainterPath path(QPointF(0, side));
        for (int x = 0; x <= side; x += 8)
            path.lineTo(x, base - amplitude * std::sin(x / double(side) * 5.1 + phase)
                               - amplitude * 0.45 * std::sin(x / double(side) * 11.3 + phase * 2));
        path.lineTo(side, side);
        path.closeSubpath();
        p.fillPath(path, color);
    };
    // Painted back to front: the darker hill overlaps the lighter one, and the lake then covers
    // both from y = 224 (320 × 0.7) down.
    hill(side * 0.6, side * 0.05, 0.4, QColor(104, 72, 110));
    hill(side * 0.66, side * 0.035, 2.1, QColor(66, 48, 84));
    QLinearGradient lake(0, side * 0.7, 0, side);
    lake.setColorAt(0, QColor(92, 82, 122));
    lake.setColorAt(1, QColor(30, 34, 62));
    p.fillRect(QRectF(0, side * 0.7, side, side * 0.3), lake);
    p.setPen(QPen(QColor(255, 222, 180, 120), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Four strokes of light under the sun, shorter towards the viewer: the half width falls from
    // 28.8 to 13.44 pixels while y goes from 236.8 to 280.
    for (int i = 0; i < 4; ++i) {
        const double y = side * (0.74 + 0.045 * i);
        const double half = side * (0.09 - 0.016 * i);
        p.drawLine(QPointF(side * 0.66 - half, y), QPointF(side * 0.66 + half, y));
    }
    return image;
}

} // namespace

// The dissolve starts at 1, its settled value, so the first paint needs no outgoing picture.
ImageCardModuleContent::ImageCardModuleContent(QWidget *parent)
    : QWidget(parent)
    , m_hover(new AnimatedValue(0, this))
    , m_dissolve(new AnimatedValue(1, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // go unnoticed.
    setMouseTracking(true);
    connect(m_hover, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(m_dissolve, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    // Dropping the old picture makes the default the ground again in paintArtwork and releases
    // this reference to the old pixels.
    connect(m_dissolve, &AnimatedValue::settled, this, [this] {
        m_previous.reset();
        m_previousIdentifier.clear();
    });
}

ImageCardModuleContent::~ImageCardModuleContent() = default;

// All lengths derive from the side. A 100 × 80 slot gives a side of 61.6, a corner radius of
// 12.936 and a back card offset of 2.772 each way.
ImageCardModuleContent::Artwork ImageCardModuleContent::artwork(QSizeF contentSize, double hover, bool reduceMotion)
{
    Artwork a;
    // The floor of 1 keeps the square from collapsing when the widget has no size yet.
    const double s = std::max(std::min(contentSize.width(), contentSize.height()) * 0.77, 1.0);
    // The hover value is moved by a spring that may pass its ends; clamping keeps the angles and
    // scale inside their ranges.
    const double h = reduceMotion ? 0 : std::clamp(hover, 0.0, 1.0);
    a.side = s;
    a.cornerRadius = std::min(std::max(0.21 * s, 12.0), 22.0);
    a.backAngle = lerp(5.5, 7.5, h);
    a.photoAngle = lerp(-8, -5.5, h);
    a.photoScale = lerp(1, 1.03, h);
    a.backOffset = QPointF(0.045 * s, 0.045 * s);
    a.photoOffset = QPointF(-0.025 * s, -0.025 * s);
    return a;
}

// Halfway in, at 0.5, the new picture has opacity 0.5, blur 4.5 and scale 1.009; at 1 it equals a
// default Layer, so nothing jumps when the dissolve ends.
ImageCardModuleContent::Layer ImageCardModuleContent::appearing(double progress, bool reduceMotion)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    if (reduceMotion)
        return {p, 0, 1};
    return {p, lerp(9, 0, p), lerp(1.018, 1, p)};
}

// The counterpart of appearing() for the same progress: at 0.5 the old picture has opacity 0.5,
// blur 1.5 and scale 0.996.
ImageCardModuleContent::Layer ImageCardModuleContent::disappearing(double progress, bool reduceMotion)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    if (reduceMotion)
        return {1 - p, 0, 1};
    return {1 - p, lerp(0, 3, p), lerp(1, 0.992, p)};
}

// Painted on the first call and kept for the life of the program, so its cache key stays the same
// and filled() can recognise it from paint to paint.
const QImage &ImageCardModuleContent::defaultPicture()
{
    static const QImage picture = paintDefaultPicture();
    return picture;
}

void ImageCardModuleContent::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    // m_isHovered is tracked under reduce motion too, so switching it off can put the card
    // straight into the state the pointer calls for.
    if (reduceMotion)
        m_hover->setWithoutAnimation(0);
    else
        m_hover->setWithoutAnimation(m_isHovered ? 1 : 0);
    update();
}

void ImageCardModuleContent::setImage(const std::optional<QImage> &image, const QString &identifier,
                                      const Animation &animation)
{
    // Nothing to dissolve between: no new picture, no old one, or no animation wanted. The change
    // is made at once, and any dissolve under way is ended with its old picture dropped.
    if (!image || animation.kind() == Animation::Kind::None || !m_image) {
        m_previous.reset();
        m_previousIdentifier.clear();
        m_image = image;
        m_identifier = identifier;
        m_dissolve->setWithoutAnimation(1);
        update();
        return;
    }
    // The old picture must be saved before m_image is overwritten. If a dissolve is still running,
    // its incoming picture becomes the outgoing one at full strength and the earlier one is let
    // go.
    m_previous = m_image;
    m_previousIdentifier = m_identifier;
    m_image = image;
    m_identifier = identifier;
    // Rewound to 0 first, because the value rests at 1 and would otherwise have no way to travel.
    m_dissolve->setWithoutAnimation(0);
    m_dissolve->set(1, animation);
    update();
}

double ImageCardModuleContent::dissolveProgress() const
{
    return m_dissolve->value();
}

bool ImageCardModuleContent::isDissolving() const
{
    return m_dissolve->isAnimating();
}

double ImageCardModuleContent::hoverProgress() const
{
    return m_hover->value();
}

// The hit area is taken at hover 0, so it cannot grow or shrink under the pointer as the card
// reacts. It is centred without the photo's offset: a 100 × 80 widget gives a square of 61.6 at
// (19.2, 9.2).
QRectF ImageCardModuleContent::artworkRect() const
{
    const Artwork a = artwork(size(), 0, true);
    return QRectF(width() / 2.0 - a.side / 2, height() / 2.0 - a.side / 2, a.side, a.side);
}

void ImageCardModuleContent::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    // Recorded before the reduce motion check, since setReduceMotion reads it later.
    m_isHovered = hovered;
    if (m_reduceMotion)
        return;
    m_hover->set(hovered ? 1 : 0, Animation::spring(0.3, 0.78));
}

void ImageCardModuleContent::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(artworkRect().contains(event->position()));
    QWidget::mouseMoveEvent(event);
}

void ImageCardModuleContent::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

// Resets without the spring, so the card is at rest when it is shown again instead of still
// swinging back.
void ImageCardModuleContent::hideEvent(QHideEvent *event)
{
    m_isHovered = false;
    m_hover->setWithoutAnimation(0);
    QWidget::hideEvent(event);
}

// Returns the picture as a square of exactly `pixels`, from the cache when key and size both
// match. A hit does not move its entry, so the entry replaced is the one stored longest ago, not
// the one used least recently.
QImage ImageCardModuleContent::filled(const QImage &image, qint64 key, QSize pixels)
{
    for (Filled &f : m_filled) {
        if (f.key == key && f.pixels == pixels && !f.image.isNull())
            return f.image;
    }
    // Scaled to fill the square, cut at the centre; a 1-bit or palette
    // picture first brought to 32 bits (smooth scaling gets those wrong).
    const QImage scaled =
        PictureFile::drawable(image).scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The overhang is cut equally on both sides: 640 × 320 for a 200 × 200 square scales to 400 ×
    // 200 and is cut from x = 100.
    const QImage cut = scaled.copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2,
                                   pixels.width(), pixels.height())
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Keep the three latest (the default, the old and the new picture).
    std::rotate(std::begin(m_filled), std::end(m_filled) - 1, std::end(m_filled));
    // The rotation has brought the oldest entry to the front, where it is overwritten.
    m_filled[0] = {key, pixels, cut};
    return cut;
}

void ImageCardModuleContent::paintPicture(QPainter &painter, const QRectF &square, const QImage &image,
                                          const Layer &layer, double ratio)
{
    // Written as a negation so that a NaN opacity is skipped as well.
    if (!(layer.opacity > 0))
        return;
    // Works in device pixels, rounded up so the square is never undersampled: 61.6 at ratio 2
    // gives 124.
    const QSize pixels(std::max(1, int(std::ceil(square.width() * ratio))),
                       std::max(1, int(std::ceil(square.height() * ratio))));
    // Only the sharp square is cached; the blur below works on a local copy, as its radius changes
    // with the dissolve.
    QImage picture = filled(image, image.cacheKey(), pixels);
    if (layer.blurRadius > 0.05) {
        // Blurred at a reduced size (at most 3 pixels of radius there) and
        // drawn back up smoothly: the same look for a fraction of the work.
        const double radius = layer.blurRadius * ratio;
        // A blur of 9 at ratio 2 is 18 device pixels, so the reduction is 6: a 124 pixel square
        // shrinks to 21 and is blurred with radius 3. Radii up to 3 are blurred at full size.
        const double reduction = std::max(radius / 3, 1.0);
        if (reduction > 1) {
            const QSize small(std::max(1, int(std::lround(pixels.width() / reduction))),
                              std::max(1, int(std::lround(pixels.height() / reduction))));
            picture = picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        picture = ForegroundPromptMaterialization::blurredImage(picture, radius / reduction);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * layer.opacity);
    const QPointF centre = square.center();
    // Moves the origin to the centre and back, so the scale leaves the centre in place.
    painter.translate(centre);
    painter.scale(layer.scale, layer.scale);
    painter.translate(-centre);
    painter.drawImage(square, picture);
    painter.restore();
}

void ImageCardModuleContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    // Frames in motion differ from one another, so storing them would cost an extra layer for
    // nothing.
    if (m_hover->isAnimating() || m_dissolve->isAnimating()) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        paintArtwork(painter, ratio);
        return;
    }
    // At rest the turned, clipped and stroked artwork is drawn once and then blitted.
    const Resting key{size(), ratio, m_hover->value(), m_reduceMotion,
                      m_image ? m_image->cacheKey() : 0};
    // Anything that alters the resting look has to be part of this key, or the old rendering would
    // stay on screen.
    if (m_resting.isNull() || !(key == m_restingKey)) {
        m_resting = Painting::transparentLayer(size(), ratio);
        QPainter p(&m_resting);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        paintArtwork(p, ratio);
        m_restingKey = key;
    }
    painter.drawImage(QPointF(0, 0), m_resting);
}

void ImageCardModuleContent::paintArtwork(QPainter &painter, double ratio)
{
    // One device pixel in widget units, the least width of the edge strokes: at ratio 2 it is 0.5,
    // and the photo's edge stays at 0.75.
    const double pixel = 1 / ratio;
    const Artwork a = artwork(size(), m_hover->value(), m_reduceMotion);
    const double s = a.side;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF square(-s / 2, -s / 2, s, s);

    // The back card.
    painter.save();
    // Moved before turning, so the offset follows the widget's axes and the card turns about its
    // own centre.
    painter.translate(centre + a.backOffset);
    painter.rotate(a.backAngle);
    painter.fillPath(Painting::continuousRoundedRect(square, a.cornerRadius), backCardColor);
    Painting::strokeInside(painter, square, a.cornerRadius, QColor(255, 255, 255, int(std::lround(0.08 * 255))),
                           std::max(pixel, 0.5));
    painter.restore();

    // The photo: shadow, pictures, veil and edge.
    painter.save();
    painter.translate(centre + a.photoOffset);
    painter.rotate(a.photoAngle);
    painter.scale(a.photoScale, a.photoScale);
    // Side and ratio suffice as the key because the corner radius depends on the side alone.
    if (m_shadow.isNull() || m_shadowSide != s || m_shadowRatio != ratio) {
        // Black at 0.45, a blur radius of 7, drawn once per size.
        const double margin = 14;
        const QSize pixels(int(std::ceil((s + 2 * margin) * ratio)), int(std::ceil((s + 2 * margin) * ratio)));
        QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            // The block ends this painter before the blur reads the image.
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.fillPath(Painting::continuousRoundedRect(QRectF(margin, margin, s, s), a.cornerRadius),
                       QColor(0, 0, 0, int(std::lround(0.45 * 255))));
        }
        m_shadow = Painting::blurred(shape, 3.5 * ratio);
        m_shadowSide = s;
        m_shadowRatio = ratio;
    }
    // The square grows by the 14 point margin on each side and sits 3 points lower, along the
    // photo's turned axes.
    painter.drawImage(QRectF(-s / 2 - 14, -s / 2 - 14 + 3, s + 28, s + 28), m_shadow);
    const QPainterPath clip = Painting::continuousRoundedRect(square, a.cornerRadius);
    // This inner save limits the clip to the pictures and veil; the edge is stroked after it is
    // lifted.
    painter.save();
    painter.setClipPath(clip);
    // The ground: the default picture, or while a new picture dissolves in,
    // the old one whole, so that the default never shows through the two
    // half-faded pictures.
    paintPicture(painter, square, m_previous ? *m_previous : defaultPicture(), {}, ratio);
    const double p = m_dissolve->value();
    if (m_previous)
        paintPicture(painter, square, *m_previous, disappearing(p, m_reduceMotion), ratio);
    if (m_image)
        paintPicture(painter, square, *m_image,
                     m_previous ? appearing(p, m_reduceMotion) : Layer{}, ratio);
    painter.fillRect(square, QColor(0, 0, 0, int(std::lround(0.06 * 255))));
    painter.restore();
    Painting::strokeInside(painter, square, a.cornerRadius, QColor(255, 255, 255, int(std::lround(0.16 * 255))),
                           std::max(pixel, 0.75));
    painter.restore();
}
