// The weather card's layout rules and the animated icons' drawing rules,
// with renderings of every kind and state for review.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include "foundation/Scheduler.h"
#include "kit/ActivitySpinner.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "status/WeatherCardView.h"
#include "status/WeatherForecast.h"
#include "status/WeatherIcons.h"
#include "status/WeatherMainIconView.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {

// Builds a live snapshot in which text and symbol come from the same lookup as the code, so the
// three agree as they would for a real forecast.
WeatherSnapshot live(qint64 code, double temperature = 21.5)
{
    const WeatherCondition condition = weatherCondition(code);
    WeatherSnapshot s;
    s.isLive = true;
    s.temperature = temperature;
    // One degree lower than the temperature, so that the two values can be told apart.
    s.apparentTemperature = temperature - 1;
    s.humidity = 60;
    s.weatherCode = code;
    s.condition = condition.title;
    s.symbolName = condition.symbolName;
    s.locationName = QStringLiteral("上海市");
    return s;
}

// Paints an icon without any widget, as the reference for the comparisons with a grabbed widget.
// Size, pixel format and transparent background must match those in grabbed, because the images
// are compared pixel by pixel.
QImage picture(WeatherCardIconKind kind, QSize size, double phase)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WeatherIcons::paint(painter, kind, QRectF(QPointF(0, 0), size), phase);
    return image;
}

QImage grabbed(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out the window background flag keeps the area around the drawing transparent, as in
    // the reference picture.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// 2026-12-14 late: the phase runs at about 8.2e8 seconds.
const QDateTime kLate(QDate(2026, 12, 14), QTime(3, 0), QTimeZone::utc());

} // namespace

TEST(WeatherCardLayout, SizeClassesAndMeasures)
{
    EXPECT_FALSE(WeatherCardView::metrics({160, 120}).isCompact);
    // Width and height count separately: either one below its limit is enough to make the card
    // compact.
    EXPECT_TRUE(WeatherCardView::metrics({150, 120}).isCompact);
    EXPECT_TRUE(WeatherCardView::metrics({160, 100}).isCompact);

    // The font size is 0.72 of the main row and the icon side 1.24 of it: 57 * 0.72 = 41.04 and 57
    // * 1.24 = 70.68.
    const auto regular = WeatherCardView::metrics({168, 120});
    EXPECT_DOUBLE_EQ(regular.mainRowHeight, 57);
    EXPECT_DOUBLE_EQ(regular.temperatureFontSize, 41.04);
    EXPECT_DOUBLE_EQ(regular.iconSide, 70.68);

    // At this height the row rests on its minimum, and the font follows it: 52 * 0.72 = 37.44.
    const auto low = WeatherCardView::metrics({168, 60});
    EXPECT_DOUBLE_EQ(low.mainRowHeight, 52) << "the main row never gets lower";
    EXPECT_DOUBLE_EQ(low.temperatureFontSize, 37.44);
    EXPECT_GE(WeatherCardView::metrics({40, 10}).temperatureFontSize, 36);
    // The cap on the font depends on the size class, and the width alone makes the second card
    // compact despite its height of 400.
    EXPECT_DOUBLE_EQ(WeatherCardView::metrics({400, 400}).temperatureFontSize, 48) << "capped";
    EXPECT_DOUBLE_EQ(WeatherCardView::metrics({150, 400}).temperatureFontSize, 42) << "compact cap";
}

TEST(WeatherCardLayout, TheSpinnerShowsOnlyWhileWaiting)
{
    // A live snapshot that carries the loading text. It must not bring up the spinner, so the text
    // alone can't be what decides.
    WeatherSnapshot loadingLive = live(2);
    loadingLive.condition = QStringLiteral("加载中");
    const struct {
        const char *label;
        WeatherSnapshot weather;
        bool spinner;
    } cases[] = {
        {"locating", WeatherSnapshot::placeholder(), true},
        {"loading", WeatherSnapshot::loading(), true},
        {"live, whatever its text", loadingLive, false},
        {"unavailable", WeatherSnapshot::forecastUnavailable(), false},
        {"denied", WeatherSnapshot::locationDenied(), false},
    };
    WeatherCardView card;
    card.resize(168, 120);
    // The card must be shown, since isVisible is false for a child whose parent is hidden.
    card.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        card.setWeather(c.weather, QStringLiteral("--°"), QStringLiteral("--%"));
        EXPECT_EQ(WeatherCardView::showsSpinner(c.weather), c.spinner);
        // Spinner and icon share the slot, so exactly one of them may be visible in each state.
        EXPECT_EQ(card.spinner()->isVisible(), c.spinner);
        EXPECT_EQ(card.iconView()->isVisible(), !c.spinner);
    }
    EXPECT_TRUE(card.iconView()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the icon takes no clicks";
    // The icon: 0.88 of the slot, shifted (5, -2), the slot at the trailing edge.
    const QRectF slot = card.iconSlot();
    // The card is 168 wide, so the slot ends at its right edge.
    EXPECT_DOUBLE_EQ(slot.right(), 168);
    // 0.88 * 70.68 is about 62.2. Widget geometry is in whole pixels, hence the tolerance of 1.
    EXPECT_NEAR(card.iconView()->geometry().width(), 0.88 * 70.68, 1);
    EXPECT_NEAR(card.iconView()->geometry().center().x(), slot.center().x() + 5, 1);
}

// Both chips change to the narrow icon at the same card width, so they never look different from
// each other.
TEST(WeatherCardLayout, ChipsNarrowTogether)
{
    WeatherCardView card;
    card.setWeather(live(2), QStringLiteral("-12°"), QStringLiteral("100%"));
    card.resize(240, 120);
    EXPECT_FALSE(card.chipsUseCompactIcons());
    EXPECT_FALSE(card.temperatureChip().compactIcon);
    EXPECT_FALSE(card.humidityChip().compactIcon);
    // Only the width changes, so the switch must come from the resize without new weather being
    // set.
    card.resize(140, 120);
    EXPECT_TRUE(card.chipsUseCompactIcons());
    EXPECT_TRUE(card.temperatureChip().compactIcon);
    EXPECT_TRUE(card.humidityChip().compactIcon);
    EXPECT_TRUE(card.temperatureChip().isCompact);
    EXPECT_EQ(card.temperatureChip().label, QStringLiteral("体感"));
    EXPECT_EQ(card.temperatureChip().value, QStringLiteral("-12°"));
    EXPECT_EQ(card.humidityChip().label, QStringLiteral("湿度"));
    // A copy, so changing the flag leaves the card's own chip as it is. The comparison shows that
    // the switch really saves width.
    WeatherInfoChipView withCircle = card.temperatureChip();
    withCircle.compactIcon = false;
    EXPECT_LT(card.temperatureChip().idealWidth(), withCircle.idealWidth());
}

// One storm cycle lasts 2.35 s. It has a full flash at 0.094 s and a weaker one at 0.2585 s with
// near darkness between them, and it is dark from 0.376 s on. The last case lies one cycle after
// the first and must give the same value.
TEST(WeatherIconsTest, LightningFlashOverACycle)
{
    const struct {
        double t;
        double flash;
    } cases[] = {{0.094, 1.0}, {0.2585, 0.72}, {0.2, 0.0088}, {0.376, 0}, {1.0, 0}, {2.349, 0}, {2.35 + 0.094, 1.0}};
    for (const auto &c : cases)
        EXPECT_NEAR(WeatherIcons::lightningFlash(c.t), c.flash, 1e-3) << c.t;
    EXPECT_DOUBLE_EQ(WeatherIcons::lightningFlash(0), 0) << "a paused storm shows no flash";
    // The fraction is counted from the next lower whole number, so it stays between 0 and 1 for
    // negative input too: -0.25 - (-1) = 0.75.
    EXPECT_DOUBLE_EQ(WeatherIcons::frac(-0.25), 0.75);
}

TEST(WeatherIconsTest, DropAndFlakeColumnsAtProgressZero)
{
    const double s = 100;
    auto dropX = [&](int count, int i) {
        const double duration = 1.1;
        // Each drop runs 0.27 of a cycle ahead of the one before. To bring drop i to the start of
        // its fall, the phase must supply what is missing to a full cycle: for i = 1 that is (1 -
        // 0.27) * 1.1 = 0.803 s.
        const double phase = (1 - WeatherIcons::frac(0.27 * i)) * duration; // progress 0
        return WeatherIcons::rainDropCenter(s, count, i, 66, phase, duration, 20).x();
    };
    // With five drops the columns are 25, 37, 49, 61 and 73 for a side of 100. Other counts have
    // their own start and spacing.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(dropX(5, i), s * (0.25 + 0.12 * i), 1e-6);
    EXPECT_NEAR(dropX(2, 0), 40, 1e-6);
    EXPECT_NEAR(dropX(2, 1), 60, 1e-6);
    EXPECT_NEAR(dropX(4, 3), s * (0.34 + 0.15 * 3), 1e-6);
    // 66 + 4.5 + 20 * 0.27 = 75.9: the starting height, the extra offset of an odd drop and the
    // distance fallen so far.
    EXPECT_NEAR(WeatherIcons::rainDropCenter(s, 4, 1, 66, 0, 1.1, 20).y(), 66 + 4.5 + 20 * 0.27, 1e-6)
        << "odd drops start lower; at t = 0 drop i sits at progress frac(0.27 i)";
    const double four[] = {30, 44, 58, 72};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(WeatherIcons::snowflakeColumn(s, 4, i), four[i], 1e-9);
    EXPECT_NEAR(WeatherIcons::snowflakeColumn(s, 2, 0), 43, 1e-9);
    EXPECT_NEAR(WeatherIcons::snowflakeColumn(s, 2, 1), 63, 1e-9);
    // The largest square that fits, centred: the side is 60 and the left edge (100 - 60) / 2 = 20.
    EXPECT_EQ(WeatherIcons::iconSquare(QRectF(0, 0, 100, 60)), QRectF(20, 0, 60, 60));
}

// The icon ticks only while four things hold together: it may animate, motion is not reduced, it
// is visible, and its kind moves. The test takes them away one at a time. Whenever the icon is
// paused it must draw phase 0, so that the still picture does not depend on when it stopped.
TEST(WeatherIconsTest, APausedIconIsItsStillPictureAndSchedulesNothing)
{
    VirtualScheduler clock(true, kLate);
    FakeAccessibilityPreferences accessibility;
    WeatherMainIconView icon;
    icon.resize(70, 70);
    icon.setWeather(QStringLiteral("cloud.rain.fill"), QStringLiteral("雨"));
    icon.show();
    EXPECT_FALSE(icon.isTicking()) << "not allowed to animate";
    EXPECT_EQ(grabbed(icon), picture(WeatherCardIconKind::rain, {70, 70}, 0));

    icon.setAnimating(true);
    EXPECT_TRUE(icon.isTicking());
    EXPECT_DOUBLE_EQ(clock.nextDueTime() - clock.now(), 1.0 / 24) << "at most 24 frames a second";
    clock.advance(1.0 / 24);
    EXPECT_TRUE(icon.isTicking());
    const double phase = icon.phase();
    // The phase follows the wall clock instead of starting at 0 when the animation begins, so the
    // drawing has to cope with numbers this large.
    EXPECT_GT(phase, 8e8);
    EXPECT_EQ(grabbed(icon), picture(WeatherCardIconKind::rain, {70, 70}, phase));

    accessibility.setReduceMotion(true);
    EXPECT_FALSE(icon.isTicking()) << "reduce motion";
    EXPECT_EQ(grabbed(icon), picture(WeatherCardIconKind::rain, {70, 70}, 0));
    accessibility.setReduceMotion(false);
    EXPECT_TRUE(icon.isTicking());

    icon.hide();
    EXPECT_FALSE(icon.isTicking()) << "hidden";
    icon.show();
    EXPECT_TRUE(icon.isTicking());

    // Animation is still allowed here, so the missing timer is due to the kind alone.
    for (const char *symbol : {"cloud.fill", "questionmark.circle.fill"}) {
        icon.setWeather(QString::fromLatin1(symbol), QStringLiteral("阴"));
        EXPECT_FALSE(icon.isTicking()) << symbol << " never moves";
    }
    // This kind's drawing ignores the phase, which is why it needs no timer.
    EXPECT_EQ(picture(WeatherCardIconKind::cloudy, {70, 70}, 0), picture(WeatherCardIconKind::cloudy, {70, 70}, 123.4));
}

TEST(WeatherIconsTest, AKindChangeCrossFades)
{
    VirtualScheduler clock(true, kLate);
    WeatherMainIconView icon;
    icon.resize(70, 70);
    icon.setWeather(QStringLiteral("cloud.rain.fill"), QStringLiteral("雨"));
    icon.show();
    // The change comes while the icon is visible, which starts the fade. Animation was never
    // allowed here, so the fade does not depend on it.
    icon.setWeather(QStringLiteral("cloud.snow.fill"), QStringLiteral("雪"));
    EXPECT_NE(grabbed(icon), picture(WeatherCardIconKind::snow, {70, 70}, 0)) << "rain still fading out";
    // A little longer than the fade, so its last step is certainly over. The icon then shows the
    // new kind at phase 0.
    clock.advance(WeatherMainIconView::crossFadeDuration + 0.05);
    EXPECT_EQ(grabbed(icon), picture(WeatherCardIconKind::snow, {70, 70}, 0));
}

// Writes 10 kinds at 2 phases for 2 card sizes, 40 pictures, and 7 placeholder states for both
// sizes, 14 more. Apart from the saving itself, the layout check is what can fail here.
TEST(WeatherCardRenderings, EveryKindPhaseAndPlaceholder)
{
    const QString folder = TestSupport::outputDirectory(QStringLiteral("weather-card"));
    VirtualScheduler clock(true, kLate);
    const struct {
        const char *name;
        qint64 code;
    } kinds[] = {{"clear", 0},  {"partly-cloudy", 2}, {"cloudy", 3}, {"fog", 45},  {"drizzle", 53}, {"rain", 63},
                 {"heavy-rain", 82}, {"sleet", 66},   {"snow", 73},  {"thunderstorm", 95}};
    auto save = [&](QWidget &card, const QString &name) {
        // Twice the card's size, together with the pixel ratio of 2, gives sharp pictures. The
        // ratio must be set before rendering, or the card would fill only a quarter of the image.
        QImage image(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(28, 28, 30));
        card.render(&image, {}, {}, QWidget::DrawChildren);
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        // Also the card's content in the island's row: 144 wide (168 less
        // 12 pt either side), 101 high at the default island height, 99 at
        // the lowest, where the metrics row runs past the bottom on purpose.
        EXPECT_TRUE(LayoutCheck::clean(&card, {card.size(), QSize(144, 101), QSize(144, 99)})) << name.toStdString();
    };
    WeatherCardView regular;
    regular.resize(168, 120);
    WeatherCardView compact;
    compact.resize(144, 99);
    for (WeatherCardView *card : {&regular, &compact}) {
        // Without this the icons would be paused and both phases would give the same picture.
        card->setAnimating(true);
        card->show();
    }
    for (const auto &kind : kinds) {
        for (double phase : {0.0, 0.7}) {
            clock.setWallClock(kLate.addMSecs(qint64(phase * 1000)));
            for (WeatherCardView *card : {&regular, &compact}) {
                card->setWeather(live(kind.code), QStringLiteral("21°"), QStringLiteral("60%"));
                // Lets the fade from the previous kind finish, so the picture shows one icon and
                // not a mixture of two.
                clock.advance(WeatherMainIconView::crossFadeDuration + 0.01);
                // Set once more because the advance comes between choosing the phase and taking
                // the picture; the name of the file must match the phase drawn.
                clock.setWallClock(kLate.addMSecs(qint64(phase * 1000)));
                save(*card, QStringLiteral("%1-%2-t%3")
                                .arg(QString::fromLatin1(kind.name),
                                     card == &regular ? QStringLiteral("regular") : QStringLiteral("compact"),
                                     QString::number(phase)));
            }
        }
    }
    const struct {
        const char *name;
        WeatherSnapshot weather;
    } placeholders[] = {
        {"locating", WeatherSnapshot::placeholder()},     {"off", WeatherSnapshot::locationServicesOff()},
        {"denied", WeatherSnapshot::locationDenied()},    {"unknown", WeatherSnapshot::locationUnknownState()},
        {"loading", WeatherSnapshot::loading()},          {"not-found", WeatherSnapshot::locationNotFound()},
        {"unavailable", WeatherSnapshot::forecastUnavailable()},
    };
    for (const auto &p : placeholders) {
        for (WeatherCardView *card : {&regular, &compact}) {
            card->setWeather(p.weather, QStringLiteral("--°"), QStringLiteral("--%"));
            // Waits out the fade here too, since the card before it showed a different state.
            clock.advance(WeatherMainIconView::crossFadeDuration + 0.01);
            save(*card, QStringLiteral("placeholder-%1-%2")
                            .arg(QString::fromLatin1(p.name),
                                 card == &regular ? QStringLiteral("regular") : QStringLiteral("compact")));
        }
    }
}
