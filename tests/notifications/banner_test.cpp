/*
 * Tests the in-app banner from its queue to its pixels. The controller tests go through a
 * Presenter, whose clock moves only by advance() and whose panel is a fake, so the 4.4 seconds of
 * a banner can be stepped through exactly. A payload given to show() is refused, presented or
 * queued, and its age counts again when its turn comes. The painting tests skip the controller:
 * they draw at twice the size into images, check pixels and line breaks, and save pictures to an
 * output folder.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "notifications/InAppNotificationBannerView.h"
#include "notifications/InAppNotificationWindowController.h"
#include "notifications/NotificationRules.h"
#include "status/WeatherSnapshot.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"

namespace {
using Layout = InAppNotificationWindowController::ScreenLayout;

// The controller is not handed the clock and yet runs by it, so clock is declared first and is in
// place when banners is built. The lambdas capture this, so a Presenter must stay where it was
// constructed.
struct Presenter {
    VirtualScheduler clock;
    // Pointer, screen frames, available areas and primary index. The available area starts at 32,
    // which the expected frames add to the banner's own margin.
    Layout layout{QPoint(100, 100), {QRect(0, 0, 1920, 1080)}, {QRect(0, 32, 1920, 1048)}, 0};
    InAppNotificationWindowController banners{[] { return std::make_unique<FakeIslandPanelWindow>(); },
                                              [this] { return layout; }};
    QStringList shown;
    int dismissed = 0;
    Presenter()
    {
        QObject::connect(&banners, &InAppNotificationWindowController::presented,
                         [this](const InAppNotificationPayload &p) { shown << p.title; });
        QObject::connect(&banners, &InAppNotificationWindowController::dismissed, [this] { ++dismissed; });
    }
    // A positive age lies in the past and a negative one in the future: 31 gives a time 31000 ms
    // before the clock's, -0.9 one 900 ms after it.
    InAppNotificationPayload payload(const QString &title, double ageSeconds = 0)
    {
        return {title, "m", InAppNotificationKind::general, clock.wallClock().addMSecs(qint64(-ageSeconds * 1000))};
    }
    // The cast holds because the factory above makes nothing but fakes. It dereferences the panel,
    // so a banner must have been shown first.
    FakeIslandPanelWindow &panel() { return *static_cast<FakeIslandPanelWindow *>(banners.panel()); }
};
} // namespace

// Brackets the limits: 29 s old passes and 31 does not, 0.9 s ahead passes and 2 does not. A
// payload without a valid time is refused as well.
TEST(InAppBannerTest, FreshnessAtTheTurnOfEachPayload)
{
    Presenter p;
    EXPECT_FALSE(p.banners.show(p.payload("old", 31)));
    EXPECT_FALSE(p.banners.show(p.payload("future", -2)));
    EXPECT_FALSE(p.banners.show({"invalid", "m", InAppNotificationKind::general, QDateTime()}));
    EXPECT_FALSE(p.banners.currentNotification().has_value());
    EXPECT_TRUE(p.banners.show(p.payload("29 s", 29)));
    // True means accepted, not visible: the payload waits behind "29 s", so only that title has
    // been presented.
    EXPECT_TRUE(p.banners.show(p.payload("0.9 s ahead", -0.9)));
    EXPECT_EQ(p.shown, QStringList{"29 s"});
}

TEST(InAppBannerTest, ShowsInArrivalOrderAboutFourPointFourSecondsEach)
{
    Presenter p;
    EXPECT_TRUE(p.banners.show(p.payload("文件导入失败")));
    EXPECT_TRUE(p.banners.show(p.payload("second")));
    EXPECT_TRUE(p.banners.show(p.payload("second"))); // equal payloads both show
    EXPECT_EQ(p.shown, QStringList{"文件导入失败"});
    // The banner on screen is not counted as pending, so three accepted payloads leave two.
    EXPECT_EQ(p.banners.pendingCount(), 2);
    EXPECT_TRUE(p.panel().isVisible());
    EXPECT_EQ(p.panel().level(), 26);
    // With an empty input region no point of the panel takes the pointer.
    EXPECT_TRUE(p.panel().inputShape().isEmpty());

    // Slide-in: from 10 pt higher and transparent to the resting frame.
    const QRect resting(960 - 178, 32 + 28, 356, 88);
    EXPECT_EQ(p.panel().frame(), resting.translated(0, -10));
    p.clock.advance(0.35);
    EXPECT_EQ(p.panel().frame(), resting);
    EXPECT_DOUBLE_EQ(p.banners.bannerOpacity(), 1.0);
    p.clock.advance(3.85); // 4.2: the slide-out starts
    EXPECT_EQ(p.shown.size(), 1);
    p.clock.advance(0.1);
    EXPECT_LT(p.banners.bannerOpacity(), 1.0);
    // The steps add up to 0.35 + 3.85 + 0.1 + 0.15 = 4.45, which is 0.05 past the turn. The full
    // steps of 4.4 below keep that margin: 8.85 is just into the third banner, 13.25 just after
    // its end.
    p.clock.advance(0.15); // 4.4: the next one begins
    EXPECT_EQ(p.shown, (QStringList{"文件导入失败", "second"}));
    p.clock.advance(4.4);
    EXPECT_EQ(p.shown.size(), 3);
    p.clock.advance(4.4);
    EXPECT_EQ(p.dismissed, 3);
    EXPECT_FALSE(p.banners.isPresenting());
    EXPECT_FALSE(p.panel().isVisible());
}

TEST(InAppBannerTest, StalePayloadsArePrunedAtTheirTurn)
{
    Presenter p;
    p.banners.show(p.payload("first"));
    // At 27 s it is accepted by show(); only the second look, 4.4 s later, drops it.
    p.banners.show(p.payload("aging", 27)); // 31.4 s old when its turn comes
    p.banners.show(p.payload("fresh"));
    p.clock.advance(4.45);
    // The dropped payload takes no time of its own: "fresh" is already up at 4.45, in the turn
    // "aging" would have had.
    EXPECT_EQ(p.shown, (QStringList{"first", "fresh"}));
}

TEST(InAppBannerTest, DiscardHidesAtOnceAndAnOldCompletionDoesNothing)
{
    Presenter p;
    p.banners.show(p.payload("a"));
    p.banners.show(p.payload("b"));
    p.clock.advance(2);
    p.banners.discardPendingNotifications();
    EXPECT_FALSE(p.panel().isVisible());
    EXPECT_FALSE(p.banners.isPresenting());
    // Long enough for a timer left over from "a", or a turn of the discarded "b", to show itself.
    p.clock.advance(10);
    EXPECT_EQ(p.shown, QStringList{"a"});

    // During the slide-out; a show right after presents at once.
    p.banners.show(p.payload("c"));
    // 4.3 lies between the start of the slide-out at 4.2 and its end at 4.4, so a completion is
    // still due when the queue is discarded.
    p.clock.advance(4.3);
    p.banners.discardPendingNotifications();
    p.banners.show(p.payload("d"));
    EXPECT_EQ(p.shown, (QStringList{"a", "c", "d"}));
    p.clock.advance(0.1); // c's slide-out would have completed here
    // The panel now belongs to "d": if the completion of "c" still took effect, it would hide a
    // banner that has just appeared.
    EXPECT_TRUE(p.panel().isVisible());
    EXPECT_EQ(p.banners.currentNotification()->title, "d");
}

TEST(InAppBannerTest, PlacedOnTheScreenUnderThePointer)
{
    // The pointer at x 2500 is on the second screen, which spans 1920 to 3199. Its centre is 1920
    // + 640 = 2560, and its available area starts at 0, so the top is 28 there and 32 + 28 = 60 on
    // the first screen.
    Layout two{QPoint(2500, 300),
               {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)},
               {QRect(0, 32, 1920, 1048), QRect(1920, 0, 1280, 1024)},
               0};
    const QSize size(356, 88);
    EXPECT_EQ(InAppNotificationWindowController::restingFrame(size, two), QRect(QPoint(2560 - 178, 28), size));
    two.pointer = QPoint(-50, -50); // outside every screen: the primary
    EXPECT_EQ(InAppNotificationWindowController::restingFrame(size, two), QRect(QPoint(960 - 178, 60), size));
    // Without a valid primary index the first screen serves.
    two.primaryIndex = -1;
    EXPECT_EQ(InAppNotificationWindowController::restingFrame(size, two), QRect(QPoint(960 - 178, 60), size));
    // With no screens at all the frame falls back to the origin instead of indexing an empty list.
    EXPECT_EQ(InAppNotificationWindowController::restingFrame(size, Layout{}), QRect(QPoint(0, 0), size));
}

TEST(InAppBannerTest, KindsAndScreenshots)
{
    EXPECT_EQ(inAppNotificationSymbol(InAppNotificationKind::general), "bell.fill");
    EXPECT_EQ(inAppNotificationAccent(InAppNotificationKind::general), AppColor::accent().resolved());
    EXPECT_EQ(inAppNotificationSymbol(InAppNotificationKind::performance), "gauge.with.dots.needle.67percent");
    EXPECT_EQ(inAppNotificationAccent(InAppNotificationKind::sleep), QColor::fromRgbF(0.58f, 0.43f, 0.94f));

    const QString folder = TestSupport::outputDirectory("notifications");
    const struct {
        InAppNotificationKind kind;
        const char *name;
        const char *title;
        const char *message;
    } kinds[] = {
        {InAppNotificationKind::weather, "weather", "天气提醒", "一小时内可能下雨，出门记得带伞。"},
        {InAppNotificationKind::battery, "battery", "电量较低", "当前电量为 19%，建议连接电源。"},
        {InAppNotificationKind::performance, "performance", "设备占用持续偏高", "CPU 80% · 内存 40%"},
        {InAppNotificationKind::storage, "storage", "存储空间不足", "磁盘可用空间约为 18 GB，建议及时清理。"},
        {InAppNotificationKind::network, "network", "网络连接中断", "当前无法连接到网络，请检查网络状态。"},
        {InAppNotificationKind::water, "water", "该喝水了", "起来活动一下，顺便喝一杯水。"},
        {InAppNotificationKind::movement, "movement", "起来活动一下", "你已经持续使用电脑 60 分钟，伸展一下身体吧。"},
        {InAppNotificationKind::sleep, "sleep", "准备休息", "距离入睡时间还有 30 分钟，可以开始收尾和洗漱了。"},
        {InAppNotificationKind::general, "general", "<b>文件</b>导入失败",
         "一段很长很长的说明文字，用来看两行之后如何截断，以及缩小字号之后是否还能放得下这些内容。"},
    };
    for (const auto &row : kinds) {
        // Twice the pixels with a device pixel ratio of 2, so painting still uses 356 by 88 while
        // pixel() below counts device pixels.
        QImage image(356 * 2, 88 * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage has undefined contents; without the fill the test for a clear corner would
        // read leftovers.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The invalid time does not matter here, because age is judged by the controller's show()
        // and not by painting.
        InAppNotificationBannerView::paintBanner(
            painter, {QString::fromUtf8(row.title), QString::fromUtf8(row.message), row.kind, QDateTime()});
        // Ends the painting before the image is read and saved.
        painter.end();
        // The corner stays clear (rounded), the middle is the dark card.
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
        // Device pixel (356, 170) is (178, 85) on the card: half way across and 3 above the bottom
        // edge.
        EXPECT_GT(qAlpha(image.pixel(356, 170)), 200);
        image.save(folder + "/banner-" + row.name + ".png");
        InAppNotificationBannerView view(
            {QString::fromUtf8(row.title), QString::fromUtf8(row.message), row.kind, QDateTime()});
        view.show();
        EXPECT_TRUE(LayoutCheck::clean(&view)) << row.name;
    }
}

TEST(InAppBannerTest, AWrappedMessageNeverLeavesALoneCharacterOnItsLastLine)
{
    // Every length from one line to elided: the second line, when there is
    // one and it is not cut, holds at least two characters.
    for (const QString &end : {QString(), QStringLiteral("。")}) {
        for (int count = 1; count <= 60; ++count) {
            // The run with a full stop matters because line breaking does not let that mark start
            // a line, so it moves together with the character before it.
            const QString message = QStringLiteral("字").repeated(count) + end;
            const auto texts = InAppNotificationBannerView::bannerTexts(
                {QStringLiteral("标题"), message, InAppNotificationKind::general, QDateTime()});
            ASSERT_FALSE(texts.messageLines.isEmpty());
            // U+2026 at the end marks a message that was cut; its last line is exempt, and so is
            // the check for lost characters.
            if (texts.messageLines.size() == 2 && !texts.messageLines.last().endsWith(QChar(0x2026))) {
                EXPECT_GE(texts.messageLines.last().size(), 2) << message.toStdString();
                // Spaces are removed on both sides, since a line break may swallow or add one.
                EXPECT_EQ(texts.messageLines.join(QString()).remove(QLatin1Char(' ')),
                          QString(message).remove(QLatin1Char(' ')))
                    << "no character is lost";
            }
        }
    }
}

// Weather alerts of one and of two lines: the texts stay inside the card's
// padding, so no ink reaches the 12 at the bottom (the same pixels there as
// on a card without texts).
TEST(InAppBannerTest, WeatherMessagesKeepTheCardsBottomPadding)
{
    WeatherSnapshot weather;
    weather.isLive = true;
    weather.condition = QStringLiteral("阴");
    weather.symbolName = QStringLiteral("cloud.fill");
    weather.locationName = QStringLiteral("杭州");
    WeatherNotificationSettings settings;
    std::vector<NotificationRules::Alert> alerts;
    weather.nextHourRainProbability = 60;
    // The optional is dereferenced, so the probabilities chosen must yield an alert under default
    // settings.
    alerts.push_back(*NotificationRules::weatherAlert(weather, settings));
    // The next hour drops to 20 and the day gets 45, so the second alert is drawn from a different
    // forecast than the first.
    weather.nextHourRainProbability = 20;
    weather.todayMaxRainProbability = 45;
    alerts.push_back(*NotificationRules::weatherAlert(weather, settings));
    alerts.push_back({"preview", QStringLiteral("天气提醒"), QStringLiteral("一小时内可能下雨，出门记得带伞。"), 0});

    const auto render = [](const InAppNotificationPayload &payload) {
        QImage image(356 * 2, 88 * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        InAppNotificationBannerView::paintBanner(painter, payload);
        return image;
    };
    // The same kind of card without texts is the baseline: any pixel that differs from it comes
    // from the title or the message.
    const QImage blank = render({QString(), QString(), InAppNotificationKind::weather, QDateTime()});
    const QString folder = TestSupport::outputDirectory("notifications");
    int twoLines = 0;
    for (size_t i = 0; i < alerts.size(); ++i) {
        const InAppNotificationPayload payload{alerts[i].title, alerts[i].body, InAppNotificationKind::weather,
                                               QDateTime()};
        SCOPED_TRACE(payload.message.toStdString());
        const auto texts = InAppNotificationBannerView::bannerTexts(payload);
        if (texts.messageLines.size() == 2)
            ++twoLines;
        EXPECT_FALSE(texts.messageLines.last().endsWith(QChar(0x2026))) << "a weather message shows whole";
        EXPECT_GE(texts.title.top(), texts.grabber.bottom() + 7);
        // The card is 88 high with 12 of padding, so text must end by 76; the 0.01 allows for
        // rounding in floating point.
        EXPECT_LE(texts.lines.last().bottom(), 88 - 12 + 0.01);
        InAppNotificationBannerView view(payload);
        view.show();
        EXPECT_TRUE(LayoutCheck::clean(&view));

        const QImage image = render(payload);
        image.save(folder + QStringLiteral("/banner-weather-%1.png").arg(i + 1));
        // The bottom padding under the text column, inside the border.
        int inked = 0;
        // Device rows 152 to 169, which are 76 up to 85 on the card; the last 3 are left out for
        // the border. Columns run from the title's left edge to 17 short of the right one.
        for (int y = (88 - 12) * 2; y < (88 - 3) * 2; ++y) {
            for (int x = int(texts.title.left()) * 2; x < (356 - 17) * 2; ++x)
                inked += image.pixel(x, y) != blank.pixel(x, y);
        }
        EXPECT_EQ(inked, 0) << "pixels of text in the bottom padding";
    }
    // Without a two-line message among the alerts the padding check would never meet its tightest
    // case.
    EXPECT_GE(twoLines, 1) << "a message of two lines is among them";
}
