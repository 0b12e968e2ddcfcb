/*
 * Pins the look of the kit's surfaces and icon badges: fills, rims and shadows by kind and style,
 * the grain tile's bytes, and the tones and sizes of badges. Most checks call the style functions
 * directly with a KitStyle from styleWith; others paint into an image or grab a shown window and
 * sample pixels. The shadow test also follows the separate caster widgets through moving, hiding
 * and deleting their card. The badge tone cache is shared between tests, so the tone tests clear
 * it before they start.
 */
#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/LayoutCheck.h"

#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/KitEnvironment.h"

namespace {

// Fields not named here keep KitStyle's defaults. The flags are positional: transparency first,
// then contrast.
KitStyle styleWith(ColorScheme scheme, bool reduceTransparency = false, bool increaseContrast = false)
{
    KitStyle s;
    s.colorScheme = scheme;
    s.reduceTransparency = reduceTransparency;
    s.increaseContrast = increaseContrast;
    return s;
}

// A brush that is not solid yields an invalid colour, so a gradient fails the comparison instead
// of passing on the brush's own colour.
QColor solidColorOf(const QBrush &brush)
{
    return brush.style() == Qt::SolidPattern ? brush.color() : QColor();
}

TEST(AppSurfaceLook, FillPerKindSchemeAndTransparency)
{
    const QRectF rect(0, 0, 100, 40);
    // Elevated: a gradient, or the solid surface with reduce transparency.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QBrush gradient = AppSurface::fill(AppSurfaceKind::elevated, rect, styleWith(scheme));
        // Must stop the test on failure: gradient() returns null for a brush without a gradient,
        // and the next line dereferences it.
        ASSERT_EQ(gradient.style(), Qt::LinearGradientPattern);
        const QGradientStops stops = gradient.gradient()->stops();
        ASSERT_EQ(stops.size(), 2);
        const QColor top = scheme == ColorScheme::dark ? srgbColor(0.178, 0.182, 0.194) : whiteColor();
        const QColor bottom = scheme == ColorScheme::dark ? srgbColor(0.154, 0.158, 0.168) : srgbColor(0.990, 0.989, 0.985);
        EXPECT_EQ(stops.first().second, top);
        EXPECT_EQ(stops.last().second, bottom);

        EXPECT_EQ(solidColorOf(AppSurface::fill(AppSurfaceKind::elevated, rect, styleWith(scheme, true))),
                  AppColor::solidSurface().resolve(scheme));
        // Inset and island are solid even without reduce transparency, and the island has one
        // colour for both schemes.
        EXPECT_EQ(solidColorOf(AppSurface::fill(AppSurfaceKind::inset, rect, styleWith(scheme))),
                  AppColor::controlFill().resolve(scheme));
        EXPECT_EQ(solidColorOf(AppSurface::fill(AppSurfaceKind::island, rect, styleWith(scheme))),
                  AppColor::islandSurface());
    }
}

TEST(AppSurfaceLook, RimWidthsAndShadows)
{
    struct Case {
        AppSurfaceKind kind;
        double rim;
        bool shadow;
    };
    const Case cases[] = {
        {AppSurfaceKind::elevated, 0.65, true},
        {AppSurfaceKind::inset, 0.6, false},
        {AppSurfaceKind::island, 0.6, false},
    };
    for (const Case &c : cases) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            for (bool reduceTransparency : {false, true}) {
                EXPECT_DOUBLE_EQ(AppSurface::rimWidth(c.kind, styleWith(scheme, reduceTransparency)), c.rim);
                // Increased contrast replaces the per-kind width with 1.0, whatever the scheme or
                // transparency setting.
                EXPECT_DOUBLE_EQ(AppSurface::rimWidth(c.kind, styleWith(scheme, reduceTransparency, true)), 1.0);
                // Reduce transparency keeps the rim gradient and the shadow.
                EXPECT_EQ(AppSurface::shadow(c.kind, styleWith(scheme, reduceTransparency)).isVisible(), c.shadow);
            }
        }
    }
    const Painting::Shadow dark = AppSurface::shadow(AppSurfaceKind::elevated, styleWith(ColorScheme::dark));
    // QColor keeps alpha in 16 bits, in steps of about 0.000015, so the value is compared with a
    // tolerance.
    EXPECT_NEAR(dark.color.alphaF(), 0.24, 1e-4);
    EXPECT_DOUBLE_EQ(dark.blurRadius, 6);
    EXPECT_EQ(dark.offset, QPointF(0, 2.5));
    const Painting::Shadow light = AppSurface::shadow(AppSurfaceKind::elevated, styleWith(ColorScheme::light));
    EXPECT_NEAR(light.color.alphaF(), 0.045, 1e-4);
    EXPECT_DOUBLE_EQ(light.blurRadius, 4);
    EXPECT_EQ(light.offset, QPointF(0, 1.5));

    const QBrush darkRim = AppSurface::rim(AppSurfaceKind::elevated, QRectF(0, 0, 10, 10), styleWith(ColorScheme::dark));
    ASSERT_EQ(darkRim.style(), Qt::LinearGradientPattern);
    const QGradientStops stops = darkRim.gradient()->stops();
    ASSERT_EQ(stops.size(), 3);
    EXPECT_DOUBLE_EQ(stops[1].first, 0.35);
    EXPECT_NEAR(stops[2].second.alphaF(), 0.26, 1e-4);
}

TEST(AppSurfaceLook, PaintedSurfaceStaysInsideItsShapeWithoutShadow)
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so the zero-alpha checks need this fill.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&image);
        // The shape covers x 10 to 50 and y 10 to 30. With radius 6 the corner pixel at (10, 10)
        // is at least 7 from the arc's centre at (16, 16), so not even antialiasing touches it.
        AppSurface::paint(p, QRectF(10, 10, 40, 20), AppSurfaceKind::inset, 6, styleWith(ColorScheme::light, false, true));
    }
    EXPECT_EQ(qAlpha(image.pixel(5, 20)), 0);   // left of the shape
    EXPECT_EQ(qAlpha(image.pixel(30, 8)), 0);   // above: no shadow for inset
    EXPECT_GT(qAlpha(image.pixel(30, 20)), 0);  // the fill
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);  // the rounded corner is cut
}

// A card holding an icon badge: both cast their shadows, drawn by plain
// widgets beside them (no graphics effect, so they nest at any depth).
TEST(AppSurfaceShadow, ACardHoldingABadgeCastsBothShadowsOutsideThemWithoutEffects)
{
    QWidget window;
    window.resize(320, 200);
    // A white ground makes a shadow measurable as any grey below 255.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto *card = new AppSurfaceWidget(AppSurfaceKind::elevated, 13, &window);
    // The dark scheme's shadow has alpha 0.24 against 0.045 in light, which leaves the pixel
    // comparisons more room.
    KitEnvironment::of(&window).setColorScheme(ColorScheme::dark);
    card->setGeometry(40, 40, 200, 100);
    auto *badge = new AppleSettingsIconBadge(QStringLiteral("gearshape.fill"), AppColor::accent(), 30, std::nullopt, card);
    badge->move(20, 20);
    window.show();
    QCoreApplication::processEvents();

    // findChildren searches at every depth, so the badge inside the card and the shadow widgets
    // are covered too.
    for (const QWidget *w : window.findChildren<QWidget *>())
        EXPECT_EQ(w->graphicsEffect(), nullptr) << w->metaObject()->className();
    EXPECT_TRUE(LayoutCheck::clean(&window));
    ShapeShadowCaster *cardShadow = ShapeShadowCaster::of(card);
    ShapeShadowCaster *badgeShadow = ShapeShadowCaster::of(badge);
    ASSERT_TRUE(cardShadow && badgeShadow);
    // As a child of the card, the badge's shadow lies on the card's surface and moves with it.
    EXPECT_EQ(badgeShadow->parentWidget(), card);
    const QImage shot = window.grab().toImage();
    const auto grey = [&](int x, int y) { return qGray(shot.pixel(x, y)); };
    // The card ends at row 139, so this samples the second row below it; row 190 is well past the
    // blur.
    EXPECT_LT(grey(140, 141), 250) << "the card's shadow falls below it";
    EXPECT_EQ(grey(140, 190), 255) << "and fades out";
    EXPECT_EQ(grey(20, 20), 255);
    // The badge covers 60 to 89 both ways in the window. The samples lie in its middle column at
    // rows 91 and 105, close below it and farther down.
    EXPECT_LT(grey(40 + 20 + 15, 40 + 20 + 31), grey(40 + 20 + 15, 40 + 20 + 45)) << "the badge's shadow on the card";

    // The shadow follows the card: moved, hidden, shown, gone.
    card->move(60, 30);
    // No events are processed after move(), so the caster must follow at once. Equal centres mean
    // its margins are even all round, despite the shadow's downward offset.
    EXPECT_EQ(cardShadow->geometry().center(), card->geometry().center());
    // Sibling widgets stack in child order, so a lower index puts the shadow beneath the card.
    EXPECT_LT(window.children().indexOf(cardShadow), window.children().indexOf(card));
    card->hide();
    EXPECT_FALSE(cardShadow->isVisibleTo(&window));
    card->show();
    EXPECT_TRUE(cardShadow->isVisibleTo(&window));
    // The raw pointer would dangle once the caster is deleted; QPointer turns null instead.
    QPointer<ShapeShadowCaster> gone(cardShadow);
    delete card;
    // No event loop runs here, so a caster released with deleteLater() goes only when these events
    // are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST(SurfaceGrain, TileIsBitExact)
{
    // Recompute the generator independently: state starts at 0x9E3779B9 and
    // advances before every pixel; each pixel is the state's top byte.
    QByteArray expected(128 * 128, 0);
    quint64 state = 2654435769ull;
    for (int i = 0; i < expected.size(); ++i) {
        // The modulus is 2^32, so the state stays within 32 bits and the shift by 24 leaves just
        // its top byte. The product stays below 2^53, so 64 bits cannot overflow.
        state = (state * 1664525ull + 1013904223ull) % 4294967296ull;
        expected[i] = char(state >> 24);
    }
    // Checks this generator first, so a later mismatch points at the tile.
    EXPECT_EQ(quint8(expected[0]), 66);

    const QImage &tile = SurfaceGrainAsset::tile();
    ASSERT_EQ(tile.size(), QSize(128, 128));
    ASSERT_EQ(tile.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(quint8(tile.constScanLine(0)[0]), 66);
    // Comparing row by row keeps the check independent of the image's stride and names the row
    // that differs.
    for (int y = 0; y < 128; ++y)
        ASSERT_EQ(memcmp(tile.constScanLine(y), expected.constData() + y * 128, 128), 0) << "row " << y;
    EXPECT_EQ(SurfaceGrainAsset::pixels(), expected);
    // The same address on a second call shows that the tile is kept, not built again.
    EXPECT_EQ(&SurfaceGrainAsset::tile(), &tile);
}

// Badge ---------------------------------------------------------------------

struct Hsv {
    // All run from 0 to 1, except that QColor reports hue -1 for a grey.
    double h, s, v;
};

Hsv hsvOf(const QColor &c)
{
    float h, s, v;
    c.getHsvF(&h, &s, &v);
    return {h, s, v};
}

TEST(BadgeTones, TwoTonesFollowTheInputColour)
{
    struct Case {
        const char *name;
        QColor input;
        Hsv top;
        Hsv bottom;
    };
    const Case cases[] = {
        {"pure grey", QColor::fromHsvF(0, 0, 0.5), {-1, 0, 0.59}, {-1, 0, 0.40}},
        {"very dark", QColor::fromHsvF(0.6, 0.5, 0.1), {0.6, 0.45, 0.43}, {0.6, 0.525, 0.24}},
        {"fully bright", QColor::fromHsvF(0.3, 0.5, 1.0), {0.3, 0.45, 1.0}, {0.3, 0.525, 0.86}},
        {"fully saturated", QColor::fromHsvF(0.0, 1.0, 0.8), {0.0, 0.774, 0.89}, {0.0, 0.903, 0.70}},
        {"near grey kept", QColor::fromHsvF(0.5, 0.05, 0.6), {0.5, 0.045, 0.69}, {0.5, 0.0525, 0.50}},
    };
    AppleSettingsIconBadge::clearTonalCache();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tones = AppleSettingsIconBadge::resolvedTones(c.input);
        const Hsv top = hsvOf(tones.top), bottom = hsvOf(tones.bottom);
        // 16-bit channels: allow a little rounding.
        EXPECT_NEAR(top.s, c.top.s, 2e-3);
        EXPECT_NEAR(top.v, c.top.v, 2e-3);
        EXPECT_NEAR(bottom.s, c.bottom.s, 2e-3);
        EXPECT_NEAR(bottom.v, c.bottom.v, 2e-3);
        // A grey has no hue to compare.
        if (c.top.h >= 0) {
            EXPECT_NEAR(top.h, c.top.h, 2e-3);
            EXPECT_NEAR(bottom.h, c.bottom.h, 2e-3);
        }
        EXPECT_NEAR(tones.top.alphaF(), c.input.alphaF(), 1e-4);
    }
}

// The limit is checked before storing: the 65th colour finds 64 entries and is added, while the
// 66th finds 65, empties the cache and is then stored alone.
TEST(BadgeTones, CacheEmptiesPastSixtyFourEntries)
{
    AppleSettingsIconBadge::clearTonalCache();
    auto colour = [](int i) { return QColor::fromRgb(i, 100, 200); };
    for (int i = 0; i < 65; ++i)
        AppleSettingsIconBadge::resolvedTones(colour(i));
    EXPECT_EQ(AppleSettingsIconBadge::tonalCacheCount(), 65);
    // A cached colour is a hit and changes nothing.
    AppleSettingsIconBadge::resolvedTones(colour(3));
    EXPECT_EQ(AppleSettingsIconBadge::tonalCacheCount(), 65);
    AppleSettingsIconBadge::resolvedTones(colour(65));
    EXPECT_EQ(AppleSettingsIconBadge::tonalCacheCount(), 1);
}

TEST(BadgeTones, UnreadableColourIsFlatAndNotCached)
{
    AppleSettingsIconBadge::clearTonalCache();
    const QColor invalid;
    const auto tones = AppleSettingsIconBadge::resolvedTones(invalid);
    EXPECT_EQ(tones.top, invalid);
    EXPECT_EQ(tones.bottom, invalid);
    EXPECT_EQ(AppleSettingsIconBadge::tonalCacheCount(), 0);
}

// The figures fit shares of the tile: 0.49 for the icon, 0.24 for the corner and 0.2 for the
// padding, which does not fall below 4 (a tile of 10 would give 2). An explicit icon size
// overrides the share.
TEST(BadgeLayout, SizesFollowTheTile)
{
    AppleSettingsIconBadge badge(QStringLiteral("gearshape.fill"), AppColor::accent(), 30);
    EXPECT_EQ(badge.sizeHint(), QSize(30, 30));
    EXPECT_NEAR(badge.resolvedIconSize(), 14.7, 1e-9);
    EXPECT_NEAR(AppleSettingsIconBadge::cornerRadius(30), 7.2, 1e-9);
    EXPECT_DOUBLE_EQ(AppleSettingsIconBadge::offscreenPadding(30), 6);
    EXPECT_DOUBLE_EQ(AppleSettingsIconBadge::offscreenPadding(10), 4);
    AppleSettingsIconBadge sized(QStringLiteral("power"), AppColor::warning(), 30, 12.0);
    EXPECT_DOUBLE_EQ(sized.resolvedIconSize(), 12.0);
}

} // namespace
