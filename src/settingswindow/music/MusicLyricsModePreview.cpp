/*
 * Paints a small sample desktop that shows the lyrics as the current settings would present them.
 * `setInputs()` stores the values, places the child view and asks for a repaint; `paintEvent()`
 * then lays down the cached picture from `base()`, the figure of the mode and the badge. In
 * desktop mode the lyrics themselves come from the child view, and this widget draws just the
 * frame round them. The cache holds wallpaper, dock and menu bar, so whatever depends on an input
 * outside its key must be painted after it. Placement and painting share the same rectangle
 * functions, which keeps the two in step.
 */
#include "settingswindow/music/MusicLyricsModePreview.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "lyrics/desktop/DesktopLyricsView.h"

namespace {

// The mock-up's fixed colours.
const QColor &red()
{
    // Built at the first call instead of at program start, so it does not depend on the order in
    // which static objects are set up.
    static const QColor c = AppColor::mediaRed();
    return c;
}
const QColor &systemBlue()
{
    static const QColor c = srgbColor(0.0, 0.48, 1.0);
    return c;
}
const QColor &systemCyan()
{
    static const QColor c = srgbColor(0.20, 0.68, 0.90);
    return c;
}
const QColor &systemGray()
{
    static const QColor c = AppColor::neutralGray();
    return c;
}

// The tray bar is the taller one: an item of 18 in a bar of 24 leaves 3 above and below.
constexpr double standardBarHeight = 20;
constexpr double trayBarHeight = 24;
constexpr double trayItemHeight = 18;
constexpr double badgeHeight = 20;

QFont fontOf(double size, QFont::Weight weight)
{
    return AppFonts::font(size, weight);
}

double textWidth(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

void drawText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    // The half pixel of tolerance keeps a text that was measured to fit exactly from being elided
    // by rounding.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width() + 0.5);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
}

// Draws a symbol of point size `size` with its box starting at `x`,
// centred on `centerY`; returns the x after it.
double drawSymbol(QPainter &painter, double x, double centerY, double size, const QString &name, const QColor &color)
{
    SymbolRegistry::paint(painter, QRectF(x, centerY - size / 2, size, size), name, color);
    return x + size;
}

// Draws a text starting at `x`, vertically centred on `centerY`; returns
// the x after it.
double drawRunText(QPainter &painter, double x, double centerY, const QString &text, const QFont &font,
                   const QColor &color)
{
    const double w = textWidth(text, font);
    // The box is one wider than the text as a reserve against rounding, but the returned x leaves
    // that out, so runs drawn one after another do not drift apart.
    drawText(painter, QRectF(x, centerY - 10, w + 1, 20), text, font, color);
    return x + w;
}

// A menu bar of the sample desktop: its fill and bottom hairline, on the
// left the logo, the file manager's name in bold and its menus, on the right
// the clock, battery and Wi-Fi.
struct SampleMenuBar {
    // Callers fill these fields by name, and C++ accepts named initialisers in declaration order
    // only; moving a field means moving it in both callers.
    double height;
    QColor fill;
    QColor hairline;
    QColor foreground;
    double logoSize;
    QFont appFont;
    QFont menuFont;
    // Applies to the entries of `menus`; the logo and the application name use the plain
    // foreground.
    double menuOpacity;
    QStringList menus;
    QFont statusFont;
    QColor statusColor;
    // Free space between neighbouring status items. `trayItemRect()` repeats the tray bar's value
    // of 6.
    double statusGap;
};

void paintSampleMenuBar(QPainter &painter, double width, const SampleMenuBar &bar)
{
    painter.fillRect(QRectF(0, 0, width, bar.height), bar.fill);
    // Lies within the bar's own height, on its last half pixel.
    painter.fillRect(QRectF(0, bar.height - 0.5, width, 0.5), bar.hairline);
    const double cy = bar.height / 2;
    double x = 12;
    x = drawSymbol(painter, x, cy, bar.logoSize, QStringLiteral("apple.logo"), bar.foreground) + 7;
    x = drawRunText(painter, x, cy, QStringLiteral("文件管理器"), bar.appFont, bar.foreground) + 7;
    for (const QString &menu : bar.menus)
        x = drawRunText(painter, x, cy, menu, bar.menuFont, withOpacity(bar.foreground, bar.menuOpacity)) + 7;
    const QString clock = QStringLiteral("14:30");
    // The status group is laid out from the right edge inwards: `right` is the left edge of the
    // item drawn last, so the next one starts a gap plus its own width of 9 further left. With a
    // gap of 7 the battery begins 16 before the clock.
    double right = width - 12 - textWidth(clock, bar.statusFont);
    drawRunText(painter, right, cy, clock, bar.statusFont, bar.statusColor);
    right -= bar.statusGap + 9;
    drawSymbol(painter, right, cy, 9, QStringLiteral("battery.75percent"), bar.statusColor);
    right -= bar.statusGap + 9;
    drawSymbol(painter, right, cy, 9, QStringLiteral("wifi"), bar.statusColor);
}

} // namespace

MusicLyricsModePreview::MusicLyricsModePreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("musicLyricsModePreview"));
    // The mock-up is there to be looked at; mouse events go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("歌词展示预览"));
    m_sample = new DesktopLyricsSampleView(this);
    m_sample->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Needed here because `setInputs()` returns early when the first inputs equal the defaults,
    // and the child would then never be shown, hidden or placed for them.
    placeSample();
}

void MusicLyricsModePreview::setInputs(const Inputs &inputs)
{
    if (inputs == m_inputs)
        return;
    // Stored first, since `placeSample()` and the rectangle functions read the member and not the
    // argument.
    m_inputs = inputs;
    placeSample();
    update();
}

double MusicLyricsModePreview::drawnCapsuleWidth(double capsuleWidth, SettingsLayoutTier tier)
{
    // Maps widths from 400 to 650 evenly onto the drawing range of the tier and clamps outside it.
    // A width of 525 is halfway, drawn 279 wide in the compact tier and 339 otherwise. A value
    // that is not finite takes the lower end.
    const double t = std::isfinite(capsuleWidth) ? std::clamp((capsuleWidth - 400) / 250, 0.0, 1.0) : 0.0;
    const bool compact = tier == SettingsLayoutTier::compact;
    const double lo = compact ? 228 : 268;
    const double hi = compact ? 330 : 410;
    return lo + t * (hi - lo);
}

double MusicLyricsModePreview::drawnTrayWidth(double displayedWidth, SettingsLayoutTier tier)
{
    const double cap = tier == SettingsLayoutTier::compact ? 196 : 236;
    const double w = std::isfinite(displayedWidth) ? displayedWidth : 110;
    // At least 110, then at most the cap: 60 is drawn as 110, 150 stays as it is, and 200 becomes
    // 196 in the compact tier but fits under 236 otherwise.
    return std::min(std::max(w, 110.0), cap);
}

bool MusicLyricsModePreview::usesLightScheme(LyricsPresentationMode mode, DesktopLyricsColorMode colorMode)
{
    // Dark text needs a light backdrop to be readable; the colour setting has no bearing on the
    // other two modes.
    return mode == LyricsPresentationMode::desktop && colorMode == DesktopLyricsColorMode::darkText;
}

Qt::Alignment MusicLyricsModePreview::lyricsAlignment(DesktopLyricsPosition position)
{
    switch (position) {
    case DesktopLyricsPosition::topLeft: return Qt::AlignTop | Qt::AlignLeft;
    case DesktopLyricsPosition::topCenter: return Qt::AlignTop | Qt::AlignHCenter;
    case DesktopLyricsPosition::topRight: return Qt::AlignTop | Qt::AlignRight;
    case DesktopLyricsPosition::bottomLeft: return Qt::AlignBottom | Qt::AlignLeft;
    case DesktopLyricsPosition::bottomCenter: return Qt::AlignBottom | Qt::AlignHCenter;
    case DesktopLyricsPosition::bottomRight: return Qt::AlignBottom | Qt::AlignRight;
    }
    // A value outside the enum falls back to the bottom left.
    return Qt::AlignBottom | Qt::AlignLeft;
}

// The badge takes the horizontal edge opposite the lyrics. It stays on the right except for lyrics
// at the bottom right, where it moves to the far corner, the top left.
Qt::Alignment MusicLyricsModePreview::desktopBadgeCorner(DesktopLyricsPosition position)
{
    switch (position) {
    case DesktopLyricsPosition::topLeft:
    case DesktopLyricsPosition::topCenter:
    case DesktopLyricsPosition::topRight: return Qt::AlignBottom | Qt::AlignRight;
    case DesktopLyricsPosition::bottomLeft:
    case DesktopLyricsPosition::bottomCenter: return Qt::AlignTop | Qt::AlignRight;
    case DesktopLyricsPosition::bottomRight: return Qt::AlignTop | Qt::AlignLeft;
    }
    return Qt::AlignBottom | Qt::AlignRight;
}

QString MusicLyricsModePreview::badgeText(const Inputs &inputs)
{
    // Drops the fraction, so 460.9 reads "460". The finite check comes before the cast, because
    // converting NaN or infinity to an integer is undefined.
    auto whole = [](double v) { return QString::number(std::isfinite(v) ? (long long)std::trunc(v) : 0); };
    switch (inputs.mode) {
    case LyricsPresentationMode::capsule:
        return QStringLiteral("宽度 ") + whole(inputs.capsuleWidth) + QStringLiteral(" pt · 字号 ")
            + QString::asprintf("%.1f", inputs.capsuleFontSize) + QStringLiteral(" pt");
    case LyricsPresentationMode::desktop:
        return inputs.desktopInteractive ? QStringLiteral("可拖拽位置") : QStringLiteral("鼠标穿透");
    case LyricsPresentationMode::menuBar:
        return QStringLiteral("总宽度 ") + whole(inputs.trayDisplayedWidth)
            + (inputs.trayShowsControls ? QStringLiteral(" pt · 菜单含播控") : QStringLiteral(" pt"));
    }
    return {};
}

QString MusicLyricsModePreview::badgeSymbol(const Inputs &inputs)
{
    // Follows the same inputs as `badgeText()`, so in desktop mode symbol and words change
    // together with the dragging switch.
    switch (inputs.mode) {
    case LyricsPresentationMode::capsule: return QStringLiteral("capsule.portrait.fill");
    case LyricsPresentationMode::desktop:
        return inputs.desktopInteractive ? QStringLiteral("hand.draw.fill")
                                         : QStringLiteral("cursorarrow.click.badge.clock");
    case LyricsPresentationMode::menuBar: return QStringLiteral("menubar.rectangle");
    }
    return {};
}

QString MusicLyricsModePreview::firstSampleLine()
{
    // Used by both the capsule and the tray label, so the two modes show the same line.
    return QStringLiteral("街灯一盏盏亮起来了");
}

QString MusicLyricsModePreview::secondSampleLine()
{
    return QStringLiteral("晚风吹过安静路口");
}

SettingsLayoutTier MusicLyricsModePreview::layoutTier() const
{
    // Looked up at each call and not stored, so a new tier takes effect at the next placement or
    // paint.
    return SettingsEnvironment::layoutTier(this);
}

QSize MusicLyricsModePreview::sizeHint() const
{
    // `height` without brackets is the class's own fixed value and hides `QWidget::height()`;
    // `width()` in this class is the widget's real width.
    return QSize(480, int(height));
}

QSize MusicLyricsModePreview::minimumSizeHint() const
{
    return QSize(200, int(height));
}

QRectF MusicLyricsModePreview::capsuleRect() const
{
    const double w = drawnCapsuleWidth(m_inputs.capsuleWidth, layoutTier());
    // Centred and flush with the top edge, over the menu bar.
    return QRectF((width() - w) / 2, 0, w, capsuleHeight);
}

QRectF MusicLyricsModePreview::trayItemRect() const
{
    const double w = drawnTrayWidth(m_inputs.trayDisplayedWidth, layoutTier());
    const QFont status = fontOf(9, QFont::Medium);
    // Repeats what `paintSampleMenuBar()` draws for the tray bar: Wi-Fi 9, gap 6, battery 9, gap
    // 6, clock. Font and gap must match those in `paintTrayBar()`, or the item runs into the
    // symbols or drifts away from them.
    const double statusWidth = 9 + 6 + 9 + 6 + textWidth(QStringLiteral("14:30"), status);
    // The right edge is fixed, 8 before the Wi-Fi symbol, so a wider label grows to the left.
    const double right = width() - 12 - statusWidth - 8;
    return QRectF(right - w, (trayBarHeight - trayItemHeight) / 2, w, trayItemHeight);
}

QRectF MusicLyricsModePreview::lyricsBlockRect() const
{
    const QSizeF sample(120, m_inputs.desktopLineCount == DesktopLyricsLineCount::three ? 64.8 : 108);
    // Five on each side between lyrics and dashed frame, so a sample of 120 × 64.8 gets a block of
    // 130 × 74.8; `placeSample()` takes the five off again.
    const QSizeF block(sample.width() + 10, sample.height() + 10);
    const Qt::Alignment a = lyricsAlignment(m_inputs.desktopPosition);
    double x = 14;
    if (a & Qt::AlignHCenter)
        x = (width() - block.width()) / 2;
    else if (a & Qt::AlignRight)
        x = width() - 14 - block.width();
    // At the top the block starts 4 below the 20-high menu bar. At the bottom it ends 28 above the
    // edge, just clear of the dock, which reaches up 6 + 21 = 27.
    const double y = (a & Qt::AlignTop) ? 24 : height - 28 - block.height();
    return QRectF(QPointF(x, y), block);
}

QRectF MusicLyricsModePreview::badgeRect() const
{
    const QFont font = fontOf(10, QFont::Medium);
    // Margin 8, symbol 9, gap 4.5, text, margin 8: the same steps `paintBadge()` walks through, so
    // change both together.
    const double w = 8 + 9 + 4.5 + textWidth(badgeText(m_inputs), font) + 8;
    Qt::Alignment corner = Qt::AlignBottom | Qt::AlignRight;
    double top = 10;
    // Capsule and tray label sit at the top, so their badge stays at the bottom right. In desktop
    // mode it has to avoid the lyrics, and a badge at the top begins 6 below the menu bar.
    if (m_inputs.mode == LyricsPresentationMode::desktop) {
        corner = desktopBadgeCorner(m_inputs.desktopPosition);
        top = 26;
    }
    const double x = (corner & Qt::AlignLeft) ? 10 : width() - 10 - w;
    const double y = (corner & Qt::AlignTop) ? top : height - 10 - badgeHeight;
    return QRectF(x, y, w, badgeHeight);
}

void MusicLyricsModePreview::placeSample()
{
    const bool desktop = m_inputs.mode == LyricsPresentationMode::desktop;
    m_sample->setVisible(desktop);
    // While hidden, the child keeps its old lines, colours and place; they are set again when
    // desktop mode returns, as a change of inputs leads back here.
    if (!desktop)
        return;
    m_sample->setLineCount(m_inputs.desktopLineCount);
    m_sample->setUsesDarkText(isLightScheme());
    const QRectF block = lyricsBlockRect().adjusted(5, 5, -5, -5);
    // The height is rounded up, 64.8 to 65, so that the last line is not cut.
    m_sample->setGeometry(QRect(qRound(block.x()), qRound(block.y()), 120, int(std::ceil(block.height()))));
}

void MusicLyricsModePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centred and right-aligned blocks depend on the width, so the child must move with it.
    placeSample();
}

bool MusicLyricsModePreview::event(QEvent *event)
{
    // Tier and colour scheme come from the environment and not from the inputs, so `setInputs()`
    // would not notice their change. The event still goes on to `QWidget`.
    if (event->type() == KitEnvironment::changeEventType()) {
        placeSample();
        update();
    }
    return QWidget::event(event);
}

const QImage &MusicLyricsModePreview::base(double dpr)
{
    const bool light = isLightScheme();
    const ColorScheme scheme = KitStyle::of(this).colorScheme;
    const QSize pixels(qRound(width() * dpr), qRound(height * dpr));
    // The picture is reused while pixel size, light or dark backdrop, mode and colour scheme are
    // the same. The device pixel ratio counts through the pixel size. Anything new that is painted
    // below and can vary needs its own part in this test.
    if (m_baseSize == pixels && m_baseLight == light && m_baseMode == m_inputs.mode && m_baseScheme == scheme
        && !m_base.isNull())
        return m_base;
    m_baseScheme = scheme;
    m_baseSize = pixels;
    m_baseLight = light;
    m_baseMode = m_inputs.mode;
    m_base = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that drawing uses the widget's units: at a ratio of 2, a
    // widget 480 wide gets an image of 960 pixels but is still painted from 0 to 480.
    m_base.setDevicePixelRatio(dpr);
    // A new `QImage` holds undefined pixels, and those outside the rounded clip are not painted
    // later.
    m_base.fill(Qt::transparent);
    QPainter p(&m_base);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0, 0, width(), height);
    p.setClipPath(Painting::continuousRoundedRect(r, cornerRadius));
    paintBackdrop(p, light);
    if (m_inputs.mode == LyricsPresentationMode::menuBar)
        paintTrayBar(p);
    else
        paintStandardBar(p, light);
    // The border follows the clip's own curve and would be thinned by it, so the clip ends first.
    p.setClipping(false);
    Painting::strokeInside(p, r, cornerRadius, AppColor::border().opacity(0.85).resolve(this), 0.6);
    return m_base;
}

void MusicLyricsModePreview::paintBackdrop(QPainter &p, bool light) const
{
    const QRectF r(0, 0, width(), height);
    // An opaque ground for the translucent wallpaper, which lets much of it through in the light
    // case.
    p.fillRect(r, light ? srgbColor(0.88, 0.91, 0.94) : srgbColor(0.05, 0.09, 0.15));

    // The wallpaper, painted: a dusk sky with two soft glows and two ridges,
    // drawn 1.16 × about the centre at 14 % (light) or 80 %.
    p.save();
    p.setOpacity(light ? 0.14 : 0.80);
    // Moves the centre to the origin, scales and moves back. Each side ends up 8 % beyond the
    // picture, where the clip set in `base()` cuts it.
    p.translate(r.center());
    p.scale(1.16, 1.16);
    p.translate(-r.center());
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, srgbColor(0.16, 0.22, 0.46));
    sky.setColorAt(0.55, srgbColor(0.42, 0.30, 0.58));
    sky.setColorAt(1, srgbColor(0.93, 0.55, 0.45));
    p.fillRect(r, sky);
    // Both glows can fill the whole rectangle: beyond its radius a gradient goes on with its last
    // colour, which is fully transparent here.
    QRadialGradient glow(QPointF(r.width() * 0.72, r.height() * 0.62), r.width() * 0.35);
    glow.setColorAt(0, srgbColor(1.0, 0.80, 0.55, 0.75));
    glow.setColorAt(1, srgbColor(1.0, 0.80, 0.55, 0.0));
    p.fillRect(r, glow);
    QRadialGradient cool(QPointF(r.width() * 0.2, r.height() * 0.2), r.width() * 0.3);
    cool.setColorAt(0, srgbColor(0.45, 0.70, 1.0, 0.45));
    cool.setColorAt(1, srgbColor(0.45, 0.70, 1.0, 0.0));
    p.fillRect(r, cool);
    // The far ridge goes first so that the near one overlaps it. Both curves run down to the
    // bottom corners, which makes them closed areas to fill.
    QPainterPath far;
    far.moveTo(r.left(), r.height() * 0.78);
    far.cubicTo(r.width() * 0.25, r.height() * 0.60, r.width() * 0.45, r.height() * 0.84, r.width() * 0.65,
                r.height() * 0.70);
    far.cubicTo(r.width() * 0.80, r.height() * 0.62, r.width() * 0.92, r.height() * 0.74, r.right(),
                r.height() * 0.68);
    far.lineTo(r.bottomRight());
    far.lineTo(r.bottomLeft());
    p.fillPath(far, srgbColor(0.20, 0.16, 0.34, 0.85));
    QPainterPath near;
    near.moveTo(r.left(), r.height() * 0.92);
    near.cubicTo(r.width() * 0.3, r.height() * 0.78, r.width() * 0.6, r.height() * 0.98, r.right(),
                 r.height() * 0.84);
    near.lineTo(r.bottomRight());
    near.lineTo(r.bottomLeft());
    p.fillPath(near, srgbColor(0.10, 0.08, 0.20, 0.9));
    p.restore();

    // The dock, centred at the bottom.
    const double iconSize = 14;
    // Four icons of 14, three gaps of 5 and 3.5 at either end make 78. The height of 21 is what
    // the bottom margin in `lyricsBlockRect()` allows for.
    const double dockWidth = 4 * iconSize + 3 * 5 + 7;
    const double dockHeight = iconSize + 7;
    const QRectF dock((r.width() - dockWidth) / 2, r.height() - 6 - dockHeight, dockWidth, dockHeight);
    p.fillPath(Painting::continuousRoundedRect(dock, 6), whiteColor(light ? 0.55 : 0.14));
    Painting::strokeInside(p, dock, 6, whiteColor(0.16), 0.5);
    const struct {
        const char *symbol;
        QColor color;
    } icons[] = {{"folder.fill", systemBlue()}, {"safari", systemCyan()}, {"music.note", red()},
                 {"gearshape.fill", systemGray()}};
    double x = dock.left() + 3.5;
    for (const auto &icon : icons) {
        const QRectF tile(x, dock.top() + 3.5, iconSize, iconSize);
        p.fillPath(Painting::continuousRoundedRect(tile, 3.5), icon.color);
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(8, tile.center()), QString::fromLatin1(icon.symbol),
                              Qt::white);
        x += iconSize + 5;
    }
}

void MusicLyricsModePreview::paintStandardBar(QPainter &painter, bool light) const
{
    // Used for capsule and desktop mode. The result lands in the cached picture, so it may depend
    // on `light` but not on inputs such as widths or font size.
    const QColor fg = light ? blackColor(0.76) : whiteColor(0.90);
    const QFont medium = fontOf(9, QFont::Medium);
    paintSampleMenuBar(painter, width(),
                       {.height = standardBarHeight,
                        .fill = light ? whiteColor(0.42) : blackColor(0.32),
                        .hairline = light ? blackColor(0.08) : whiteColor(0.08),
                        .foreground = fg,
                        .logoSize = 9,
                        .appFont = fontOf(9, QFont::DemiBold),
                        .menuFont = medium,
                        .menuOpacity = 0.8,
                        .menus = {QStringLiteral("文件")},
                        .statusFont = medium,
                        .statusColor = fg,
                        .statusGap = 7});
}

void MusicLyricsModePreview::paintCapsule(QPainter &painter) const
{
    const QRectF body = capsuleRect();
    // Square top corners, bottom corners of radius 13.
    const double radius = 13;
    // Shared by fill and outline, which differ in box and radius. The control point of each curve
    // is the corner itself.
    const auto shapeOf = [](const QRectF &box, double r) {
        QPainterPath shape;
        shape.moveTo(box.topLeft());
        shape.lineTo(box.topRight());
        shape.lineTo(box.right(), box.bottom() - r);
        shape.quadTo(box.bottomRight(), QPointF(box.right() - r, box.bottom()));
        shape.lineTo(box.left() + r, box.bottom());
        shape.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - r));
        shape.closeSubpath();
        return shape;
    };
    // The shadow goes under the fill, which covers its inner part.
    Painting::drawShadow(painter, body, radius, {blackColor(0.35), 8, QPointF(0, 3)});
    painter.fillPath(shapeOf(body, radius), srgbColor(0.04, 0.045, 0.055));
    // The 0.6 outline inside the shape (its top edge lies above the picture).
    painter.strokePath(shapeOf(body.adjusted(0.3, -1, -0.3, -0.3), radius - 0.3), QPen(whiteColor(0.10), 0.6));

    const QFont font = fontOf(m_inputs.capsuleFontSize, QFont::DemiBold);
    const double cy = body.center().y();
    const QRectF row = body.adjusted(11, 0, -11, 0);
    const double cameraSpan = 8 + 7.5 + 8;
    // Either side of the camera gets the same width, less a gap of 8. A capsule 339 wide has a row
    // of 317, so each half is (317 - 23.5 - 16) / 2 = 138.75; the floor of 0 guards against a row
    // too narrow for the camera.
    const double half = std::max(0.0, (row.width() - cameraSpan - 2 * 8) / 2);
    // Left part: tile and the first line, against the camera.
    const QRectF left(row.left(), body.top(), half, body.height());
    const double tile = 17;
    // What tile and gap leave over: in a half of 138.75 the line may take 115.75 and is elided
    // beyond that.
    const double firstWidth = std::min(textWidth(firstSampleLine(), font), std::max(0.0, half - tile - 6));
    // Tile and text are pushed right to end at the camera side; a long line stops the tile at the
    // left edge of its half.
    const double tileX = std::max(left.left(), left.right() - firstWidth - 6 - tile);
    const QRectF tileRect(tileX, cy - tile / 2, tile, tile);
    painter.fillPath(Painting::continuousRoundedRect(tileRect, 4), red());
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(8.5, tileRect.center()), QStringLiteral("music.note"),
                          Qt::white);
    drawText(painter, QRectF(tileRect.right() + 6, body.top(), left.right() - tileRect.right() - 6, body.height()),
             firstSampleLine(), font, AppColor::lyricsGreen());
    // The camera in the centre.
    const QPointF centre(row.left() + half + 8 + 8 + 3.75, cy);
    painter.setPen(Qt::NoPen);
    painter.setBrush(srgbColor(0.12, 0.14, 0.20));
    painter.drawEllipse(centre, 3.75, 3.75);
    painter.setBrush(srgbColor(0.24, 0.44, 0.72, 0.65));
    painter.drawEllipse(centre, 1.25, 1.25);
    // Right part: the second line from the camera on.
    const QRectF right(row.right() - half, body.top(), half, body.height());
    drawText(painter, right, secondSampleLine(), font, whiteColor(0.78));
}

void MusicLyricsModePreview::paintTrayBar(QPainter &painter) const
{
    // Takes no `light` flag because the light backdrop belongs to desktop mode, so these colours
    // are for a dark one.
    paintSampleMenuBar(painter, width(),
                       {.height = trayBarHeight,
                        .fill = blackColor(0.36),
                        .hairline = whiteColor(0.10),
                        .foreground = whiteColor(0.90),
                        .logoSize = 9.5,
                        .appFont = fontOf(9.5, QFont::DemiBold),
                        .menuFont = fontOf(9.5, QFont::Normal),
                        .menuOpacity = 0.82,
                        .menus = {QStringLiteral("文件"), QStringLiteral("编辑")},
                        .statusFont = fontOf(9, QFont::Medium),
                        .statusColor = whiteColor(0.88),
                        .statusGap = 6});
}

void MusicLyricsModePreview::paintTray(QPainter &painter) const
{
    // The tray label at its width; with controls, a small marker that its
    // menu holds them.
    const double cy = trayBarHeight / 2;
    const QRectF item = trayItemRect();
    painter.fillPath(Painting::continuousRoundedRect(item, 4.5), whiteColor(0.14));
    Painting::strokeInside(painter, item, 4.5, whiteColor(0.22), 0.6);
    QRectF text = item.adjusted(7, 0, -7, 0);
    if (m_inputs.trayShowsControls) {
        const double marker = 7.5;
        SymbolRegistry::paint(painter, QRectF(text.right() - marker, cy - marker / 2, marker, marker),
                              QStringLiteral("chevron.down"), whiteColor(0.84));
        // The marker takes 7.5 + 6 from the text and not from the item: in a label 110 wide the
        // line has 96 without controls and 82.5 with them.
        text.setRight(text.right() - marker - 6);
    }
    drawText(painter, text, firstSampleLine(), fontOf(10.5, QFont::Medium), whiteColor(0.95));
}

void MusicLyricsModePreview::paintDashedFrame(QPainter &painter, bool light) const
{
    const QRectF frame = lyricsBlockRect();
    const double lineWidth = 0.75;
    QPen pen(withOpacity(light ? blackColor(0.76) : whiteColor(0.90), 0.52), lineWidth);
    // Qt measures dashes in pen widths: 3 on, 2 off.
    pen.setDashPattern({3 / lineWidth, 2 / lineWidth});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the line, 0.375, and the radius
    // shrinks to 6.625; the stroke then stays inside the block.
    const QRectF inset = frame.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.drawPath(Painting::continuousRoundedRect(inset, 7 - lineWidth / 2));
}

void MusicLyricsModePreview::paintBadge(QPainter &painter, bool light) const
{
    const QRectF badge = badgeRect();
    painter.fillPath(Painting::capsule(badge), light ? whiteColor(0.78) : blackColor(0.46));
    Painting::strokeCapsuleInside(painter, badge, light ? blackColor(0.08) : whiteColor(0.14), 0.5);
    const QColor fg = light ? blackColor(0.76) : whiteColor(0.90);
    const double cy = badge.center().y();
    double x = drawSymbol(painter, badge.left() + 8, cy, 9, badgeSymbol(m_inputs), fg) + 4.5;
    // Ends at the right margin plus one spare pixel, so the text that `badgeRect()` measured is
    // shown without an ellipsis.
    drawText(painter, QRectF(x, badge.top(), badge.right() - 8 - x + 1, badge.height()), badgeText(m_inputs),
             fontOf(10, QFont::Medium), fg);
}

void MusicLyricsModePreview::paintEvent(QPaintEvent *)
{
    ++m_paintCount;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The image carries its pixel ratio, so it is drawn at the widget's size and not at its pixel
    // size.
    painter.drawImage(QPointF(0, 0), base(devicePixelRatioF()));
    // What moves with the settings lies inside the rounded frame.
    const bool light = isLightScheme();
    switch (m_inputs.mode) {
    case LyricsPresentationMode::capsule: paintCapsule(painter); break;
    case LyricsPresentationMode::desktop:
        // The lyrics are missing here on purpose: Qt paints the child view after its parent, so
        // they appear on top of this frame.
        if (showsDashedFrame())
            paintDashedFrame(painter, light);
        break;
    case LyricsPresentationMode::menuBar: paintTray(painter); break;
    }
    // Painted after the mode's figure, so the badge stays readable where the two meet.
    paintBadge(painter, light);
}
