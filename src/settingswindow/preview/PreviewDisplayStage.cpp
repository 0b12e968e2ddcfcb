/*
 * Lays out and paints the simulated laptop screen behind the island canvas. Changes of size,
 * settings, tab, capsule, notch or wallpaper go through relayout, which recomputes the shared
 * layout, places the canvas and asks for a repaint. Painting then brings two cached pixmaps up to
 * date, the bezel and the screen contents, and draws them; the canvas is a child widget and
 * appears above them. A phase change only repaints, since it alters the gap in the menu bar but
 * not the layout.
 */
#include "settingswindow/preview/PreviewDisplayStage.h"

#include "core/settings/IslandSettings.h"
#include "island/model/IslandViewModel.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/WidgetPlacement.h"
#include "settingswindow/preview/HomeIslandPreviewSession.h"
#include "settingswindow/preview/HomeIslandSimulationCanvas.h"
#include "status/SideStatusContext.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QList>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Margin around the bezel inside its pixmap, so that the shadow is not cut off. The pixmap grows
// by it on each side and paintEvent moves the drawing back by the same amount; the two must stay
// equal.
constexpr double bezelShadowRoom = 18;

// A rounded rectangle with its own top and bottom corner radii.
QPainterPath roundedRect(const QRectF &r, double top, double bottom)
{
    // Each corner is one quadratic curve with the corner point as its control point. The top and
    // bottom radii together must not exceed the height, nor twice either one the width, or the
    // edges cross.
    QPainterPath path;
    path.moveTo(r.left() + top, r.top());
    path.lineTo(r.right() - top, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + top);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.quadTo(r.right(), r.bottom(), r.right() - bottom, r.bottom());
    path.lineTo(r.left() + bottom, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottom);
    path.lineTo(r.left(), r.top() + top);
    path.quadTo(r.left(), r.top(), r.left() + top, r.top());
    path.closeSubpath();
    return path;
}

// The menu bar's texts are fixed, so digit widths never change: the
// standard font serves for the "monospaced digits" ones too.
QFont menuFont(double size, QFont::Weight weight, bool monospacedDigits = false)
{
    Q_UNUSED(monospacedDigits);
    return AppFonts::font(size, weight);
}

// Draws `text` at x, vertically centred in a bar `height` high; returns its width.
double drawText(QPainter &painter, double x, double height, const QString &text, const QFont &font)
{
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    // The box is one unit wider than the measured text, which leaves slack for rounding at the
    // last glyph; the returned width leaves that unit out, so the spacing of the items is not
    // affected.
    painter.drawText(QRectF(x, 0, width + 1, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    return width;
}

} // namespace

// Takes the canvas as a child, so Qt deletes it with the stage. The battery percent is read once,
// cut to a whole number, with 90 when the sample has none. No layout happens here; the first comes
// with the first resize or change signal.
PreviewDisplayStage::PreviewDisplayStage(HomeIslandPreviewSession &session, HomeIslandSimulationCanvas *canvas,
                                         const SideStatusContext &sampleContext, QWidget *parent)
    : QWidget(parent), m_session(session), m_canvas(canvas),
      m_batteryPercent(int(sampleContext.battery.percent.value_or(90)))
{
    setObjectName(QStringLiteral("previewDisplayStage"));
    m_canvas->setParent(this);
    IslandViewModel &vm = session.viewModel();
    connect(&vm, &IslandViewModel::selectedTopTabChanged, this, &PreviewDisplayStage::relayout);
    connect(&vm.capsule(), &IslandCompactCapsule::compactCapsuleSizeChanged, this, &PreviewDisplayStage::relayout);
    // The menu bar leaves out what the open island covers.
    connect(&vm, &IslandViewModel::presentationPhaseChanged, this, qOverload<>(&QWidget::update));
    connect(&session, &HomeIslandPreviewSession::simulatesNotchChanged, this, &PreviewDisplayStage::relayout);
    connect(&session, &HomeIslandPreviewSession::desktopWallpaperChanged, this, &PreviewDisplayStage::relayout);
    connect(&session.settings(), &IslandSettings::changed, this, &PreviewDisplayStage::relayout);
}

QRectF PreviewDisplayStage::bezelRect() const
{
    // Centred across the widget but fixed 2 below its top edge: a stage 500 wide in a widget of
    // 600 starts at x = 50.
    return QRectF((width() - m_layout.stageWidth) / 2, 2, m_layout.stageWidth, m_layout.stageHeight);
}

QRectF PreviewDisplayStage::screenRect() const
{
    const QRectF bezel = bezelRect();
    return QRectF(bezel.left() + PreviewGeometry::bezelInset, bezel.top() + PreviewGeometry::bezelInset,
                  m_layout.screenWidth, m_layout.screenHeight);
}

void PreviewDisplayStage::setContentOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    // The dimming has two halves: the canvas fades the island, and paintEvent applies the same
    // opacity to the cached pixmaps without redrawing them.
    m_canvas->setContentOpacity(opacity);
    update();
}

void PreviewDisplayStage::relayout()
{
    IslandViewModel &vm = m_session.viewModel();
    // The size comes from the settings and the selected tab, not from the current phase, so the
    // scale holds still while the island opens and closes.
    const QSizeF island = PreviewGeometry::measuredIslandSize(m_session.settings(), vm.selectedTopTab());
    m_layout = PreviewGeometry::stageLayout(size(), island, m_session.simulatesNotch(),
                                            vm.capsule().compactCapsuleSize().width());
    const QRectF screen = screenRect();
    // Rounds outward to whole pixels, then cuts to the widget: a screen from x = 10.4 to 110.6
    // gives a canvas from 10 to 111.
    const QRect canvasFrame = screen.toAlignedRect().intersected(rect());
    placeWidget(m_canvas, canvasFrame);
    // Placing the canvas may already have updated its scene rectangle with the old scale;
    // setLayout puts that right, and is skipped when nothing it depends on has changed.
    if (m_canvas->canvasWidth() != m_layout.canvasWidth || m_canvas->canvasHeight() != m_layout.canvasHeight
        || m_canvas->scale() != m_layout.scale)
        m_canvas->setLayout(m_layout.canvasWidth, m_layout.canvasHeight, m_layout.scale);
    update();
}

void PreviewDisplayStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool PreviewDisplayStage::event(QEvent *event)
{
    // A repaint is enough for a change of appearance: rebuildBezel compares the dark flag itself
    // and redraws only if it differs.
    if (event->type() == KitEnvironment::changeEventType())
        update();
    return QWidget::event(event);
}

void PreviewDisplayStage::rebuildBezel(qreal dpr)
{
    const KitStyle style = KitStyle::of(this);
    const QSizeF size(m_layout.stageWidth, m_layout.stageHeight);
    // Everything the drawing below depends on must be in this test and be stored after it; an
    // input left out would leave a stale bezel on screen.
    if (!m_bezel.isNull() && m_bezelSize == size && m_bezelDark == style.isDark() && m_bezelDpr == dpr)
        return;
    m_bezelSize = size;
    m_bezelDark = style.isDark();
    m_bezelDpr = dpr;
    const QSizeF total = size + QSizeF(2 * bezelShadowRoom, 2 * bezelShadowRoom);
    // The pixmap is sized in device pixels but painted in logical units. A stage of 500 × 300 at
    // ratio 2 becomes 536 × 336 with its margins, hence 1072 × 672 pixels.
    QPixmap pixmap((total * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(bezelShadowRoom, bezelShadowRoom, size.width(), size.height());
    Painting::drawShadow(painter, r, 12,
                         Painting::Shadow{blackColor(style.isDark() ? 0.34f : 0.12f), 8, QPointF(0, 3)});
    const QPainterPath shape = roundedRect(r, 16, 8);
    painter.fillPath(shape, QColor::fromRgbF(0.05f, 0.055f, 0.065f));
    QLinearGradient rim(r.topLeft(), r.bottomLeft());
    rim.setColorAt(0, whiteColor(style.isDark() ? 0.24f : 0.68f));
    rim.setColorAt(0.5, QColor::fromRgbF(0.52f, 0.55f, 0.6f, 0.45f));
    rim.setColorAt(1, blackColor(0.35));
    painter.setPen(QPen(QBrush(rim), 1.4));
    // The rim is inset by half its 1.4 pen width, and the radii 16 and 8 shrink by the same 0.7,
    // so the outer edge of the stroke follows the edge of the filled shape.
    painter.drawPath(roundedRect(r.adjusted(0.7, 0.7, -0.7, -0.7), 15.3, 7.3));
    painter.end();
    m_bezel = pixmap;
}

double PreviewDisplayStage::islandGapNow() const
{
    // The shell already covers the bar while it opens and still does while its content hides, so
    // these phases share one gap.
    switch (m_session.viewModel().presentationPhase()) {
    case IslandPresentationPhase::expandingShell:
    case IslandPresentationPhase::loadingContent:
    case IslandPresentationPhase::expanded:
    case IslandPresentationPhase::hidingContent:
        return m_layout.openIslandGap;
    case IslandPresentationPhase::collapsed:
    case IslandPresentationPhase::collapsingShell:
        break;
    }
    return 0;
}

void PreviewDisplayStage::rebuildStatic(qreal dpr)
{
    const PreviewWallpaperBackdrop backdrop(m_session.desktopWallpaper(), m_layout.screenWidth, m_layout.screenHeight);
    const double islandGap = islandGapNow();
    // The backdrop is the only part of this test that takes in the picture and the screen size.
    // The gaps are compared with the ones last drawn, not last seen, so small steps add up: from
    // 180.0, a gap of 180.2 keeps the pixmap and 180.4 redraws it. The battery percent is absent
    // because it never changes after construction.
    if (!m_static.isNull() && backdrop == m_backdrop && std::abs(m_staticGap - m_layout.notchGap) < 0.25
        && std::abs(m_staticIslandGap - islandGap) < 0.25 && m_staticDpr == dpr)
        return;
    m_backdrop = backdrop;
    m_staticGap = m_layout.notchGap;
    m_staticIslandGap = islandGap;
    m_staticDpr = dpr;
    const QSizeF size(m_layout.screenWidth, m_layout.screenHeight);
    QPixmap pixmap((size * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the backdrop, the bar and the sheen inside the rounded screen; the corners outside
    // stay transparent and show the bezel below.
    painter.setClipPath(roundedRect(QRectF(QPointF(), size), 12, 6));
    backdrop.paint(painter);
    paintMenuBar(painter, size.width(), m_layout.notchGap, m_batteryPercent, islandGap);
    QLinearGradient sheen(QPointF(0, 0), QPointF(size.width(), size.height()));
    sheen.setColorAt(0, whiteColor(0.06));
    sheen.setColorAt(0.24, whiteColor(0.01));
    // The sheen runs from the top left corner and has faded out at 0.56 of the diagonal; past its
    // last stop the gradient stays fully transparent.
    sheen.setColorAt(0.56, whiteColor(0));
    painter.fillRect(QRectF(QPointF(), size), sheen);
    painter.end();
    m_static = pixmap;
}

void PreviewDisplayStage::paintEvent(QPaintEvent *)
{
    // Without a laid-out stage there is nothing to draw, and the pixmaps would have no usable
    // size.
    if (m_layout.stageWidth <= 0)
        return;
    QPainter painter(this);
    // Cached at the pixel ratio of what is painted on (a screen, or an image
    // the window is rendered into), so drawing them never rescales.
    const qreal dpr = std::max({painter.device()->devicePixelRatioF(),
                                std::abs(painter.deviceTransform().m11()), qreal(1)});
    // Both caches are checked on each paint, so a move to a screen with another pixel ratio
    // redraws them without a signal of its own.
    rebuildBezel(dpr);
    rebuildStatic(dpr);
    painter.setOpacity(m_opacity);
    const QRectF bezel = bezelRect();
    painter.drawPixmap(bezel.topLeft() - QPointF(bezelShadowRoom, bezelShadowRoom), m_bezel);
    painter.drawPixmap(screenRect().topLeft(), m_static);
}

void PreviewDisplayStage::paintMenuBar(QPainter &painter, double width, double notchGap, int batteryPercent,
                                       double islandGap)
{
    const double height = PreviewGeometry::menuBarHeight;
    const double side = PreviewGeometry::menuBarSideWidth(width, notchGap);
    // The room is measured from each outer edge. With a width of 600 and a room of 200, left items
    // must end by x = 200 and right items must start at 400 or later.
    const double room = PreviewGeometry::menuBarItemRoom(width, notchGap, islandGap);
    painter.save();
    painter.fillRect(QRectF(0, 0, width, height), blackColor(0.36));
    painter.fillRect(QRectF(0, height - 0.5, width, 0.5), whiteColor(0.1));
    const QColor ink = whiteColor(0.9);
    painter.setPen(ink);

    // Left group, from the leading edge, clipped to its side; an item that
    // would reach beyond its room is left out with the ones after it.
    painter.save();
    // Replaces the caller's clip until the restore. The items begin 14 from the edge, beyond the
    // corner radius of 12 that rebuildStatic clips to.
    painter.setClipRect(QRectF(0, 0, std::min(side, width), height));
    double x = 14;
    const QFont appFont = menuFont(10.5, QFont::Bold);
    const QFont titleFont = menuFont(10.5, QFont::Medium);
    if (x + 10.5 <= room) {
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10.5, QPointF(x + 5.25, height / 2)),
                              QStringLiteral("apple.logo"), ink);
        // The logo's width plus a gap of 11, so the first title starts at 35.5.
        x += 10.5 + 11;
        const QList<std::pair<QString, const QFont *>> titles = {
            {QStringLiteral("Tarrowin"), &appFont}, {QStringLiteral("文件"), &titleFont},
            {QStringLiteral("编辑"), &titleFont},  {QStringLiteral("查看"), &titleFont},
            {QStringLiteral("窗口"), &titleFont}};
        for (const auto &[title, font] : titles) {
            // Measured with the font that draws it, so the test matches the result. The loop stops
            // instead of skipping, or a shorter title further on could take the place of a missing
            // one.
            if (x + QFontMetricsF(*font).horizontalAdvance(title) > room)
                break;
            x += drawText(painter, x, height, title, *font) + 11;
        }
    }
    painter.restore();

    // Right group, laid out from the trailing edge, clipped to its side;
    // likewise whole items only.
    painter.save();
    painter.setClipRect(QRectF(std::max(width - side, 0.0), 0, std::min(side, width), height));
    const double limit = width - room;
    const QFont clockFont = menuFont(10, QFont::Medium, true);
    const QFont percentFont = menuFont(9.5, QFont::Medium, true);
    const QString clock = QStringLiteral("周四 14:30");
    const QString percent = QStringLiteral("%1%").arg(batteryPercent);
    // The left edge of what is drawn so far; each item moves it left by its gap and its own width.
    // With a limit of 400 it starts at 586, a clock 52 wide takes it to 534, and the two symbols,
    // 18.5 each, to 515.5 and 497.
    double right = width - 14;
    const double clockWidth = QFontMetricsF(clockFont).horizontalAdvance(clock);
    const bool clockFits = right - clockWidth >= limit;
    if (clockFits) {
        right -= clockWidth;
        drawText(painter, right, height, clock, clockFont);
    }
    // Carries a failure along: once one item has no room, those further left are dropped too, even
    // if they are narrower.
    bool fits = clockFits;
    for (const QString &symbol : {QStringLiteral("magnifyingglass"), QStringLiteral("wifi")}) {
        fits = fits && right - 9 - 9.5 >= limit;
        if (!fits)
            break;
        right -= 9 + 9.5;
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(right + 4.75, height / 2)),
                              symbol, ink);
    }
    // The battery: its percent and symbol together.
    const double percentWidth = QFontMetricsF(percentFont).horizontalAdvance(percent);
    // Tested as one sum, so that the symbol never appears without its number. From 497 with a
    // percent 24 wide, the pair would start at 450.5, which a limit of 400 allows.
    if (fits && right - 9 - 10.5 - 3 - percentWidth >= limit) {
        right -= 9 + 10.5;
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10.5, QPointF(right + 5.25, height / 2)),
                              QStringLiteral("battery.75percent"), ink);
        right -= 3 + percentWidth;
        drawText(painter, right, height, percent, percentFont);
    }
    // The first restore ends the clip of the right group, the second gives the caller its painter
    // back as it was; rebuildStatic needs its rounded clip again for the sheen it paints next.
    painter.restore();
    painter.restore();
}
