/*
 * Drives the settings widgets with synthetic clicks, keys and hover events and checks the sizes,
 * signals, texts and colours that result. Page tests put a scaffold in a root window whose width,
 * or a tier held in its environment, picks the layout that the rows read back. Control tests use a
 * virtual clock where a spring animates and count signals with spies, so a missing write and a
 * doubled one both fail. Several tests show the window and process events first, because layout
 * and focus settle only then.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/AppMotion.h"
#include "kit/AppSwitch.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/settings/AppleSettingsSlider.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/HomeIslandCapsuleToggle.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsDirectoryRow.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/testing/FakeAccessibilityPreferences.h"

namespace {

using Tier = SettingsLayoutTier;

// Sends the enter event straight to the widget, so no real pointer is needed; it also reaches a
// disabled row, which the dimming test relies on.
void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(w, &enter);
}

// Keyboard focus needs an active window, so the window is shown and activated and the pending
// events are run before focus is tested.
void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::processEvents();
}

// A page inside a window root that can hold a tier, as the settings window does.
struct Page {
    explicit Page(double contentMaxWidth = 860)
    {
        root = std::make_unique<QWidget>();
        // With no margins the scaffold is as wide as the root, so the widths passed to showAt are
        // the ones the tiers are measured from.
        auto *layout = new QHBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        scaffold = new SettingsPageScaffold(16, 20, 20, contentMaxWidth,
                                            new PageHeaderView(QStringLiteral("通用"), QString(), QString(), {}),
                                            nullptr, root.get());
        slider = new SettingsSliderRow(QString(), QStringLiteral("透明度"), std::nullopt, 0, 1, 0.25,
                                       [](double v) { return QString::number(v); }, true, false, 0.5);
        scaffold->addSection(slider);
        layout->addWidget(scaffold);
    }
    void showAt(int width)
    {
        root->resize(width, 700);
        root->show();
        QApplication::processEvents();
    }
    // The held tier is written to the root's environment, where it overrides the measured one for
    // the scaffold and its rows; nullopt releases it.
    void lock(std::optional<Tier> tier) { SettingsEnvironment::setLockedLayoutTier(KitEnvironment::of(root.get()), tier); }

    // The root is the scaffold's parent and deletes it, so the raw pointer below is valid only
    // while the root lives.
    std::unique_ptr<QWidget> root;
    SettingsPageScaffold *scaffold = nullptr;
    SettingsSliderRow *slider = nullptr;
};

TEST(SettingsPageScaffoldLayout, PaddingsAndWidthLimitsFollowTheTier)
{
    // Compact runs below 640, regular from 640 to 939 and expanded from 940, with 18, 26 and 34 of
    // padding on each side. The width limit includes the padding: at 900 with a limit of 860 the
    // sections get 860 - 52 = 808. At 1300 the expanded tier allows 1140, giving 1072, while a
    // page limit of 1200 gives 1200 - 68 = 1132.
    const struct {
        int width;
        double contentMaxWidth;
        Tier tier;
        int sectionsWidth;
        double trackWidth;
    } cases[] = {
        {600, 860, Tier::compact, 600 - 36, 140},   {639, 860, Tier::compact, 639 - 36, 140},
        {640, 860, Tier::regular, 640 - 52, 176},   {900, 860, Tier::regular, 808, 176},
        {939, 860, Tier::regular, 808, 176},        {940, 860, Tier::expanded, 940 - 68, 176},
        {1300, 860, Tier::expanded, 1072, 176},     {1300, 1200, Tier::expanded, 1200 - 68, 176},
        {900, 1200, Tier::regular, 900 - 52, 176},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        Page page(c.contentMaxWidth);
        page.showAt(c.width);
        EXPECT_EQ(page.scaffold->effectiveTier(), c.tier);
        EXPECT_EQ(SettingsEnvironment::layoutTier(page.slider), c.tier);
        EXPECT_EQ(page.scaffold->sectionsRect().width(), c.sectionsWidth);
        EXPECT_EQ(page.scaffold->headerContentRect().width(), c.sectionsWidth);
        EXPECT_EQ(page.slider->slider()->trackWidth(), c.trackWidth);
    }
}

TEST(SettingsPageScaffoldLayout, StartsRegularBeforeItIsMeasured)
{
    // The page is never shown, so no width has been measured, and the default tier has to reach
    // the rows as well.
    Page page;
    EXPECT_EQ(page.scaffold->measuredTier(), Tier::regular);
    EXPECT_EQ(SettingsEnvironment::layoutTier(page.slider), Tier::regular);
}

TEST(SettingsPageScaffoldLayout, HeldTierIgnoresWidthAndReleaseMeasuresAtOnce)
{
    Page page;
    page.showAt(1000);
    // The tier is held before shrinking: 700 alone would measure as regular, with 26 of padding.
    page.lock(Tier::expanded);
    page.root->resize(700, 700);
    QApplication::processEvents();
    EXPECT_EQ(page.scaffold->effectiveTier(), Tier::expanded);
    EXPECT_EQ(page.scaffold->horizontalPadding(), 34);
    EXPECT_EQ(page.scaffold->widthLimit(), 1140);
    EXPECT_EQ(SettingsEnvironment::layoutTier(page.slider), Tier::expanded);

    // The spy starts after the hold, so it counts only the release. No events are processed before
    // the checks, so the new tier has to be in place when the lock call returns.
    QSignalSpy changes(page.scaffold, &SettingsPageScaffold::effectiveTierChanged);
    page.lock(std::nullopt);
    EXPECT_EQ(page.scaffold->effectiveTier(), Tier::regular);
    EXPECT_EQ(page.scaffold->horizontalPadding(), 26);
    EXPECT_EQ(changes.count(), 1);

    // Width changes inside one tier write nothing.
    page.root->resize(720, 700);
    QApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
}

TEST(SettingsPageScaffoldLayout, HoldingACompactTierOnAWidePage)
{
    Page page;
    page.showAt(1200);
    // 1200 still measures as expanded; holding changes the effective tier and the track, not the
    // measured one.
    page.lock(Tier::compact);
    EXPECT_EQ(page.slider->slider()->trackWidth(), 140);
    EXPECT_EQ(page.scaffold->measuredTier(), Tier::expanded);
}

TEST(SettingsPageHeader, DoubleClickTogglesTheWindowAndSingleClickDoesNothing)
{
    Page page;
    int toggles = 0;
    page.showAt(800);
    QWidget *bar = page.scaffold->headerBar();
    QTest::mouseDClick(bar, Qt::LeftButton); // outside a settings window: nothing
    SettingsEnvironment::setToggleMaximize(KitEnvironment::of(page.root.get()), [&toggles] { ++toggles; });
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_EQ(toggles, 0);
    QTest::mouseDClick(bar, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    // On the title text too: the title group takes no clicks.
    auto *header = bar->findChild<PageHeaderView *>();
    ASSERT_NE(header, nullptr);
    // Being transparent to the mouse, the title group lets a double click fall through to the bar
    // behind it.
    EXPECT_TRUE(header->titleGroup()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(SettingsPageHeader, EmptySubtitleShowsNoLine)
{
    PageHeaderView empty(QStringLiteral("音乐"), QString(), QStringLiteral("music.note"), AppColor::accent());
    EXPECT_EQ(empty.subtitleLabel(), nullptr);
    EXPECT_NE(empty.badge(), nullptr);
    // The accent colour is passed here too, so it is the missing symbol that leaves the badge out.
    PageHeaderView plain(QStringLiteral("音乐"), QStringLiteral("播放器与歌词"), QString(), AppColor::accent());
    EXPECT_NE(plain.subtitleLabel(), nullptr);
    EXPECT_EQ(plain.badge(), nullptr);
}

TEST(SettingsRows, HeightDividerAndSubtitle)
{
    SettingsRow shortRow(QString(), QStringLiteral("短"), QString(), true, true, nullptr);
    shortRow.resize(500, shortRow.heightForWidth(500));
    EXPECT_GE(shortRow.minimumHeight(), 44);
    EXPECT_EQ(shortRow.subtitleLabel(), nullptr); // empty subtitle: title alone
    EXPECT_EQ(shortRow.dividerLeadingInset(), 14);

    SettingsRow withIcon(QStringLiteral("gearshape.fill"), QStringLiteral("标题"),
                         QStringLiteral("第一行说明文字很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长"),
                         true, false, nullptr);
    EXPECT_EQ(withIcon.dividerLeadingInset(), 50);
    ASSERT_NE(withIcon.subtitleLabel(), nullptr);
    const int narrow = withIcon.layout()->totalHeightForWidth(320);
    const int wide = withIcon.layout()->totalHeightForWidth(1200);
    EXPECT_GT(narrow, wide); // the subtitle wraps onto more lines
    EXPECT_GE(wide, 44);
}

TEST(SettingsRows, DisabledRowIsDimmedTakesNoInputAndShowsNoHighlight)
{
    AppSettingsToggleRow row(QString(), QStringLiteral("开机启动"), std::nullopt, false, true, false);
    row.resize(400, 60);
    row.show();
    QSignalSpy toggles(&row, &AppSettingsToggleRow::toggled);
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 0);
    EXPECT_FALSE(row.isOn());
    EXPECT_DOUBLE_EQ(row.drawnOpacity(), 0.45);
    hover(&row);
    // Hovering is recorded even while the row is disabled, and only the highlight is held back.
    // That is why enabling the row below shows it at once, with no second enter event.
    EXPECT_TRUE(row.isHovering());
    EXPECT_FALSE(row.showsHighlight());

    row.setEnabled(true);
    EXPECT_DOUBLE_EQ(row.drawnOpacity(), 1.0);
    EXPECT_TRUE(row.showsHighlight());
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    ASSERT_EQ(toggles.count(), 1);
    EXPECT_TRUE(toggles.at(0).at(0).toBool());
}

TEST(SettingsRows, WideAccessoryKeepsItsWidth)
{
    const QList<QVariant> options{QStringLiteral("胶囊内"), QStringLiteral("桌面歌词悬浮窗"),
                                  QStringLiteral("菜单栏"), QStringLiteral("不显示")};
    SettingsSegmentedRow row(QStringLiteral("music.note"), QStringLiteral("歌词显示位置"), std::nullopt, options,
                             [](const QVariant &v) { return v.toString(); }, true, false, options[1]);
    row.resize(420, 60);
    row.show();
    QApplication::processEvents();
    // The control gets its full size hint, and the title has to make do with what is left, at most
    // its natural width.
    EXPECT_EQ(row.control()->width(), row.control()->sizeHint().width());
    EXPECT_LT(row.titleLabel()->width(), row.titleLabel()->naturalWidth() + 1);
}

TEST(SettingsSectionCards, HeaderOnlyWhenATitleOrSubtitleIsGiven)
{
    SettingsSectionCard bare(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(bare.header(), nullptr);
    EXPECT_EQ(bare.footnoteLabel(), nullptr);
    // A title that is given but empty still builds a header; the bare card has none because both
    // title and subtitle are nullopt.
    SettingsSectionCard emptyTitle(QString(), std::nullopt, QStringLiteral("脚注"));
    EXPECT_NE(emptyTitle.header(), nullptr);
    EXPECT_NE(emptyTitle.footnoteLabel(), nullptr);
}

class Segmented : public testing::Test {
protected:
    // Declared before the control, so the clock and the preferences exist when it is built and
    // outlive it; options must also come first, since the control's initializer reads it.
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    const QList<QVariant> options{1, 2, 3};
    PillSegmentedControl control{options, 2, [](const QVariant &v) { return QStringLiteral("选项%1").arg(v.toInt()); }};
};

TEST_F(Segmented, PressWritesWithTheSettingsSpringAndAgainWhenSelected)
{
    control.show();
    QSignalSpy writes(&control, &PillSegmentedControl::selectionWritten);
    QTest::mouseClick(control.segments()[2], Qt::LeftButton);
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.at(0).at(0).toInt(), 3);
    // The clock has not moved, so the spring is still under way; one second is enough for it to
    // settle at exactly 1.
    EXPECT_LT(control.pillOpacity(2), 1.0); // fading in with the spring
    clock.advance(1);
    EXPECT_DOUBLE_EQ(control.pillOpacity(2), 1.0);
    EXPECT_DOUBLE_EQ(control.pillOpacity(1), 0.0);

    // Pressing the selected segment writes the same value again, so listeners must accept repeats.
    QTest::mouseClick(control.segments()[2], Qt::LeftButton);
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(control.height(), 29);
}

TEST_F(Segmented, ReduceMotionMovesThePillAtOnce)
{
    accessibility.setReduceMotion(true);
    control.show();
    QTest::mouseClick(control.segments()[0], Qt::LeftButton);
    // The clock is not advanced here: with reduced motion the pill has to be in place when the
    // click returns.
    EXPECT_DOUBLE_EQ(control.pillOpacity(0), 1.0);
    EXPECT_DOUBLE_EQ(control.pillOpacity(1), 0.0);
}

TEST_F(Segmented, SelectionOutsideTheOptionsShowsNoPill)
{
    control.setSelection(42);
    EXPECT_EQ(control.selectedIndex(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(control.pillOpacity(i), 0.0);
    // With no options there is no value to format, so an empty formatter will do, and the control
    // still reports a size.
    PillSegmentedControl empty({}, {}, {});
    EXPECT_EQ(empty.sizeHint(), QSize(5, 29));
}

TEST(CapsuleToggle, StatesShowTheirTextsColoursAndFills)
{
    EXPECT_EQ(HomeIslandCapsuleToggle::statusText(false), QStringLiteral("灵动岛已关闭"));
    EXPECT_EQ(HomeIslandCapsuleToggle::statusSymbol(false), QStringLiteral("power.circle.fill"));
    EXPECT_EQ(HomeIslandCapsuleToggle::toolTipText(false), QStringLiteral("重新开启灵动岛"));
    EXPECT_EQ(HomeIslandCapsuleToggle::stateColor(false), AppColor::warning());
    EXPECT_EQ(HomeIslandCapsuleToggle::statusText(true), QStringLiteral("灵动岛已开启"));
    EXPECT_EQ(HomeIslandCapsuleToggle::statusSymbol(true), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(HomeIslandCapsuleToggle::toolTipText(true), QStringLiteral("关闭灵动岛（不影响文件管理器右键与剪贴板）"));
    EXPECT_EQ(HomeIslandCapsuleToggle::stateColor(true), AppColor::positive());
    EXPECT_DOUBLE_EQ(HomeIslandCapsuleToggle::fillOpacity(true, false), 0.12);
    EXPECT_DOUBLE_EQ(HomeIslandCapsuleToggle::fillOpacity(false, false), 0.13);
    // The second flag scales the fill by 1.35, so 0.12 becomes 0.162.
    EXPECT_DOUBLE_EQ(HomeIslandCapsuleToggle::fillOpacity(true, true), 0.12 * 1.35);
    EXPECT_DOUBLE_EQ(HomeIslandCapsuleToggle::borderOpacity(true), 0.34);
    EXPECT_DOUBLE_EQ(HomeIslandCapsuleToggle::borderOpacity(false), 0.20);
}

TEST(CapsuleToggle, StatusTextAndSwitchEachFlipOnce)
{
    VirtualScheduler clock;
    HomeIslandCapsuleToggle toggle(true);
    toggle.show();
    QApplication::processEvents();
    EXPECT_EQ(toggle.height(), 28);
    EXPECT_EQ(toggle.toolTip(), HomeIslandCapsuleToggle::toolTipText(true));
    QSignalSpy flips(&toggle, &HomeIslandCapsuleToggle::toggled);
    // The status text and the switch are two click targets for one state; counting 1 and then 2
    // shows that a click on either is handled once and not also by the other.
    QTest::mouseClick(toggle.statusButton(), Qt::LeftButton);
    ASSERT_EQ(flips.count(), 1);
    EXPECT_FALSE(flips.at(0).at(0).toBool());
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("灵动岛已关闭，点击开启"));
    QTest::mouseClick(toggle.switchView(), Qt::LeftButton);
    ASSERT_EQ(flips.count(), 2);
    EXPECT_TRUE(flips.at(1).at(0).toBool());
    EXPECT_TRUE(toggle.toggle()->isChecked());

    toggle.setOn(false); // a change from elsewhere
    EXPECT_FALSE(toggle.toggle()->isChecked());
    // Setting the state in code updates the switch without emitting, so a caller that writes back
    // on toggled gets no echo.
    EXPECT_EQ(flips.count(), 2);
}

// A press the hidden switch ignores (another button, a point outside its
// track) once came back to the view that forwards it, over and over.
TEST(CapsuleToggle, PressesTheSwitchIgnoresChangeNothing)
{
    VirtualScheduler clock;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *toggle = new HomeIslandCapsuleToggle(true);
    layout->addWidget(toggle);
    struct Press {
        Qt::MouseButton button;
        QPoint point; // in the switch view (QTest reads (0, 0) as the centre)
    };
    const QPoint centre = toggle->switchView()->rect().center();
    const QList<Press> presses = {{Qt::RightButton, centre},
                                  {Qt::MiddleButton, centre},
                                  {Qt::LeftButton, QPoint(1, 1)},
                                  {Qt::LeftButton, QPoint(toggle->switchView()->width() - 1, 1)}};
    window.show();
    QApplication::processEvents();
    QSignalSpy flips(toggle, &HomeIslandCapsuleToggle::toggled);
    for (const Press &press : presses) {
        SCOPED_TRACE(QStringLiteral("button %1 at %2,%3").arg(int(press.button)).arg(press.point.x()).arg(press.point.y()).toStdString());
        QTest::mouseClick(toggle->switchView(), press.button, Qt::NoModifier, press.point);
        EXPECT_EQ(flips.count(), 0);
        EXPECT_TRUE(toggle->isOn());
    }
    // A left click on the centre still works, so the zero counts above come from the presses being
    // ignored and not from a dead switch.
    QTest::mouseClick(toggle->switchView(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(flips.count(), 1);
}

class SliderWidget : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 60);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(&row);
        activate(&window);
    }
    AppleSettingsSlider *slider() const { return row.slider(); }

    VirtualScheduler clock;
    // The row is a member and also becomes a child of this window. Being declared later it is
    // destroyed first and leaves the window's children; the other way round the window would try
    // to delete a member.
    QWidget window;
    // 0.33 lies between the grid points 0.25 and 0.5, so one step from it shows that values land
    // on the grid.
    SettingsSliderRow row{QString(), QStringLiteral("音量"), std::nullopt, 0, 1, 0.25,
                          [](double v) { return QStringLiteral("%1%").arg(int(v * 100)); }, true, false, 0.33};
};

TEST_F(SliderWidget, ArrowKeysStepEscapeReleasesFocus)
{
    QSignalSpy writes(&row, &SettingsSliderRow::valueEdited);
    // Clicking the value box gives the focus to the slider, which is where the arrow keys are
    // handled; the accent follows that focus.
    QTest::mouseClick(row.valueBox(), Qt::LeftButton);
    EXPECT_TRUE(row.isSliderFocused());
    EXPECT_TRUE(row.valueBox()->isAccented());
    // From 0.33 one step up gives the grid point 0.5, not 0.58.
    QTest::keyClick(slider(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(row.value(), 0.5);
    EXPECT_EQ(row.valueBox()->text(), QStringLiteral("50%"));
    QTest::keyClick(slider(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(row.value(), 0.25);
    EXPECT_EQ(writes.count(), 2);

    // Escape only drops the focus; the edits stay, so the value is still 0.25 and not the 0.33 it
    // began with.
    QTest::keyClick(slider(), Qt::Key_Escape);
    EXPECT_FALSE(row.isSliderFocused());
    EXPECT_FALSE(row.valueBox()->isAccented());
    EXPECT_DOUBLE_EQ(row.value(), 0.25);
}

TEST_F(SliderWidget, KeysAtTheEndWriteNothing)
{
    // At the maximum a step up is clamped to the same value, and an unchanged value emits nothing.
    row.setValue(1);
    QSignalSpy writes(&row, &SettingsSliderRow::valueEdited);
    QTest::keyClick(slider(), Qt::Key_Up);
    QTest::keyClick(slider(), Qt::Key_Right);
    EXPECT_EQ(writes.count(), 0);
}

TEST_F(SliderWidget, PressAndDragWriteOnlyNewGridPoints)
{
    QSignalSpy writes(&row, &SettingsSliderRow::valueEdited);
    // Track positions are shifted by the overhang, because the widget starts that far to the left
    // of its track.
    const auto at = [](double trackX) { return QPoint(int(trackX + AppleSettingsSlider::overhang), 11); };
    QTest::mousePress(slider(), Qt::LeftButton, {}, at(2));
    EXPECT_DOUBLE_EQ(row.value(), 0);
    EXPECT_TRUE(row.isSliderFocused());
    EXPECT_TRUE(slider()->isDragging());
    // Built by hand so that the left button counts as held: a move has no button of its own, only
    // the held ones.
    QMouseEvent move(QEvent::MouseMove, QPointF(at(3)), QPointF(slider()->mapToGlobal(at(3))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(slider(), &move); // same grid point: no write
    // 400 is past the end of the track, so the release itself writes 1. With the press writing 0
    // that makes two writes; the move added none.
    QTest::mouseRelease(slider(), Qt::LeftButton, {}, at(400));
    EXPECT_DOUBLE_EQ(row.value(), 1);
    EXPECT_FALSE(slider()->isDragging());
    EXPECT_EQ(writes.count(), 2);
}

TEST_F(SliderWidget, DisabledRowIgnoresKeysPressesAndTheValueBox)
{
    row.setEnabled(false);
    QSignalSpy writes(&row, &SettingsSliderRow::valueEdited);
    QTest::mouseClick(row.valueBox(), Qt::LeftButton);
    EXPECT_FALSE(row.isSliderFocused());
    EXPECT_FALSE(row.valueBox()->isAccented());
    // The event is a local object so that its accept flag can be read after it has been sent.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(slider(), &up);
    EXPECT_FALSE(up.isAccepted()); // passed on
    QTest::mouseClick(slider(), Qt::LeftButton, {}, QPoint(150, 11));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_DOUBLE_EQ(row.value(), 0.33);
}

TEST_F(SliderWidget, AccessibilityAdjustActionsStep)
{
    // Qt manages the returned interface, so it must not be deleted here. Its actions give the same
    // steps as the keys: 0.33 to 0.5 and back to 0.25.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(slider());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->childCount(), 0);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(row.value(), 0.5);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(row.value(), 0.25);
    EXPECT_EQ(slider()->toolTip(), QStringLiteral("拖动滑块，或选中后按住键盘 ↑ / ↓ 方向键微调"));
}

TEST(SettingsDirectoryRows, MissingFolderAndMiddleShortenedPath)
{
    QTemporaryDir existing;
    int runs = 0;
    auto *action = new SettingsDirectoryAction(QStringLiteral("folder"), QStringLiteral("在文件管理器中显示"),
                                               [&runs] { ++runs; });
    SettingsDirectoryRow present(existing.path(), QStringLiteral("文件"), existing.path(), {action});
    EXPECT_TRUE(present.pathExists());
    EXPECT_EQ(action->toolTip(), QStringLiteral("在文件管理器中显示"));
    EXPECT_EQ(action->accessibleName(), QStringLiteral("在文件管理器中显示"));
    action->click();
    EXPECT_EQ(runs, 1);

    const QString longPath = QStringLiteral("~/文稿/一个很长很长很长很长的文件夹名称/又一层很长很长的文件夹/最后一层");
    SettingsDirectoryRow missing(QStringLiteral("/nonexistent/folder/for/tests"), QStringLiteral("不存在"), longPath, {});
    EXPECT_FALSE(missing.pathExists());
    missing.resize(260, 50);
    missing.show();
    QApplication::processEvents();
    // At a width of 260 the path does not fit and is cut in the middle, so both its start and its
    // last folder stay readable.
    const QString shown = missing.pathLabel()->shownText();
    EXPECT_NE(shown, longPath);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("~/文稿"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("最后一层"))) << shown.toStdString();
}

TEST(SliderRowValueBox, ShortTextsStayRightAlignedInFiftyTwoPoints)
{
    SettingsSliderValueBox box;
    box.setText(QStringLiteral("5"));
    EXPECT_EQ(box.sizeHint(), QSize(52, 22));
    // 52 is a minimum: a longer text widens the box.
    box.setText(QStringLiteral("1234567890 毫秒"));
    EXPECT_GT(box.sizeHint().width(), 52);
    EXPECT_EQ(box.toolTip(), QStringLiteral("点击选中后按住键盘 ↑ / ↓ 方向键增减"));
}

TEST(StatusBadges, TonesAndSymbol)
{
    EXPECT_EQ(SettingsStatusBadge::fill(SettingsStatusTone::positive), AppColor::positive().opacity(0.12));
    EXPECT_EQ(SettingsStatusBadge::fill(SettingsStatusTone::warning), AppColor::warning().opacity(0.13));
    EXPECT_EQ(SettingsStatusBadge::fill(SettingsStatusTone::accent), AppColor::accentSoft());
    EXPECT_EQ(SettingsStatusBadge::foreground(SettingsStatusTone::neutral), AppColor::textSecondary());
    SettingsStatusBadge plain(QStringLiteral("已授权"), QString(), SettingsStatusTone::positive);
    SettingsStatusBadge withSymbol(QStringLiteral("已授权"), QStringLiteral("checkmark.circle.fill"),
                                   SettingsStatusTone::positive);
    // Both badges have the same text, so the 14 is what the symbol adds.
    EXPECT_EQ(withSymbol.sizeHint().width() - plain.sizeHint().width(), 14);
    EXPECT_EQ(plain.sizeHint().height(), 22);
}

// The picker's menu is drawn in the page's colour scheme, not the desktop's.
TEST(SettingsMenuPickerMenu, FollowsTheColourScheme)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QWidget host;
        KitEnvironment::of(&host).setColorScheme(scheme);
        auto *picker = new SettingsMenuPicker({{QStringLiteral("a"), QStringLiteral("甲")}, {QStringLiteral("b"), QStringLiteral("乙")}},
                                              QStringLiteral("a"), 120, &host);
        // The built menu belongs to the caller; declared after the host, it is destroyed before
        // it.
        std::unique_ptr<QMenu> menu(picker->buildMenu());
        // The menu is never shown, so it is given its size before it is grabbed.
        menu->adjustSize();
        const QImage image = menu->grab().toImage();
        // One pixel near the bottom edge stands for the menu's background; lightness runs from 0
        // to 255, so 90 and 200 leave a wide gap between the schemes.
        const int lightness = image.pixelColor(image.width() / 2, image.height() - 3).lightness();
        if (scheme == ColorScheme::dark)
            EXPECT_LT(lightness, 90);
        else
            EXPECT_GT(lightness, 200);
        EXPECT_EQ(menu->palette().color(QPalette::Text), AppColor::textPrimary().resolve(scheme));
    }
}

} // namespace
