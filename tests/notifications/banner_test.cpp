#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "notifications/InAppNotificationWindowController.h"

TEST(InAppBannerTest, StalePayloadsAreIgnoredAndBannersShowOneAtATime)
{
    VirtualScheduler clock;
    auto &banners = InAppNotificationWindowController::shared();
    const QDateTime now = clock.wallClock();
    EXPECT_FALSE(banners.show({"old", "m", InAppNotificationKind::general, now.addSecs(-31)}));
    EXPECT_FALSE(banners.show({"future", "m", InAppNotificationKind::general, now.addMSecs(1500)}));
    EXPECT_FALSE(banners.currentNotification().has_value());

    QStringList shown;
    QObject::connect(&banners, &InAppNotificationWindowController::presented,
                     [&](const InAppNotificationPayload &p) { shown << p.title; });
    EXPECT_TRUE(banners.show({"文件导入失败", "a", InAppNotificationKind::general, now}));
    EXPECT_TRUE(banners.show({"second", "b", InAppNotificationKind::general, now}));
    EXPECT_TRUE(banners.show({"third", "c", InAppNotificationKind::general, now}));
    EXPECT_EQ(shown, QStringList{"文件导入失败"});
    EXPECT_EQ(banners.pendingCount(), 2);

    clock.advance(InAppNotificationWindowController::displayDuration);
    EXPECT_EQ(shown, (QStringList{"文件导入失败", "second"}));
    banners.discardPendingNotifications();
    clock.advance(InAppNotificationWindowController::displayDuration);
    EXPECT_EQ(shown.size(), 2);
    EXPECT_FALSE(banners.currentNotification().has_value());
}
