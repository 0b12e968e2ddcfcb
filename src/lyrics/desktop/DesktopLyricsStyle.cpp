/*
 * Decides how lyric rows look and draws them. LyricsVisualStyle turns the distance from the
 * current line into size, blur and opacity, and DesktopLyricsPalette supplies the colours.
 * LyricRowPainter::paint gets its images from layer, which renders them on a cache miss, and lays
 * the progress-coloured image over the current row up to the revealed width. textShape repeats the
 * font, baseline and transform of layer and paint as a path, so these have to change together.
 */
#include "lyrics/desktop/DesktopLyricsStyle.h"

#include "kit/AppColor.h"
#include "lyrics/LyricTextMeasurer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

DesktopLyricsPalette::DesktopLyricsPalette(bool dark) : usesDarkText(dark)
{
    if (dark) {
        foreground = QColor(28, 28, 30);
        progressForeground = QColor::fromRgbF(0.05f, 0.48f, 0.18f);
        contrastHalo = Qt::white;
        shadowOpacity = 0.84;
        shadowRadius = 2.6;
    } else {
        foreground = QColor(245, 245, 247);
        progressForeground = AppColor::liveGreen();
        contrastHalo = Qt::black;
        shadowOpacity = 0.92;
        shadowRadius = 3;
    }
}

LyricsVisualStyle::LyricsVisualStyle(int distance)
{
    // Rows above and below the current line look alike, so the sign is dropped. Fields a branch
    // leaves alone keep the defaults of the struct: distance 2 keeps blur 1.25 and scale 0.97, and
    // from 3 on the opacity stays 0, which makes paint return at once.
    distance = std::abs(distance);
    if (distance == 0) {
        opacity = 1;
        blurRadius = 0;
        scale = 1;
        fontSize = 17;
        fontWeight = QFont::DemiBold;
        shadowStrength = 1;
        isCurrent = true;
    } else if (distance == 1) {
        opacity = 0.68;
        blurRadius = 0.45;
        shadowStrength = 0.76;
    } else if (distance == 2) {
        opacity = 0.4;
        shadowStrength = 0.58;
    }
}

QImage blurredImage(const QImage &image, double radius)
{
    // Written as a negated comparison so that a NaN radius also returns the image unchanged.
    if (!(radius > 0.05) || image.isNull())
        return image;
    const double dpr = image.devicePixelRatio();
    // The blur comes from shrinking the image and smoothly enlarging it again; a larger radius
    // leaves fewer pixels in between. Radius 5 at a pixel ratio of 1 gives 1 / 5.5, so 110 pixels
    // shrink to 20. The 1 x 1 minimum keeps the small image from being empty.
    const double factor = 1.0 / (1.0 + radius * dpr * 0.9);
    const QSize small = (QSizeF(image.size()) * factor).toSize().expandedTo(QSize(1, 1));
    QImage out = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(dpr);
    return out;
}

bool LyricRowPainter::needsContinuousTimeline(const DesktopLyricEntry &entry, const LyricsVisualStyle &style,
                                              const PlaybackTimeAnchor &anchor, bool isPlaying, bool isVisible)
{
    // Frames are needed while the sung part can still grow. Once the anchor's time reaches
    // vocalEndTime the answer turns false through time alone, so callers have to ask again.
    return style.isCurrent && !entry.text.isEmpty() && isVisible && isPlaying
        && anchor.playbackTimeNow() < entry.timing.vocalEndTime;
}

double LyricRowPainter::revealedWidth(const DesktopLyricEntry &entry, const LyricsVisualStyle &style, double time)
{
    if (!style.isCurrent)
        return 0;
    // Measured in DemiBold, the weight that distance 0 sets, so the revealed width fits the
    // current row's text.
    const LyricTextLayout layout =
        LyricTextMeasurer::layout(entry.timing, style.fontSize, QFont::DemiBold, FontDesign::rounded);
    return layout.revealedWidth(time, entry.timing);
}

QImage LyricRowPainter::layer(const DesktopLyricEntry &entry, const LyricsVisualStyle &style,
                              const DesktopLyricsPalette &palette, double width, double dpr, bool progress)
{
    // Whatever changes the pixels must show in the key, or an old image comes back. shadowStrength
    // and isCurrent are left out because, for the visible styles the constructor builds, the blur
    // radius (0, 0.45 or 1.25) already tells them apart.
    const QString key = QStringList{entry.id.toString(), QString::number(style.fontSize),
                                    QString::number(int(style.fontWeight)), QString::number(style.blurRadius),
                                    QString::number(int(palette.usesDarkText)), QString::number(width),
                                    QString::number(dpr), progress ? QStringLiteral("p") : QStringLiteral("b"),
                                    entry.text}
                            .join(QLatin1Char('|'));
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return *it;
    // Each new width or pixel ratio adds entries, so the cache is emptied whole at 64. Images
    // already handed out stay valid, since QImage shares its data by reference count.
    if (m_cache.size() >= 64)
        m_cache.clear();

    QFont font = LyricTextMeasurer::systemFont(style.fontSize, style.fontWeight, FontDesign::rounded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.isCurrent ? -0.15 : 0);
    const QFontMetricsF metrics(font);
    const QSizeF size(std::max(width, 1.0), rowHeight);
    // Centres the font's line box in the 36-point row. textShape uses the same formula.
    const double baseline = (rowHeight - metrics.height()) / 2 + metrics.ascent();
    const QPointF origin(insetX, baseline);

    // Renders the text alone into its own clear image, so a halo can be blurred without softening
    // the sharp text drawn over it.
    auto textImage = [&](const QColor &color, double opacity, QPointF offset) {
        QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        QColor c = color;
        c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        p.setPen(c);
        p.drawText(origin + offset, entry.text);
        return img;
    };

    // Two halos lie under the text: a tight one, and a second one shifted down by 1. The current
    // row gets weaker ones. Light text at distance 1 has strength 0.76 * 0.92 = 0.70, so its halos
    // are drawn at about 0.70 and 0.29.
    const double k1 = style.isCurrent ? 0.42 : 1;
    const double r1 = style.isCurrent ? 0.7 : 1.05;
    const double k2 = style.isCurrent ? 0.16 : 0.42;
    const double r2 = style.isCurrent ? 1.8 : palette.shadowRadius;
    const double strength = style.shadowStrength * palette.shadowOpacity;

    QImage out((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    {
        // The block ends this painter before `out` is blurred and stored.
        QPainter p(&out);
        if (strength > 0) {
            p.drawImage(QPointF(0, 0), blurredImage(textImage(palette.contrastHalo, k1 * strength, {}), r1));
            p.drawImage(QPointF(0, 0), blurredImage(textImage(palette.contrastHalo, k2 * strength, {0, 1}), r2));
        }
        // The two layers differ in text colour alone, so the progress layer covers the base glyph
        // for glyph.
        p.drawImage(QPointF(0, 0),
                    textImage(progress ? palette.progressForeground : palette.foreground, 1, {}));
    }
    out = blurredImage(out, style.blurRadius);
    m_cache.insert(key, out);
    return out;
}

QPainterPath LyricRowPainter::textShape(const QRectF &rect, const DesktopLyricEntry &entry,
                                        const LyricsVisualStyle &style)
{
    if (style.opacity <= 0 || entry.text.isEmpty())
        return {};
    QFont font = LyricTextMeasurer::systemFont(style.fontSize, style.fontWeight, FontDesign::rounded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.isCurrent ? -0.15 : 0);
    const QFontMetricsF metrics(font);
    QPainterPath text;
    text.addText(QPointF(insetX, (rowHeight - metrics.height()) / 2 + metrics.ascent()), font, entry.text);
    // A stroke 4 wide reaches 2 to each side of the outline; uniting it with the text fills the
    // glyphs as well.
    QPainterPathStroker halo;
    halo.setWidth(4);
    halo.setJoinStyle(Qt::RoundJoin);
    QPainterPath shape = halo.createStroke(text).united(text);
    // The last call applies first: the row is centred on y = 0, scaled, then moved into place. At
    // scale 0.97 the row's top edge ends up 18 - 18 * 0.97 = 0.54 lower, as in paint.
    QTransform t;
    t.translate(rect.left(), rect.top() + rowHeight / 2);
    t.scale(style.scale, style.scale);
    t.translate(0, -rowHeight / 2);
    QPainterPath clip;
    clip.addRect(rect);
    return t.map(shape).intersected(clip);
}

void LyricRowPainter::paint(QPainter &painter, const QRectF &rect, const DesktopLyricEntry &entry,
                            const LyricsVisualStyle &style, const DesktopLyricsPalette &palette, double time)
{
    if (style.opacity <= 0)
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage base = layer(entry, style, palette, rect.width(), dpr, false);
    painter.save();
    painter.translate(rect.left(), rect.top());
    // Scaled from the leading edge, about the row's centre line.
    painter.translate(0, rowHeight / 2);
    painter.scale(style.scale, style.scale);
    painter.translate(0, -rowHeight / 2);
    // Multiplied rather than set, so a fade or blend weight already on the painter carries
    // through.
    painter.setOpacity(painter.opacity() * style.opacity);
    painter.drawImage(QPointF(0, 0), base);
    if (style.isCurrent) {
        const double revealed = revealedWidth(entry, style, time);
        if (revealed > 0) {
            const QImage sung = layer(entry, style, palette, rect.width(), dpr, true);
            // The revealed width counts from the text's leading edge.
            const QRectF source(0, 0, (insetX + revealed) * dpr, sung.height());
            // The source is in image pixels and the target in logical units. With 50 revealed at a
            // pixel ratio of 2, 106 pixels fill 53 points; without the factor the text would be
            // stretched.
            painter.drawImage(QRectF(0, 0, insetX + revealed, rowHeight), sung, source);
        }
    }
    painter.restore();
}
