#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>

#include <limits>

#include "clipboard/ClipboardIslandGridCard.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardPopupSessionState.h"
#include "clipboard/ClipboardPopupView.h"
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

// What every card of a surface painted: the age it showed and how often.
class CardPaints final : public QObject {
public:
    explicit CardPaints(std::function<QString(QObject *)> ageOf) : m_ageOf(std::move(ageOf)) {}

    struct Painted {
        QString age;
        int count = 0;
    };
    QHash<QObject *, Painted> cards;
    // Whether a card painted since the last `takeAnyPainted`.
    bool takeAnyPainted() { return std::exchange(m_anyPainted, false); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            Painted &painted = cards[watched];
            painted.age = m_ageOf(watched);
            ++painted.count;
            m_anyPainted = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QString(QObject *)> m_ageOf;
    bool m_anyPainted = false;
};

// A burst of 50 copies, a few milliseconds to a few hundred apart, all 30
// seconds old when the surface comes into sight.
void burstOfCopies(ClipboardStore &store, const QDateTime &start)
{
    for (int i = 0; i < 50; ++i)
        store.recordText(QStringLiteral("copy %1").arg(i), {}, {}, QStringLiteral("Editor"), std::nullopt,
                         start.addMSecs(-30000 + i * 7 + (i * 379) % 1000));
}

// The surfaces of the clipboard windows that print ages, each showing the
// burst: its cards, the age a card shows and the time of its record.
struct AgeSurface {
    const char *name;
    std::function<std::unique_ptr<QWidget>(ClipboardStoreFixture &, ClipboardStore &, ClipboardPopupSessionState &)>
        make;
    std::function<QList<QWidget *>(QWidget &)> cards;
    std::function<QString(QObject *)> ageOf;
    std::function<QDateTime(QObject *)> createdAtOf;
};

const AgeSurface ageSurfaces[] = {
    {"island clipboard page",
     [](ClipboardStoreFixture &f, ClipboardStore &store, ClipboardPopupSessionState &) -> std::unique_ptr<QWidget> {
         auto page = std::make_unique<ClipboardIslandPageView>(store, f.autoPaster, 1000, false, true);
         page->resize(1000, 2000);
         return page;
     },
     [](QWidget &surface) {
         QList<QWidget *> cards;
         for (ClipboardIslandGridCard *card : static_cast<ClipboardIslandPageView &>(surface).cards())
             cards << card;
         return cards;
     },
     [](QObject *card) { return static_cast<ClipboardIslandGridCard *>(card)->formattedTimestamp(); },
     [](QObject *card) { return static_cast<ClipboardIslandGridCard *>(card)->item().createdAt; }},
    {"clipboard popup",
     [](ClipboardStoreFixture &, ClipboardStore &store,
        ClipboardPopupSessionState &session) -> std::unique_ptr<QWidget> {
         auto popup = std::make_unique<ClipboardPopupView>(store, session, ClipboardPopupView::Callbacks{});
         popup->resize(460, 2000);
         session.resetForPresentation(store.items(), std::nullopt);
         session.setPresented(true);
         return popup;
     },
     [](QWidget &surface) {
         QList<QWidget *> cards;
         for (ClipboardPopupItemCard *card : static_cast<ClipboardPopupView &>(surface).cards())
             cards << card;
         return cards;
     },
     [](QObject *card) { return static_cast<ClipboardPopupItemCard *>(card)->formattedTimestamp(); },
     [](QObject *card) { return static_cast<ClipboardPopupItemCard *>(card)->item().createdAt; }},
};

} // namespace

// After a burst of copies the ages of the visible cards change every second
// between their 45th and 60th second, each record at its own moment: the
// clock still wakes at most once a second for all of them, repaints only the
// cards whose age text changed, and no card shows an age ahead of the wall
// clock or a second or more behind it.
TEST(ClipboardAgeClock, ABurstOfCopiesWakesOnceASecondAndRepaintsOnlyChangedAges)
{
    for (const AgeSurface &surface : ageSurfaces) {
        SCOPED_TRACE(surface.name);
        ClipboardStoreFixture f;
        auto store = f.make();
        const QDateTime start = f.scheduler.wallClock();
        burstOfCopies(*store, start);
        ClipboardPopupSessionState session;
        std::unique_ptr<QWidget> view = surface.make(f, *store, session);
        view->show();
        f.scheduler.runPending();
        QApplication::processEvents();
        CardPaints paints(surface.ageOf);
        for (QWidget *card : surface.cards(*view)) {
            card->installEventFilter(&paints);
            card->update();
        }
        QApplication::processEvents();
        // The cards in sight (a list builds a few beyond its edge).
        QList<QWidget *> cards;
        QList<QDateTime> created;
        for (QWidget *card : surface.cards(*view)) {
            if (paints.cards.contains(card)) {
                cards << card;
                created << surface.createdAtOf(card);
            }
        }
        ASSERT_GE(cards.size(), 20);
        paints.takeAnyPainted();

        QHash<QObject *, int> changes;
        QList<double> repaintTimes;
        constexpr double step = 0.05;
        for (int i = 1; i * step <= 100; ++i) {
            f.scheduler.advanceTo(i * step);
            QApplication::processEvents();
            if (paints.takeAnyPainted())
                repaintTimes << f.scheduler.now();
            const QDateTime now = f.scheduler.wallClock();
            for (int c = 0; c < cards.size(); ++c) {
                const QString &shown = paints.cards.value(cards[c]).age;
                const QString current = ClipboardRelativeAge::text(created[c], now);
                const QString secondAgo = ClipboardRelativeAge::text(created[c], now.addMSecs(-999));
                if (shown != current && shown != secondAgo)
                    ADD_FAILURE() << "card " << c << " at " << f.scheduler.now() << " s shows " << shown.toStdString()
                                  << ", its age is " << current.toStdString();
                const QString before = ClipboardRelativeAge::text(created[c], now.addMSecs(-qint64(step * 1000)));
                if (current != before)
                    ++changes[cards[c]];
            }
        }
        // Every card went through its 45th to 60th second and past two minutes.
        for (QWidget *card : cards) {
            EXPECT_GE(changes.value(card), 17);
            EXPECT_EQ(paints.cards.value(card).count - 1, changes.value(card)) << "repaints of one card";
        }
        ASSERT_FALSE(repaintTimes.isEmpty());
        for (int i = 1; i < repaintTimes.size(); ++i)
            EXPECT_GE(repaintTimes[i] - repaintTimes[i - 1], 1.0 - 1e-9) << "repainted at " << repaintTimes[i];
    }
}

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

// Ages that change less than a second apart show together: the first at its
// own moment, the others at the next wake-up a second later, never before
// their moment.
TEST(ClipboardAgeClock, AgesChangingWithinASecondShowAtOneWakeUp)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    const QDateTime start = f.scheduler.wallClock();
    // Record ages when the page comes into sight, in milliseconds.
    for (const int ageMs : {44600, 44200, 119500})
        store->recordText(QString::number(ageMs), {}, {}, QStringLiteral("Editor"), std::nullopt,
                          start.addMSecs(-ageMs));
    ClipboardIslandPageView page(*store, f.autoPaster, 1000, false, true);
    page.resize(1000, 400);
    PaintedAgeRecorder recorder;
    QList<ClipboardIslandGridCard *> cards;
    for (const QString text : {"44600", "44200", "119500"})
        for (ClipboardIslandGridCard *card : page.cards())
            if (card->item().textContent == text)
                cards << card;
    ASSERT_EQ(cards.size(), 3);
    for (ClipboardIslandGridCard *card : cards)
        card->installEventFilter(&recorder);
    page.show();

    const struct {
        double at;
        QStringList ages;
    } moments[] = {
        {0, {"刚刚", "刚刚", "1分钟前"}},
        {0.399, {"刚刚", "刚刚", "1分钟前"}},
        {0.4, {"45秒前", "刚刚", "1分钟前"}},
        // The second record turned 45 s at 0.8 s and the third 2 minutes at
        // 0.5 s: they show with the first one's next second.
        {1.399, {"45秒前", "刚刚", "1分钟前"}},
        {1.4, {"46秒前", "45秒前", "2分钟前"}},
        {2.399, {"46秒前", "45秒前", "2分钟前"}},
        {2.4, {"47秒前", "46秒前", "2分钟前"}},
        {15.4, {"1分钟前", "59秒前", "2分钟前"}},
        {16.4, {"1分钟前", "1分钟前", "2分钟前"}},
    };
    for (const auto &moment : moments) {
        f.scheduler.advanceTo(moment.at);
        QApplication::processEvents();
        QStringList ages;
        for (ClipboardIslandGridCard *card : cards)
            ages << recorder.ages.value(card);
        EXPECT_EQ(ages, moment.ages) << "at " << moment.at << " s";
    }
}
