/*
 * Paints a card of three load gauges above a storage row. A new snapshot is stored and schedules a
 * repaint, and the paint takes its rectangles from geometry(), which works them out afresh from
 * the widget's size and the stored disk percentage. layoutBoxes() starts from the same rectangles
 * but repeats the stacking inside a gauge on its own, so sizes and fonts there must be changed
 * together with paintGauge(). Colour thresholds, bar fraction and disk text each come from one
 * static helper, which keeps the gauges, the bar and the reported boxes in step.
 */
#include "island/views/DeviceInfoModuleContent.h"

#include "kit/AppCachedImageAssets.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/SymbolRegistry.h"
#include "status/DeviceInfoCardTexts.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double horizontalInset = 12;
constexpr double verticalInset = 10;
constexpr double rowSpacing = 12;
constexpr double gaugeSpacing = 10;
constexpr double glyphSide = 44;
constexpr double storageSpacing = 12;
constexpr double storageColumnSpacing = 4;
constexpr double gaugeColumnSpacing = 3;
// A factor on the font size: the 14 point disk text may go down to 14 × 0.72 = 10.08 points.
constexpr double diskTextMinimumScale = 0.72;

QFont roundedFont(double size, QFont::Weight weight)
{
    return AppFonts::font(size, weight, FontDesign::rounded);
}

QFont diskTextFont()
{
    return roundedFont(14, QFont::Bold);
}

QFont captionFont()
{
    return roundedFont(8.6, QFont::DemiBold);
}

double lineHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

// The island is always dark.
QColor accentColor()
{
    return AppColor::accent().resolve(ColorScheme::dark);
}

} // namespace

DeviceInfoModuleContent::DeviceInfoModuleContent(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DeviceInfoModuleContent"));
    // paintEvent() fills no background, so whatever lies under the widget shows between the parts.
    setAttribute(Qt::WA_TranslucentBackground);
}

// The higher threshold is tested first, since 95 would pass the second test too. 90 gives orange,
// 91 red and 80 nothing. The value is not clamped, so 120 is still red and a negative one has no
// colour.
std::optional<QColor> DeviceInfoModuleContent::loadColor(int percent)
{
    if (percent >= 91)
        return QColor::fromRgbF(1.0f, 0.36f, 0.36f);
    if (percent >= 81)
        return QColor::fromRgbF(1.0f, 0.73f, 0.29f);
    return std::nullopt;
}

// Dividing by 100.0 keeps the fraction, where an integer division would give 0 for everything
// below 100. 50 gives 0.5 and 130 gives 1.0, so the fill cannot outgrow its track.
double DeviceInfoModuleContent::diskFillFraction(int percent)
{
    return std::clamp(percent, 0, 100) / 100.0;
}

// Both paintEvent() and layoutBoxes() pass the width of Geometry::diskText, so the reported text
// and font are those that get painted.
FittedText DeviceInfoModuleContent::fittedDiskText(const DeviceInfoSnapshot &snapshot, double width)
{
    const QString text = snapshot.usedDiskText + QStringLiteral(" / ") + snapshot.totalDiskText;
    return fitText(text, diskTextFont(), width, diskTextMinimumScale);
}

void DeviceInfoModuleContent::setSnapshot(const DeviceInfoSnapshot &snapshot)
{
    // An unchanged snapshot costs no repaint.
    if (m_snapshot == snapshot)
        return;
    m_snapshot = snapshot;
    update();
}

// Example for a widget of 324 × 120: the inner area is 300 × 100, each row is (100 - 12) / 2 = 44
// high, and the rows start at y = 10 and y = 66. A gauge is (300 - 20) / 3 = 93.3 wide. The glyph
// spans x = 12 to 56, and the text column runs from 68 to 312, which is 244 wide.
DeviceInfoModuleContent::Geometry DeviceInfoModuleContent::geometry() const
{
    Geometry g;
    const QRectF inner = QRectF(rect()).adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    // Below 32 pixels of widget height this would turn negative, so the rows stop at zero height.
    const double rowHeight = std::max(0.0, (inner.height() - rowSpacing) / 2);
    const QRectF gaugeRow(inner.left(), inner.top(), inner.width(), rowHeight);
    // This row hangs from the bottom edge and the gauges from the top one, so both insets hold at
    // any height that leaves room.
    const QRectF storageRow(inner.left(), inner.bottom() - rowHeight, inner.width(), rowHeight);

    const double gaugeWidth = std::max(0.0, (gaugeRow.width() - 2 * gaugeSpacing) / 3);
    for (int i = 0; i < 3; ++i)
        g.gauges[i] = QRectF(gaugeRow.left() + i * (gaugeWidth + gaugeSpacing), gaugeRow.top(), gaugeWidth,
                             gaugeRow.height());

    // The glyph keeps its size whatever the row height is. In a row lower than 44 it sticks out
    // equally above and below.
    g.glyph = QRectF(storageRow.left(), storageRow.center().y() - glyphSide / 2, glyphSide, glyphSide);
    const double columnLeft = g.glyph.right() + storageSpacing;
    const double columnWidth = std::max(0.0, storageRow.right() - columnLeft);
    const double textHeight = lineHeight(diskTextFont());
    const double captionHeight = lineHeight(captionFont());
    const double barHeight = 3;
    // Two gaps separate the three stacked pieces. The whole column is centred on the row, so the
    // font heights may make it taller than the row without shifting it to one side.
    const double columnHeight = textHeight + captionHeight + barHeight + 2 * storageColumnSpacing;
    double y = storageRow.center().y() - columnHeight / 2;
    g.diskText = QRectF(columnLeft, y, columnWidth, textHeight);
    y += textHeight + storageColumnSpacing;
    g.caption = QRectF(columnLeft, y, columnWidth, captionHeight);
    y += captionHeight + storageColumnSpacing;
    g.diskTrack = QRectF(columnLeft, y, columnWidth, barHeight);
    // The fill shares the track's left edge, top and height, and only its width follows the load:
    // 50 % of a 244 wide track is 122.
    g.diskFill = QRectF(columnLeft, y, columnWidth * diskFillFraction(m_snapshot.diskPercent), barHeight);
    return g;
}

namespace {

// The icon theme's file manager at one size. Looking an icon up in the theme
// walks its folders on disk (and finds nothing again on every call where the
// theme lacks it), so the image is kept for the theme, size and ratio it was
// made for: the card paints on every frame of the island's motion.
const QImage &themedFileManagerImage(const QSize &size, double dpr)
{
    struct Entry {
        QString theme;
        QSize size;
        double dpr = 0;
        bool made = false;
        QImage image;
    };
    // One entry serves all callers, and the function returns a reference into it. A later call
    // with another theme, size or ratio replaces that image, so use the reference at once or copy
    // it. Callers that alternate between two sizes would rebuild it each time.
    static Entry entry;
    const QString theme = QIcon::themeName();
    // A null image counts as made too, which is what spares the repeated search in a theme without
    // the icon. The flag also keeps the blank initial entry from ever being taken for a match.
    if (!entry.made || entry.theme != theme || entry.size != size || entry.dpr != dpr) {
        const QIcon themed = QIcon::fromTheme(QStringLiteral("system-file-manager"));
        // The size is in logical pixels: 44 × 44 at a ratio of 2 asks for 88 × 88 device pixels.
        entry.image = themed.isNull() ? QImage() : themed.pixmap(size, dpr).toImage();
        entry.theme = theme;
        entry.size = size;
        entry.dpr = dpr;
        entry.made = true;
    }
    return entry.image;
}

} // namespace

void DeviceInfoModuleContent::paintFileManagerGlyph(QPainter &painter, const QRectF &rect)
{
    // The bundled image when there is one, then the icon theme's file manager.
    const QImage &bundled = AppCachedImageAssets::finderIcon();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Both branches are references to images kept elsewhere, so nothing is copied here. The theme
    // is consulted only when the bundled image is null.
    const QImage &image =
        !bundled.isNull() ? bundled : themedFileManagerImage(QSize(int(rect.width()), int(rect.height())), dpr);
    if (!image.isNull()) {
        // Only the image's proportions matter here, not its pixel count or ratio. An 88 × 44 image
        // in a 44 × 44 frame becomes 44 × 22, with 11 left free above and below.
        const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        painter.restore();
        return;
    }

    // The drawn glyph reaches from 9 to 33 across and 7 to 35 down in a
    // 42 × 42 space, centred in the frame.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so the glyph is never stretched. A 44 frame gives 44 / 42,
    // about 1.05.
    const double scale = std::min(rect.width(), rect.height()) / 42.0;
    // The calls act on a point in reverse order: it is moved by -21, scaled, and then moved to the
    // frame's centre. That puts (21, 21) of the drawing space exactly on the centre.
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-21, -21);
    QPainterPath face;
    face.addRoundedRect(QRectF(9, 7, 24, 28), 8, 8);
    painter.fillPath(face, whiteColor(0.94));
    // This inner save confines the clip to the two halves, whose square corners it rounds off.
    // Without the matching restore the strokes below would be cut at the face's edge as well.
    painter.save();
    painter.setClipPath(face);
    painter.fillRect(QRectF(9, 7, 12, 28), QColor::fromRgbF(0, 1, 1, 0.95f));
    painter.fillRect(QRectF(21, 7, 12, 28), whiteColor(0.95));
    painter.restore();
    QPainterPath line;
    line.moveTo(21, 7);
    line.lineTo(21, 35);
    // A second moveTo starts a separate stroke, so the upright line is not joined to the curve.
    // The two quadratic pieces meet at (21, 27).
    line.moveTo(9, 22);
    line.quadTo(15, 29, 21, 27);
    line.quadTo(27, 29, 33, 22);
    QPen pen(blackColor(0.76), 1.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.restore();
}

void DeviceInfoModuleContent::paintGauge(QPainter &painter, const QRectF &rect, int percent, const QString &label,
                                         const QString &symbol) const
{
    // Without a load colour the symbol takes the accent and the number near white. From 81 % on
    // both take the load colour, while the label stays dim.
    const std::optional<QColor> load = loadColor(percent);
    const QFont valueFont = roundedFont(13.5, QFont::Bold);
    const QFont labelFont = roundedFont(8.2, QFont::DemiBold);
    const double symbolSize = 11;
    const double valueHeight = lineHeight(valueFont);
    const double labelHeight = lineHeight(labelFont);
    const double total = symbolSize + valueHeight + labelHeight + 2 * gaugeColumnSpacing;
    double y = rect.center().y() - total / 2;

    // The point passed is the middle of the symbol's 11 high slot, which starts at y.
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(symbolSize, {rect.center().x(), y + symbolSize / 2}),
                          symbol, load.value_or(accentColor()));
    y += symbolSize + gaugeColumnSpacing;

    // The number may shrink to 13.5 × 0.7 = 9.45 points. Its slot keeps the height of the
    // full-size font, so the label below stays put when that happens.
    const FittedText value = fitText(QString::number(percent) + QStringLiteral("%"), valueFont, rect.width(), 0.7);
    painter.setFont(value.font);
    painter.setPen(load.value_or(whiteColor(0.96)));
    painter.drawText(QRectF(rect.left(), y, rect.width(), valueHeight), Qt::AlignCenter, value.text);
    y += valueHeight + gaugeColumnSpacing;

    painter.setFont(labelFont);
    painter.setPen(whiteColor(0.52));
    painter.drawText(QRectF(rect.left(), y, rect.width(), labelHeight), Qt::AlignCenter, label);
}

// The list holds four boxes for each gauge and then five for the storage row, 17 in all. Only the
// number, label and disk text boxes carry a text and a font, and only the disk fill names a
// parent.
QVariantList DeviceInfoModuleContent::layoutBoxes() const
{
    const Geometry g = geometry();
    auto box = [](const QString &name, const QRectF &rect, const QString &parent = {}) {
        QVariantMap b{{QStringLiteral("name"), name}, {QStringLiteral("rect"), rect}};
        if (!parent.isEmpty())
            b.insert(QStringLiteral("parent"), parent);
        return b;
    };
    QVariantList boxes;
    const QFont valueFont = roundedFont(13.5, QFont::Bold);
    const QFont labelFont = roundedFont(8.2, QFont::DemiBold);
    const int percents[3] = {m_snapshot.cpuPercent, m_snapshot.memoryPercent, m_snapshot.diskPercent};
    const QString labels[3] = {QStringLiteral("CPU"), QStringLiteral("RAM"), QStringLiteral("DISK")};
    for (int i = 0; i < 3; ++i) {
        // The column as the gauge stacks it: symbol, value, label, centred
        // on the gauge's row (it may pass the row's edges into the spacing
        // around it, never the card's).
        const QRectF &rect = g.gauges[i];
        const QString gauge = QStringLiteral("gauge %1").arg(labels[i]);
        // These sizes, the fonts above and the 0.7 below repeat the values in paintGauge().
        const double symbolSize = 11;
        const double valueHeight = lineHeight(valueFont);
        const double labelHeight = lineHeight(labelFont);
        const double total = symbolSize + valueHeight + labelHeight + 2 * gaugeColumnSpacing;
        double y = rect.center().y() - total / 2;
        boxes << box(gauge, rect)
              << box(gauge + QStringLiteral(" symbol"),
                     QRectF(rect.center().x() - symbolSize / 2, y, symbolSize, symbolSize));
        y += symbolSize + gaugeColumnSpacing;
        const FittedText value = fitText(QString::number(percents[i]) + QStringLiteral("%"), valueFont, rect.width(), 0.7);
        QVariantMap valueBox = box(gauge + QStringLiteral(" value"), QRectF(rect.left(), y, rect.width(), valueHeight));
        valueBox.insert(QStringLiteral("text"), value.text);
        valueBox.insert(QStringLiteral("font"), value.font);
        y += valueHeight + gaugeColumnSpacing;
        QVariantMap labelBox = box(gauge + QStringLiteral(" label"), QRectF(rect.left(), y, rect.width(), labelHeight));
        labelBox.insert(QStringLiteral("text"), labels[i]);
        labelBox.insert(QStringLiteral("font"), labelFont);
        boxes << valueBox << labelBox;
    }
    const FittedText disk = fittedDiskText(m_snapshot, g.diskText.width());
    QVariantMap diskBox = box(QStringLiteral("disk text"), g.diskText);
    diskBox.insert(QStringLiteral("text"), disk.text);
    diskBox.insert(QStringLiteral("font"), disk.font);
    boxes << box(QStringLiteral("file manager glyph"), g.glyph) << diskBox << box(QStringLiteral("caption"), g.caption)
          << box(QStringLiteral("disk bar"), g.diskTrack)
          << box(QStringLiteral("disk fill"), g.diskFill, QStringLiteral("disk bar"));
    return boxes;
}

void DeviceInfoModuleContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Geometry g = geometry();

    paintGauge(painter, g.gauges[0], m_snapshot.cpuPercent, QStringLiteral("CPU"), QStringLiteral("waveform.path.ecg"));
    paintGauge(painter, g.gauges[1], m_snapshot.memoryPercent, QStringLiteral("RAM"), QStringLiteral("chart.bar.fill"));
    paintGauge(painter, g.gauges[2], m_snapshot.diskPercent, QStringLiteral("DISK"), QStringLiteral("internaldrive"));

    // The glyph restores the painter after itself, but the gauges leave their font and pen set, so
    // each text below sets its own.
    paintFileManagerGlyph(painter, g.glyph);

    const FittedText disk = fittedDiskText(m_snapshot, g.diskText.width());
    painter.setFont(disk.font);
    painter.setPen(whiteColor(0.96));
    painter.drawText(g.diskText, Qt::AlignLeft | Qt::AlignVCenter, disk.text);

    // Unlike the disk text, the caption keeps its size and is cut with an ellipsis when the column
    // is too narrow.
    const QFont caption = captionFont();
    painter.setFont(caption);
    painter.setPen(whiteColor(0.56));
    painter.drawText(g.caption, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(caption).elidedText(DeviceInfoCardTexts::storageCaption(), Qt::ElideRight,
                                                       g.caption.width()));

    // Without this the bar would be outlined with the caption's pen.
    painter.setPen(Qt::NoPen);
    const double radius = g.diskTrack.height() / 2;
    painter.setBrush(whiteColor(0.14));
    painter.drawRoundedRect(g.diskTrack, radius, radius);
    // A load of 0 draws no fill at all. For a narrow fill the horizontal radius is held to half
    // its width: 1 % of 244 is 2.44 wide, so the radius is 1.22 instead of 1.5.
    if (g.diskFill.width() > 0) {
        painter.setBrush(loadColor(m_snapshot.diskPercent).value_or(accentColor()));
        painter.drawRoundedRect(g.diskFill, std::min(radius, g.diskFill.width() / 2), radius);
    }
}
