/*
 * Builds sample settings pages and control panels, renders them to PNG files in the kit-gallery
 * folder, and checks layout and pixels along the way. Two of the tests share one page builder and
 * vary its colour scheme and window size; the third assembles its own panel from the smaller
 * controls and draws it at three times the size. Each test creates a virtual clock and fake
 * accessibility preferences before its widgets, so both outlive them. The order within a test
 * matters: size and show the page, let events run, then measure and grab.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "foundation/Scheduler.h"
#include "kit/AppButton.h"
#include "kit/AppFonts.h"
#include "kit/AppSurface.h"
#include "kit/Painting.h"
#include "kit/KitEnvironment.h"
#include "kit/MarqueeText.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/HomeIslandCapsuleToggle.h"
#include "kit/settings/SettingsDirectoryRow.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

// Sends the enter event straight to the widget, so the hovered look does not depend on where the
// real pointer is. No leave event follows, so the widget is still hovered when the picture is
// taken.
void hoverOver(QWidget *w)
{
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(w, &enter);
}

// Formats a fraction as a whole percentage. Rounding matters because products can land just below
// the integer: 0.29 * 100 is slightly under 29 in a double, and a plain cast would show 28%.
QString percent(double v)
{
    return QStringLiteral("%1%").arg(int(std::lround(v * 100)));
}

// A settings page built from the scaffold with every kind of row.
std::unique_ptr<QWidget> buildPage(ColorScheme scheme, SettingsPageScaffold **scaffoldOut)
{
    // The root owns everything under it through Qt parenting, so the scaffold pointer handed out
    // through scaffoldOut is valid only while the returned page lives.
    auto root = std::make_unique<QWidget>();
    KitEnvironment::of(root.get()).setColorScheme(scheme);
    auto *layout = new QHBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new PageHeaderView(QStringLiteral("通用"),
                                      QStringLiteral("灵动岛的外观、行为与系统集成。这一行较长，用来查看副标题在窄页面上如何换行。"),
                                      QStringLiteral("gearshape.fill"), srgbColor(0.55, 0.56, 0.6),
                                      new HomeIslandCapsuleToggle(true));
    auto *scaffold = new SettingsPageScaffold(16, 20, 20, 860, header, nullptr, root.get());
    layout->addWidget(scaffold);
    *scaffoldOut = scaffold;

    // Switches and buttons.
    auto *general = new SettingsSectionCard(QStringLiteral("行为"), QStringLiteral("开关与操作"),
                                            QStringLiteral("关闭的选项会立即生效，无需重启。"));
    // Kept in a variable because the hover is sent further down, once the row sits in its card and
    // the card in the scaffold.
    auto *hovered = new AppSettingsToggleRow(QStringLiteral("power"), QStringLiteral("登录时启动"), std::nullopt, true,
                                             true, true);
    general->addRow(hovered);
    general->addRow(new AppSettingsToggleRow(QString(), QStringLiteral("悬停展开"),
                                             QStringLiteral("指针停留在胶囊上时展开灵动岛"), true, true, false));
    // The label says this row is unavailable; it is the toggle row whose first flag is false, so
    // the page shows the disabled look beside the working ones.
    general->addRow(new AppSettingsToggleRow(QStringLiteral("bell.fill"), QStringLiteral("不可用的选项"),
                                             QStringLiteral("此行已停用"), false, true, true));
    general->addRow(new SettingsActionRow(QStringLiteral("arrow.clockwise"), QStringLiteral("恢复默认设置"),
                                          QStringLiteral("所有通用设置回到初始值"), QStringLiteral("恢复"), true, true,
                                          AppButtonRole::secondary, [] {}));
    general->addRow(new SettingsActionRow(QString(), QStringLiteral("清空历史"), std::nullopt, QStringLiteral("清空"),
                                          true, false, AppButtonRole::destructive, [] {}));
    scaffold->addSection(general);
    hoverOver(hovered);

    // Segmented control and sliders.
    auto *display = new SettingsSectionCard(QStringLiteral("显示"), std::nullopt, std::nullopt);
    // The choices are plain variants: the row gets a function that turns each one into its label,
    // and the selection is passed as a value, not an index. Here sizes[1] selects the middle
    // choice.
    const QList<QVariant> sizes{QStringLiteral("小"), QStringLiteral("标准"), QStringLiteral("大")};
    display->addRow(new SettingsSegmentedRow(QStringLiteral("textformat.size"), QStringLiteral("字号"), std::nullopt,
                                             sizes, [](const QVariant &v) { return v.toString(); }, true, true,
                                             sizes[1]));
    // A range of 0 to 1 in steps of 0.25 gives the five stops the subtitle promises: 0, 25, 50, 75
    // and 100%. The row starts at 0.5, which percent shows as 50%.
    display->addRow(new SettingsSliderRow(QStringLiteral("slider.horizontal.3"), QStringLiteral("展开延迟"),
                                          QStringLiteral("五档可选"), 0, 1, 0.25, percent, true, true, 0.5));
    // A finer scale than the row above: 0.15 to 1.2 in steps of 0.05 is 21 steps. Two decimals are
    // needed to tell neighbours apart, such as 0.35 and 0.40.
    display->addRow(new SettingsSliderRow(QString(), QStringLiteral("连续调节"), std::nullopt, 0.15, 1.2, 0.05,
                                          [](double v) -> QString { return QString::number(v, 'f', 2) + QStringLiteral(" 秒"); },
                                          true, true, 0.35));
    // Passes 0 where the rows above pass a step size, and is disabled, so this row covers both
    // cases at once.
    display->addRow(new SettingsSliderRow(QString(), QStringLiteral("停用的滑块"), std::nullopt, 0, 200, 0,
                                          [](double v) { return QString::number(int(v)); }, false, false, 120));
    scaffold->addSection(display);

    // Folders.
    auto *folders = new SettingsSectionCard(QStringLiteral("文件夹"), std::nullopt, std::nullopt);
    // The real path and the text shown for it are separate arguments: this row points at the home
    // folder but displays a tilde.
    folders->addRow(new SettingsDirectoryRow(
        QDir::homePath(), QStringLiteral("主文件夹"), QStringLiteral("~"),
        {new SettingsDirectoryAction(QStringLiteral("folder"), QStringLiteral("在文件管理器中显示"), [] {}),
         new SettingsDirectoryAction(QStringLiteral("xmark"), QStringLiteral("移除"), [] {})}));
    // Pairs a path that should not exist with a display text too long for the row, so the page
    // shows a missing folder and an elided path together.
    folders->addRow(new SettingsDirectoryRow(
        QStringLiteral("/nonexistent/folder"), QStringLiteral("不存在的文件夹"),
        QStringLiteral("~/文稿/项目/一个很长很长很长很长很长很长的路径名称/用于查看中间省略/再加上一层很长很长的子文件夹/最后的文件夹名称"),
        {new SettingsDirectoryAction(QStringLiteral("folder.badge.plus"), QStringLiteral("创建"), [] {})}));
    scaffold->addSection(folders);

    // Badges, marquee and the empty state.
    auto *states = new SettingsSectionCard(QStringLiteral("状态"), std::nullopt, std::nullopt);
    // A row takes a single trailing widget, so the badges are grouped in a container. Its zero
    // margins keep them from being inset further than a lone control would be.
    auto *badges = new QWidget;
    auto *badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(new SettingsStatusBadge(QStringLiteral("未检测"), QString(), SettingsStatusTone::neutral));
    badgeRow->addWidget(new SettingsStatusBadge(QStringLiteral("进行中"), QStringLiteral("clock"), SettingsStatusTone::accent));
    badgeRow->addWidget(new SettingsStatusBadge(QStringLiteral("已授权"), QStringLiteral("checkmark.circle.fill"),
                                                SettingsStatusTone::positive));
    badgeRow->addWidget(new SettingsStatusBadge(QStringLiteral("未授权"), QStringLiteral("exclamationmark.triangle.fill"),
                                                SettingsStatusTone::warning));
    states->addRow(new SettingsRow(QStringLiteral("checkmark.shield.fill"), QStringLiteral("权限"), std::nullopt, true, true,
                                   badges));
    // About twenty full-width characters at size 13 need roughly 260 units, well over the fixed
    // width of 170 set below, so the text has to scroll. A much shorter text or a wider label
    // would leave nothing moving in the picture.
    auto *marquee = new MarqueeText(QStringLiteral("一首很长很长的歌曲名称 — 演唱者的名字也不短"),
                                    AppFonts::font(13, QFont::DemiBold), AppColor::textPrimary(), 28, 0.2, 1.5, true);
    marquee->setFixedWidth(170);
    states->addRow(new SettingsRow(QStringLiteral("music.note"), QStringLiteral("滚动文字"), QStringLiteral("两端渐隐"),
                                   true, false, marquee));
    scaffold->addSection(states);

    // A card with no heading texts at all, holding just the empty state and its button.
    auto *empty = new SettingsSectionCard(std::nullopt, std::nullopt, std::nullopt);
    empty->addRow(new EmptyStateView(QStringLiteral("tray.full"), QStringLiteral("还没有快捷指令"),
                                     QStringLiteral("在系统中创建快捷指令后，它们会出现在这里。说明文字较长时会自动换行，图标保持垂直居中。"),
                                     new AppButton(AppButtonRole::primary, QStringLiteral("刷新"))));
    scaffold->addSection(empty);
    return root;
}

// Renders the page once per variant and checks that its width selects the expected tier.
TEST(KitSettingsGallery, RendersASettingsPageInEveryTierForReview)
{
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    const QString folder = TestSupport::outputDirectory(QStringLiteral("kit-gallery"));
    // Each width is paired with the tier it must produce: 600 compact, 820 regular, 1180 expanded.
    // The dark variant reuses 820, so it differs from the regular light one only in its colours.
    const struct {
        const char *file;
        ColorScheme scheme;
        int width;
        SettingsLayoutTier tier;
    } variants[] = {
        {"settings-page-compact-light.png", ColorScheme::light, 600, SettingsLayoutTier::compact},
        {"settings-page-regular-light.png", ColorScheme::light, 820, SettingsLayoutTier::regular},
        {"settings-page-expanded-light.png", ColorScheme::light, 1180, SettingsLayoutTier::expanded},
        {"settings-page-regular-dark.png", ColorScheme::dark, 820, SettingsLayoutTier::regular},
    };
    for (const auto &v : variants) {
        SCOPED_TRACE(v.file);
        SettingsPageScaffold *scaffold = nullptr;
        auto page = buildPage(v.scheme, &scaffold);
        // The height of 1300 is chosen so that nothing scrolls and one grab holds the whole page.
        // If rows added to the page make it taller, the scroll bar check below fails and this
        // number has to grow.
        page->resize(v.width, 1300);
        page->show();
        clock.advance(1.6); // the marquee is scrolled part-way
        // Delivers the pending layout and paint events, so the tier and scroll range read next
        // belong to the new size.
        QApplication::processEvents();
        EXPECT_EQ(scaffold->effectiveTier(), v.tier);
        EXPECT_EQ(scaffold->scrollArea()->verticalScrollBar()->maximum(), 0) << "the whole page fits";
        // Grabbed before the layout check, which also looks at the page in other sizes.
        const QImage image = page->grab().toImage();
        // A null image ends the whole test, including the variants still to come, while the EXPECT
        // checks around it let the loop go on.
        ASSERT_FALSE(image.isNull());
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(v.file);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        // At this width, and in the settings window at its default and
        // narrowest sizes.
        EXPECT_TRUE(LayoutCheck::clean(page.get(), {page->size(), QSize(788, 680), QSize(588, 560)},
                                       LayoutCheck::Schemes::asShown));
    }
}

// The page's scroll bar floats over the content's edge, thin and without
// arrows: a clear track over the canvas and a knob in the scheme's colours.
TEST(KitSettingsGallery, ScrollBarIsThinOverTheEdgeInEveryScheme)
{
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        SettingsPageScaffold *scaffold = nullptr;
        auto page = buildPage(scheme, &scaffold);
        // The same width as the regular tier but only 560 high, so the page has to overflow and
        // show its scroll bar.
        page->resize(820, 560);
        page->show();
        QApplication::processEvents();
        QScrollArea *area = scaffold->scrollArea();
        QScrollBar *bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the page overflows";
        // Halfway down, the knob sits away from both ends and leaves bare track above and below it
        // to sample.
        bar->setValue(bar->maximum() / 2);
        QApplication::processEvents();
        // A scroll bar that took its own space would make the viewport narrower than the area;
        // equal widths show that it lies over the content.
        EXPECT_EQ(area->viewport()->width(), area->width()) << "the content keeps the full width";
        EXPECT_TRUE(bar->isVisible());

        // The style needs the bar's state to work out where its parts are, and QScrollBar's own
        // method for filling this option is protected, so the fields are copied by hand. This must
        // come after the scroll above, because the knob's rectangle follows from the range, page
        // step and position.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        option.subControls = QStyle::SC_All;
        // An empty rectangle for both line buttons means the style gives the arrows no room.
        for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty())
                << "no arrow buttons";
        EXPECT_LE(bar->width(), 12);

        const QImage image = page->grab().toImage();
        image.save(TestSupport::outputDirectory(QStringLiteral("kit-gallery")) +
                   (dark ? QStringLiteral("/settings-page-scrolled-dark.png")
                         : QStringLiteral("/settings-page-scrolled-light.png")));
        // The bar and knob are moved into page coordinates, because the pixels are read from a
        // picture of the whole page. Using these coordinates as pixel positions relies on a device
        // pixel ratio of 1.
        const QRect onPage(bar->mapTo(page.get(), QPoint(0, 0)), bar->size());
        const QRect knob = bar->style()
                               ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
                               .translated(onPage.topLeft());
        const int x = onPage.center().x();
        // Reads the canvas three pixels left of the bar on the same row, so each sample is
        // compared with the background at its own height, even if that background changes down the
        // page.
        const auto canvasAt = [&](int y) { return image.pixelColor(onPage.left() - 3, y).lightness(); };
        // The track shows the canvas behind it.
        for (int y = onPage.top() + 4; y < onPage.bottom() - 4; y += 7) {
            // Skips the knob and six pixels either side of it, so its soft ends are not mistaken
            // for track.
            if (y > knob.top() - 6 && y < knob.bottom() + 6)
                continue;
            // Together the two checks allow a difference of 10 on the 0 to 255 lightness scale:
            // over a canvas of 240, the track may read from 230 to 250.
            EXPECT_LE(image.pixelColor(x, y).lightness(), canvasAt(y) + 10) << "track at " << y;
            EXPECT_GE(image.pixelColor(x, y).lightness(), canvasAt(y) - 10) << "track at " << y;
        }
        // The knob stands out from the canvas: lighter on dark pages, darker on light ones.
        const int y = knob.center().y();
        // The sign tells the direction. On a dark page a canvas of 30 and a knob of 60 give 30,
        // which passes; on a light page 240 and 200 give -40, negated to 40. A knob that differs
        // the wrong way fails however strong the contrast.
        const int contrast = image.pixelColor(x, y).lightness() - canvasAt(y);
        EXPECT_GT(dark ? contrast : -contrast, 25) << "knob at " << y;
        EXPECT_TRUE(LayoutCheck::clean(page.get(), {page->size()}, LayoutCheck::Schemes::asShown));
    }
}

// A plain rounded panel that stacks rows and paints its own background directly, with no graphics
// effect involved.
class SolidSurface : public QWidget {
public:
    SolidSurface()
    {
        // Constructing the layout with this installs it on the widget, which is what lets addRow
        // reach it through layout(). Adding a row there also makes the surface its parent and
        // owner.
        auto *rows = new QVBoxLayout(this);
        rows->setContentsMargins(4, 3, 4, 3);
        rows->setSpacing(0);
    }
    void addRow(QWidget *row) { layout()->addWidget(row); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is resolved at each paint against this widget, so it follows the scheme of
        // the panel the surface has been placed in by then.
        painter.setBrush(AppColor::solidSurface().resolve(this));
        painter.drawPath(Painting::continuousRoundedRect(QRectF(rect()), 13));
    }
};

// The small controls drawn at three times their size, to check the details.
TEST(KitSettingsGallery, RendersTheControlsEnlargedForReview)
{
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        auto panel = std::make_unique<SettingsCanvasBackdrop>();
        KitEnvironment::of(panel.get()).setColorScheme(scheme);
        auto *column = new QVBoxLayout(panel.get());
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        auto *toggles = new QHBoxLayout;
        toggles->addWidget(new HomeIslandCapsuleToggle(true));
        auto *hovered = new HomeIslandCapsuleToggle(false);
        toggles->addWidget(hovered);
        toggles->addStretch();
        column->addLayout(toggles);
        // Rows straight on a solid surface: rendering enlarged does not go
        // through the card's shadow effect.
        auto *card = new SolidSurface;
        // The three-way choice passes its first value as the selection, so the highlight sits at
        // the left end here, while the gallery page shows it in the middle.
        const QList<QVariant> modes{QStringLiteral("胶囊"), QStringLiteral("桌面"), QStringLiteral("菜单栏")};
        card->addRow(new SettingsSegmentedRow(QString(), QStringLiteral("歌词"), std::nullopt, modes,
                                              [](const QVariant &v) { return v.toString(); }, true, true, modes[0]));
        // With steps of 0.25, the value 0.75 is an exact stop and reads 75%. The pointer is kept
        // to reach the value box after the panel is shown.
        auto *focused = new SettingsSliderRow(QString(), QStringLiteral("选中的滑块"), std::nullopt, 0, 1, 0.25, percent,
                                              true, true, 0.75);
        card->addRow(focused);
        auto *marquee = new MarqueeText(QStringLiteral("一首很长很长的歌曲名称 — 演唱者"), AppFonts::font(13, QFont::DemiBold),
                                        AppColor::textPrimary(), 28, 0.2, 1.5, true);
        // Narrower than the text, which has fourteen full-width characters at size 13, or about
        // 180 units, so it scrolls here too.
        marquee->setFixedWidth(150);
        card->addRow(new SettingsRow(QString(), QStringLiteral("滚动"), std::nullopt, true, false, marquee));
        column->addWidget(card);
        column->addStretch();
        panel->resize(520, 300);
        panel->show();
        // A widget gets keyboard focus only in an active window, so activation is requested, and
        // events processed, before setFocus below.
        panel->activateWindow();
        QApplication::processEvents();
        hoverOver(hovered);
        focused->valueBox()->setFocus();
        // With no position given, the click lands in the middle of the value box, so the layout
        // has to be settled by now.
        QTest::mouseClick(focused->valueBox(), Qt::LeftButton);
        // Advanced after the hover and the click, so whatever they start on the virtual clock has
        // 1.6 seconds to run, and the marquee is caught part-way.
        clock.advance(1.6);
        QApplication::processEvents();
        // A panel of 520 by 300 gives an image of 1560 by 900 pixels. The device pixel ratio of 3
        // keeps painting in the panel's own units, so text and curves are drawn with three times
        // the detail instead of being stretched.
        QImage image(panel->size() * 3, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(3);
        // A new QImage holds uninitialised memory, so it is cleared before the panel is rendered
        // into it.
        image.fill(Qt::transparent);
        panel->render(&image);
        const QString path = TestSupport::outputDirectory(QStringLiteral("kit-gallery")) +
                             (scheme == ColorScheme::light ? QStringLiteral("/settings-controls-3x-light.png")
                                                           : QStringLiteral("/settings-controls-3x-dark.png"));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_TRUE(LayoutCheck::clean(panel.get(), {panel->size()}, LayoutCheck::Schemes::asShown));
    }
}

} // namespace
