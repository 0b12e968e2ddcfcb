// The date strip's cards: pictures that follow each card's look, and the
// cards in view offered to assistive technology.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Scheduler.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "todo/page/TodoDateStripAccessible.h"
#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageTexts.h"
#include "todo/todo_support.h"

namespace {

// Index of 5 March 2026 in days(): the list runs from 365 days before it, at index 0, to 365 days
// after it, at index 730.
constexpr int kStripToday = 365;

// 731 days around 2026-03-05 with 0, 1 or 12 tasks, day `selected` chosen.
QList<TodoDayItem> days(int selected)
{
    // Task counts repeat 0, 1, 12 with i % 3. Index 365 leaves 2, so today has 12 tasks and the
    // next two days have 0 and 1.
    QList<TodoDayItem> list;
    for (int i = 0; i < 731; ++i)
        list.append({shanghaiCalendar().addDays(shanghaiTime(2026, 3, 5), i - kStripToday), i % 3 == 2 ? 12 : i % 3,
                     i == selected});
    return list;
}

QImage render(TodoDateStripView &strip, bool scaledPainter = false)
{
    // The image has two pixels per point. The strip is scaled up to it either by the image's
    // device pixel ratio or by the painter's own scale.
    QImage image(strip.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (scaledPainter) {
        // A painter that scales unevenly (by a hair): the strip draws every
        // card itself.
        painter.scale(2, 2.0001);
    } else {
        // The painter is ended before the ratio changes and begun again, so that it starts out
        // with the new scale.
        painter.end();
        image.setDevicePixelRatio(2);
        painter.begin(&image);
    }
    strip.paintStrip(painter);
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

// Pixels where a channel differs by more than 8.
int differingPixels(const QImage &a, const QImage &b)
{
    // Both images must have the same size and 32 bits per pixel: the loops take their bounds from
    // `a` and read `b` with them.
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int worst = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                        std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            count += worst > 8 ? 1 : 0;
        }
    }
    return count;
}

class TodoDateStripCardsTest : public ::testing::Test {
protected:
    // Declared before the strip, so it is in place when the strip is built. Today comes from this
    // clock and not from the machine's.
    VirtualScheduler clock {true, shanghaiTime(2026, 3, 5, 10, 0)};
    TodoDateStripView strip {shanghaiCalendar()};

    void SetUp() override
    {
        strip.resize(640, int(TodoDateStripView::cardHeight));
        strip.show();
        strip.setDays(days(kStripToday + 2));
    }
};

TEST_F(TodoDateStripCardsTest, PicturesDrawWhatTheCardsDrawAndFollowTheirLook)
{
    // Blitted pictures look like cards drawn in place (a few glyph edges
    // differ by rounding).
    const QImage blitted = render(strip);
    EXPECT_LT(differingPixels(blitted, render(strip, true)), blitted.width() * blitted.height() / 1000);

    // Scrolling by less than a card draws no picture again.
    render(strip);
    // cardsRendered() is a running total, so the pictures drawn by a step are the difference
    // around it. The render just before has already made what the current view needs.
    const int drawn = strip.cardsRendered();
    strip.scrollTo(strip.scrollOffset() + 17.5, false);
    render(strip);
    EXPECT_LE(strip.cardsRendered() - drawn, 1) << "at most the card coming into view";

    // Rendering the widget into an image of twice its screen's ratio (the
    // widget's painter scales by 2) blits the pictures made at 2.
    const QImage twice = render(strip);
    const int before = strip.cardsRendered();
    QImage rendered(strip.size() * 2, QImage::Format_ARGB32_Premultiplied);
    rendered.setDevicePixelRatio(2);
    rendered.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's background out, so the result
    // can equal paintStrip() on a transparent image.
    strip.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
    rendered.setDevicePixelRatio(1);
    EXPECT_EQ(strip.cardsRendered(), before);
    EXPECT_EQ(rendered, twice);

    // Every change of a card's look shows at once, as a new strip draws it.
    struct Change {
        const char *what;
        std::function<void(TodoDateStripView &)> apply;
    };
    // An index into all days, taken after the scrolling above, so that the changes touch a card
    // that is really in view.
    const int visible = strip.visibleCards().first + 2;
    // The changes add up, since the strip is not reset between them: the dark scheme is still on
    // when midnight comes. From 10:00, 14 hours bring the clock to 24:00, which makes 6 March
    // today.
    const std::vector<Change> changes = {
        {"count", [&](TodoDateStripView &s) {
             QList<TodoDayItem> d = days(kStripToday + 2);
             d[visible].taskCount = 7;
             s.setDays(d);
         }},
        {"selection", [](TodoDateStripView &s) { s.setDays(days(kStripToday + 3)); }},
        {"hover", [&](TodoDateStripView &s) {
             const QPointF at = s.cardRect(visible).center();
             QMouseEvent move(QEvent::MouseMove, at, s.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(&s, &move);
         }},
        {"scheme", [](TodoDateStripView &s) { KitEnvironment::of(&s).setColorScheme(ColorScheme::dark); }},
        {"midnight", [&](TodoDateStripView &) { clock.advance(14 * 3600); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        render(strip);
        change.apply(strip);
        // A new strip has no pictures from before the change, so an outdated picture in the old
        // one shows up as a difference. It gets the same size, days, scheme, scroll offset and
        // hover, to leave the pictures as the thing being compared.
        TodoDateStripView fresh(shanghaiCalendar());
        fresh.resize(strip.size());
        fresh.show();
        fresh.setDays(strip.days());
        KitEnvironment::of(&fresh).setColorScheme(KitStyle::of(&strip).colorScheme);
        fresh.scrollTo(strip.scrollOffset(), false);
        if (strip.hoveredIndex() >= 0) {
            const QPointF at = fresh.cardRect(strip.hoveredIndex()).center();
            QMouseEvent move(QEvent::MouseMove, at, fresh.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&fresh, &move);
        }
        ASSERT_EQ(fresh.scrollOffset(), strip.scrollOffset());
        EXPECT_EQ(render(strip), render(fresh));
    }
}

TEST_F(TodoDateStripCardsTest, CardsInViewAreButtonsForAssistiveTechnology)
{
    QList<QDateTime> chosen;
    strip.setOnSelect([&](const QDateTime &date) { chosen << date; });
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_TRUE(iface);
    // Both ends are included, hence the + 1 in the child count below.
    const auto [first, last] = strip.visibleCards();
    ASSERT_GT(last, first);
    EXPECT_EQ(iface->childCount(), last - first + 1);
    EXPECT_LE(iface->childCount(), 640 / TodoDateStripView::pitch + 2) << "only the cards in view";
    EXPECT_EQ(iface->child(iface->childCount()), nullptr);

    const struct {
        int day;
        const char *name;
        bool selected;
    } cases[] = {
        {kStripToday, "3月5日 今天，12 项任务", false},
        {kStripToday + 1, "3月6日 周五，没有任务", false},
        {kStripToday + 2, "3月7日 周六，1 项任务", true},
        {kStripToday - 2, "3月3日 周二，没有任务", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Children are numbered from the first card in view, not from the first day, so a day's
        // child index is its own index less `first`.
        QAccessibleInterface *card = iface->child(c.day - first);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(card->role(), QAccessible::Button);
        EXPECT_EQ(card->state().selected, c.selected);
        EXPECT_FALSE(card->state().invisible);
        EXPECT_EQ(card->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(card), c.day - first);
        EXPECT_EQ(card, iface->child(c.day - first)) << "one interface per card";
        EXPECT_EQ(iface->childAt(card->rect().center().x(), card->rect().center().y()), card);
        ASSERT_TRUE(card->actionInterface());
        EXPECT_EQ(card->actionInterface()->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
        // Pressing reports the day and leaves the selection alone: the third row still reads as
        // selected after the two rows above it were pressed.
        card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_FALSE(chosen.isEmpty());
        // takeLast() empties the list again, so the next row's check cannot pass on this press.
        EXPECT_EQ(chosen.takeLast(), strip.days()[c.day].date) << "pressing selects the day";
    }

    // After scrolling the children are the cards now in view; a card kept
    // by a client reads as off screen, and as gone once its day leaves.
    QAccessibleInterface *today = iface->child(kStripToday - first);
    strip.scrollTo(strip.scrollOffset() + 20 * TodoDateStripView::pitch, false);
    EXPECT_EQ(strip.visibleCards().first, first + 20);
    EXPECT_TRUE(iface->child(0)->text(QAccessible::Name)
                    .startsWith(TodoPageText::shortDate(strip.days()[first + 20].date, shanghaiCalendar())));
    EXPECT_TRUE(today->state().offscreen);
    EXPECT_EQ(iface->indexOfChild(today), -1);
    // mid(400) keeps the days from index 400 on, so today at 365 is gone. The interface held by
    // the client can still be asked, and answers as invalid with an empty name.
    QList<TodoDayItem> later = days(kStripToday + 2).mid(400);
    strip.setDays(later);
    EXPECT_FALSE(today->isValid());
    EXPECT_EQ(today->text(QAccessible::Name), QString());
}

} // namespace
