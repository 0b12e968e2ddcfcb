/*
 * Checks colour, motion and type tokens against fixed tables, then how values set on one widget
 * reach its descendants, and last how the colour scheme gets from its source to painted pixels.
 * The scheme tests put an appearance source in place, change its preference, and compare both the
 * shared Theme and a grabbed picture. Theme is one instance for the whole process, so each of
 * these tests needs its own source in place before it reads a scheme.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/AppTypography.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "platform/linux/DesktopSettingsPortal.h"
#include "platform/testing/FakeAppearanceSource.h"
#include "platform/testing/FakeSettingsPortal.h"
#include "support/TestSupport.h"

namespace {

// Channels as fractions from 0 to 1, with alpha kept apart from the colour, so white at 0.09 is
// {1, 1, 1, 0.09}. It stays an aggregate so the tables can fill it with braces.
struct Rgba {
    double r, g, b, a;
};

// The tolerance lets through the rounding of QColor's 16-bit channels, whose step is about
// 0.000015, but not that of 8-bit ones: 0.968 stored in 8 bits becomes 247/255 = 0.9686, which is
// 0.0006 off and fails. The trace names the token, since the failing line is the same for all of
// them.
void expectColor(const QColor &c, const Rgba &want, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(c.redF(), want.r, 1e-4);
    EXPECT_NEAR(c.greenF(), want.g, 1e-4);
    EXPECT_NEAR(c.blueF(), want.b, 1e-4);
    EXPECT_NEAR(c.alphaF(), want.a, 1e-4);
}

TEST(AppColorTokens, LightAndDarkValuesAreExact)
{
    struct Case {
        const char *name;
        const DynamicColor &color;
        Rgba light;
        Rgba dark;
    };
    const Case cases[] = {
        {"pageBackground", AppColor::pageBackground(), {0.968, 0.970, 0.976, 1}, {0.118, 0.122, 0.132, 1}},
        {"sidebarBackground", AppColor::sidebarBackground(), {0.946, 0.950, 0.960, 1}, {0.145, 0.149, 0.160, 1}},
        {"elevatedSurface", AppColor::elevatedSurface(), {1, 1, 1, 1}, {0.164, 0.168, 0.182, 1}},
        {"solidSurface", AppColor::solidSurface(), {1, 1, 1, 1}, {0.168, 0.172, 0.186, 1}},
        {"controlFill", AppColor::controlFill(), {0, 0, 0, 0.036}, {1, 1, 1, 0.072}},
        {"controlFillHover", AppColor::controlFillHover(), {0, 0, 0, 0.062}, {1, 1, 1, 0.115}},
        {"divider", AppColor::divider(), {0, 0, 0, 0.072}, {1, 1, 1, 0.092}},
        {"border", AppColor::border(), {0, 0, 0, 0.082}, {1, 1, 1, 0.105}},
        {"textPrimary", AppColor::textPrimary(), {0, 0, 0, 0.88}, {1, 1, 1, 0.92}},
        {"textSecondary", AppColor::textSecondary(), {0, 0, 0, 0.55}, {1, 1, 1, 0.60}},
        {"textTertiary", AppColor::textTertiary(), {0, 0, 0, 0.42}, {1, 1, 1, 0.46}},
        {"textDisabled", AppColor::textDisabled(), {0, 0, 0, 0.28}, {1, 1, 1, 0.30}},
        {"accent", AppColor::accent(), {0, 0.478, 1, 1}, {0.039, 0.518, 1, 1}},
        {"accentSoft", AppColor::accentSoft(), {0, 0.478, 1, 0.11}, {0.039, 0.518, 1, 0.22}},
        {"accentBorder", AppColor::accentBorder(), {0, 0.478, 1, 0.26}, {0.039, 0.518, 1, 0.42}},
        {"positive", AppColor::positive(), {0.16, 0.66, 0.36, 1}, {0.19, 0.82, 0.35, 1}},
        {"warning", AppColor::warning(), {0.90, 0.54, 0.08, 1}, {1.00, 0.62, 0.04, 1}},
        {"destructive", AppColor::destructive(), {0.88, 0.22, 0.24, 1}, {1.00, 0.27, 0.23, 1}},
    };
    // The scheme is passed in explicitly, so the result does not depend on what Theme currently
    // holds.
    for (const Case &c : cases) {
        expectColor(c.color.resolve(ColorScheme::light), c.light, c.name);
        expectColor(c.color.resolve(ColorScheme::dark), c.dark, c.name);
    }
}

TEST(AppColorTokens, IslandColoursAreTheSameInBothSchemes)
{
    struct Case {
        const char *name;
        const QColor &color;
        Rgba value;
    };
    const Case cases[] = {
        {"islandBackground", AppColor::islandBackground(), {0, 0, 0, 1}},
        {"islandSurface", AppColor::islandSurface(), {1, 1, 1, 0.09}},
        {"islandBorder", AppColor::islandBorder(), {1, 1, 1, 0.12}},
        {"islandTextPrimary", AppColor::islandTextPrimary(), {1, 1, 1, 0.92}},
        {"islandTextSecondary", AppColor::islandTextSecondary(), {1, 1, 1, 0.58}},
    };
    for (const Case &c : cases) {
        // A dynamic colour built from a single QColor must give that colour for either scheme;
        // this is how an island colour can be used where a dynamic one is expected.
        const DynamicColor dynamic(c.color);
        expectColor(dynamic.resolve(ColorScheme::light), c.value, c.name);
        expectColor(dynamic.resolve(ColorScheme::dark), c.value, c.name);
    }
}

// Compares addresses, not values: a token rebuilt on each call would still be equal but would live
// elsewhere. Callers may therefore keep a reference, as the tables in these tests do.
TEST(AppColorTokens, TokensAreMadeOnce)
{
    EXPECT_EQ(&AppColor::accent(), &AppColor::accent());
    EXPECT_EQ(&AppTypography::control(), &AppTypography::control());
    EXPECT_EQ(&AppMotion::standard(), &AppMotion::standard());
}

TEST(AppMotionTokens, SpringsHaveTheirResponseAndDamping)
{
    struct Case {
        const char *name;
        const Animation &animation;
        double response;
        double damping;
    };
    const Case cases[] = {
        {"instant", AppMotion::instant(), 0.18, 0.90},
        {"quick", AppMotion::quick(), 0.24, 0.88},
        {"standard", AppMotion::standard(), 0.30, 0.86},
        {"settingsPress", AppMotion::settingsPress(), 0.18, 0.90},
        {"settingsQuick", AppMotion::settingsQuick(), 0.24, 0.88},
        {"settingsStandard", AppMotion::settingsStandard(), 0.30, 0.88},
        {"settingsPage", AppMotion::settingsPage(), 0.26, 0.92},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Asserted rather than expected, because the spring parameters read below only have a
        // meaning for a spring. A failure ends the whole test, later rows included.
        ASSERT_TRUE(c.animation.isSpring());
        EXPECT_DOUBLE_EQ(c.animation.springParameters().response, c.response);
        EXPECT_DOUBLE_EQ(c.animation.springParameters().dampingFraction, c.damping);
        EXPECT_DOUBLE_EQ(c.animation.springParameters().blendDuration, 0);
    }
    // With the flag set the animation is replaced by none; without it the same animation comes
    // back unchanged.
    EXPECT_TRUE(AppMotion::unlessReduced(AppMotion::quick(), true).isNone());
    EXPECT_EQ(AppMotion::unlessReduced(AppMotion::quick(), false), AppMotion::quick());
}

TEST(AppTypographyStyles, SizesWeightsAndStandardDesign)
{
    struct Case {
        const char *name;
        const QFont &font;
        double size;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {"sectionTitle", AppTypography::sectionTitle(), 13.5, QFont::DemiBold},
        {"rowTitle", AppTypography::rowTitle(), 13.5, QFont::Medium},
        {"supporting", AppTypography::supporting(), 12, QFont::Normal},
        {"caption", AppTypography::caption(), 11, QFont::Medium},
        {"control", AppTypography::control(), 12.5, QFont::Medium},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(AppFonts::logicalSize(c.font), c.size, 1e-6);
        EXPECT_EQ(c.font.weight(), c.weight);
        // The fixed styles never take the rounded face.
        if (!AppFonts::roundedFamily().isEmpty()) {
            // The guard matters: value(0) of an empty family list is a null string, which compares
            // equal to an empty rounded family, so without a rounded face installed this check
            // could fail for no reason.
            EXPECT_NE(c.font.families().value(0), AppFonts::roundedFamily());
        }
    }
}

TEST(KitEnvironmentValues, FontPreferenceDefaultsToSystemAndIsInherited)
{
    QWidget root;
    auto *child = new QWidget(&root);
    auto *grandchild = new QWidget(child);
    EXPECT_EQ(KitEnvironment::fontPreference(grandchild), AppFontPreference::system);

    // Set two levels above the widget that is asked. Neither the child nor the grandchild has a
    // value of its own yet, so the lookup climbs to the root.
    KitEnvironment::of(&root).setFontPreference(AppFontPreference::rounded);
    EXPECT_EQ(KitEnvironment::fontPreference(grandchild), AppFontPreference::rounded);

    // The nearest environment decides.
    KitEnvironment::of(child).setFontPreference(AppFontPreference::system);
    EXPECT_EQ(KitEnvironment::fontPreference(grandchild), AppFontPreference::system);
    // Clearing is not the same as setting the default: the child stops answering, and the lookup
    // goes on to the root's rounded again.
    KitEnvironment::of(child).clearValue(KitEnvironment::fontPreferenceKey);
    EXPECT_EQ(KitEnvironment::fontPreference(grandchild), AppFontPreference::rounded);
}

TEST(KitEnvironmentValues, ChangesReachTheSubtree)
{
    // Counts the environment's change events as they reach a widget. One probe sits below the root
    // and one stands alone, so the test sees both that the event arrives and that it stays within
    // the subtree.
    struct Probe : QWidget {
        using QWidget::QWidget;
        int changes = 0;
        bool event(QEvent *e) override
        {
            if (e->type() == KitEnvironment::changeEventType())
                ++changes;
            // The event is only counted, then handed on, so the widget still treats it as usual.
            return QWidget::event(e);
        }
    };
    QWidget root;
    auto *inside = new Probe(&root);
    Probe outside;
    QSignalSpy spy(&KitEnvironment::of(&root), &KitEnvironment::valueChanged);
    KitEnvironment::of(&root).setValue("settingsLayoutTier", 2);
    KitEnvironment::of(&root).setValue("settingsLayoutTier", 2); // same value: nothing
    EXPECT_EQ(spy.count(), 1);
    // Checked without running the event loop, so the event must be delivered during setValue
    // itself. One event for two calls shows that an unchanged value is not announced again.
    EXPECT_EQ(inside->changes, 1);
    EXPECT_EQ(outside.changes, 0);
    EXPECT_EQ(KitEnvironment::value(inside, "settingsLayoutTier").toInt(), 2);
    // A widget outside the subtree gets an invalid variant, not a default or the root's value.
    EXPECT_FALSE(KitEnvironment::value(&outside, "settingsLayoutTier").isValid());
}

// A window that only ever fills itself with the page background.
class PageProbe : public QWidget {
public:
    PageProbe() { resize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Resolving against the widget, not the application, is what lets a scheme forced on this
        // page alone show in the pixels.
        QPainter(this).fillRect(rect(), AppColor::pageBackground().resolve(this));
    }
};

// grab() paints the widget afresh even when it was never shown, so the pixel reflects the scheme
// at the moment of the call. Pixel (4, 4) is the middle of the 8 by 8 page.
QRgb centerPixel(QWidget &w)
{
    return w.grab().toImage().pixel(4, 4);
}

TEST(ThemeScheme, FollowsTheAppearanceAndAForcedSubtreeScheme)
{
    FakeAppearanceSource appearance(ColorSchemePreference::dark);
    PageProbe page;
    EXPECT_EQ(Theme::instance().colorScheme(), ColorScheme::dark);
    EXPECT_EQ(centerPixel(page), AppColor::pageBackground().dark().rgb());

    // Created before the preference changes, as a spy only records signals sent after it is
    // connected.
    QSignalSpy changed(&Theme::instance(), &Theme::changed);
    appearance.setColorSchemePreference(ColorSchemePreference::light);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(centerPixel(page), AppColor::pageBackground().light().rgb());

    // A forced scheme wins over the application's light one, and nullopt below gives the decision
    // back to the application.
    KitEnvironment::of(&page).setColorScheme(ColorScheme::dark);
    EXPECT_EQ(centerPixel(page), AppColor::pageBackground().dark().rgb());
    KitEnvironment::of(&page).setColorScheme(std::nullopt);
    EXPECT_EQ(centerPixel(page), AppColor::pageBackground().light().rgb());

    // No preference: the palette decides.
    appearance.setColorSchemePreference(ColorSchemePreference::noPreference);
    EXPECT_EQ(Theme::instance().colorScheme(), Theme::paletteColorScheme());
}

TEST(ThemeScheme, SwitchesLiveWhenThePortalAnnouncesAChange)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // Stands in for the desktop's settings service on the real session bus, so it needs the
    // service name to be free; otherwise the test is skipped, not failed.
    FakeSettingsPortal fake;
    if (!fake.start())
        GTEST_SKIP() << "the portal name is taken on this bus";
    const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    // Set before the portal object exists, so that its first read already finds this value. As the
    // checks show, 1 gives dark and 2 gives light.
    fake.setValue(appearanceNamespace, QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));

    DesktopSettingsPortal portal(QDBusConnection::sessionBus());
    QSignalSpy read(&portal, &DesktopSettingsPortal::readsFinished);
    // The count is looked at first because the reads may already be done; the signal would then
    // never come and the wait would run out.
    ASSERT_TRUE(portal.pendingReads() == 0 || read.wait(TestSupport::eventBoundMs));
    PortalAppearanceSource source(portal);
    AppearanceSource::setInstance(&source);

    PageProbe page;
    EXPECT_EQ(Theme::instance().colorScheme(), ColorScheme::dark);
    expectColor(AppColor::pageBackground().resolved(), {0.118, 0.122, 0.132, 1}, "dark page");
    EXPECT_EQ(centerPixel(page), AppColor::pageBackground().dark().rgb());

    QSignalSpy changed(&Theme::instance(), &Theme::changed);
    fake.change(appearanceNamespace, QStringLiteral("color-scheme"), QVariant::fromValue(uint(2)));
    // The change travels over the bus and arrives only while events are handled, so the test waits
    // for the theme's signal before reading the scheme.
    ASSERT_TRUE(changed.wait(TestSupport::eventBoundMs));
    EXPECT_EQ(Theme::instance().colorScheme(), ColorScheme::light);
    expectColor(AppColor::pageBackground().resolved(), {0.968, 0.970, 0.976, 1}, "light page");
    EXPECT_EQ(centerPixel(page), AppColor::pageBackground().light().rgb());

    // The source is a local object and the instance a plain pointer to it, so the pointer is
    // cleared before the source goes out of scope; later tests would otherwise reach a destroyed
    // object.
    AppearanceSource::setInstance(nullptr);
}

} // namespace

// Qt's own menus, tool tips and message boxes follow the application's
// scheme, not the light palette Qt was given, and keep it when the
// application palette changes.
TEST(ThemeScheme, MenusToolTipsAndMessageBoxesAreDrawnInTheScheme)
{
    FakeAppearanceSource appearance(ColorSchemePreference::dark);
    ASSERT_EQ(Theme::instance().colorScheme(), ColorScheme::dark);
    // Builds a new menu on each call, so every picture is polished under the scheme of that
    // moment. The sample is taken near the right edge at half height, away from the start of the
    // item texts; lightness runs from 0 for black to 255 for white.
    const auto menuGround = [] {
        QMenu menu;
        menu.addAction(QStringLiteral("从列表移除"));
        menu.addAction(QStringLiteral("移到回收站…"));
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage picture = menu.grab().toImage();
        return picture.pixelColor(picture.width() - 4, picture.height() / 2).lightness();
    };
    const auto boxGround = [] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("文件操作失败"), QStringLiteral("无法打开“a.txt”。"));
        box.ensurePolished();
        box.resize(box.sizeHint());
        const QImage picture = box.grab().toImage();
        return picture.pixelColor(4, 4).lightness();
    };
    const auto tipGround = [] {
        QWidget anchor;
        anchor.resize(40, 40);
        anchor.show();
        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), QStringLiteral("删除"), &anchor);
        QWidget *tip = nullptr;
        // The tip's class is private to Qt, so it can only be found by its class name among the
        // top-level widgets. The visibility test passes over a tip left hidden from earlier.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        // -1 stands for no tip found. Without it a missing tip would have to pass as some
        // lightness, and the check for below 80 alone could not tell it from a dark one.
        const int lightness = tip ? tip->grab().toImage().pixelColor(3, tip->height() / 2).lightness() : -1;
        QToolTip::hideText();
        return lightness;
    };
    EXPECT_LT(menuGround(), 80);
    EXPECT_LT(boxGround(), 80);
    const int tip = tipGround();
    EXPECT_GE(tip, 0) << "no tool tip shown";
    EXPECT_LT(tip, 80);

    // A new application palette (the desktop's theme changed) keeps them dark.
    QPalette light = QApplication::palette();
    QApplication::setPalette(light);
    EXPECT_LT(menuGround(), 80);

    // The same helpers now have to land above 200. The wide gap between 80 and 200 leaves room for
    // exact shades to change, while a ground of the wrong scheme still fails.
    appearance.setColorSchemePreference(ColorSchemePreference::light);
    EXPECT_GT(menuGround(), 200);
    EXPECT_GT(boxGround(), 200);
}
