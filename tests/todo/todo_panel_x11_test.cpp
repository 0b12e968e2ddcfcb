#include "todo/panel/TodoCalendarPopover.h"
#include "todo/panel/TodoCardSettingsView.h"
#include "todo/panel/TodoCreateSheetView.h"
#include "todo/panel/TodoDateField.h"
#include "todo/panel/TodoListViews.h"
#include "todo/panel/TodoSettingsControls.h"
#include "todo/panel/TodoSortMenuView.h"

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "todo/TodoCardSettings.h"
#include "todo_support.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Every page of the to-do panel rendered on a real X server, written to the
// test-output folder ("todo-panel") for review by eye: the glass body, its
// rim and the controls, each on a plain dark backdrop.
namespace {

QImage shoot(QWidget *page, const QSize &size, const QString &name)
{
    QWidget backdrop;
    backdrop.setAttribute(Qt::WA_StyledBackground);
    backdrop.setObjectName(QStringLiteral("backdrop"));
    backdrop.setStyleSheet(QStringLiteral("#backdrop { background: #202024; }"));
    backdrop.resize(size + QSize(40, 40));
    page->setParent(&backdrop);
    page->setGeometry(20, 20, size.width(), size.height());
    page->show();
    backdrop.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&backdrop, TestSupport::eventBoundMs));
    QApplication::processEvents();
    const QImage image = backdrop.grab().toImage();
    image.save(TestSupport::outputDirectory(QStringLiteral("todo-panel")) + QLatin1Char('/') + name + ".png");
    EXPECT_TRUE(LayoutCheck::clean(page, {size})) << name.toStdString();
    page->setParent(nullptr);
    return image;
}

QList<TodoSchedulePreviewItem> sampleRows()
{
    const Calendar calendar = shanghaiCalendar();
    QList<TodoSchedulePreviewItem> rows;
    const struct {
        const char *title;
        QDate day;
        int hour;
        TodoCategory category;
        TodoPriority priority;
        bool completed;
    } rowsData[] = {
        {"交季度报告", QDate(2026, 2, 20), 17, TodoCategory::work, TodoPriority::urgent, false},
        {"买牛奶", QDate(2026, 3, 4), -1, TodoCategory::life, TodoPriority::normal, false},
        {"和设计组对齐新版交互", QDate(2026, 3, 4), 14, TodoCategory::work, TodoPriority::important, false},
        {"背单词", QDate(2026, 3, 5), 8, TodoCategory::study, TodoPriority::normal, false},
        {"整理照片", QDate(2026, 3, 7), -1, TodoCategory::none, TodoPriority::normal, false},
        {"体检", QDate(2026, 3, 12), 9, TodoCategory::important, TodoPriority::important, false},
        {"取快递", QDate(2026, 3, 3), 18, TodoCategory::life, TodoPriority::normal, true},
        {"提交报销", QDate(2026, 3, 2), -1, TodoCategory::work, TodoPriority::normal, true},
    };
    for (const auto &r : rowsData) {
        TodoTask task = makeTask(QString::fromUtf8(r.title), r.day, r.hour, 5);
        task.category = r.category;
        task.priority = r.priority;
        task.isCompleted = r.completed;
        rows.append(TodoSchedulePreviewItem::from(task, calendar));
    }
    return rows;
}

class TodoPanelScreenshots : public ::testing::Test {
protected:
    VirtualScheduler scheduler {true, shanghaiTime(2026, 3, 4, 10)};
    QColor accent = QColor::fromRgbF(0.06f, 0.43f, 1.0f);
};

TEST_F(TodoPanelScreenshots, CreateSheetWithItsCalendarOpen)
{
    TodoCreateSheetView sheet(TodoCardCreateDraft(shanghaiTime(2026, 3, 4, 10), shanghaiCalendar()), accent, [] {},
                              [](const TodoCardCreateDraft &) {}, shanghaiCalendar());
    sheet.titleField()->setText(QStringLiteral("给妈妈打电话"));
    emit sheet.titleField()->textEdited(sheet.titleField()->text());
    sheet.timeCheckBox()->click();
    shoot(&sheet, {340, 440}, QStringLiteral("create-sheet"));
    // The page's only margin is the glass inset: every row spans the inset
    // width and the pickers keep their whole faces.
    const QRect field = QRect(sheet.dateField()->mapTo(&sheet, QPoint(0, 0)), sheet.dateField()->size());
    EXPECT_EQ(field.left(), 14);
    EXPECT_LE(sheet.timeCheckBox()->mapTo(&sheet, QPoint(0, 0)).x(), 340 - 14);
    EXPECT_GE(sheet.timeCheckBox()->mapTo(&sheet, QPoint(0, 0)).x(), field.right() + 8);
    // The narrowest panel: both pickers whole, side by side inside the
    // inset, with the shortest and the longest choices on their faces.
    for (const int choice : {0, 4}) {
        sheet.categoryPicker()->setSelectedIndex(choice);
        sheet.priorityPicker()->setSelectedIndex(choice == 0 ? 0 : 2);
        shoot(&sheet, {236, 440}, QStringLiteral("create-sheet-narrow-%1").arg(choice));
        for (TodoInlinePicker *picker : {sheet.categoryPicker(), sheet.priorityPicker()}) {
            const QRect face(picker->face()->mapTo(&sheet, QPoint(0, 0)), picker->face()->size());
            EXPECT_GE(face.left(), 14);
            EXPECT_LE(face.right(), 236 - 14);
            EXPECT_GE(picker->face()->width(), picker->face()->minimumSizeHint().width());
        }
    }
    sheet.categoryPicker()->setSelectedIndex(0);
    sheet.priorityPicker()->setSelectedIndex(0);
    sheet.dateField()->chevronButton()->click();
    scheduler.advance(1);
    const QImage image = shoot(&sheet, {340, 440}, QStringLiteral("create-sheet-calendar"));
    EXPECT_FALSE(image.isNull());
    const auto *popover = sheet.findChild<TodoDarkCalendarPopover *>();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisibleTo(&sheet));
    EXPECT_EQ(popover->x(), field.left()) << "the calendar opens under the date field";
}

TEST_F(TodoPanelScreenshots, ListsSortAndSettings)
{
    TodoAllListView all(sampleRows(), accent, [] {}, [](const TodoSchedulePreviewItem &, std::function<void(bool)>) {});
    all.setCalendar(shanghaiCalendar(), 2);
    shoot(&all, {340, 520}, QStringLiteral("all-list"));
    all.setShowsCompleted(true);
    shoot(&all, {340, 520}, QStringLiteral("all-list-completed"));
    all.setShowsCompleted(false);
    all.setQuery(QStringLiteral("没有这一项"));
    shoot(&all, {340, 360}, QStringLiteral("all-list-empty"));

    QList<TodoSchedulePreviewItem> done;
    for (const auto &row : sampleRows()) {
        if (row.isCompleted)
            done.append(row);
    }
    TodoCompletedListView completed(done, accent, [] {}, {}, {});
    shoot(&completed, {340, 300}, QStringLiteral("completed-list"));

    TodoSortMenuView sort(TodoSortMode::priority, accent, [](TodoSortMode) {}, [] {});
    shoot(&sort, {300, 250}, QStringLiteral("sort-menu"));

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TodoCardSettingsStorage storage(&defaults);
    TodoCardSettingsView settings(&storage, accent, [] {}, [] {});
    const QImage image = shoot(&settings, {340, 560}, QStringLiteral("card-settings"));
    // The narrowest panel (a narrow card): the layout check fails a title
    // broken inside a word ("默认显" / "示范围") or cut.
    shoot(&settings, {236, 480}, QStringLiteral("card-settings-narrow"));
    // The pickers' titles take at most two lines, at both widths, and the
    // rows span the page's inner width: the scroll bar takes none of it.
    QWidget host; // a child's size is set at once, a window's when the window manager says
    settings.setParent(&host);
    struct Released {
        QWidget &page;
        ~Released() { page.setParent(nullptr); } // before the host goes
    } released{settings};
    host.show();
    for (const QSize size : {QSize(340, 560), QSize(236, 480)}) {
        host.resize(size);
        settings.setGeometry(QRect(QPoint(0, 0), size));
        settings.show();
        QApplication::processEvents();
        int pickers = 0;
        for (QWidget *picker : settings.findChildren<QWidget *>()) {
            if (!qobject_cast<TodoRawPicker *>(picker) && !qobject_cast<TodoDueSoonPicker *>(picker))
                continue;
            ++pickers;
            EXPECT_EQ(picker->width(), size.width() - 2 * 14 - 2 * 9) << size.width();
            const auto *title = picker->findChild<QLabel *>();
            ASSERT_TRUE(title);
            const QFontMetrics metrics(title->font());
            const int lines =
                metrics.boundingRect(QRect(0, 0, title->width(), 1000), Qt::TextWordWrap, title->text()).height()
                / metrics.lineSpacing();
            EXPECT_LE(lines, 2) << title->text().toStdString();
        }
        EXPECT_GT(pickers, 0);
    }
    // The body is dark and has no shadow: the backdrop right outside it is untouched.
    EXPECT_EQ(image.pixelColor(10, 10), image.pixelColor(2, 2));
    const QColor inside = image.pixelColor(image.width() / 2, image.height() - 40);
    EXPECT_LT(inside.valueF(), 0.2);
}

// A row without a time or tags has its title across from the circle, in the
// middle of the row, not on the first of two lines with the second empty.
TEST_F(TodoPanelScreenshots, AllListTitleSitsMidRowWithoutADetailLine)
{
    QList<TodoSchedulePreviewItem> rows;
    for (const auto &row : sampleRows()) {
        if (!row.isCompleted)
            rows.append(row);
    }
    TodoAllListView all(rows, accent, [] {}, [](const TodoSchedulePreviewItem &, std::function<void(bool)>) {});
    all.setCalendar(shanghaiCalendar(), 2);
    const QImage image = shoot(&all, {340, 720}, QStringLiteral("all-list-rows")); // every row in view
    TodoAllListCanvas *canvas = all.canvas();
    ASSERT_TRUE(canvas);
    const QPoint origin = canvas->mapTo(&all, QPoint(0, 0)) + QPoint(20, 20); // the page sits at 20, 20
    // The rows' title ink: the bright pixels of the text column (the meta
    // line is dim), from the circle's right to before the chevron.
    const auto titleInk = [&](const QRectF &row) {
        int top = -1, bottom = -1;
        for (int y = int(row.top()); y < int(row.bottom()); ++y) {
            for (int x = int(row.left()) + 33; x < int(row.right()) - 30; ++x) {
                if (image.pixelColor(origin + QPoint(x, y)).lightnessF() > 0.6) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        return std::make_pair(top, bottom);
    };
    int withDetail = 0, without = 0;
    for (const auto &row : rows) {
        const QRectF rect = canvas->rowRect(row.id);
        if (rect.isEmpty() || origin.y() + rect.bottom() > image.height() - 20)
            continue; // below the page's visible part
        const auto [top, bottom] = titleInk(rect);
        ASSERT_GE(top, 0) << row.title.toStdString();
        const double inkMiddle = (top + bottom) / 2.0;
        const bool hasDetail = !row.time.isEmpty() || row.category != TodoCategory::none
                               || row.priority != TodoPriority::normal;
        if (hasDetail)
            EXPECT_LT(inkMiddle, rect.center().y() - 4) << row.title.toStdString();
        else
            EXPECT_NEAR(inkMiddle, rect.center().y(), 2.5) << row.title.toStdString();
        ++(hasDetail ? withDetail : without);
    }
    EXPECT_GE(withDetail, 3);
    EXPECT_GE(without, 1);
}

} // namespace
