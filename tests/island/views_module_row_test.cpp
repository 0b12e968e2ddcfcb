/*
 * Checks the module row from its arithmetic up to painted pixels. Pure functions turn a list of
 * modules into offsets and widths, and a scroll position into the visible cards and the edges that
 * fade; the row widget applies these to real slots and reports changes of its viewport. The widget
 * tests share a fixture that collects those reports. In them the modules are chosen first, then
 * the view model is made, then the row.
 */
#include "island/view_model_support.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleRowLayout.h"
#include "island/views/ModuleRowView.h"
#include "island/views/WeatherModuleContent.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace ModuleRowLayout;
using M = IslandPanelModule;
using Edge = HorizontalScrollEdge;

namespace {

// Only the name varies between callers. The live flag matters as much, since an idle snapshot gets
// no accent at all.
PlaybackSnapshot livePlayer(const QString &appName)
{
    PlaybackSnapshot s;
    s.appName = appName;
    s.title = QStringLiteral("Song");
    s.state = PlaybackState::playing;
    s.isLive = true;
    return s;
}

} // namespace

// Each offset is the previous offset plus that card's width plus 8: 0 + 168 + 8 = 176, then 176 +
// 188 + 8 = 372. Only the quick apps card depends on the column count, at 138 wide for two columns
// and 168 for three, which moves everything after it. An empty row gives empty lists.
TEST(ModuleRowLayoutTest, OffsetsFollowTheWidthTableEightApart)
{
    struct Case {
        QList<M> modules;
        QuickAppsColumnCount columns;
        QList<double> offsets;
        QList<double> widths;
    };
    const Case cases[] = {
        {{}, QuickAppsColumnCount::two, {}, {}},
        {{M::media}, QuickAppsColumnCount::two, {0}, {240}},
        {{M::weather, M::todo, M::media, M::quickApps, M::shortcuts, M::imageCard, M::deviceInfo, M::mirror},
         QuickAppsColumnCount::two,
         {0, 176, 372, 620, 766, 930, 1062, 1238},
         {168, 188, 240, 138, 156, 124, 168, 168}},
        {{M::quickApps, M::weather}, QuickAppsColumnCount::three, {0, 176}, {168, 168}},
        {{M::quickApps, M::weather}, QuickAppsColumnCount::two, {0, 146}, {138, 168}},
    };
    for (const Case &c : cases) {
        const Layout layout = computeLayout(c.modules, c.columns);
        EXPECT_EQ(layout.offsets, c.offsets);
        EXPECT_EQ(layout.widths, c.widths);
        for (qsizetype i = 0; i < layout.offsets.size(); ++i)
            EXPECT_DOUBLE_EQ(layout.midXs[i], c.offsets[i] + c.widths[i] / 2);
    }
}

// Content has to exceed the viewport by more than half a point, so rounding alone does not make a
// row scrollable. The fade values fit 48 points divided by the width, capped at 0.14: 48 / 600 =
// 0.08, while 48 / 200 = 0.24 is cut down. The last width is where the cap is just reached.
TEST(ModuleRowLayoutTest, OverflowAndFadeFraction)
{
    EXPECT_FALSE(isOverflowing(600, 600));
    EXPECT_FALSE(isOverflowing(600.5, 600));
    EXPECT_TRUE(isOverflowing(600.6, 600));
    EXPECT_DOUBLE_EQ(fadeFraction(600), 0.08);
    EXPECT_DOUBLE_EQ(fadeFraction(200), 0.14);
    EXPECT_DOUBLE_EQ(fadeFraction(0.5), 0.14);
    EXPECT_DOUBLE_EQ(fadeFraction(342.857142857142857), 0.14);
}

// minX is the content's left edge as seen from the viewport, so it turns negative as the row
// scrolls. A card counts when its shifted start is below the viewport's width and its shifted end
// is above 0. At -100 the media card starts at 372 - 100 = 272, inside 300. At -312 the weather
// card ends at 168 - 312 = -144 and is out.
TEST(ModuleRowLayoutTest, ViewportCountsCardsStrictlyInsideAndTheFadedEdges)
{
    const QList<M> modules{M::weather, M::todo, M::media};
    const Layout layout = computeLayout(modules, QuickAppsColumnCount::two); // 0, 176, 372; row 612
    struct Case {
        const char *name;
        double minX;
        double viewport;
        HorizontalScrollEdges edges;
        QSet<M> visible;
    };
    const Case cases[] = {
        {"at the start", 0, 300, Edge::trailing, {M::weather, M::todo}},
        {"in the middle", -100, 300, Edge::leading | Edge::trailing, {M::weather, M::todo, M::media}},
        {"at the end", -312, 300, Edge::leading, {M::todo, M::media}},
        // The todo card's leading edge touches the viewport's trailing edge.
        {"touching the trailing edge", 0, 176, Edge::trailing, {M::weather}},
        {"one point inside", 0, 177, Edge::trailing, {M::weather, M::todo}},
        // The weather card's trailing edge touches the leading edge.
        {"touching the leading edge", -168, 200, Edge::leading | Edge::trailing, {M::todo}},
        {"half a point is no edge", -0.5, 612, {}, {M::weather, M::todo, M::media}},
    };
    for (const Case &c : cases) {
        const Viewport v = measureViewport(modules, layout, c.minX, 612, c.viewport);
        EXPECT_EQ(v.edges, c.edges) << c.name;
        EXPECT_EQ(v.modules, c.visible) << c.name;
    }
    // The default state assumes more content to the right and no visible cards. It is also what a
    // hidden row reports.
    EXPECT_EQ(Viewport().edges, HorizontalScrollEdges(Edge::trailing));
    EXPECT_TRUE(Viewport().modules.isEmpty());
}

// Returns no distance for precise events and for movement that is not mainly vertical; a tie such
// as 60 and 60 counts as not vertical. Otherwise 120 units make one notch, worth the given step
// but at least 16, with the sign reversed: -240 with step 3 gives 2 × 16 = 32.
TEST(ModuleRowLayoutTest, WheelNotchesScrollSidewaysPreciseEventsPass)
{
    EXPECT_EQ(wheelScrollDistance(true, {0, -120}, 20), std::nullopt);
    EXPECT_EQ(wheelScrollDistance(false, {-120, 0}, 20), std::nullopt);
    EXPECT_EQ(wheelScrollDistance(false, {60, 60}, 20), std::nullopt);
    EXPECT_DOUBLE_EQ(*wheelScrollDistance(false, {0, -120}, 20), 20);
    EXPECT_DOUBLE_EQ(*wheelScrollDistance(false, {0, 120}, 1), -16);
    EXPECT_DOUBLE_EQ(*wheelScrollDistance(false, {10, -240}, 3), 32);
}

// The media card's 5 and 3 return as the top and left insets of its content in the slot test
// further down. The final flag is false for the image card alone, whose slot paints nothing
// itself.
TEST(ModuleRowLayoutTest, SlotPaddingsSpacingsAndChrome)
{
    struct Case {
        M module;
        SlotMetrics metrics;
    };
    const Case cases[] = {
        {M::weather, {5, 12, 12, true}},  {M::todo, {0, 12, 12, true}},    {M::media, {4, 5, 3, true}},
        {M::quickApps, {5, 0, 0, true}},  {M::shortcuts, {5, 8, 10, true}}, {M::imageCard, {5, 0, 0, false}},
        {M::deviceInfo, {5, 0, 0, true}}, {M::mirror, {5, 0, 0, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(slotMetrics(c.module), c.metrics) << toRaw(c.module).toStdString();
}

// A name that matches two players takes the colour of the rule tried first. An unknown but live
// player still gets an accent, in the fallback colour, whereas an idle player or another module
// gets none.
TEST(ModuleRowLayoutTest, MediaAccentFollowsTheLivePlayer)
{
    const QColor spotify = QColor::fromRgbF(0.11f, 0.73f, 0.33f);
    const QColor qq = QColor::fromRgbF(0.16f, 0.78f, 0.45f);
    const QColor netEase = QColor::fromRgbF(0.90f, 0.22f, 0.24f);
    const QColor fallback = QColor::fromRgbF(0.96f, 0.23f, 0.38f);
    struct Case {
        QString name;
        QColor color;
    };
    const Case cases[] = {
        {QStringLiteral("Spotify QQ"), spotify},     {QStringLiteral("QQ音乐"), qq},
        {QStringLiteral("网易云音乐"), netEase},      {QStringLiteral("NetEase Cloud Music"), netEase},
        {QStringLiteral("Music"), fallback},         {QStringLiteral("Radio"), fallback},
    };
    for (const Case &c : cases) {
        const auto accent = atmosphereAccent(M::media, livePlayer(c.name));
        ASSERT_TRUE(accent) << c.name.toStdString();
        EXPECT_EQ(accent->color, c.color) << c.name.toStdString();
        EXPECT_DOUBLE_EQ(accent->opacity, 0.07);
        EXPECT_EQ(accent->center, QPointF(0.22, 0.36));
    }
    EXPECT_FALSE(atmosphereAccent(M::media, PlaybackSnapshot::idle()));
    EXPECT_FALSE(atmosphereAccent(M::weather, livePlayer(QStringLiteral("Spotify"))));
}

// The argument is the size of one device pixel in points. At a scale of 3 that is a third of a
// point, which is raised to 0.5; larger values pass through unchanged.
TEST(ModuleRowLayoutTest, BorderIsOneDevicePixelAtLeastHalfAPoint)
{
    EXPECT_DOUBLE_EQ(borderLineWidth(1), 1);
    EXPECT_DOUBLE_EQ(borderLineWidth(0.5), 0.5);
    EXPECT_DOUBLE_EQ(borderLineWidth(1.0 / 3), 0.5);
    EXPECT_DOUBLE_EQ(borderLineWidth(2), 2);
}

// Halves round away from zero, so -0.5 becomes -1 and 2.5 becomes 3, and -0.4 must not show as a
// negative zero. Not-a-number and 1e300 fall back to the dashes, because neither can be converted
// to an integer with a defined result.
TEST(WeatherModuleContentTest, ApparentTemperatureAndHumidityTexts)
{
    struct Case {
        std::optional<double> apparent;
        QString text;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("--°")}, {-0.5, QStringLiteral("-1°")}, {2.5, QStringLiteral("3°")},
        {2.4, QStringLiteral("2°")},           {-0.4, QStringLiteral("0°")},  {std::nan(""), QStringLiteral("--°")},
        {1e300, QStringLiteral("--°")},
    };
    for (const Case &c : cases) {
        WeatherSnapshot w;
        w.apparentTemperature = c.apparent;
        EXPECT_EQ(WeatherModuleContent::apparentTemperatureValue(w), c.text);
    }
    WeatherSnapshot w;
    EXPECT_EQ(WeatherModuleContent::humidityText(w), QStringLiteral("--%"));
    w.humidity = 64;
    EXPECT_EQ(WeatherModuleContent::humidityText(w), QStringLiteral("64%"));
    w.detail = QStringLiteral("晴，体感舒适");
    WeatherModuleContent content;
    content.setWeather(w);
    EXPECT_EQ(content.toolTip(), w.detail);
}

class ModuleRowViewTest : public ViewModelFixture {
public:
    // The listener is attached before the resize and the show, so reports sent during the first
    // layout are collected too. Tests that count or inspect later reports clear the list or note
    // its size first.
    std::unique_ptr<ModuleRowView> makeRow(int width)
    {
        auto row = std::make_unique<ModuleRowView>(*settings, vm(), nullptr);
        QObject::connect(row.get(), &ModuleRowView::viewportChanged, row.get(),
                         [this](const Viewport &v) { reports << v; });
        row->resize(width, int(row->rowHeight()));
        row->show();
        return row;
    }
    QList<Viewport> reports;
};

TEST_F(ModuleRowViewTest, OneCardNeitherOverflowsNorFades)
{
    showModules(1);
    make();
    auto row = makeRow(600);
    EXPECT_FALSE(row->isOverflowing());
    EXPECT_FALSE(row->isEdgeMaskActive());
    // With one 168-point card in 600 points both edges are empty, which also shows that the
    // measured state has replaced the default one with its trailing edge.
    EXPECT_EQ(row->viewport().edges, HorizontalScrollEdges());
    EXPECT_EQ(row->viewport().modules, QSet<M>{M::weather});
    EXPECT_DOUBLE_EQ(row->rowHeight(), 124.8); // 170.8 − 34 − 12
}

TEST_F(ModuleRowViewTest, WheelNotchScrollsAnOverflowingRowAndTheReportFollows)
{
    showModules(8);
    make();
    auto row = makeRow(600);
    ASSERT_TRUE(row->isOverflowing());
    EXPECT_TRUE(row->isEdgeMaskActive());
    EXPECT_EQ(row->viewport().edges, HorizontalScrollEdges(Edge::trailing));
    // Quick apps starts at 620, just beyond the 600-point viewport.
    EXPECT_EQ(row->viewport().modules, (QSet<M>{M::weather, M::todo, M::media}));
    reports.clear();

    QWidget *viewport = row->scrollArea()->viewport();
    // Repeats the row's own minimum of 16, since the scroll bar's single step may be smaller.
    const int step = std::max(row->scrollArea()->horizontalScrollBar()->singleStep(), 16);
    // An empty pixel delta and no scroll phase make this a plain wheel notch rather than a
    // touchpad gesture.
    QWheelEvent notch(QPointF(100, 50), viewport->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &notch);
    EXPECT_EQ(row->scrollOffset(), step);
    EXPECT_EQ(row->viewport().edges, Edge::leading | Edge::trailing);

    // Scrolled to the end: only the leading edge fades; quick apps came in.
    row->setScrollOffset(row->scrollArea()->horizontalScrollBar()->maximum());
    // The last card starts at 1238 and is 168 wide, so the row measures 1406 and can scroll by
    // 806.
    EXPECT_EQ(row->scrollOffset(), 1406 - 600);
    EXPECT_EQ(row->viewport().edges, HorizontalScrollEdges(Edge::leading));
    // At offset 806 quick apps, which ends at 620 + 138 = 758, has already left on the left.
    // Shortcuts runs from 766 to 922 and is still partly visible.
    EXPECT_EQ(row->viewport().modules, (QSet<M>{M::shortcuts, M::imageCard, M::deviceInfo, M::mirror}));
    EXPECT_TRUE(row->slot(M::mirror)->isInViewport());
    EXPECT_FALSE(row->slot(M::weather)->isInViewport());

    // Reports only on change: a second identical scroll position reports nothing.
    const qsizetype count = reports.size();
    // Compares the count before and after, since the earlier scrolling has already added reports.
    row->setScrollOffset(row->scrollOffset());
    EXPECT_EQ(reports.size(), count);

    // Hiding the row reports the starting state.
    row->hide();
    EXPECT_EQ(reports.last(), Viewport());
}

TEST_F(ModuleRowViewTest, OnlyTheCardsPaintTheGapsAndTheRestStayClear)
{
    showModules(2);
    make();
    openAndSettle();
    auto row = makeRow(600);
    // Until the reveal has finished the cards may be partly transparent, and the alpha check
    // inside the card needs full opacity.
    advance(1); // the cards' reveal plays
    QImage canvas(row->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // Drawing children without the window background keeps every unpainted pixel at alpha 0, so
    // the gap can be told from a card.
    row->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(canvas.pixelColor(80, 60).alpha(), 255);  // inside the weather card
    // The weather card ends at 168 and the next starts at 176, so x = 172 is in the middle of the
    // gap.
    EXPECT_EQ(canvas.pixelColor(172, 60).alpha(), 0);   // the gap between the cards
}

TEST_F(ModuleRowViewTest, SlotsKeepTheirIdentityAndFollowTheColumnCount)
{
    showModules(4);
    make();
    auto row = makeRow(900);
    // The pointer is kept to prove that later setting changes move and resize existing slots
    // instead of rebuilding them, which would lose whatever a slot holds.
    ModuleCardSlot *weather = row->slot(M::weather);
    EXPECT_EQ(row->slot(M::quickApps)->width(), 138);
    settings->home().setQuickAppsColumnCount(QuickAppsColumnCount::three);
    EXPECT_EQ(row->slot(M::quickApps)->width(), 168);
    // Four cards have three gaps, 3 × 8 = 24, for a total of 788.
    EXPECT_EQ(row->rowWidth(), 168 + 188 + 240 + 168 + 24);
    EXPECT_EQ(row->slot(M::weather), weather);
    settings->home().setShowTodoModule(false);
    EXPECT_EQ(row->slot(M::todo), nullptr);
    EXPECT_EQ(row->slot(M::weather), weather);
    EXPECT_EQ(row->slot(M::media)->x(), 176);
}

// The accent is worked out again whenever playback is set, so it has to disappear when the player
// goes idle, and it must not spill over to other slots.
TEST_F(ModuleRowViewTest, MediaGlowOnlyWhileALivePlayerIsReported)
{
    showModules(3);
    make();
    auto row = makeRow(900);
    EXPECT_FALSE(row->slot(M::media)->accent());
    row->setPlayback(livePlayer(QStringLiteral("Spotify")));
    ASSERT_TRUE(row->slot(M::media)->accent());
    EXPECT_EQ(row->slot(M::media)->accent()->color, QColor::fromRgbF(0.11f, 0.73f, 0.33f));
    EXPECT_FALSE(row->slot(M::weather)->accent());
    row->setPlayback(PlaybackSnapshot::idle());
    EXPECT_FALSE(row->slot(M::media)->accent());
}

TEST(ModuleCardSlotTest, ContentSitsInsideThePaddingsAndTheImageCardHasNoChrome)
{
    ModuleCardSlot media(M::media, 124.8);
    media.setSlotSize({240, 124.8});
    auto *content = new QWidget;
    media.setContent(content);
    // The width is 240 less 3 on both sides. The height is 124.8 less 5 above and below, 114.8,
    // which becomes 115 whole pixels.
    EXPECT_EQ(content->geometry(), QRect(3, 5, 234, 115));

    // The image card's slot draws nothing of its own.
    ModuleCardSlot image(M::imageCard, 100);
    image.setSlotSize({124, 100});
    QImage canvas(124, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    image.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(canvas.pixelColor(60, 50).alpha(), 0);
    media.setSlotSize({240, 100});
    QImage card(240, 100, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    media.render(&card, QPoint(), QRegion(), QWidget::DrawChildren);
    // The same kind of drawing as for the image card, but here the slot's own card background
    // fills the centre.
    EXPECT_EQ(card.pixelColor(120, 50).alpha(), 255);
    EXPECT_EQ(card.pixelColor(0, 0).alpha(), 0); // outside the rounded corner
}
