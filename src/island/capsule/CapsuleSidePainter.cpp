/*
 * Lays out and paints the small status content of a capsule: a symbol with text, a meter, or
 * upload and download figures. Layout and painting are separate: layoutInZone and pillRow choose a
 * builder by content kind and return shapes, symbols, texts and bounds, and paint draws such a
 * layout without measuring anything again. Zone layouts are already in the zone's coordinates,
 * while pill layouts start at x = 0 and must be translated, which pillRow does. Text goes through
 * fittedText, so widths come from what will really be drawn. Glows are the one costly step, and
 * they are kept in a cache shared by all paint calls.
 */
#include "island/capsule/CapsuleSidePainter.h"

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

namespace Layout = CompactCapsuleContentLayout;
using Content = Layout::SideStatusContent;

QFont rounded(double size, QFont::Weight weight)
{
    return AppFonts::font(size, weight, FontDesign::rounded);
}

double lineHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

// A one-line text fitted into `width` (shrunk down to `minimumScale`, then
// cut), laid out with its left edge at `x` and centred on `centerY`.
CapsuleSideLayout::Text fittedText(const QString &text, const QFont &font, const QColor &color, double width,
                                   double minimumScale, double x, double centerY)
{
    // Callers subtract symbols and spacing from their room first, so in a narrow place the width
    // can arrive as zero or negative; the floor of 1 keeps the fitting and the elision on a
    // positive width.
    const double limit = std::max(width, 1.0);
    FittedText fitted = fitText(text, font, limit, minimumScale);
    const QFontMetricsF metrics(fitted.font);
    // A negative advance counts as not measured, and the text is then measured here with the font
    // that was chosen.
    double advance = fitted.advance >= 0 ? fitted.advance : metrics.horizontalAdvance(fitted.text);
    // Elision can overshoot by a fraction of a glyph; cut again until it fits.
    for (int i = 0; i < 4 && advance > limit && fitted.elided; ++i) {
        // Each round cuts the full text again, not the piece already cut, which would gather a
        // second ellipsis. The target drops by the overshoot plus half a unit per round: with a
        // limit of 40 and an advance of 40.6 the first round aims at 39.4; if that still measures
        // 40.2, the second aims at 39.3. Four rounds bound the work.
        fitted.text = metrics.elidedText(text, Qt::ElideRight, limit - (advance - limit) - 0.5 * i);
        advance = metrics.horizontalAdvance(fitted.text);
    }
    // The rectangle is as wide as the text turned out, not as wide as the room offered, so callers
    // can centre and chain items by it.
    const double h = metrics.height();
    return {QRectF(x, centerY - h / 2, advance, h), fitted.text, fitted.font, color};
}

// Without a glow opacity the glow colour stays an invalid QColor and the radius 0, which is how
// paint knows to skip the glow. With one, the glow takes the symbol's colour and multiplies its
// alpha, so a half transparent colour at 0.42 glows at 0.21.
CapsuleSideLayout::Symbol symbol(const QString &name, double pointSize, const QPointF &center, const QColor &color,
                                 double glowOpacity = 0, double glowRadius = 0)
{
    CapsuleSideLayout::Symbol s{SymbolRegistry::boxForPointSize(pointSize, center), name, color, QColor(), 0};
    if (glowOpacity > 0) {
        s.glowColor = color;
        s.glowColor.setAlphaF(float(color.alphaF() * glowOpacity));
        s.glowRadius = glowRadius;
    }
    return s;
}

// ---- beside the camera -----------------------------------------------------------

// Symbol (14.5 in a 17 × 17 frame, glowing), 4, then the text.
CapsuleSideLayout symbolAndTextInZone(const CapsuleSideContent &content, const QRectF &zone)
{
    constexpr double frame = 17, symbolSize = 14.5, spacing = 4;
    const double cy = zone.center().y();
    // Laid out at x = 0 for now: the group is centred as a whole, and its left edge is known only
    // once the text has been measured.
    CapsuleSideLayout::Text text = fittedText(content.statusText, rounded(9.8, QFont::DemiBold), whiteColor(0.88),
                                              zone.width() - frame - spacing, 0.72, 0, cy);
    // In a zone 60 wide the text may take 60 - 17 - 4 = 39. If it measures 30, the group is 51
    // wide, starts 25.5 left of the centre, and the text starts 21 further on.
    const double width = frame + spacing + text.rect.width();
    const double x = zone.center().x() - width / 2;
    text.rect.moveLeft(x + frame + spacing);
    const double height = std::max(frame, text.rect.height());

    CapsuleSideLayout layout;
    layout.symbols.append(symbol(content.symbolName, symbolSize, {x + frame / 2, cy}, content.accentColor, 0.42, 2.2));
    layout.texts.append(text);
    layout.bounds = QRectF(x, cy - height / 2, width, height);
    return layout;
}

// Label and text over the bar (34 × 2.5), spacing 1.
CapsuleSideLayout meterInZone(const CapsuleSideContent &content, const QRectF &zone)
{
    constexpr double labelSpacing = 3, barGap = 1;
    const double cx = zone.center().x();
    const QFont labelFont = rounded(6.8, QFont::Bold);
    // The label is measured but never shortened; the status text gets what the label leaves of the
    // zone, and at a minimum scale of 1.0 it is cut instead of shrunk.
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(content.meterLabel);
    CapsuleSideLayout::Text label{QRectF(0, 0, labelWidth, lineHeight(labelFont)), content.meterLabel, labelFont,
                                  content.accentColor};
    CapsuleSideLayout::Text text = fittedText(content.statusText, rounded(8.2, QFont::Bold), whiteColor(0.88),
                                              zone.width() - labelWidth - labelSpacing, 1.0, 0, 0);
    const double rowWidth = labelWidth + labelSpacing + text.rect.width();
    const double rowHeight = std::max(label.rect.height(), text.rect.height());
    // Row, gap and bar are centred as one column, so the row itself sits above the zone's centre.
    // Label and text differ in font size and are each centred on the row's middle, not aligned by
    // their tops.
    const double columnHeight = rowHeight + barGap + Layout::meterBarHeight;
    const double top = zone.center().y() - columnHeight / 2;
    const double rowCenterY = top + rowHeight / 2;
    const double x = cx - rowWidth / 2;
    label.rect.moveTo(x, rowCenterY - label.rect.height() / 2);
    text.rect.moveTo(x + labelWidth + labelSpacing, rowCenterY - text.rect.height() / 2);

    const QRectF track(cx - Layout::meterBarWidth / 2, top + rowHeight + barGap, Layout::meterBarWidth,
                       Layout::meterBarHeight);
    QRectF fill = track;
    // The filled part is derived from the same text that is displayed, so figure and bar come from
    // one value. It starts as a copy of the track and therefore grows from the track's left end.
    fill.setWidth(Layout::meterFillWidth(content.statusText, Layout::meterBarWidth));

    CapsuleSideLayout layout;
    // The order matters twice: paint draws shapes in list order, so the fill must follow the track
    // to lie over it, and meterTrack and meterFill find them by position.
    layout.shapes = {{CapsuleSideLayout::Shape::Kind::capsule, track, whiteColor(0.18)},
                     {CapsuleSideLayout::Shape::Kind::capsule, fill, content.accentColor}};
    layout.texts = {label, text};
    // Row and bar share one centre line, so the wider of the two gives the extent of both.
    const double width = std::max(rowWidth, Layout::meterBarWidth);
    layout.bounds = QRectF(cx - width / 2, top, width, columnHeight);
    return layout;
}

// Upload over download, each a symbol (8.5 in a 9 wide frame), 2, the figure;
// the column is leading-aligned and centred in the zone.
CapsuleSideLayout networkInZone(const CapsuleSideContent &content, const QRectF &zone)
{
    constexpr double frame = 9, symbolSize = 8.5, spacing = 2;
    const QFont font = rounded(7.8, QFont::DemiBold);
    const double available = zone.width() - frame - spacing;
    CapsuleSideLayout::Text up = fittedText(content.uploadText, font, whiteColor(0.88), available, 0.72, 0, 0);
    CapsuleSideLayout::Text down = fittedText(content.downloadText, font, whiteColor(0.88), available, 0.72, 0, 0);
    // Both rows take the tallest height among symbol and figures. With equal rows the zone's
    // centre is the line between them, which is why the top lies exactly one row height above it.
    const double rowHeight = std::max({symbolSize, up.rect.height(), down.rect.height()});
    const double width = frame + spacing + std::max(up.rect.width(), down.rect.width());
    const double left = zone.center().x() - width / 2;
    const double top = zone.center().y() - rowHeight;

    CapsuleSideLayout layout;
    // The rows refer to the local texts, so moving a text through its row changes the original,
    // and the copy appended to the layout must be taken after the move.
    const struct {
        CapsuleSideLayout::Text &text;
        const char *symbolName;
        QColor color;
    } rows[] = {{up, "arrow.up", Layout::uploadColor()},
                {down, "arrow.down", SideIcons::accentColor(SettingsHomeSideIcon::network)}};
    double y = top;
    for (const auto &row : rows) {
        const double cy = y + rowHeight / 2;
        layout.symbols.append(symbol(QString::fromLatin1(row.symbolName), symbolSize, {left + frame / 2, cy}, row.color));
        row.text.rect.moveTo(left + frame + spacing, cy - row.text.rect.height() / 2);
        layout.texts.append(row.text);
        y += rowHeight;
    }
    layout.bounds = QRectF(left, top, width, 2 * rowHeight);
    return layout;
}

// ---- on the floating pill --------------------------------------------------------

// Dot (4.5), 3.5, label, 3.5, text.
CapsuleSideLayout meterOnPill(const CapsuleSideContent &content, double height, double maximumWidth)
{
    constexpr double dot = 4.5, spacing = 3.5;
    const double cy = height / 2;
    const QFont labelFont = rounded(8.2, QFont::Bold);
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(content.meterLabel);
    const double labelHeight = lineHeight(labelFont);
    // The text starts after dot, label and two spacings, 11.5 plus the label's width; whatever the
    // maximum width leaves beyond that is its room. The label keeps its full width here too.
    const double textX = dot + spacing + labelWidth + spacing;
    const CapsuleSideLayout::Text text = fittedText(content.statusText, rounded(9.2, QFont::DemiBold), whiteColor(0.9),
                                                    maximumWidth - textX, 1.0, textX, cy);

    CapsuleSideLayout layout;
    layout.shapes.append({CapsuleSideLayout::Shape::Kind::circle, QRectF(0, cy - dot / 2, dot, dot),
                          content.accentColor});
    layout.texts = {{QRectF(dot + spacing, cy - labelHeight / 2, labelWidth, labelHeight), content.meterLabel,
                     labelFont, content.accentColor},
                    text};
    // The dot is left out of the height, which follows the taller of label and text. The bounds
    // begin at x = 0, as pillRow expects when it centres or joins sides.
    const double h = std::max(labelHeight, text.rect.height());
    layout.bounds = QRectF(0, cy - h / 2, text.rect.right(), h);
    return layout;
}

// Two rows side by side, 5 apart: symbol (7.5), 1.5, figure. When the two
// figures do not fit, a figure that fits in half keeps its width and the
// other takes the rest, else each gets half.
CapsuleSideLayout networkOnPill(const CapsuleSideContent &content, double height, double maximumWidth)
{
    constexpr double symbolSize = 7.5, spacing = 1.5, rowSpacing = 5;
    const double cy = height / 2;
    const QFont font = rounded(8.6, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // The fixed parts take 5 + 2 × 9 = 23, and the rest is for the two figures. With a maximum
    // width of 103 the room is 80: figures of 30 and 60 do not fit, the first is under the half of
    // 40 and stays, and the second gets 50. Two figures of 50 would get 40 each.
    const double room = maximumWidth - rowSpacing - 2 * (symbolSize + spacing);
    double upWidth = metrics.horizontalAdvance(content.pillUploadText);
    double downWidth = metrics.horizontalAdvance(content.pillDownloadText);
    if (upWidth + downWidth > room) {
        const double half = room / 2;
        if (upWidth <= half)
            downWidth = room - upWidth;
        else if (downWidth <= half)
            upWidth = room - downWidth;
        else
            upWidth = downWidth = half;
    }
    const struct {
        const QString &value;
        double width;
        const char *symbolName;
        QColor color;
    } rows[] = {{content.pillUploadText, upWidth, "arrow.up", Layout::uploadColor()},
                {content.pillDownloadText, downWidth, "arrow.down",
                 SideIcons::accentColor(SettingsHomeSideIcon::network)}};

    CapsuleSideLayout layout;
    double x = 0;
    double h = symbolSize;
    for (const auto &row : rows) {
        // The first row starts at 0 and takes no gap; x has moved on by the time the second is
        // placed.
        if (x > 0)
            x += rowSpacing;
        layout.symbols.append(symbol(QString::fromLatin1(row.symbolName), symbolSize, {x + symbolSize / 2, cy},
                                     row.color));
        const CapsuleSideLayout::Text text =
            fittedText(row.value, font, whiteColor(0.9), row.width, 1.0, x + symbolSize + spacing, cy);
        layout.texts.append(text);
        h = std::max(h, text.rect.height());
        // Advances by the width really drawn, not by the share granted, so a figure cut shorter
        // than its share leaves no hole before the next row.
        x = text.rect.right();
    }
    layout.bounds = QRectF(0, cy - h / 2, x, h);
    return layout;
}

// Symbol (glowing), 4, text.
CapsuleSideLayout symbolAndTextOnPill(const CapsuleSideContent &content, double height, double maximumWidth)
{
    constexpr double spacing = 4;
    // The symbol's size follows the pill's height, so it has to be known before the text's room
    // and start can be worked out.
    const double size = Layout::pillSymbolSize(height);
    const double cy = height / 2;
    const CapsuleSideLayout::Text text = fittedText(content.statusText, rounded(9.6, QFont::DemiBold), whiteColor(0.9),
                                                    maximumWidth - size - spacing, 0.76, size + spacing, cy);
    CapsuleSideLayout layout;
    layout.symbols.append(symbol(content.symbolName, size, {size / 2, cy}, content.accentColor, 0.35, 2));
    layout.texts.append(text);
    const double h = std::max(size, text.rect.height());
    layout.bounds = QRectF(0, cy - h / 2, text.rect.right(), h);
    return layout;
}

// The symbol tinted in the glow colour and blurred, with room for the blur
// around it; made once per symbol, size, colour and density.
QPixmap glowPixmap(const QString &name, double size, const QColor &color, double radius, double dpr, double &pad)
{
    // Set before the cache is consulted, because the caller needs the margin on a hit as well. A
    // radius of 2.2 gives ceil(3.3) + 1 = 5, a radius of 2 gives 4.
    pad = std::ceil(radius * 1.5) + 1;
    // Each pixmap is inserted at the default cost of 1, so the limit means 128 glows, after which
    // the least recently used go. The cache has no lock: calls must stay on one thread.
    static QCache<QString, QPixmap> cache(128);
    // Everything that changes the pixels must be part of the key. The colour is written with its
    // alpha, so the same symbol at another glow opacity gets an entry of its own.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name)
                            .arg(size)
                            .arg(color.rgba64(), 0, 16)
                            .arg(radius)
                            .arg(dpr);
    if (const QPixmap *cached = cache.object(key))
        return *cached;
    // Counted in device pixels: a box 14.5 wide with a pad of 5 at density 2 gives (14.5 + 10) × 2
    // = 49. At least one pixel, since a QPainter cannot draw on an empty image.
    const int pixels = std::max(1, int(std::ceil((size + 2 * pad) * dpr)));
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the canvas before the
        // canvas is blurred. The canvas still has density 1 here, so positions and sizes are
        // multiplied by the density by hand.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap symbolPixmap = SymbolRegistry::pixmap(name, size, color, dpr);
        p.drawPixmap(QRectF(pad * dpr, pad * dpr, size * dpr, size * dpr), symbolPixmap,
                     QRectF(QPointF(0, 0), QSizeF(symbolPixmap.size())));
    }
    QImage blurred = Painting::blurred(canvas, radius / 2 * dpr);
    blurred.setDevicePixelRatio(dpr);
    auto *pixmap = new QPixmap(QPixmap::fromImage(std::move(blurred)));
    // Copied before the insert: the cache then owns the pixmap and may delete it, so the pointer
    // must not be used afterwards. The copy shares its pixels and costs little.
    const QPixmap result = *pixmap;
    cache.insert(key, pixmap);
    return result;
}

} // namespace

// ---------------------------------------------------------------- layout

QRectF CapsuleSideLayout::meterTrack() const
{
    // Reads by position what meterInZone stored: track first, fill second. With any other number
    // of shapes the answer is an empty rectangle.
    return shapes.size() == 2 ? shapes.at(0).rect : QRectF();
}

QRectF CapsuleSideLayout::meterFill() const
{
    return shapes.size() == 2 ? shapes.at(1).rect : QRectF();
}

// Bounds move together with the items; pillRow reads the bounds after translating, so a kind of
// item added to the layout has to be moved here as well.
void CapsuleSideLayout::translate(const QPointF &offset)
{
    for (Shape &s : shapes)
        s.rect.translate(offset);
    for (Symbol &s : symbols)
        s.box.translate(offset);
    for (Text &t : texts)
        t.rect.translate(offset);
    bounds.translate(offset);
}

CapsuleSideLayout CapsuleSidePainter::layoutInZone(const CapsuleSideContent &content, const QRectF &zone)
{
    switch (content.zoneContent) {
    case Content::clear:
        return {};
    case Content::meter:
        return meterInZone(content, zone);
    case Content::network:
        return networkInZone(content, zone);
    case Content::symbolAndText:
        break;
    }
    return symbolAndTextInZone(content, zone);
}

// The result spans x from 0 and is centred vertically within `height`, whatever the pill's real
// position. A side not shown on the pill gives an empty layout before its kind is looked at, and
// its width then counts as 0.
CapsuleSideLayout CapsuleSidePainter::layoutOnPill(const CapsuleSideContent &content, double height,
                                                   double maximumWidth)
{
    if (!content.showsOnPill)
        return {};
    switch (content.zoneContent) {
    case Content::clear:
        return {};
    case Content::meter:
        return meterOnPill(content, height, maximumWidth);
    case Content::network:
        return networkOnPill(content, height, maximumWidth);
    case Content::symbolAndText:
        break;
    }
    return symbolAndTextOnPill(content, height, maximumWidth);
}

CapsuleSideLayout CapsuleSidePainter::idleDot(const QRectF &area, double height)
{
    // The height only sets the diameter; the position comes from the area's centre alone.
    const double d = Layout::idleDotDiameter(height);
    CapsuleSideLayout layout;
    const QRectF rect(area.center().x() - d / 2, area.center().y() - d / 2, d, d);
    layout.shapes.append({CapsuleSideLayout::Shape::Kind::circle, rect, whiteColor(0.28)});
    layout.bounds = rect;
    return layout;
}

CapsuleSideLayout CapsuleSidePainter::pillRow(const CapsuleSideContent &left, const CapsuleSideContent &right,
                                              CompactCapsuleContentLayout::PillStatusContent shown,
                                              const QRectF &area)
{
    using Shown = Layout::PillStatusContent;
    const double height = area.height();
    // Pill layouts start at x = 0, so the shift is the area's centre less half the width: 40 wide
    // in an area from 0 to 100 moves to 30. Vertically they are already centred within the height,
    // so adding the area's top is enough.
    const auto centred = [&](CapsuleSideLayout layout) {
        layout.translate({area.center().x() - layout.bounds.width() / 2, area.top()});
        return layout;
    };
    switch (shown) {
    case Shown::idleDot:
        return idleDot(area, height);
    case Shown::leftOnly:
        return centred(layoutOnPill(left, height, area.width()));
    case Shown::rightOnly:
        return centred(layoutOnPill(right, height, area.width()));
    case Shown::both:
        break;
    }

    // Each side keeps its natural width when both fit; otherwise a side that
    // fits in half keeps it and the other takes the rest, else both get half.
    const double gap = 2 * Layout::pillItemSpacing + Layout::pillDividerWidth;
    // The floor of 2 leaves each side at least 1 when the room is halved in a very narrow pill.
    const double room = std::max(area.width() - gap, 2.0);
    // Laid out first without a width limit, only to learn how wide each side would like to be;
    // these layouts are kept when both fit.
    CapsuleSideLayout leftLayout = layoutOnPill(left, height);
    CapsuleSideLayout rightLayout = layoutOnPill(right, height);
    const double leftWidth = leftLayout.bounds.width();
    const double rightWidth = rightLayout.bounds.width();
    // With a room of 120, a left side of 50 and a right side of 90 exceed it. The left is under
    // the half of 60 and stays as it is, and only the right is laid out again, with 70.
    if (leftWidth + rightWidth > room) {
        const double half = room / 2;
        if (leftWidth <= half) {
            rightLayout = layoutOnPill(right, height, room - leftWidth);
        } else if (rightWidth <= half) {
            leftLayout = layoutOnPill(left, height, room - rightWidth);
        } else {
            leftLayout = layoutOnPill(left, height, half);
            rightLayout = layoutOnPill(right, height, half);
        }
    }
    // Uses the widths after any second layout. A cut text may end short of its limit, and the row
    // is centred by what is really there.
    const double total = leftLayout.bounds.width() + gap + rightLayout.bounds.width();
    const double x = area.center().x() - total / 2;
    leftLayout.translate({x, area.top()});
    rightLayout.translate({x + leftLayout.bounds.width() + gap, area.top()});

    CapsuleSideLayout row;
    row.shapes = leftLayout.shapes;
    const double dividerHeight = Layout::pillDividerHeight(height);
    // The gap is two item spacings and the divider's width, so starting one spacing after the left
    // side leaves the same distance on both sides of the divider.
    row.shapes.append({CapsuleSideLayout::Shape::Kind::capsule,
                       QRectF(x + leftLayout.bounds.width() + Layout::pillItemSpacing,
                              area.center().y() - dividerHeight / 2, Layout::pillDividerWidth, dividerHeight),
                       whiteColor(0.16)});
    row.shapes += rightLayout.shapes;
    row.symbols = leftLayout.symbols + rightLayout.symbols;
    row.texts = leftLayout.texts + rightLayout.texts;
    row.bounds = leftLayout.bounds.united(rightLayout.bounds);
    return row;
}

// ---------------------------------------------------------------- painting

void CapsuleSidePainter::paint(QPainter &painter, const CapsuleSideLayout &layout)
{
    // Hints, pen, brush and font are all changed below; the matching restore gives the caller its
    // painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Shapes are fills without an outline; a pen left by the caller would draw a border around
    // them.
    painter.setPen(Qt::NoPen);
    for (const CapsuleSideLayout::Shape &shape : layout.shapes) {
        painter.setBrush(shape.color);
        if (shape.kind == CapsuleSideLayout::Shape::Kind::circle)
            painter.drawEllipse(shape.rect);
        else
            painter.drawPath(Painting::capsule(shape.rect));
    }
    // The glow is made at the screen's density and scaled with the painter:
    // a side scaling in or out (every frame) makes no new glow.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool scaled = !painter.transform().isIdentity() && painter.transform().isScaling();
    // The caller's smoothing is remembered and put back after each glow, so that only the glow is
    // drawn with the changed setting and the symbol itself is painted under the caller's.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    for (const CapsuleSideLayout::Symbol &s : layout.symbols) {
        if (s.glowColor.isValid() && s.glowColor.alpha() > 0 && s.glowRadius > 0) {
            double pad = 0;
            // The box's width stands for both dimensions, so the glow relies on symbol boxes being
            // square.
            const QPixmap glow = glowPixmap(s.name, s.box.width(), s.glowColor, s.glowRadius, dpr, pad);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth || scaled);
            // The target grows by the same pad the glow was made with, which puts the blurred
            // shape exactly behind the symbol. The source rectangle is in the pixmap's own pixels:
            // 49 of them fill a target 24.5 wide at density 2.
            painter.drawPixmap(s.box.adjusted(-pad, -pad, pad, pad), glow, QRectF(QPointF(0, 0), QSizeF(glow.size())));
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
        SymbolRegistry::paint(painter, s.box, s.name, s.color);
    }
    for (const CapsuleSideLayout::Text &t : layout.texts) {
        painter.setFont(t.font);
        painter.setPen(t.color);
        // The text was already cut to fit and its rectangle is exactly its measured width, so
        // clipping is turned off: glyph edges that reach slightly past the advance would otherwise
        // be shaved.
        painter.drawText(t.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, t.text);
    }
    painter.restore();
}
