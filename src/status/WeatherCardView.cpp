/*
 * Draws a weather card by hand from one table of measures that is worked out afresh from the
 * widget's size whenever a layout or paint needs it. setWeather stores the texts, chooses between
 * the icon and the spinner, places both child widgets and asks for a repaint; a resize only places
 * the children again. paintEvent then draws the place, the main texts and the chips, leaving out
 * rows that the dirty rectangle misses. layoutBoxes repeats the same arithmetic without drawing,
 * so a change to a position in one must be made in the other. The chips are throwaway values built
 * on demand, which measure themselves before they are painted.
 */
#include "status/WeatherCardView.h"

#include "kit/ActivitySpinner.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "status/WeatherMainIconView.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

QColor white(double opacity)
{
    return whiteColor(opacity);
}

// Measuring and painting both take the chip's fonts from here and from chipValueFont, so a chip's
// computed width stays in step with what is drawn.
QFont chipLabelFont(bool compact)
{
    return AppFonts::font(compact ? 9.4 : 10, QFont::Medium, FontDesign::rounded);
}

QFont chipValueFont(bool compact)
{
    return AppFonts::font(compact ? 10.1 : 11.2, QFont::DemiBold, FontDesign::rounded);
}

constexpr double metricsSpacing = 7;

// The temperature's soft glow (white 0.1, radius 8), blurred once per text,
// size and pixel ratio.
void drawTextGlow(QPainter &painter, const QRectF &box, const QFont &font, const QString &text, int flags)
{
    // A painter without a device counts as ratio 1, and ratios below 1 are raised to it, so the
    // image is never coarser than one pixel per point.
    const QPaintDevice *device = painter.device();
    const double dpr = device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
    constexpr double radius = 8;
    // Room for the blur to fade out around the text: ceil(8 * 1.5) + 1 = 13. paintEvent widens its
    // dirty test by the same 13, so the two must change together.
    const double margin = std::ceil(radius * 1.5) + 1;
    // A QFont holds either a pixel size or a point size and reports -1 for the other, so both go
    // into the key. Weight and flags are left out because the single caller passes the same ones
    // each time; a second caller with others would have to add them.
    const QString key = text + QLatin1Char('|') + QString::number(font.pixelSize()) + QLatin1Char('|')
        + QString::number(font.pointSizeF()) + QLatin1Char('|') + QString::number(box.width(), 'f', 1)
        + QLatin1Char('|') + QString::number(box.height(), 'f', 1) + QLatin1Char('|') + QString::number(dpr);
    static QHash<QString, QImage> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Bounds the memory: once 65 images are held, the next new key empties the whole cache.
        // The iterator is assigned again by the insert below, so clearing does not leave it stale.
        if (cache.size() > 64)
            cache.clear();
        QImage image(QSize(int(std::ceil((box.width() + 2 * margin) * dpr)),
                           int(std::ceil((box.height() + 2 * margin) * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::TextAntialiasing);
            // The image still has ratio 1 here, so scaling the painter lets the code below work in
            // points while filling device pixels.
            p.scale(dpr, dpr);
            p.setFont(font);
            p.setPen(white(0.1));
            p.drawText(QRectF(margin, margin, box.width(), box.height()), flags, text);
        }
        // The blur works on device pixels, hence the factor dpr. The ratio is set on the result
        // only afterwards, so that drawImage shows it at its size in points.
        QImage glow = Painting::blurred(image, radius / 2 * dpr);
        glow.setDevicePixelRatio(dpr);
        it = cache.insert(key, glow);
    }
    // Moves the image up and left by the margin, which puts the blurred text exactly under the
    // sharp text drawn later in the same box.
    painter.drawImage(box.topLeft() - QPointF(margin, margin), *it);
}

} // namespace

// ---- chip ---------------------------------------------------------------------------------------

double WeatherInfoChipView::iconWidth() const
{
    // The narrow icon is 12 wide at either card size; compactIcon and isCompact are separate
    // choices, the first made from the chips' total width and the second from the card's size.
    return compactIcon ? 12 : (isCompact ? 21 : 23);
}

// Adds up the same inset, icon, gap and texts that paint steps through, so the two must change
// together. A regular chip with its circle takes 2 + 23 + 4 = 29 plus the text, a compact one with
// the narrow icon 1 + 12 + 3 = 16 plus the text. Rounding the text up keeps the width from falling
// short of it.
double WeatherInfoChipView::idealWidth() const
{
    const double text = QFontMetricsF(chipLabelFont(isCompact)).horizontalAdvance(label + QLatin1Char(' '))
        + QFontMetricsF(chipValueFont(isCompact)).horizontalAdvance(value);
    return (isCompact ? 1 : 2) + iconWidth() + (isCompact ? 3 : 4) + std::ceil(text);
}

void WeatherInfoChipView::paint(QPainter &painter, const QPointF &origin, double height) const
{
    const double iconHeight = isCompact ? 21 : 23;
    // The box keeps its full height even when the icon is narrow, so the symbol's centre stays on
    // the chip's middle line.
    const QRectF icon(origin.x() + (isCompact ? 1 : 2), origin.y() + (height - iconHeight) / 2, iconWidth(), iconHeight);
    if (!compactIcon) {
        painter.setPen(QPen(white(0.1), 0.8));
        painter.setBrush(white(0.07));
        // The inset is half the 0.8 pen width, which keeps the outline inside the icon box.
        painter.drawEllipse(icon.adjusted(0.4, 0.4, -0.4, -0.4));
    }
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(isCompact ? 9.5 : 10.5, icon.center()), systemName,
                          white(0.82));
    const QString labelText = label + QLatin1Char(' ');
    const QFont labelFont = chipLabelFont(isCompact);
    const QFont valueFont = chipValueFont(isCompact);
    double x = icon.right() + (isCompact ? 3 : 4);
    const QRectF line(0, origin.y(), 0, height);
    painter.setFont(labelFont);
    painter.setPen(white(0.52));
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(labelText);
    // The extra point is slack for the drawing box only; x advances by the bare label width, so
    // the value starts where idealWidth assumes.
    painter.drawText(QRectF(x, line.y(), labelWidth + 1, height), Qt::AlignLeft | Qt::AlignVCenter, labelText);
    x += labelWidth;
    painter.setFont(valueFont);
    painter.setPen(white(0.82));
    painter.drawText(QRectF(x, line.y(), QFontMetricsF(valueFont).horizontalAdvance(value) + 1, height),
                     Qt::AlignLeft | Qt::AlignVCenter, value);
}

// ---- card ---------------------------------------------------------------------------------------

WeatherCardView::Metrics WeatherCardView::metrics(const QSizeF &size)
{
    const double w = size.width();
    const double h = size.height();
    Metrics m;
    // Falling short in one direction is enough: 200 × 100 is compact although it is wide.
    m.isCompact = w < 156 || h < 108;
    const bool c = m.isCompact;
    m.locationRowHeight = c ? 17 : 18;
    m.gapBelowLocation = c ? 4 : 6;
    m.gapAboveMetrics = c ? 6 : 8;
    m.metricsRowHeight = c ? 25 : 27;
    m.reserve = c ? 3 : 4;
    m.mainRowShift = c ? 2 : 3;
    m.textSpacing = c ? 0 : 1;
    m.conditionFontSize = c ? 12.2 : 13.4;
    // The main row takes what the fixed rows leave, but at least 52. At 160 × 120 that is 120 - 18
    // - 6 - 8 - 27 - 4 = 57. At 150 × 100, which is compact, only 45 would be left, so 52 is used
    // and the chips end at 104, past the bottom.
    m.mainRowHeight = std::max(h - m.locationRowHeight - m.gapBelowLocation - m.gapAboveMetrics - m.metricsRowHeight
                                   - m.reserve,
                               52.0);
    // Follows the row height within limits: a row of 57 gives 41.04, while the lowest row of 52
    // gives 37.44. The upper limit holds the size at 48, or 42 when compact, however tall the card
    // grows.
    m.temperatureFontSize = std::min(std::max(m.mainRowHeight * 0.72, 36.0), c ? 42.0 : 48.0);
    // The slot may be taller than its row, but about half the card's width caps it. At 160 × 120
    // it is min(70.68, 83.2) = 70.68.
    m.iconSide = std::min(m.mainRowHeight * (c ? 1.18 : 1.24), w * (c ? 0.5 : 0.52));
    m.iconShift = c ? QPointF(4, -1) : QPointF(5, -2);
    return m;
}

WeatherCardView::WeatherCardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WeatherCardView"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_icon = new WeatherMainIconView(this);
    // The icon sits shifted towards the trailing top corner: its frame may
    // pass the card's edge by a fraction of a point, into the card's padding.
    m_icon->setProperty("layoutCheckOverflow", true);
    m_spinner = new ActivitySpinner(this);
    m_spinner->setColor(white(0.62));
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Passes the default member values through the normal path, so the children start in a state
    // that matches the texts. Both children must exist by now, because setWeather uses them
    // unchecked.
    setWeather(m_weather, m_apparentTemperature, m_humidity);
}

WeatherCardView::~WeatherCardView() = default;

// Recognises waiting by the condition's text, so these two strings must stay equal to those set by
// WeatherSnapshot::placeholder() and WeatherSnapshot::loading(). Other statuses that are not live,
// such as a refused location, show the icon.
bool WeatherCardView::showsSpinner(const WeatherSnapshot &weather)
{
    return !weather.isLive
        && (weather.condition == QStringLiteral("定位中") || weather.condition == QStringLiteral("加载中"));
}

void WeatherCardView::setWeather(const WeatherSnapshot &weather, const QString &apparentTemperature,
                                 const QString &humidity)
{
    m_weather = weather;
    m_apparentTemperature = apparentTemperature;
    m_humidity = humidity;
    // One flag drives both children, so exactly one of them is set visible, and the spinner runs
    // only while it is the one shown.
    const bool spinner = showsSpinner(weather);
    m_icon->setWeather(weather.symbolName, weather.condition);
    m_icon->setVisible(!spinner);
    m_spinner->setVisible(spinner);
    m_spinner->setRunning(spinner);
    layoutIcon();
    update();
}

// Reaches the icon alone; the spinner runs or stops with the weather that setWeather receives.
void WeatherCardView::setAnimating(bool animating)
{
    m_animating = animating;
    m_icon->setAnimating(animating);
}

// The slot touches the card's right edge and is centred on the main row. At 160 × 120 the row
// starts at 18 + 6 - 3 = 21 and the slot is 70.68 wide, so its top is 21 + (57 - 70.68) / 2 =
// 14.16, which reaches into the location row.
QRectF WeatherCardView::iconSlot() const
{
    const Metrics m = metrics(size());
    const double mainTop = m.locationRowHeight + m.gapBelowLocation - m.mainRowShift;
    const double s = m.iconSide;
    return {width() - s, mainTop + (m.mainRowHeight - s) / 2, s, s};
}

void WeatherCardView::layoutIcon()
{
    const Metrics m = metrics(size());
    const QRectF slot = iconSlot();
    // The icon fills 88 % of the slot and is then shifted. At 160 × 120 it is 62.2 wide around x =
    // 129.66, so its right edge lies at about 160.76, just past the card.
    const double side = 0.88 * m.iconSide;
    const QPointF center = slot.center() + m.iconShift;
    // Rounds outwards to whole pixels, so the widget covers the full computed square.
    m_icon->setGeometry(QRectF(center.x() - side / 2, center.y() - side / 2, side, side).toAlignedRect());
    const QSize spinner = m_spinner->sizeHint();
    // The spinner keeps its own preferred size and is centred on the slot itself, without the
    // icon's shift.
    m_spinner->setGeometry(QRect(QPoint(int(std::lround(slot.center().x() - spinner.width() / 2.0)),
                                        int(std::lround(slot.center().y() - spinner.height() / 2.0))),
                                 spinner));
}

void WeatherCardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutIcon();
}

WeatherInfoChipView WeatherCardView::chip(bool temperature, bool compactIcon) const
{
    WeatherInfoChipView chip;
    chip.systemName = temperature ? QStringLiteral("thermometer.medium") : QStringLiteral("drop");
    chip.label = temperature ? QStringLiteral("体感") : QStringLiteral("湿度");
    chip.value = temperature ? m_apparentTemperature : m_humidity;
    chip.isCompact = metrics(size()).isCompact;
    chip.compactIcon = compactIcon;
    return chip;
}

// Always measures with the wide icons, so the answer does not depend on its own outcome. With
// regular chips of 75 and 73 the sum is 75 + 14 + 73 = 162, too much for a width of 160; narrow
// icons save 11 on each chip and bring it to 140. Both chips follow this one answer, so their
// icons never differ in style.
bool WeatherCardView::chipsUseCompactIcons() const
{
    const double regular = chip(true, false).idealWidth() + 2 * metricsSpacing + chip(false, false).idealWidth();
    return regular > width();
}

WeatherInfoChipView WeatherCardView::temperatureChip() const
{
    return chip(true, chipsUseCompactIcons());
}

WeatherInfoChipView WeatherCardView::humidityChip() const
{
    return chip(false, chipsUseCompactIcons());
}

QVariantList WeatherCardView::layoutBoxes() const
{
    const double w = width();
    const Metrics m = metrics(size());
    auto textBox = [](const QString &name, const QRectF &rect, const FittedText &text) {
        return QVariantMap{{QStringLiteral("name"), name},
                           {QStringLiteral("rect"), rect},
                           {QStringLiteral("text"), text.text},
                           {QStringLiteral("font"), text.font},
                           {QStringLiteral("alignment"), int(Qt::AlignLeft | Qt::AlignVCenter)}};
    };
    QVariantList boxes;
    const double locationLeft = 10.5 + 5;
    // Clamped because a very narrow card would make the width negative: below about 24 points, 64
    // % of it is less than the 15.5 taken by the pin and its gap.
    const double locationWidth = std::max(0.0, 0.64 * w - locationLeft);
    boxes << textBox(QStringLiteral("place"), QRectF(locationLeft, 0, locationWidth, m.locationRowHeight),
                     fitText(m_weather.locationName, AppFonts::font(10.8, QFont::DemiBold, FontDesign::rounded),
                             locationWidth, 0.78));
    const double mainTop = m.locationRowHeight + m.gapBelowLocation - m.mainRowShift;
    const double textWidth = 0.45 * w;
    const MainTexts texts = mainTexts(m, mainTop, textWidth);
    boxes << textBox(QStringLiteral("temperature"), texts.temperatureBox, texts.temperature)
          << textBox(QStringLiteral("condition"), texts.conditionBox, texts.condition);
    const double metricsTop = m.locationRowHeight + m.gapBelowLocation + m.mainRowHeight + m.gapAboveMetrics;
    const WeatherInfoChipView first = temperatureChip();
    const WeatherInfoChipView second = humidityChip();
    // The same placement as in paintMetrics: flush right, but at least 14 away from the first
    // chip.
    const double secondLeft = std::max(first.idealWidth() + 2 * metricsSpacing, w - second.idealWidth());
    // Below the lowest main row the rows run past the card's bottom rather
    // than shrink further.
    const bool runsPast = metricsTop + m.metricsRowHeight > height() && m.mainRowHeight <= 52.0;
    boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("felt temperature chip")},
                         {QStringLiteral("rect"), QRectF(0, metricsTop, first.idealWidth(), m.metricsRowHeight)},
                         {QStringLiteral("overflow"), runsPast}}
          << QVariantMap{{QStringLiteral("name"), QStringLiteral("humidity chip")},
                         {QStringLiteral("rect"),
                          QRectF(secondLeft, metricsTop, second.idealWidth(), m.metricsRowHeight)},
                         {QStringLiteral("overflow"), runsPast}};
    return boxes;
}

void WeatherCardView::paintEvent(QPaintEvent *event)
{
    // The icon's frames repaint only its square: texts outside it are left alone.
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double w = width();
    const Metrics m = metrics(size());

    // Location row: the pin and the place, within 64 % of the width.
    const double pin = 10.5;
    // Each row is tested against the dirty rectangle first, which spares fitting and drawing texts
    // while the icon animates. At 160 × 120 the icon starts at x = 98 and spans about y = 16 to
    // 79: it misses the chips, which start at 89, but still touches the place's area.
    const bool paintsLocation = dirty.intersects(QRectF(0, 0, 0.64 * w, m.locationRowHeight).toAlignedRect());
    if (paintsLocation) {
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(pin, {pin / 2, m.locationRowHeight / 2}),
                              QStringLiteral("location.fill"), white(0.62));
        const double locationLeft = pin + 5;
        const double locationWidth = std::max(0.0, 0.64 * w - locationLeft);
        const FittedText location = fitText(m_weather.locationName,
                                            AppFonts::font(10.8, QFont::DemiBold, FontDesign::rounded), locationWidth, 0.78);
        painter.setFont(location.font);
        painter.setPen(white(0.76));
        painter.drawText(QRectF(locationLeft, 0, locationWidth, m.locationRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         location.text);
    }

    // Main row: temperature over condition, centred in the row's height.
    const double mainTop = m.locationRowHeight + m.gapBelowLocation - m.mainRowShift;
    const double textWidth = 0.45 * w;
    // Leaves out the upward shift of the main row, so the shift widens the gap above the chips: at
    // the regular size 8 + 3 = 11.
    const double metricsTop = m.locationRowHeight + m.gapBelowLocation + m.mainRowHeight + m.gapAboveMetrics;
    const bool paintsMetrics = dirty.intersects(QRectF(0, metricsTop, w, m.metricsRowHeight).toAlignedRect());
    // The temperature's glow reaches 13 beyond its text.
    if (!dirty.intersects(QRectF(-13, mainTop - 13, textWidth + 26, m.mainRowHeight + 26).toAlignedRect())) {
        // The chips may need painting even when the main texts do not, so they are handled before
        // leaving early.
        if (paintsMetrics)
            paintMetrics(painter, metricsTop);
        return;
    }
    const MainTexts texts = mainTexts(m, mainTop, textWidth);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    // The glow goes first, so the sharp text lies on top of it.
    drawTextGlow(painter, texts.temperatureBox, texts.temperature.font, texts.temperature.text, flags);
    painter.setFont(texts.temperature.font);
    painter.setPen(white(0.98));
    painter.drawText(texts.temperatureBox, flags, texts.temperature.text);
    painter.setFont(texts.condition.font);
    painter.setPen(white(0.58));
    painter.drawText(texts.conditionBox, flags, texts.condition.text);

    if (paintsMetrics)
        paintMetrics(painter, metricsTop);
}

// Shared by paintEvent and layoutBoxes, so the reported boxes are the drawn ones.
WeatherCardView::MainTexts WeatherCardView::mainTexts(const Metrics &m, double mainTop, double textWidth) const
{
    MainTexts texts{fitText(m_weather.temperatureText(),
                            AppFonts::font(m.temperatureFontSize, QFont::Thin, FontDesign::rounded), textWidth, 0.76),
                    fitText(m_weather.condition,
                            AppFonts::font(m.conditionFontSize, QFont::DemiBold, FontDesign::rounded), textWidth, 0.72),
                    {}, {}};
    const double temperatureHeight = QFontMetricsF(texts.temperature.font).height();
    const double conditionHeight = QFontMetricsF(texts.condition.font).height();
    // Uses the heights of the fitted fonts, so a text that was shrunk is still centred. A stack
    // taller than the row gives a negative offset and sticks out equally at both ends: heights 48
    // and 16 with spacing 1 in a row of 57 start 4 above mainTop.
    const double y = mainTop + (m.mainRowHeight - (temperatureHeight + m.textSpacing + conditionHeight)) / 2;
    texts.temperatureBox = QRectF(0, y, textWidth, temperatureHeight);
    texts.conditionBox = QRectF(0, y + temperatureHeight + m.textSpacing, textWidth, conditionHeight);
    return texts;
}

void WeatherCardView::paintMetrics(QPainter &painter, double metricsTop) const
{
    // Felt temperature at the leading edge, humidity at the trailing one.
    const Metrics m = metrics(size());
    const double w = width();
    const WeatherInfoChipView first = temperatureChip();
    const WeatherInfoChipView second = humidityChip();
    first.paint(painter, {0, metricsTop}, m.metricsRowHeight);
    // With a width of 160 and chips of 80 and 64, the second starts at max(94, 96) = 96. If even
    // narrow chips do not fit, the 14 point gap wins and the second chip runs past the right edge
    // instead of covering the first.
    second.paint(painter, {std::max(first.idealWidth() + 2 * metricsSpacing, w - second.idealWidth()), metricsTop},
                 m.metricsRowHeight);
}
