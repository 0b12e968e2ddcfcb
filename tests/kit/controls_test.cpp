/*
 * Checks buttons and switches from two sides. The style functions are asked directly for colours
 * and opacities, with state and scheme passed in, and real widgets are driven with synthetic mouse
 * events. The motion tests run under a fixture with a virtual clock and faked accessibility
 * preferences: an event starts or skips an animation, lastAnimation tells which one was used, and
 * the value moves only when the test advances the clock.
 */
#include <QAccessible>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "kit/AppButton.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/AppSwitch.h"
#include "platform/testing/FakeAccessibilityPreferences.h"

namespace {

constexpr ColorScheme L = ColorScheme::light;
constexpr ColorScheme D = ColorScheme::dark;

// Resolves the token for the scheme given, not for the current theme, so the expected colours hold
// whatever scheme the process runs in.
QColor accent(ColorScheme s, double o = 1) { return withOpacity(AppColor::accent().resolve(s), o); }
QColor destructive(ColorScheme s, double o = 1) { return withOpacity(AppColor::destructive().resolve(s), o); }
// All four channels are zero. The comparisons below look at every channel, so a white with zero
// alpha would not count as equal.
const QColor clear(Qt::transparent);

TEST(AppButtonColours, BackgroundByRoleAndState)
{
    // Each row has exactly one state, so the table cannot express a button that is pressed and
    // selected together; that pair is checked on its own after the loop.
    enum State { Pressed, Selected, Hovered, Idle };
    struct Case {
        AppButtonRole role;
        State state;
        ColorScheme scheme;
        QColor expected;
    };
    const Case cases[] = {
        {AppButtonRole::primary, Pressed, L, accent(L, 0.85)},
        {AppButtonRole::primary, Selected, L, accent(L)}, // selection is ignored
        {AppButtonRole::primary, Hovered, D, accent(D, 0.93)},
        {AppButtonRole::primary, Idle, D, accent(D)},
        {AppButtonRole::secondary, Pressed, D, whiteColor(0.18)},
        {AppButtonRole::secondary, Pressed, L, blackColor(0.07)},
        {AppButtonRole::secondary, Selected, D, AppColor::accentSoft().resolve(D)},
        {AppButtonRole::secondary, Selected, L, AppColor::solidSurface().resolve(L)},
        {AppButtonRole::secondary, Hovered, D, whiteColor(0.14)},
        {AppButtonRole::secondary, Hovered, L, srgbColor(0.975, 0.978, 0.985)},
        {AppButtonRole::secondary, Idle, D, whiteColor(0.10)},
        {AppButtonRole::secondary, Idle, L, whiteColor()},
        {AppButtonRole::quiet, Pressed, L, AppColor::controlFillHover().resolve(L)},
        {AppButtonRole::quiet, Selected, L, AppColor::accentSoft().resolve(L)},
        {AppButtonRole::quiet, Hovered, D, AppColor::controlFillHover().resolve(D)},
        {AppButtonRole::quiet, Idle, D, clear},
        {AppButtonRole::icon, Idle, L, clear},
        {AppButtonRole::icon, Hovered, L, AppColor::controlFillHover().resolve(L)},
        {AppButtonRole::destructive, Pressed, L, destructive(L, 0.18)},
        {AppButtonRole::destructive, Selected, D, destructive(D, 0.08)},
        {AppButtonRole::destructive, Hovered, D, destructive(D, 0.13)},
        {AppButtonRole::destructive, Idle, L, destructive(L, 0.08)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << int(c.role) << " state " << c.state << " dark " << (c.scheme == D));
        // The state is split up here: selection belongs to the style, while pressed and hovered
        // are arguments of colors(). Idle leaves all three false.
        const AppButtonStyle style{c.role, c.state == Selected};
        const AppButtonColors colors = style.colors(c.state == Pressed, c.state == Hovered, c.scheme);
        // Compares 16-bit channels, which brings both colours to RGB first; QColor's own equality
        // also looks at how a colour is stored.
        EXPECT_EQ(colors.background.rgba64(), c.expected.rgba64());
    }
    // Pressed and selected quiet: the accent at 0.18.
    EXPECT_EQ(AppButtonStyle({AppButtonRole::quiet, true}).colors(true, false, L).background, accent(L, 0.18));
}

TEST(AppButtonColours, BorderLabelAndShadow)
{
    struct Case {
        AppButtonRole role;
        bool selected;
        ColorScheme scheme;
        QColor border;
        QColor label;
    };
    const Case cases[] = {
        {AppButtonRole::primary, false, L, whiteColor(0.14), whiteColor()},
        {AppButtonRole::primary, true, D, whiteColor(0.14), whiteColor()},
        {AppButtonRole::secondary, true, L, AppColor::accentBorder().resolve(L), accent(L)},
        {AppButtonRole::secondary, false, D, whiteColor(0.12), AppColor::textPrimary().resolve(D)},
        {AppButtonRole::secondary, false, L, blackColor(0.12), AppColor::textPrimary().resolve(L)},
        {AppButtonRole::quiet, false, L, clear, AppColor::textPrimary().resolve(L)},
        {AppButtonRole::icon, true, D, AppColor::accentBorder().resolve(D), accent(D)},
        {AppButtonRole::destructive, false, L, destructive(L, 0.24), destructive(L)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << int(c.role) << " selected " << c.selected);
        // Neither pressed nor hovered, so border and label depend on role, selection and scheme
        // alone. Primary keeps the same pair in both its rows, though selection and scheme differ.
        const AppButtonColors colors = AppButtonStyle{c.role, c.selected}.colors(false, false, c.scheme);
        EXPECT_EQ(colors.border.rgba64(), c.border.rgba64());
        EXPECT_EQ(colors.label.rgba64(), c.label.rgba64());
    }
    // Only a light secondary button at rest casts its faint shadow.
    EXPECT_EQ(AppButtonStyle{AppButtonRole::secondary}.colors(false, true, L).shadow, blackColor(0.06));
    // The check above passes hovered as true, so hovering keeps the shadow. Pressing, the dark
    // scheme and the primary role each take it away.
    EXPECT_EQ(AppButtonStyle{AppButtonRole::secondary}.colors(true, false, L).shadow.alpha(), 0);
    EXPECT_EQ(AppButtonStyle{AppButtonRole::secondary}.colors(false, false, D).shadow.alpha(), 0);
    EXPECT_EQ(AppButtonStyle{AppButtonRole::primary}.colors(false, false, L).shadow.alpha(), 0);
}

TEST(AppButtonWidget, GeometryOfIconAndTextButtons)
{
    AppButton icon(AppButtonRole::icon);
    icon.setSymbol(QStringLiteral("minus"), 11);
    EXPECT_EQ(icon.sizeHint(), QSize(28, 28));
    EXPECT_DOUBLE_EQ(icon.buttonStyle().cornerRadius(), 7.0);

    AppButton text(AppButtonRole::secondary, QStringLiteral("保存"));
    const double textWidth = QFontMetricsF(text.labelFont()).horizontalAdvance(QStringLiteral("保存"));
    // The text is rounded up before the 22 of padding is added: a text 24.3 wide gives 25 + 22 =
    // 47. Measuring with the button's own label font keeps this true whatever font the system
    // supplies.
    EXPECT_EQ(text.sizeHint().width(), int(std::ceil(std::ceil(textWidth) + 22)));
    EXPECT_GE(text.sizeHint().height(), 28);
    EXPECT_DOUBLE_EQ(text.buttonStyle().cornerRadius(), 6.5);
}

TEST(AppButtonWidget, StableTitleIsAsWideAsTheWiderText)
{
    const QString shortText = QStringLiteral("清空");
    const QString longText = QStringLiteral("再次点击确认清空");
    StableButtonTitle title(shortText, longText);
    // Taken while the short text is active, so that the comparison after setActive shows the
    // layout will not shift when the title changes.
    const QSize idle = title.sizeHint();
    title.setActive(true);
    EXPECT_EQ(title.sizeHint(), idle);
    const QFont font = AppFonts::font(AppFontPreference::system, 12.5, QFont::Medium);
    // The width comes from the longer text even before it is shown. The font has to match the one
    // the title uses, system at 12.5 and medium, or the widths differ.
    EXPECT_EQ(idle.width(), int(std::ceil(QFontMetricsF(font).horizontalAdvance(longText))));
    EXPECT_EQ(title.accessibleName(), longText);

    AppButton button(AppButtonRole::destructive);
    button.setStableTitle(shortText, longText);
    // The same promise through the button: its size holds while text() switches to the active
    // wording.
    const QSize before = button.sizeHint();
    button.setTitleActive(true);
    EXPECT_EQ(button.sizeHint(), before);
    EXPECT_EQ(button.text(), longText);
}

// Neither member is handed to the buttons, so both have to exist before a button is made. As
// fixture members they are built ahead of the test body and outlive its widgets.
class AppButtonPress : public ::testing::Test {
protected:
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
};

TEST_F(AppButtonPress, DimsAtOnceAndComesBackWithTheInstantSpring)
{
    AppButton button(AppButtonRole::primary, QStringLiteral("好"));
    button.resize(button.sizeHint());
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    // Read without moving the clock, so the dimming on press is a jump and not the start of an
    // animation.
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 0.82);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(button.pressOpacity().lastAnimation(), AppMotion::instant());
    // The release has started the spring, but on a clock that stands still the opacity has not
    // reached its end.
    EXPECT_LT(button.currentOpacity(), 1.0);
    clock.advance(0.05);
    const double midway = button.currentOpacity();
    EXPECT_GT(midway, 0.82);
    EXPECT_LT(midway, 1.0);
    clock.advance(1.0);
    // Exact equality, not nearness: a second is far longer than the 0.18 response, and the
    // finished spring must rest on its target.
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 1.0);

    button.setEnabled(false);
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 0.45);
    // The two factors multiply, so a button both pressed and disabled is drawn at 0.82 * 0.45 =
    // 0.369.
    EXPECT_DOUBLE_EQ(AppButtonStyle::opacity(true, false), 0.82 * 0.45);
}

TEST_F(AppButtonPress, ReduceMotionReleasesAtOnce)
{
    accessibility.setReduceMotion(true);
    AppButton button(AppButtonRole::secondary, QStringLiteral("好"));
    button.resize(button.sizeHint());
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    // No time passes in this test, so full opacity right after the release can only come from
    // skipping the animation.
    EXPECT_TRUE(button.pressOpacity().lastAnimation().isNone());
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 1.0);
}

TEST_F(AppButtonPress, HoverIsTrackedAndCornersDoNotTakeClicks)
{
    AppButton button(AppButtonRole::quiet, QStringLiteral("更多"));
    button.resize(button.sizeHint());
    // Sent by hand because no real pointer enters the widget. The three points are the local,
    // scene and global positions.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovering());

    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // Inside the widget's rectangle but outside its rounded shape: with a radius of 6.5 the
    // corner's centre is at (6.5, 6.5), and (1, 0) lies about 8.5 away from it.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 0)); // (0, 0) would mean the centre
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(clicks, 1);
}

// Switch --------------------------------------------------------------------

TEST(AppSwitchLook, TrackAndBorderColours)
{
    // The second argument shifts only the shade within a state. When on, the accent drops to 0.9;
    // when off, the dark track goes from 0.17 to 0.24 and the light one from 0.13 to 0.18.
    EXPECT_EQ(AppSwitchToggleStyle::trackColor(true, false, L), accent(L));
    EXPECT_EQ(AppSwitchToggleStyle::trackColor(true, true, D), accent(D, 0.9));
    EXPECT_EQ(AppSwitchToggleStyle::trackColor(false, false, D), whiteColor(0.17));
    EXPECT_EQ(AppSwitchToggleStyle::trackColor(false, true, D), whiteColor(0.24));
    EXPECT_EQ(AppSwitchToggleStyle::trackColor(false, false, L), blackColor(0.13));
    EXPECT_EQ(AppSwitchToggleStyle::trackColor(false, true, L), blackColor(0.18));
    // An on switch has the black border even in the dark scheme; an off one takes white there.
    EXPECT_EQ(AppSwitchToggleStyle::trackBorderColor(true, D), blackColor(0.08));
    EXPECT_EQ(AppSwitchToggleStyle::trackBorderColor(false, D), whiteColor(0.10));
    EXPECT_EQ(AppSwitchToggleStyle::trackBorderColor(false, L), blackColor(0.08));
}

class AppSwitchMotion : public ::testing::Test {
protected:
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
};

TEST_F(AppSwitchMotion, ClickSlidesTheKnobWithItsSpring)
{
    AppSwitch toggle;
    toggle.resize(toggle.sizeHint());
    EXPECT_EQ(toggle.sizeHint(), QSize(38, 22));
    // One click is a press and a release, so it sets off two separate values: the knob, which
    // travels to the other side, and the press, which goes up and comes back.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggle.knob().lastAnimation(), Animation::spring(0.22, 0.86, 0));
    EXPECT_EQ(toggle.press().lastAnimation(), Animation::spring(0.18, 0.85, 0));
    clock.advance(0.05);
    EXPECT_GT(toggle.knobProgress(), 0.0);
    EXPECT_LT(toggle.knobProgress(), 1.0);
    clock.advance(2.0);
    // After two seconds both springs have ended exactly on their targets, the knob at 1 for on and
    // the press back at 0.
    EXPECT_DOUBLE_EQ(toggle.knobProgress(), 1.0);
    EXPECT_DOUBLE_EQ(toggle.pressProgress(), 0.0);

    // A value set from outside moves without the spring.
    toggle.setOnWithoutAnimation(false);
    // Read with no clock step in between, so the knob has jumped.
    EXPECT_DOUBLE_EQ(toggle.knobProgress(), 0.0);
}

TEST_F(AppSwitchMotion, ReduceMotionJumpsAndDoesNotSquash)
{
    accessibility.setReduceMotion(true);
    AppSwitch toggle;
    toggle.resize(toggle.sizeHint());
    QTest::mousePress(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    // Press progress still goes to 1 under reduced motion; what changes is that it gets there
    // without an animation.
    EXPECT_DOUBLE_EQ(toggle.pressProgress(), 1.0);
    EXPECT_TRUE(toggle.press().lastAnimation().isNone());
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    // The switch turns on with the release, and the knob is at its end with the clock still at its
    // start.
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(toggle.knob().lastAnimation().isNone());
    EXPECT_DOUBLE_EQ(toggle.knobProgress(), 1.0);
}

TEST_F(AppSwitchMotion, DisabledSwitchIgnoresClicks)
{
    AppSwitch toggle;
    toggle.resize(toggle.sizeHint());
    toggle.setEnabled(false);
    // A disabled QWidget discards mouse events, so the click never reaches the toggling code.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_DOUBLE_EQ(AppSwitchToggleStyle::disabledOpacity, 0.45);
}

TEST(AppSwitchAccessibility, ValueTextFollowsTheState)
{
    AppSwitch toggle;
    // Qt keeps the interface in its own cache and owns it, so the test must not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("已关闭"));
    EXPECT_FALSE(accessible->state().checked);
    toggle.setOnWithoutAnimation(true);
    // Asks the same interface again, so the text has to be worked out from the switch on each call
    // and not kept from the first. The two strings say that it is off and on.
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("已开启"));
    EXPECT_TRUE(accessible->state().checked);
}

} // namespace
