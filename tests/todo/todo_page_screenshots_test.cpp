// Renderings of the to-do page and its sheets for review by eye
// (test-output folder "todo-page").
#include <QApplication>
#include <QScrollArea>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "platform/testing/FakeReminderStore.h"
#include "support/TestSupport.h"
#include "todo/TodoCardSettings.h"
#include "todo/page/NewTodoSheet.h"
#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageController.h"
#include "todo/page/TodoPageView.h"
#include "todo/page/TodoSettingsSheet.h"
#include "todo/page/TodoTaskListView.h"
#include "support/LayoutCheck.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {

// A sheet's margins around its cards show its page colour in either scheme,
// and its thin scroll bar lies over the content's edge.
void expectSheetShowsItsPage(QWidget &sheet, const char *scheme)
{
    // grab() paints the sheet with its children into a pixmap, so the samples below see what is
    // really drawn. The expected colour is resolved against the sheet itself and so follows the
    // scheme that was set on it.
    const QImage image = sheet.grab().toImage();
    const QColor page = AppColor::pageBackground().resolve(&sheet);
    // Both samples lie at half height, 5 points in from the left edge and 14 in from the right. On
    // a sheet 400 wide that is x = 5 and x = 386.
    for (const QPoint at : {QPoint(5, sheet.height() / 2), QPoint(sheet.width() - 14, sheet.height() / 2)}) {
        const QColor shown = image.pixelColor(at);
        // Lightness runs from 0 to 255 and may differ by 6. That is enough to tell a light page
        // from a dark one; a shift in hue alone passes.
        EXPECT_LE(std::abs(shown.lightness() - page.lightness()), 6)
            << scheme << " at " << at.x() << "," << at.y() << ": " << shown.name().toStdString();
    }
    // A scroll bar that took room of its own would make the viewport narrower than its area. Equal
    // widths prove that it lies over the content.
    for (const QScrollArea *area : sheet.findChildren<QScrollArea *>())
        EXPECT_EQ(area->viewport()->width(), area->width()) << scheme;
}

// Brings the widget to rest, writes its picture and checks its layout at its present size. A
// failed ASSERT leaves this helper alone: the calling test goes on with its next picture.
void save(QWidget &widget, const QString &name)
{
    // Outside a running event loop, processEvents() does not deliver deferred deletions, so they
    // are sent by hand; otherwise replaced widgets could still be in the picture. Handling one
    // round can post more work, hence three.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    const QImage image = widget.grab().toImage();
    ASSERT_TRUE(image.save(TestSupport::outputDirectory(QStringLiteral("todo-page")) + QLatin1Char('/') + name + ".png"));
    EXPECT_TRUE(LayoutCheck::clean(&widget, {widget.size()})) << name.toStdString();
}

// Runs the clock until every motion has come to rest (a second is more
// than any of the page's).
void settle(VirtualScheduler &clock)
{
    // Sixty steps of 1/60 make one second of virtual time. Events are handled after each step, so
    // a motion passes through its frames instead of jumping once.
    for (int i = 0; i < 60; ++i) {
        clock.advance(1.0 / 60);
        QApplication::processEvents();
    }
}

// The day's progress bar is drawn filled over `share` of its track and empty
// beyond it.
void expectBarFilled(TodoTaskListView &list, double share, const QString &name)
{
    // The list hands out a holder and the drawn bar is a child widget of it. A missing or
    // childless holder fails here instead of crashing below.
    QWidget *holder = list.progressBar();
    ASSERT_TRUE(holder && !holder->children().isEmpty()) << name.toStdString();
    // Children that are not widgets, such as a layout, are passed over. With several child widgets
    // the last one is taken.
    QWidget *bar = nullptr;
    for (QObject *child : holder->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            bar = widget;
    ASSERT_TRUE(bar) << name.toStdString();
    const QImage image = bar->grab().toImage();
    const double dpr = image.devicePixelRatio();
    const int y = int(1.5 * dpr);
    // One sample in the middle of the filled part, one in the middle of the empty part. For a bar
    // 400 wide and a share of 0.25 they are at x = 50 and x = 250. The share must lie strictly
    // between 0 and 1, or one of the parts has no middle. Points are multiplied by the pixel ratio
    // because the image is in device pixels.
    const QColor fill = image.pixelColor(int(bar->width() * share / 2 * dpr), y);
    const QColor rest = image.pixelColor(int(bar->width() * (share + 1) / 2 * dpr), y);
    const QColor accent = AppColor::accent().resolve(bar);
    // Two colours count as the same while their red, green and blue differences add up to less
    // than 30, which leaves room for blending.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
    };
    EXPECT_TRUE(near(fill, accent)) << name.toStdString() << ": filled part " << fill.name().toStdString();
    EXPECT_FALSE(near(rest, accent)) << name.toStdString() << ": empty part " << rest.name().toStdString();
}

// Builds a reminder of the list "tasks". A time of nullopt leaves it due on the day without an
// hour, and no time zone is named.
ReminderRecord record(const QString &id, const QString &title, QDate day, std::optional<QTime> time,
                      const QString &notes = {}, bool completed = false)
{
    ReminderRecord r;
    r.identifier = id;
    r.listIdentifier = QStringLiteral("tasks");
    r.title = title;
    r.notes = notes;
    r.due = ReminderDateComponents {.date = day, .time = time, .timeZoneId = {}};
    r.isCompleted = completed;
    return r;
}

// One store and one set of settings serve both schemes, while the page and its sheets are built
// anew in each pass. The steps inside a pass depend on each other: every selected day, search or
// hover set for one picture is undone or replaced before the next.
TEST(TodoPageScreenshotsTest, PageSheetsAndStates)
{
    // The day and the clock are fixed, so the pictures come out the same whenever the test is run.
    // The clock is made before the settings, the store and the page, and outlives them.
    const QDate today(2026, 3, 5);
    VirtualScheduler clock {true, QDateTime(today, QTime(10, 0))};
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath("defaults.json")};
    FakeLoginItemService loginItems;
    IslandSettings settings {defaults, loginItems};
    settings.home().setShowTodoModule(true);
    FakeReminderStore store;
    // Four tasks are due today and one of them is done, which gives the share of 0.25 that the bar
    // is checked against. The fifth, two days on, gives the strip a day with a count of 1.
    store.reminders = {
        record("tasks/a", "提交季度报告", today, QTime(17, 0), "#工作 #紧急\n带上数据表"),
        record("tasks/b", "买牛奶", today, std::nullopt, "#生活"),
        record("tasks/c", "和设计组对齐新版交互", today, QTime(14, 30), "#工作 #重要"),
        record("tasks/d", "背单词", today, QTime(8, 0), "#学习", true),
        record("tasks/e", "体检", today.addDays(2), QTime(9, 0), "#重要"),
    };
    // Twelve tasks tomorrow give the strip a count of two digits.
    for (int i = 0; i < 12; ++i)
        store.reminders << record(QStringLiteral("tasks/m%1").arg(i), QStringLiteral("事项 %1").arg(i), today.addDays(1),
                                  QTime(9, 0));
    const struct {
        ColorScheme scheme;
        const char *name;
    } schemes[] = {{ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}};
    const struct {
        int width;
        const char *name;
    } tiers[] = {{600, "compact"}, {820, "regular"}, {1100, "expanded"}};
    for (const auto &scheme : schemes) {
        QWidget frame;
        // The scheme is set on the frame before the page is created inside it, so the page is
        // built in that scheme from the start.
        KitEnvironment::of(&frame).setColorScheme(scheme.scheme);
        auto *page = new TodoPageView(settings, store, &frame);
        frame.resize(820, 900);
        // The frame has no layout, so the page does not follow it: each resize of the frame needs
        // one of the page.
        page->resize(frame.size());
        frame.show();
        // Handling events can queue work on the clock and the other way round, so the two take
        // turns until the page has its tasks.
        for (int i = 0; i < 8; ++i) {
            QApplication::processEvents();
            clock.runPending();
        }
        // The day's bar fills when the tasks arrive: the pictures wait for it.
        settle(clock);
        for (const auto &tier : tiers) {
            frame.resize(tier.width, 900);
            page->resize(frame.size());
            save(frame, QStringLiteral("page_%1_%2").arg(tier.name, scheme.name));
            // The bar is sampled at each width, since its drawn length has to follow the width
            // while the share stays one of four.
            expectBarFilled(*page->taskList(), 0.25, QStringLiteral("page_%1_%2").arg(tier.name, scheme.name));
        }
        frame.resize(820, 900);
        page->resize(frame.size());
        // In the settings window at its default and narrowest sizes.
        EXPECT_TRUE(LayoutCheck::clean(page, {QSize(788, 680), QSize(588, 560)}));

        // Strip cards: today, selected, hovered, counts 1 and 12.
        page->controller().model().selectDate(QDateTime(today.addDays(1), QTime(0, 0)));
        // With tomorrow selected, today's card and the selected card are two different ones, so
        // the strip's picture shows both looks. The strip has to stop scrolling before its card
        // positions are read.
        settle(clock);
        TodoDateStripView *strip = page->dateStrip();
        {
            // Taken from the window: the strip lies on the page's card.
            const QRect area(strip->mapTo(&frame, QPoint()), strip->size());
            const QImage image = frame.grab(area).toImage();
            ASSERT_TRUE(image.save(TestSupport::outputDirectory(QStringLiteral("todo-page"))
                                   + QStringLiteral("/strip_%1.png").arg(scheme.name)));
            EXPECT_TRUE(LayoutCheck::clean(strip, {strip->size()})) << scheme.name;
            // Between two cards in view the card's surface shows, dark in
            // the dark scheme, light in the light one.
            const int shownFirst = strip->visibleCards().first + 1;
            const QRectF first = strip->cardRect(shownFirst), second = strip->cardRect(shownFirst + 1);
            const QPointF gap((first.right() + second.left()) / 2, first.center().y());
            const double dpr = image.devicePixelRatio();
            // The card positions are in points and the image in device pixels, so each coordinate
            // is scaled. A lightness from 80 to 200 fails in both schemes.
            const int lightness = image.pixelColor(int(gap.x() * dpr), int(gap.y() * dpr)).lightness();
            if (scheme.scheme == ColorScheme::dark)
                EXPECT_LT(lightness, 80) << "strip_dark: the strip's background";
            else
                EXPECT_GT(lightness, 200) << "strip_light: the strip's background";
        }
        // A hovered card: a plain day two after today, then today itself.
        const int todayIndex = strip->indexOfDay(QDateTime(today, QTime(0, 0)));
        // Today's card comes second, so the hover has to move from one card to another as well as
        // begin.
        for (const int index : {todayIndex + 2, todayIndex}) {
            const QPointF at = strip->cardRect(index).center();
            // The move is sent straight to the strip, which keeps the test free of the real
            // pointer. sendEvent returns after the event is handled, so the hovered index can be
            // checked at once.
            QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(strip, &move);
            ASSERT_EQ(strip->hoveredIndex(), index);
            // Taken from the window, over the date card as it shows.
            const QRect area(strip->mapTo(&frame, QPoint()), strip->size());
            const QImage image = frame.grab(area.adjusted(-10, -10, 10, 10)).toImage();
            ASSERT_TRUE(image.save(TestSupport::outputDirectory(QStringLiteral("todo-page"))
                                   + QStringLiteral("/strip_hovered_%1_%2.png")
                                         .arg(index == todayIndex ? QStringLiteral("today") : QStringLiteral("day"),
                                              scheme.name)));
        }
        // Ends the hover on today's card, which would otherwise stay in the pictures that follow.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(strip, &leave);

        // Empty states: a day without tasks, a filter without matches.
        const QDateTime emptyDay(today.addDays(20), QTime(0, 0));
        // The latest task is two days after today, so a day twenty days on is sure to be empty,
        // and far enough away that the strip has to scroll.
        page->controller().model().selectDate(emptyDay);
        // The strip scrolls to the chosen day: the picture waits for it.
        settle(clock);
        save(frame, QStringLiteral("empty_day_%1").arg(scheme.name));
        {
            const int index = strip->indexOfDay(emptyDay);
            const auto [firstShown, lastShown] = strip->visibleCards();
            EXPECT_GE(index, firstShown) << "empty_day: the selected day is in view";
            EXPECT_LE(index, lastShown) << "empty_day: the selected day is in view";
            EXPECT_EQ(strip->selectedDayID(), emptyDay);
            // The index test alone would accept a card cut by an edge. Here the whole card must
            // lie inside the strip, with half a point allowed for fractional offsets.
            const QRectF shown = strip->cardRect(index);
            EXPECT_GE(shown.left(), -0.5);
            EXPECT_LE(shown.right(), strip->width() + 0.5);
        }
        // Today has tasks, so the empty list in this picture comes from the search and not from
        // the day. The search is cleared again afterwards.
        page->controller().model().selectDate(QDateTime(today, QTime(0, 0)));
        page->taskList()->setSearchText(QStringLiteral("找不到"));
        save(frame, QStringLiteral("no_match_%1").arg(scheme.name));
        page->taskList()->setSearchText(QString());

        // The sheet is a window of its own and does not stand under the frame, so it is given the
        // scheme separately. Its two callbacks do nothing, as nothing is saved or cancelled here.
        NewTodoSheet sheet(QDateTime(today, QTime(0, 0)), [] {}, [](const TodoTaskDraft &) {});
        KitEnvironment::of(&sheet).setColorScheme(scheme.scheme);
        sheet.show();
        save(sheet, QStringLiteral("new_task_sheet_%1").arg(scheme.name));
        expectSheetShowsItsPage(sheet, scheme.name);
        // The title's placeholder is drawn in the scheme's tertiary text.
        const auto *title = sheet.findChild<QLineEdit *>(QStringLiteral("todoTitleField"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->palette().color(QPalette::PlaceholderText), AppColor::textTertiary().resolve(&sheet))
            << scheme.name;
        // One date field and one time field are emptied, so the second picture of the sheet shows
        // how it looks with input it cannot accept.
        sheet.state().setNumericText(NewTodoSheetState::NumericField::day, QString());
        sheet.state().setNumericText(NewTodoSheetState::NumericField::minute, QString());
        save(sheet, QStringLiteral("new_task_sheet_messages_%1").arg(scheme.name));

        TodoSettingsSheet settingsSheet(settings, new TodoCardSettingsStorage(&defaults));
        KitEnvironment::of(&settingsSheet).setColorScheme(scheme.scheme);
        settingsSheet.show();
        save(settingsSheet, QStringLiteral("card_settings_sheet_%1").arg(scheme.name));
        expectSheetShowsItsPage(settingsSheet, scheme.name);
    }

    // A sync without access.
    store.status = ReminderAuthorizationStatus::denied;
    // Access is refused before this page exists, so its first sync already meets the refusal. No
    // scheme is forced on this frame.
    QWidget frame;
    auto *page = new TodoPageView(settings, store, &frame);
    frame.resize(820, 700);
    page->resize(frame.size());
    frame.show();
    for (int i = 0; i < 8; ++i) {
        QApplication::processEvents();
        clock.runPending();
    }
    save(frame, QStringLiteral("no_access_light"));
}

} // namespace
