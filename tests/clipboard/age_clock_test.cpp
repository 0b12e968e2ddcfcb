#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>

#include <limits>

#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardThumbnails.h"
#include "clipboard/store_support.h"

namespace {

// The age each card showed when it last painted.
class PaintedAgeRecorder final : public QObject {
public:
    QHash<QObject *, QString> ages;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *card = qobject_cast<ClipboardIslandGridCard *>(watched))
                ages[card] = card->formattedTimestamp();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(ClipboardAgeClock, AgesChangeTextAtTheUnitShown)
{
    const QDateTime created(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    constexpr double day = 86400;
    const std::pair<double, double> cases[] = {
        // age now, age at the next change
        {-5, 45}, {0, 45}, {44.5, 45}, {45, 46}, {59.2, 60}, {60, 120}, {61, 120}, {3599, 3600}, {3600, 7200},
        {86399, day}, {6.5 * day, 7 * day}, {29 * day, 30 * day}, {364 * day, 365 * day}, {400 * day, 730 * day},
    };
    for (const auto &[age, next] : cases) {
        const QDateTime now = created.addMSecs(qint64(age * 1000));
        const QDateTime change = ClipboardRelativeAge::nextChange(created, now);
        EXPECT_EQ(created.msecsTo(change), qint64(next * 1000)) << age;
        // The text is the same just before the change and differs at it.
        EXPECT_EQ(ClipboardRelativeAge::text(created, change.addMSecs(-1)), ClipboardRelativeAge::text(created, now)) << age;
        EXPECT_NE(ClipboardRelativeAge::text(created, change), ClipboardRelativeAge::text(created, now)) << age;
    }
}

TEST(ClipboardAgeClock, VisibleCardsRepaintTheirAgesTogether)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    const QDateTime start = f.scheduler.wallClock();
    for (const int secondsAgo : {110, 50, 30})
        store->recordText(QStringLiteral("%1 s").arg(secondsAgo), {}, {}, QStringLiteral("Editor"), std::nullopt,
                          start.addSecs(-secondsAgo));
    ClipboardIslandPageView page(*store, f.autoPaster, 1000, false, true);
    page.resize(1000, 400);
    PaintedAgeRecorder recorder;
    QList<ClipboardIslandGridCard *> cards = page.cards();
    ASSERT_EQ(cards.size(), 3);
    for (ClipboardIslandGridCard *card : cards)
        card->installEventFilter(&recorder);
    page.show();
    QApplication::processEvents();
    const auto painted = [&] {
        QApplication::processEvents();
        QStringList ages;
        for (ClipboardIslandGridCard *card : cards)
            ages << recorder.ages.value(card);
        return ages;
    };
    EXPECT_EQ(painted(), QStringList({"刚刚", "50秒前", "1分钟前"}));

    // Nothing else happens on the page: the ages move on by themselves, all
    // at the same instants.
    f.scheduler.advance(15);
    EXPECT_EQ(painted(), QStringList({"45秒前", "1分钟前", "2分钟前"}));
    f.scheduler.advance(1);
    EXPECT_EQ(painted(), QStringList({"46秒前", "1分钟前", "2分钟前"}));
    // Once all are a minute old or more, the next wake-up is at the next
    // minute of one of them.
    f.scheduler.advance(14);
    EXPECT_EQ(painted(), QStringList({"1分钟前", "1分钟前", "2分钟前"}));
    EXPECT_DOUBLE_EQ(f.scheduler.nextDueTime() - f.scheduler.now(), 40.0);
    f.scheduler.advance(40);
    EXPECT_EQ(painted(), QStringList({"1分钟前", "2分钟前", "3分钟前"}));

    // A hidden page keeps no timer running.
    page.hide();
    EXPECT_EQ(f.scheduler.nextDueTime(), std::numeric_limits<double>::infinity());
}
