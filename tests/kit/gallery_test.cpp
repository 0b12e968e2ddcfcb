/*
 * Builds one tall window holding the kit's buttons, switches, badges, surfaces and symbols, and
 * renders it to an image file for several colour schemes and accessibility settings. The test sets
 * the fake preferences, has buildGallery assemble the widget tree for a scheme, shows it, lets the
 * virtual clock run, then grabs and saves the picture. The images are not compared with stored
 * ones: the automatic checks cover the brightness of one backdrop pixel and the layout at two
 * sizes. Widget states such as hover are forced by hand, since no real pointer takes part.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/AppSwitch.h"
#include "kit/AppTypography.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/KitEnvironment.h"
#include "kit/SymbolRegistry.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

// Every symbol of the table in a grid, tinted with the primary text colour.
class SymbolSheet : public QWidget {
public:
    // The row count rounds up so that a partly filled last row still gets its height: 30 names in
    // 28 columns make (30 + 27) / 28 = 2 rows, 52 pixels high. The size is fixed because the
    // painting does not scale to the widget.
    explicit SymbolSheet(QWidget *parent = nullptr) : QWidget(parent), m_names(SymbolRegistry::names())
    {
        const int rows = int((m_names.size() + columns - 1) / columns);
        setFixedSize(columns * cell, rows * cell);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is resolved against this widget while painting, so it follows the scheme in
        // force at that moment.
        const QColor tint = AppColor::textPrimary().resolve(this);
        for (int i = 0; i < m_names.size(); ++i) {
            // Integer division picks the row and the remainder picks the column; half a cell then
            // moves to the centre. Index 30 lands in column 2, row 1, at (65, 39).
            const QPointF center((i % columns) * cell + cell / 2.0, (i / columns) * cell + cell / 2.0);
            SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(16, center), m_names[i], tint);
        }
    }

private:
    static constexpr int columns = 28;
    static constexpr int cell = 26;
    QStringList m_names;
};

// A black panel standing in for the island, with an island surface on it.
class IslandPanel : public QWidget {
public:
    // The surface leaves 16 pixels free on all four sides (16 + 188 + 16 = 220 and 16 + 58 + 16 =
    // 90), so the black panel shows around it. The label sets its own near-white colour because
    // the text colour inherited from the gallery is chosen for the backdrop and would be hard to
    // read here in the light scheme.
    explicit IslandPanel(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(220, 90);
        auto *surface = new AppSurfaceWidget(AppSurfaceKind::island, 14, this);
        surface->setGeometry(16, 16, 188, 58);
        auto *label = new QLabel(QStringLiteral("岛屿表面 island"), surface);
        label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,235);"));
        label->move(14, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // This colour is used without resolving it for a scheme, so the panel looks the same in
        // the light and dark pictures.
        p.setBrush(AppColor::islandBackground());
        p.drawPath(Painting::continuousRoundedRect(QRectF(rect()), 22));
    }
};

// The parent owns the label, so callers just add the returned pointer to a layout.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppTypography::sectionTitle());
    return label;
}

// Puts a widget into its hovered look by delivering an enter event directly. sendEvent returns
// after the widget has handled it and does not take ownership, so the event can live on the stack.
// No leave event follows, so the look lasts until the picture is taken.
void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(w, &enter);
}

// Assembles the whole window for one scheme and hands it to the caller, who owns it; the widgets
// inside are children of the root and go with it. It does not show or size the window.
std::unique_ptr<QWidget> buildGallery(ColorScheme scheme)
{
    auto root = std::make_unique<SettingsCanvasBackdrop>();
    KitEnvironment::of(root.get()).setColorScheme(scheme);
    QPalette palette = root->palette();
    // Plain labels draw with the palette's WindowText, so setting it on the root gives captions
    // and surface texts a colour that suits the scheme.
    palette.setColor(QPalette::WindowText, AppColor::textPrimary().resolve(scheme));
    root->setPalette(palette);
    auto *column = new QVBoxLayout(root.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    // Buttons: every role in every state.
    column->addWidget(caption(QStringLiteral("按钮 Buttons: idle · hovered · selected · disabled"), root.get()));
    auto *buttons = new QGridLayout;
    buttons->setHorizontalSpacing(12);
    buttons->setVerticalSpacing(10);
    const std::pair<AppButtonRole, QString> roles[] = {
        {AppButtonRole::primary, QStringLiteral("主要 Primary")},
        {AppButtonRole::secondary, QStringLiteral("次要 Secondary")},
        {AppButtonRole::quiet, QStringLiteral("安静 Quiet")},
        {AppButtonRole::icon, QString()},
        {AppButtonRole::destructive, QStringLiteral("删除 Delete")},
    };
    // Counts past the loop on purpose: after the five roles it is 5, which puts the two
    // stable-title buttons on a row of their own.
    int row = 0;
    for (const auto &[role, title] : roles) {
        // The state number is also the grid column. State 0 matches none of the conditions below
        // and stays idle.
        for (int state = 0; state < 4; ++state) {
            auto *button = new AppButton(role, title, root.get());
            if (role == AppButtonRole::icon)
                button->setSymbol(QStringLiteral("gearshape.fill"), 13);
            else if (role == AppButtonRole::secondary)
                button->setSymbol(QStringLiteral("folder.fill"), 12);
            if (state == 1)
                hover(button);
            if (state == 2)
                button->setSelected(true);
            if (state == 3)
                button->setEnabled(false);
            buttons->addWidget(button, row, state, Qt::AlignLeft);
        }
        ++row;
    }
    // This pair has the same two titles, one button showing the first and the other switched to
    // the second, so their widths can be compared side by side.
    auto *stable = new AppButton(AppButtonRole::secondary, {}, root.get());
    stable->setStableTitle(QStringLiteral("清空"), QStringLiteral("再次点击确认"));
    buttons->addWidget(stable, row, 0, Qt::AlignLeft);
    auto *stableActive = new AppButton(AppButtonRole::secondary, {}, root.get());
    stableActive->setStableTitle(QStringLiteral("清空"), QStringLiteral("再次点击确认"));
    stableActive->setTitleActive(true);
    buttons->addWidget(stableActive, row, 1, Qt::AlignLeft);
    column->addLayout(buttons);

    // Switches.
    column->addWidget(caption(QStringLiteral("开关 Switches: off · on · hovered · disabled"), root.get()));
    auto *switches = new QHBoxLayout;
    switches->setSpacing(16);
    for (int state = 0; state < 5; ++state) {
        auto *toggle = new AppSwitch(root.get());
        // On for states 1, 2 and 4, which gives off, on, hovered while on, disabled off and
        // disabled on. The value is set without animation, so the knob is not caught halfway.
        toggle->setOnWithoutAnimation(state == 1 || state == 2 || state == 4);
        if (state == 2)
            hover(toggle);
        if (state >= 3)
            toggle->setEnabled(false);
        switches->addWidget(toggle);
    }
    switches->addStretch();
    column->addLayout(switches);

    // Badges.
    column->addWidget(caption(QStringLiteral("图标徽章 Badges"), root.get()));
    auto *badges = new QHBoxLayout;
    badges->setSpacing(16);
    const std::tuple<const char *, DynamicColor, double> badgeCases[] = {
        {"gearshape.fill", srgbColor(0.55, 0.56, 0.6), 30},
        {"power", AppColor::warning(), 30},
        {"desktopcomputer", srgbColor(0.35, 0.34, 0.84), 30},
        {"capsule.portrait.fill", AppColor::accent(), 34},
        {"bubble.left.and.text.bubble.right.fill", srgbColor(0.1, 0.72, 0.82), 46},
        {"laptopcomputer", srgbColor(0.20, 0.68, 0.44), 22},
        {"not.a.symbol", srgbColor(0.5, 0.5, 0.5), 30},
    };
    for (const auto &[name, color, size] : badgeCases)
        badges->addWidget(new AppleSettingsIconBadge(QString::fromLatin1(name), color, size, std::nullopt, root.get()));
    badges->addWidget(new AppBrandIconView(46, root.get()));
    badges->addStretch();
    column->addLayout(badges);

    // Surfaces.
    column->addWidget(caption(QStringLiteral("表面 Surfaces: elevated · inset · island"), root.get()));
    auto *surfaces = new QHBoxLayout;
    surfaces->setSpacing(20);
    // The island kind is left out here because it needs a black ground; IslandPanel supplies that
    // below.
    for (AppSurfaceKind kind : {AppSurfaceKind::elevated, AppSurfaceKind::inset}) {
        auto *surface = new AppSurfaceWidget(kind, 13, root.get());
        surface->setFixedSize(220, 90);
        auto *inside = new QVBoxLayout(surface);
        auto *title = new QLabel(kind == AppSurfaceKind::elevated ? QStringLiteral("卡片 Card") : QStringLiteral("凹槽 Well"),
                                 surface);
        title->setFont(AppTypography::rowTitle());
        auto *body = new QLabel(QStringLiteral("设置行与说明文字"), surface);
        body->setFont(AppTypography::supporting());
        inside->addWidget(title);
        inside->addWidget(body);
        surfaces->addWidget(surface);
    }
    surfaces->addWidget(new IslandPanel(root.get()));
    surfaces->addStretch();
    column->addLayout(surfaces);

    // Symbols.
    column->addWidget(caption(QStringLiteral("符号 Symbols"), root.get()));
    column->addWidget(new SymbolSheet(root.get()));
    // The stretch takes up spare height, so the sections keep their natural size at the top when
    // the window is taller than its content.
    column->addStretch();
    return root;
}

// One picture to produce: the file name, and the scheme and preferences it is drawn with.
struct Variant {
    const char *file;
    ColorScheme scheme;
    bool reduceTransparency;
    bool increaseContrast;
};

TEST(KitGallery, RendersEveryControlAndSurfaceForReview)
{
    // The clock and the preferences are declared before the loop, so they outlive the gallery
    // built in each round.
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    const QString folder = TestSupport::outputDirectory(QStringLiteral("kit-gallery"));
    const Variant variants[] = {
        {"gallery-light.png", ColorScheme::light, false, false},
        {"gallery-dark.png", ColorScheme::dark, false, false},
        {"gallery-light-reduce-transparency.png", ColorScheme::light, true, false},
        {"gallery-dark-increase-contrast.png", ColorScheme::dark, false, true},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.file);
        // Both preferences are written in every round, so a setting from the previous variant
        // cannot leak into the next. They are set before building, so widgets that read them on
        // construction see the right values.
        accessibility.setReduceTransparency(v.reduceTransparency);
        accessibility.setIncreaseContrast(v.increaseContrast);
        auto gallery = buildGallery(v.scheme);
        // The symbol grid is 28 * 26 = 728 wide and the margins add 48, so it needs 776; the floor
        // of 780 fits it.
        gallery->resize(gallery->sizeHint().expandedTo(QSize(780, 400)));
        gallery->show();
        clock.advance(1.0); // let any motion settle
        const QImage image = gallery->grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(v.file);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        // The backdrop's base colour shows in the bottom-right corner.
        const QColor corner = image.pixelColor(image.width() - 2, image.height() - 2);
        if (v.scheme == ColorScheme::dark)
            EXPECT_LT(corner.lightness(), 60);
        else
            EXPECT_GT(corner.lightness(), 200);
        // Laid out right as pictured and at the smallest size its layout allows.
        EXPECT_TRUE(LayoutCheck::clean(gallery.get(), {gallery->size(), gallery->minimumSizeHint()},
                                       LayoutCheck::Schemes::asShown));
    }
}

} // namespace
