// The colours texts are drawn in where the design gives one on purpose (a
// status tone on its own tint, the accent of a selected label on the
// accent's wash, a quiet tertiary line, the dimmed days of the island's
// date strip): each real widget is drawn in both schemes and the pen colour
// of each such text is read from its painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>

#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardStore.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/update/AppUpdateController.h"
#include "foundation/Calendar.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/settings/HomeIslandCapsuleToggle.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/testing/FakeFrontApplicationSource.h"
#include "platform/testing/FakeSleepMonitor.h"
#include "platform/testing/FakeSystemClipboard.h"
#include "platform/testing/FakeWindowManagerObserver.h"
#include "platform/testing/MemoryPasteboard.h"
#include "settingswindow/about/AboutView.h"
#include "settingswindow/about/AboutViewModel.h"
#include "settingswindow/general/GeneralVisualPickers.h"
#include "settingswindow/home/HomeWidgetsSection.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItemViews.h"
#include "support/PaintedText.h"
#include "todo/TodoTask.h"
#include "todo/card/TodoDateSelectorView.h"
#include "todo/page/NewTodoSheet.h"
#include "todo/page/TodoTaskListView.h"

namespace {

// A text, the widget that paints it (any widget of the tree when null) and
// the colour it is drawn in by design.
struct DrawnText {
    // Compared as a prefix of a painted run, so the beginning of a longer text is enough.
    QString text;
    DynamicColor color;
    // Called only after the tree has been built, shown and painted, hence a function that keeps
    // the pointer it needs.
    std::function<const QWidget *()> painter = {};
};

// One entry of the test's table. `name` goes into the trace of a failure; `build` must create new
// widgets on each call, because the tree of one scheme is destroyed before the other scheme's is
// built.
struct DesignRow {
    const char *name;
    // Builds the widget tree (returned, owned by the caller) and says which
    // texts to read; called once per scheme.
    std::function<std::unique_ptr<QWidget>(QList<DrawnText> &)> build;
};

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The alpha comes first in the text, as in #80ffffff, so a failure message can tell apart two
// tones that differ only in opacity.
QString colorName(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// One level of rounding is allowed in each channel, alpha included: a wanted alpha of 64 accepts
// 63 to 65. Opacity has to be compared because several of the designed tones are plain black or
// white at a given strength.
bool sameColor(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
           && std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

// Handling one event can post another, for instance a layout request that leads to a repaint, so
// the queue is emptied three times.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Holds what the widgets under test are built from. The order of the members matters: they are
// initialised from top to bottom and destroyed in reverse, and some of them use those above them.
class DesignColours : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no widget is built on a store
        // without its folder.
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<ClipboardStore>(
            dir.filePath(QStringLiteral("ClipboardHistory")), defaults,
            ClipboardStore::Services{&clipboard, &front, &windowManager, &sleep, {}});
    }

    // Every call gives a new id, so a caller that needs the same record twice has to keep it. The
    // time counts back from the scheduler's clock: 5 minutes before 10:00 is 09:55.
    ClipboardItem textRecord(const QString &text, int minutesAgo) const
    {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.kind = ClipboardItemKind::text;
        item.textContent = text;
        item.createdAt = Scheduler::instance().wallClock().addSecs(-60 * minutesAgo);
        return item;
    }

    // The zone is fixed here and in the dates, so the days do not depend on the time zone of the
    // machine running the test.
    static Calendar shanghai() { return Calendar(QTimeZone(QByteArray("Asia/Shanghai"))); }
    // Midnight at the start of a day in March 2026; day 5 is the day on which the fixture's clock
    // starts.
    static QDateTime shanghaiDay(int day)
    {
        return QDateTime(QDate(2026, 3, day), QTime(0, 0), QTimeZone(QByteArray("Asia/Shanghai")));
    }

    QTemporaryDir dir;
    VirtualScheduler clock{true, QDateTime(QDate(2026, 3, 5), QTime(10, 0), QTimeZone(QByteArray("Asia/Shanghai")))};
    // Its path comes from `dir`, which therefore has to be declared above it.
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    FakeSystemClipboard clipboard;
    FakeFrontApplicationSource front;
    FakeWindowManagerObserver windowManager;
    FakeSleepMonitor sleep;
    // Built in SetUp() with pointers to the four fakes. Being declared below them, it is destroyed
    // before they are.
    std::unique_ptr<ClipboardStore> store;
    AppDiagnosticStore diagnostics{defaults};
    AppUpdateController updater{defaults};
    MemoryPasteboard pasteboard;
};

// A frame of the given size holding `content`, for the widgets that are
// drawn inside a page.
std::unique_ptr<QWidget> framed(QWidget *content, QSize size)
{
    auto frame = std::make_unique<QWidget>();
    // From here the frame owns the content and deletes it, so callers keep only plain pointers to
    // what they pass in.
    content->setParent(frame.get());
    frame->resize(size);
    // A margin of 10 is left on each side: a frame of 220 by 48 gives the content 200 by 28.
    content->setGeometry(QRect(QPoint(10, 10), size - QSize(20, 20)));
    return frame;
}

// The table comes first and the loop at the end does the work: for each row and scheme it builds
// the tree, sets the scheme, shows and settles the tree, records what is painted and compares the
// pen colours. A new widget needs only a new row.
TEST_F(DesignColours, EachTextIsDrawnInTheColourItsDesignGivesInBothSchemes)
{
    const DesignRow rows[] = {
        {"tertiary text: black at 0.42 in light, white at 0.46 in dark (the about page's version line)",
         [&](QList<DrawnText> &texts) {
             auto view = std::make_unique<AboutView>([] {}, new AboutViewModel(&diagnostics, &pasteboard), &updater);
             view->resize(820, 1020);
             // A line of digits of equal width, drawn one character at a time.
             const QWidget *version = view->findChild<KitTextLabel *>(QStringLiteral("aboutVersionLine"));
             // The pointer is captured by value, as it is here in every row: the function runs
             // after `build` has returned, when a reference to this local would dangle.
             texts << DrawnText{QStringLiteral("版"), DynamicColor(blackColor(0.42), whiteColor(0.46)),
                                [version] { return version; }};
             return view;
         }},
        {"the island switch's state text in the state colour",
         [&](QList<DrawnText> &texts) {
             auto *on = new HomeIslandCapsuleToggle(true);
             auto *off = new HomeIslandCapsuleToggle(false);
             auto frame = framed(on, QSize(220, 48));
             // `framed` places one widget only, so the second is added by hand below it and the
             // frame is enlarged to hold both.
             off->setParent(frame.get());
             off->move(10, 60);
             frame->resize(220, 110);
             texts << DrawnText{HomeIslandCapsuleToggle::statusText(true), AppColor::positive()}
                   << DrawnText{HomeIslandCapsuleToggle::statusText(false), AppColor::warning()};
             return frame;
         }},
        {"the status badges' texts in their tones and the focused slider's value in the accent",
         [&](QList<DrawnText> &texts) {
             auto frame = std::make_unique<QWidget>();
             frame->resize(520, 160);
             int x = 10;
             for (const auto &[title, tone] : {std::pair{QStringLiteral("已开启"), SettingsStatusTone::accent},
                                               std::pair{QStringLiteral("已授权"), SettingsStatusTone::positive},
                                               std::pair{QStringLiteral("未授权"), SettingsStatusTone::warning}}) {
                 auto *badge = new SettingsStatusBadge(title, QStringLiteral("checkmark"), tone, frame.get());
                 badge->move(x, 10);
                 // Each badge starts 10 after the end of the one before: if the first is 70 wide,
                 // the second is placed at 90.
                 x += badge->sizeHint().width() + 10;
             }
             // The value 0.25 is formatted as 25%, which is where the "5" and the "%" looked for
             // below come from.
             auto *row = new SettingsSliderRow(QString(), QStringLiteral("透明度"), std::nullopt, 0, 1, 0.25,
                                               [](double v) { return QStringLiteral("%1%").arg(int(v * 100)); },
                                               true, false, 0.5, frame.get());
             row->setGeometry(10, 50, 500, 60);
             // This tree is shown and activated while it is being built, because the click that
             // focuses the value box needs a visible window. The loop finds it visible and does
             // not show it again.
             frame->show();
             frame->activateWindow();
             QApplication::processEvents();
             QTest::mouseClick(row->valueBox(), Qt::LeftButton);
             // Checks the precondition of the colours below: if the click had not focused the box,
             // the failure would be reported here first.
             EXPECT_TRUE(row->valueBox()->isAccented());
             // Digits of equal width, drawn one character at a time.
             const QWidget *value = row->valueBox()->findChild<KitTextLabel *>();
             texts << DrawnText{QStringLiteral("已开启"), AppColor::accent()}
                   << DrawnText{QStringLiteral("已授权"), AppColor::positive()}
                   << DrawnText{QStringLiteral("未授权"), AppColor::warning()}
                   << DrawnText{QStringLiteral("5"), AppColor::accent(), [value] { return value; }}
                   << DrawnText{QStringLiteral("%"), AppColor::accent(), [value] { return value; }};
             return frame;
         }},
        {"the popup card: the selected card's metadata in tertiary, an unselected shortcut in tertiary at 0.75, "
         "\"当前\" in the accent",
         [&](QList<DrawnText> &texts) {
             auto *selected = new ClipboardPopupItemCard(*store);
             const ClipboardItem first = textRecord(QStringLiteral("第一条剪贴内容"), 5);
             // The first card has both flags on and the second both off; the numbers 1 and 2 are
             // the ones passed to shortcutText() below, which makes the two shortcuts distinct
             // texts.
             selected->setItem(first, 1, true, true);
             auto *other = new ClipboardPopupItemCard(*store);
             other->setItem(textRecord(QStringLiteral("第二条剪贴内容"), 9), 2, false, false);
             auto frame = framed(selected, QSize(420, 100));
             other->setParent(frame.get());
             other->setGeometry(10, 110, 400, 80);
             frame->resize(420, 200);
             // The metadata and the timestamp are tied to the selected card, since the other card
             // is also a text record and draws its own in colours that are not under test.
             texts << DrawnText{QStringLiteral("当前"), AppColor::accent()}
                   << DrawnText{ClipboardPopupItemCard::kindMetadataLabel(first), AppColor::textTertiary(),
                                [selected] { return selected; }}
                   << DrawnText{selected->formattedTimestamp(), AppColor::textTertiary(), [selected] { return selected; }}
                   << DrawnText{ClipboardPopupItemCard::shortcutText(1), AppColor::accent()}
                   << DrawnText{ClipboardPopupItemCard::shortcutText(2), AppColor::textTertiary().opacity(0.75)};
             return frame;
         }},
        {"the to-do list's priority tags in the priority colour, its category tags in their tones",
         [&](QList<DrawnText> &texts) {
             auto frame = std::make_unique<QWidget>();
             frame->resize(600, 200);
             int y = 10;
             // The two tasks share title and date and differ in priority and category, so each of
             // the four tags is a text of its own and needs no painter.
             for (const auto &[priority, category] : {std::pair{TodoPriority::important, TodoCategory::work},
                                                      std::pair{TodoPriority::urgent, TodoCategory::life}}) {
                 TodoTask task;
                 task.id = QUuid::createUuid();
                 task.title = QStringLiteral("写周报");
                 task.date = shanghaiDay(5);
                 task.priority = priority;
                 task.category = category;
                 auto *row = new TodoTaskRowView(task, false, false, shanghai(), [] {}, frame.get());
                 row->setGeometry(10, y, 580, row->sizeHint().height());
                 y += row->sizeHint().height() + 10;
             }
             texts << DrawnText{QStringLiteral("重要"), TodoStyle::orange()}
                   << DrawnText{QStringLiteral("紧急"), AppColor::destructive()}
                   << DrawnText{QStringLiteral("工作"), AppColor::accent()}
                   << DrawnText{QStringLiteral("生活"), AppColor::positive()};
             return frame;
         }},
        {"the new to-do sheet's selected time preset and its custom time in the accent",
         [&](QList<DrawnText> &texts) {
             auto frame = std::make_unique<QWidget>();
             // Two sheets are needed because a sheet has one chosen time option, and the test
             // wants a preset and the custom time selected in the same picture.
             auto *preset = new NewTodoSheet(shanghaiDay(5), [] {}, [](const TodoTaskDraft &) {}, frame.get());
             auto *custom = new NewTodoSheet(shanghaiDay(5), [] {}, [](const TodoTaskDraft &) {}, frame.get());
             // Tall enough to show the time options without scrolling.
             const QSize size(preset->sizeHint().width(), 1400);
             int x = 0;
             for (NewTodoSheet *sheet : {preset, custom}) {
                 // As plain child widgets the sheets are painted with the frame and positioned
                 // inside it, not opened as windows of their own. They stand side by side: at a
                 // width of 480 they start at 0 and 480 and the frame becomes 960 wide.
                 sheet->setWindowFlags(Qt::Widget);
                 sheet->setGeometry(x, 0, size.width(), size.height());
                 x += size.width();
             }
             frame->resize(x, size.height());
             // The options are chosen before the button, caption and hour field are looked up, so
             // the pointers refer to the widgets as they stand after the change.
             preset->state().chooseTimeOption(NewTodoSheetState::TimeOption::afternoon);
             custom->state().chooseTimeOption(NewTodoSheetState::TimeOption::custom);
             const QWidget *button = preset->timeOptionButton(NewTodoSheetState::TimeOption::afternoon);
             const QWidget *caption = custom->customTimeControl()->findChild<KitTextLabel *>();
             const QWidget *hour = custom->numericField(NewTodoSheetState::NumericField::hour);
             // Both sheets offer the afternoon option and only one has it selected, so the title
             // is read from that sheet's button alone.
             texts << DrawnText{NewTodoSheetState::title(NewTodoSheetState::TimeOption::afternoon), AppColor::accent(),
                                [button] { return button; }}
                   << DrawnText{QStringLiteral("自定义"), AppColor::accent(), [caption] { return caption; }}
                   << DrawnText{QStringLiteral("09"), AppColor::accent(), [hour] { return hour; }};
             return frame;
         }},
        {"the island's date strip: the other days' weekday at white 0.25 and number at white 0.32",
         [&](QList<DrawnText> &texts) {
             auto *strip = new TodoDateSelectorView;
             QList<TodoDateOption> dates;
             const QStringList weekdays{QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
                                        QStringLiteral("周五"), QStringLiteral("周六")};
             // The days run from Tuesday the 3rd to Saturday the 7th, and i == 2 marks Thursday
             // the 5th, the date passed to setDates(). Its neighbours are i == 1, Wednesday the
             // 4th, and i == 3, Friday the 6th.
             for (int i = 0; i < weekdays.size(); ++i)
                 dates.append({shanghaiDay(3 + i), weekdays.at(i), QString::number(3 + i), i == 2});
             strip->setDates(dates, shanghaiDay(5));
             // The 20 added to each dimension is the margin `framed` takes off again, which leaves
             // the strip exactly its size hint.
             auto frame = framed(strip, QSize(strip->sizeHint().width() + 20, strip->sizeHint().height() + 20));
             // The strip shows the selected day with one day on each side.
             texts << DrawnText{QStringLiteral("周三"), whiteColor(0.25)} << DrawnText{QStringLiteral("4"), whiteColor(0.32)}
                   << DrawnText{QStringLiteral("周五"), whiteColor(0.25)} << DrawnText{QStringLiteral("6"), whiteColor(0.32)};
             return frame;
         }},
        {"the shortcut icon picker's selected preset title in the accent",
         [&](QList<DrawnText> &texts) {
             auto picker = std::make_unique<ShortcutIconPicker>(ShortcutIconPreset::wand);
             picker->setWindowFlags(Qt::Widget);
             picker->resize(picker->sizeHint());
             texts << DrawnText{ShortcutIconPresets::title(ShortcutIconPreset::wand), AppColor::accent()};
             return picker;
         }},
        {"the font picker's selected \"Aa\" in the accent",
         [&](QList<DrawnText> &texts) {
             auto *preview = new FontPreferencePickerPreview(AppFontPreference::system);
             auto frame = framed(preview, QSize(620, preview->sizeHint().height() + 20));
             const QWidget *selected = preview->card(AppFontPreference::system);
             // The sample "Aa" is not unique to one card, so it is read from the card of the
             // selected font.
             texts << DrawnText{QStringLiteral("Aa"), AppColor::accent(), [selected] { return selected; }};
             return frame;
         }},
        {"the home widgets' \"配置\" and \"来源\" buttons in the accent",
         [&](QList<DrawnText> &texts) {
             auto *configure = new WidgetSettingsButton(QStringLiteral("配置"));
             // The height of 43 less the margins gives the first button 23, the same height the
             // second one is given below it.
             auto frame = framed(configure, QSize(configure->sizeHint().width() + 20, 43));
             auto *source = new WidgetSettingsButton(QStringLiteral("来源"), frame.get());
             source->setGeometry(10, 50, source->sizeHint().width(), 23);
             frame->resize(frame->width(), 90);
             texts << DrawnText{QStringLiteral("配置"), AppColor::accent()}
                   << DrawnText{QStringLiteral("来源"), AppColor::accent()};
             return frame;
         }},
        {"the about page's closing note in tertiary at 82 %",
         [&](QList<DrawnText> &texts) {
             auto view = std::make_unique<AboutView>([] {}, new AboutViewModel(&diagnostics, &pasteboard), &updater);
             view->resize(820, 1020);
             view->show();
             // The page must be shown and laid out before it is scrolled: until then the scroll
             // bar's maximum does not reflect the content, and the closing note could stay outside
             // the viewport, where it is not painted.
             settle();
             // The page scrolled to its end.
             for (QScrollArea *area : view->findChildren<QScrollArea *>())
                 area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
             // The line is drawn in runs by script: its Chinese beginning.
             texts << DrawnText{QStringLiteral("感谢每一位愿意尝试"),
                                AppColor::textTertiary().opacity(0.82)};
             return view;
         }},
    };
    for (const DesignRow &row : rows) {
        SCOPED_TRACE(row.name);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(schemeName(scheme).toStdString());
            QList<DrawnText> texts;
            // `texts` may hold raw pointers into this tree; both last for one pass of the loop
            // only.
            std::unique_ptr<QWidget> root = row.build(texts);
            // The scheme is set after building, so `build` cannot depend on it; the expected
            // colours are dynamic and are resolved for the same scheme below.
            KitEnvironment::of(root.get()).setColorScheme(scheme);
            if (!root->isVisible()) {
                // Set before show(): the tree is then laid out and becomes visible as usual, but
                // no window appears on the screen. Rows that had to show their tree while building
                // it skip this.
                root->setAttribute(Qt::WA_DontShowOnScreen);
                root->show();
            }
            settle();
            const PaintedPicture picture = PaintedText::record(root.get());
            for (const DrawnText &expected : std::as_const(texts)) {
                const QColor want = expected.color.resolve(scheme);
                // A null painter, whether none was given or the function returned null, means that
                // runs of all widgets are considered.
                const QWidget *painter = expected.painter ? expected.painter() : nullptr;
                QStringList seen;
                bool allWanted = true;
                for (const PaintedTextRun &run : picture.runs) {
                    // Every run that passes this filter has to be in the wanted colour, so a text
                    // drawn twice fails if just one of the two is off.
                    if (!run.text.startsWith(expected.text) || (painter && run.widget != painter))
                        continue;
                    seen << colorName(run.color);
                    allWanted = allWanted && sameColor(run.color, want);
                }
                QStringList all;
                for (const PaintedTextRun &run : picture.runs)
                    all << run.text;
                // `allWanted` stays true when nothing matched, so a text that is not drawn at all
                // is caught here. The runs that were painted are listed to show what came instead,
                // cut to 600 characters.
                EXPECT_FALSE(seen.isEmpty()) << "\"" << expected.text.toStdString() << "\" is not drawn (drawn: "
                                             << all.join(QStringLiteral(" | ")).left(600).toStdString() << ")";
                EXPECT_TRUE(allWanted)
                    << "\"" << expected.text.toStdString() << "\" is drawn in " << seen.join(QStringLiteral(", ")).toStdString()
                    << ", not " << colorName(want).toStdString();
            }
            root->hide();
        }
    }
}

} // namespace
