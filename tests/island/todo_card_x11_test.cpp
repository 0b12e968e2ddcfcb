#include "pointer_x11_support.h"

#include "foundation/UserDefaults.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootView.h"
#include "island/views/IslandTopBarButtons.h"
#include "island/views/TodoCardFeed.h"
#include "platform/IslandPanelWindow.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/x11_test_support.h"
#include "support/LayoutCheck.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"
#include "todo/TodoCardSettings.h"
#include "todo/card/TodoListPreviewView.h"
#include "todo/card/TodoScheduleCardView.h"
#include "todo/panel/TodoCreateSheetView.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "todo/panel/TodoFloatingPanelRootView.h"
#include "support/TestCompositor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

using Phase = IslandPresentationPhase;

namespace {

// The to-do card in the real island over a temporary reminders folder: the
// floating panel opens beside the island without taking the focus, keeps
// the island open under the pointer, takes the keyboard for its title field
// and closes on a click on the island.
class TodoCardX11Test : public IslandX11Fixture {
protected:
    QTemporaryDir remindersFolder;
    QString root;
    // The floating panel on this display, as the application makes it.
    TodoFloatingPanelPresenter panels {{&screens, [] { return IslandPanelWindow::create(); }, nullptr}};

    void SetUp() override
    {
        IslandX11Fixture::SetUp();
        rootSources.pages.todoPanel = &panels;
        root = remindersFolder.filePath(QStringLiteral("reminders"));
        QDir().mkpath(root + QStringLiteral("/tasks"));
        UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    }
    void TearDown() override
    {
        panels.close();
        IslandX11Fixture::TearDown();
        UserDefaults::standard().remove(ICalReminderStore::folderKey);
        // A card set to one row by a test.
        UserDefaults::standard().remove(QString::fromLatin1(TodoCardSettingsStorage::keyPrefix)
                                        + QStringLiteral("maxVisibleItems"));
    }

    void writeTask(const QString &uid, const QString &title, QDate due)
    {
        QFile file(root + QStringLiteral("/tasks/") + uid + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:%1\r\n"
                                  "SUMMARY:%2\r\nDUE;VALUE=DATE:%3\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"
                                  "END:VCALENDAR\r\n")
                       .arg(uid, title, due.toString(QStringLiteral("yyyyMMdd")))
                       .toUtf8());
    }

    IslandRootView &rootView() { return *static_cast<IslandRootView *>(controller->panel()->contentWidget()); }
    TodoScheduleCardView *card()
    {
        ExpandedIslandView *expanded = rootView().expandedIsland();
        return expanded ? expanded->findChild<TodoScheduleCardView *>() : nullptr;
    }
    TodoFloatingPanelPresenter &presenter() { return panels; }

    bool playUntil(const std::function<bool()> &condition, double limit = 5)
    {
        return TestSupport::playUntil(condition, [this](double seconds) {
            play(seconds);
            TestSupport::waitForBackgroundWork(5);
        }, limit, limit / 600);
    }
    static quint32 activeWindow()
    {
        const QList<xcb_window_t> active = X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW");
        return active.isEmpty() ? 0 : active.first();
    }
    QPointF centreOf(QWidget *w) { return QPointF(w->mapToGlobal(w->rect().center())); }
    void shot(const QString &name)
    {
        // A panel that is open is on the screen (mapped) before it is pictured.
        if (presenter().isOpen() && presenter().window()) {
            EXPECT_TRUE(waitFor([this] { return presenter().window()->isShownOnScreen(); })) << name.toStdString();
        }
        x11test_roundTrip();
        QCoreApplication::processEvents();
        QRect area = controller->panel()->frame();
        if (presenter().window())
            area = area.united(presenter().window()->frame());
        EXPECT_TRUE(waitForScreenPainted()) << name.toStdString();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(TestSupport::outputDirectory(QStringLiteral("island")) + QLatin1Char('/') + name);
        EXPECT_TRUE(LayoutCheck::clean(&rootView(), {rootView().size()})) << name.toStdString();
    }
};

TEST_F(TodoCardX11Test, CardPanelKeyboardAndFocus)
{
    start();
    settings().home().setShowTodoModule(true);
    const QDate today = clock.wallClock().toLocalTime().date();
    writeTask(QStringLiteral("first"), QStringLiteral("write the weekly report"), today);

    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
    play(0.5);
    ASSERT_TRUE(card()) << "the home row shows the to-do card";
    ASSERT_TRUE(playUntil([this] { return card() && !card()->tasks().isEmpty(); }, 10)) << "today's to-dos arrive";
    EXPECT_EQ(card()->list()->visibleItems().first().title, "write the weekly report");
    shot(QStringLiteral("todo_card.png"));
    card()->grab().save(TestSupport::outputDirectory(QStringLiteral("island")) + QStringLiteral("/todo_card_regular.png"));

    // Another program has the focus.
    x11test::ForeignWindow other(QRect(100, 500, 300, 200), 515151);
    ASSERT_TRUE(waitFor([&] { return x11test::isManaged(other.id()); }));
    other.activate();
    ASSERT_TRUE(waitFor([&] { return activeWindow() == other.id(); }));
    const quint32 activeBefore = activeWindow();
    moveMouseTo(centreOf(card()->moreButton()), 3);
    click();
    ASSERT_TRUE(playUntil([this] { return presenter().isOpen(); }));
    play(0.3);
    EXPECT_EQ(activeWindow(), activeBefore) << "the panel opens without taking the focus";
    ASSERT_TRUE(vm().relay().externalInteractiveFrame());
    const QRect panelFrame = presenter().window()->frame();
    EXPECT_GE(presenter().window()->level(), WindowLevel::islandAlert);
    shot(QStringLiteral("todo_panel_menu.png"));

    // From the island onto the panel: the island stays open.
    moveMouseTo(QPointF(panelFrame.center()), 6);
    play(1.5);
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);

    // Each page over the island, then the create page for real.
    for (TodoCardPanel page : {TodoCardPanel::all, TodoCardPanel::completed, TodoCardPanel::sort,
                               TodoCardPanel::settings}) {
        presenter().rootView()->openPanel(page);
        play(0.3);
        shot(QStringLiteral("todo_panel_%1.png").arg(todoCardPanelId(page)));
        if (page == TodoCardPanel::settings) {
            // The settings page as the panel shows it: no picker's title
            // broken inside a word ("默认显" / "示范围"), nothing cut.
            // At every width the panel takes (236 beside a narrow card, up
            // to 360 beside a wide one).
            QWidget *content = presenter().rootView();
            EXPECT_EQ(content->width(), 236) << "the narrowest panel, beside this card";
            QList<QSize> widths;
            for (int w = 236; w <= 360; w += 2)
                widths << QSize(w, content->height());
            EXPECT_TRUE(LayoutCheck::clean(content, widths));
        }
        presenter().close();
        play(0.1);
        moveMouseTo(centreOf(card()->moreButton()), 2);
        click();
        ASSERT_TRUE(playUntil([this] { return presenter().isOpen(); }));
    }
    TodoMoreMenuRow *createRow = presenter().rootView()->menu()->row(QStringLiteral("新建待办"));
    ASSERT_TRUE(createRow);
    moveMouseTo(centreOf(createRow), 3);
    click();
    ASSERT_TRUE(playUntil([this] { return presenter().rootView() && presenter().rootView()->activePanel(); }));
    play(0.5);
    auto *sheet = qobject_cast<TodoCreateSheetView *>(presenter().rootView()->content());
    ASSERT_TRUE(sheet);
    shot(QStringLiteral("todo_panel_create.png"));
    moveMouseTo(centreOf(sheet->titleField()), 3);
    click();
    ASSERT_TRUE(playUntil([this] { return presenter().window() && presenter().window()->acceptsKeyboard(); }));
    ASSERT_TRUE(playUntil([this, sheet] { return sheet->titleField()->hasFocus() && sheet->isActiveWindow(); }));
    ASSERT_TRUE(waitForKeyboardFocus(sheet));
    xdotool({"type", "--delay", "20", "buy milk"});
    ASSERT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("buy milk"); }));
    moveMouseTo(centreOf(sheet->saveButton()), 3);
    click();
    ASSERT_TRUE(playUntil([this] { return !presenter().isOpen(); })) << "saving closes the panel";
    ASSERT_TRUE(playUntil([this] { return card() && card()->tasks().size() == 2; }, 10));
    QStringList shown;
    for (const auto &item : card()->list()->visibleItems())
        shown << item.title;
    EXPECT_TRUE(shown.contains(QStringLiteral("buy milk")));
    int files = 0;
    for (QDirIterator it(root, {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        files += QString::fromUtf8(TestSupport::readFile(path)).contains(QStringLiteral("SUMMARY:buy milk"));
    }
    EXPECT_EQ(files, 1) << "a new VTODO file";
    EXPECT_TRUE(playUntil([&] { return activeWindow() == activeBefore; })) << "the focus is back where it was";

    // A click on the island closes the panel and clears its frame.
    moveMouseTo(centreOf(card()->moreButton()), 2);
    click();
    ASSERT_TRUE(playUntil([this] { return presenter().isOpen(); }));
    // (The panel hangs over the card below the more button: the top bar is clear of it.)
    moveMouseTo(centreOf(rootView().expandedIsland()->tabButton(IslandTopTab::home)), 3);
    click();
    EXPECT_TRUE(playUntil([this] { return !presenter().isOpen(); }));
    EXPECT_FALSE(vm().relay().externalInteractiveFrame());

    // The compact and narrow looks (the widget is the card and the glow's
    // room around it).
    TodoScheduleCardView *c = card();
    const QSize regular = c->size();
    const int bleed = 2 * TodoScheduleCardView::bleed;
    c->resize(regular.width(), 100 + bleed);
    c->grab().save(TestSupport::outputDirectory(QStringLiteral("island")) + QStringLiteral("/todo_card_compact.png"));
    c->resize(230 + bleed, regular.height());
    c->grab().save(TestSupport::outputDirectory(QStringLiteral("island")) + QStringLiteral("/todo_card_narrow.png"));
    c->resize(regular);
    // The card in its slot: 164 wide (188 less 12 pt either side), 101 high
    // at the default island height, 99 at the lowest.
    EXPECT_TRUE(LayoutCheck::clean(c, {QSize(164 + bleed, 101 + bleed), QSize(164 + bleed, 99 + bleed)}));
}

// Three to-dos on a day: the default two rows and a whole "还有 1 项" footer
// at the island's default and lowest heights, and the more button's glow
// round.
TEST_F(TodoCardX11Test, ThreeTodosFitTheCardAtEveryIslandHeight)
{
    start();
    settings().home().setShowTodoModule(true);
    const QDate today = clock.wallClock().toLocalTime().date();
    writeTask(QStringLiteral("one"), QStringLiteral("write the weekly report"), today);
    writeTask(QStringLiteral("two"), QStringLiteral("buy milk"), today);
    writeTask(QStringLiteral("three"), QStringLiteral("water the plants"), today);
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
    ASSERT_TRUE(playUntil([this] { return card() && card()->tasks().size() == 3; }, 60));
    play(0.5);
    TodoScheduleCardView *c = card();
    EXPECT_EQ(c->cardRect().size(), QSizeF(164, 101)) << "the card at the default island height";
    const QString folder = TestSupport::outputDirectory(QStringLiteral("island"));
    const int bleed = 2 * TodoScheduleCardView::bleed;
    for (int height : {101, 99}) {
        c->resize(164 + bleed, height + bleed);
        const QImage image = c->grab().toImage();
        image.save(folder + QStringLiteral("/todo_card_three_%1.png").arg(height));
        TodoListPreviewView *list = c->list();
        EXPECT_EQ(list->visibleItems().size(), 2) << height;
        EXPECT_EQ(list->footerText(), QStringLiteral("还有 1 项")) << height;
        EXPECT_LE(list->footerRect().bottom(), list->height()) << "the footer is whole at " << height;
        EXPECT_TRUE(LayoutCheck::clean(c, {c->size()})) << height;
        // The glow shows above the button's ring and past its corners, not
        // cut to the button's square.
        const QRectF more = QRectF(c->moreButton()->geometry());
        const double dpr = image.devicePixelRatio();
        const auto alphaAt = [&](QPointF p) { return qAlpha(image.pixel((p * dpr).toPoint())); };
        EXPECT_GT(alphaAt(QPointF(more.center().x(), more.top() - 2)), 0) << height;
        EXPECT_GT(alphaAt(more.topLeft() + QPointF(1, 1)), 0) << height;
        EXPECT_GT(alphaAt(QPointF(more.right() + 3, more.center().y())), 0) << height;
    }
}

// Rest the pointer on the first row's circle, click, click again without
// moving: the reminder is completed once and nothing else is. Through the
// write, the reloads it brings and an unrelated change, every row stays
// where it was and no row fades in again; once the pointer leaves, the
// rows take their places.
TEST_F(TodoCardX11Test, ASecondClickUnderAStillPointerCompletesNothingElse)
{
    start();
    settings().home().setShowTodoModule(true);
    const QDate today = clock.wallClock().toLocalTime().date();
    writeTask(QStringLiteral("one"), QStringLiteral("alpha"), today);
    writeTask(QStringLiteral("two"), QStringLiteral("beta"), today);
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
    ASSERT_TRUE(playUntil([this] { return card() && card()->tasks().size() == 2; }, 60));
    play(0.5);
    TodoListPreviewView *list = card()->list();
    const QList<TodoSchedulePreviewItem> shown = list->visibleItems();
    ASSERT_GE(shown.size(), 2);
    const TodoSchedulePreviewItem first = shown.at(0);
    const TodoSchedulePreviewItem next = shown.at(1);
    EXPECT_EQ(first.title, "alpha");
    const QRectF nextButton = list->completeButtonRect(next.id);

    // Every frame drawn from now on: the rows that stay are shown whole, in place.
    struct Watch : QObject {
        TodoListPreviewView *list;
        QList<QUuid> kept;
        QStringList faults;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            for (const QUuid &id : std::as_const(kept)) {
                const QList<TodoListPreviewView::PresentedRow> rows = list->presentedRows();
                const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                              [&](const auto &r) { return r.id == id && !r.isLeaving; });
                if (row == rows.cend())
                    faults << QStringLiteral("a kept row is gone");
                else if (row->opacity < 1)
                    faults << QStringLiteral("a kept row fades in (%1)").arg(row->opacity);
            }
            return false;
        }
    } watch;
    watch.list = list;
    for (const TodoSchedulePreviewItem &item : shown) {
        if (item.id != first.id)
            watch.kept << item.id;
    }
    list->installEventFilter(&watch);
    struct Releases : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::MouseButtonRelease;
            return false;
        }
    } releases;
    list->installEventFilter(&releases);

    const QString oneFile = root + QStringLiteral("/tasks/one.ics");
    const QString twoFile = root + QStringLiteral("/tasks/two.ics");
    const QByteArray twoBefore = TestSupport::readFile(twoFile);
    moveMouseTo(QPointF(list->mapToGlobal(list->completeButtonRect(first.id).center().toPoint())), 3);
    const QPoint pointer = mouseLocation();
    click();
    ASSERT_TRUE(playUntil([&] { return releases.count == 1; }));
    ASSERT_TRUE(playUntil([&] { return TestSupport::readFile(oneFile).contains("STATUS:COMPLETED"); }, 10));
    const auto completedOnCard = [this](const QString &title) {
        for (const TodoTask &t : card()->tasks()) {
            if (t.title == title)
                return t.isCompleted;
        }
        return false;
    };
    ASSERT_TRUE(playUntil([&] { return completedOnCard(first.title); }, 10)) << "the card reads it back";
    // An unrelated change (another day's to-do) reloads the card once more,
    // after the store's own announcement of the write.
    writeTask(QStringLiteral("three"), QStringLiteral("gamma"), today.addDays(3));
    ASSERT_TRUE(playUntil([this] { return card()->tasks().size() == 3; }, 60));
    play(0.5);
    EXPECT_TRUE(list->holdsRowPlaces());
    EXPECT_EQ(list->completeButtonRect(next.id), nextButton) << "the next row stays where it was";

    // The second click, the pointer where it was.
    ASSERT_EQ(mouseLocation(), pointer);
    click();
    ASSERT_TRUE(playUntil([&] { return releases.count == 2; }));
    play(1);
    EXPECT_EQ(TestSupport::readFile(twoFile), twoBefore) << "the next to-do is not completed";
    int completed = 0;
    for (const TodoTask &t : card()->tasks())
        completed += t.isCompleted;
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(watch.faults.isEmpty()) << watch.faults.join(QStringLiteral("; ")).toStdString();
    list->removeEventFilter(&watch);
    list->removeEventFilter(&releases);

    // Off the list: the rows take their places, the next to-do first.
    moveMouseTo(centreOf(rootView().expandedIsland()->tabButton(IslandTopTab::home)), 3);
    ASSERT_TRUE(playUntil([list] { return !list->holdsRowPlaces(); }));
    play(0.5);
    EXPECT_EQ(list->visibleItems().first().title, next.title);
}

// Three to-dos today (their files have no CREATED, as many programs write
// them): the card shows one row and the footer. Click the row's circle, then
// click again two seconds later without moving: the first to-do is
// completed and nothing else, through the write, the reloads it brings and
// an unrelated change; the next to-do does not come under the still pointer.
TEST_F(TodoCardX11Test, OnACardOfOneRowASecondClickUnderAStillPointerCompletesNothing)
{
    start();
    settings().home().setShowTodoModule(true);
    const QDate today = clock.wallClock().toLocalTime().date();
    writeTask(QStringLiteral("one"), QStringLiteral("alpha"), today);
    writeTask(QStringLiteral("two"), QStringLiteral("beta"), today);
    writeTask(QStringLiteral("three"), QStringLiteral("gamma"), today);
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
    ASSERT_TRUE(playUntil([this] { return card() && card()->tasks().size() == 3; }, 60));
    card()->settings().setMaxVisibleItems(1); // a card set to one row
    play(0.5);
    TodoListPreviewView *list = card()->list();
    ASSERT_EQ(list->visibleItems().size(), 1) << "one row and the footer";
    const TodoSchedulePreviewItem first = list->visibleItems().first();
    EXPECT_EQ(first.title, "alpha");

    struct Releases : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::MouseButtonRelease;
            return false;
        }
    } releases;
    list->installEventFilter(&releases);
    QMap<QString, QByteArray> before;
    for (const char *name : {"two", "three"}) {
        const QString path = root + QStringLiteral("/tasks/%1.ics").arg(QString::fromLatin1(name));
        before.insert(path, TestSupport::readFile(path));
    }
    moveMouseTo(QPointF(list->mapToGlobal(list->completeButtonRect(first.id).center().toPoint())), 3);
    const QPoint pointer = mouseLocation();
    click();
    ASSERT_TRUE(playUntil([&] { return releases.count == 1; }));
    const QString oneFile = root + QStringLiteral("/tasks/one.ics");
    ASSERT_TRUE(playUntil([&] { return TestSupport::readFile(oneFile).contains("STATUS:COMPLETED"); }, 10));
    ASSERT_TRUE(playUntil([&] {
        return std::any_of(card()->tasks().cbegin(), card()->tasks().cend(),
                           [](const TodoTask &t) { return t.title == QLatin1String("alpha") && t.isCompleted; });
    }, 10)) << "the card reads it back";
    // An unrelated change (another day's to-do) brings the list again.
    writeTask(QStringLiteral("four"), QStringLiteral("delta"), today.addDays(3));
    ASSERT_TRUE(playUntil([this] { return card()->tasks().size() == 4; }, 60));
    play(2);
    EXPECT_TRUE(list->holdsRowPlaces());
    for (const TodoListPreviewView::PresentedRow &row : list->presentedRows())
        EXPECT_TRUE(row.isLeaving) << "no row comes under the still pointer";

    ASSERT_EQ(mouseLocation(), pointer);
    click();
    ASSERT_TRUE(playUntil([&] { return releases.count == 2; }));
    // Whatever the click started has run its course: the reads on the
    // pool and what they continue on the main thread.
    for (int i = 0; i < 10; ++i) {
        TestSupport::waitForBackgroundWork();
        play(0.05);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_TRUE(TestSupport::readFile(it.key()) == it.value()) << it.key().toStdString() << " is left alone";
    int completed = 0;
    for (const TodoTask &t : card()->tasks())
        completed += t.isCompleted;
    EXPECT_EQ(completed, 1);
    list->removeEventFilter(&releases);

    // Off the list: the next to-do takes the row.
    moveMouseTo(centreOf(rootView().expandedIsland()->tabButton(IslandTopTab::home)), 3);
    ASSERT_TRUE(playUntil([list] { return !list->holdsRowPlaces(); }));
    play(0.5);
    EXPECT_EQ(list->visibleItems().first().title, "beta");
}

// todoman edits a repeating to-do whose row the pointer rests on, twice.
// First its priority: todoman rewrites the whole file, its DUE given in a
// named zone now in UTC; the same occurrence keeps its row where it was,
// fully shown, with the new priority. Then its due time: the card follows
// (the row shows the new time where it is, or, when the rewritten to-do
// comes back as another row, the old row fades out and gives its place
// back); at no frame is the footer cut at the card's bottom edge, and once
// the pointer leaves, the to-do is shown with its new time.
TEST_F(TodoCardX11Test, ATodomanRewriteUnderAStillPointerKeepsTheCardWhole)
{
    const QString todoman = QStandardPaths::findExecutable(QStringLiteral("todoman"));
    if (todoman.isEmpty())
        GTEST_SKIP() << "todoman is not installed (Debian package todoman)";
    start();
    settings().home().setShowTodoModule(true);
    const QDate today = clock.wallClock().toLocalTime().date();
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    const auto writeTimed = [&](const QString &uid, const QString &title, const QString &time, bool repeats) {
        TestSupport::writeFile(root + QStringLiteral("/tasks/") + uid + QStringLiteral(".ics"),
                               QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                                              "BEGIN:VTODO\r\nUID:%1\r\nSUMMARY:%2\r\nDUE%6:%3T%4\r\n%5"
                                              "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                                   .arg(uid, title, day, time,
                                        repeats ? QStringLiteral("RRULE:FREQ=DAILY\r\n") : QString(),
                                        repeats ? QStringLiteral(";TZID=") +
                                                      QString::fromUtf8(QTimeZone::systemTimeZoneId())
                                                : QString())
                                   .toUtf8());
    };
    writeTimed(QStringLiteral("standup"), QStringLiteral("standup"), QStringLiteral("090000"), true);
    writeTimed(QStringLiteral("later"), QStringLiteral("later"), QStringLiteral("230000"), false);
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
    ASSERT_TRUE(playUntil([this] { return card() && card()->tasks().size() == 2; }, 60));
    play(0.5);
    TodoListPreviewView *list = card()->list();
    ASSERT_FALSE(list->visibleItems().isEmpty());
    const TodoSchedulePreviewItem row = list->visibleItems().first();
    ASSERT_EQ(row.title, "standup");
    ASSERT_EQ(list->visibleItems().size(), 2) << "two rows fill the card, without a footer";
    ASSERT_FALSE(list->footerText());
    moveMouseTo(QPointF(list->mapToGlobal(list->completeButtonRect(row.id).center().toPoint())), 3);
    ASSERT_TRUE(playUntil([list] { return list->underMouse(); }));

    // Every frame drawn from now on: the footer whole or not drawn.
    struct Watch : QObject {
        TodoListPreviewView *list;
        QStringList faults;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            const QRectF footer = list->footerRect();
            if (!footer.isNull() && footer.bottom() > list->height())
                faults << QStringLiteral("the footer is cut (%1 past %2)").arg(footer.bottom()).arg(list->height());
            return false;
        }
    } watch;
    watch.list = list;
    list->installEventFilter(&watch);

    // todoman as installed, over this folder, the way its documentation sets it up.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral(".config/todoman")));
    TestSupport::writeFile(home.filePath(QStringLiteral(".config/todoman/config.py")),
                           QStringLiteral("path = \"%1/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n")
                               .arg(root)
                               .toUtf8());
    const auto runTodoman = [&](const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        process.start(todoman, arguments);
        EXPECT_TRUE(process.waitForFinished(TestSupport::eventBoundMs));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    int id = 0;
    for (const QJsonValue &task : QJsonDocument::fromJson(runTodoman({QStringLiteral("--porcelain"),
                                                                       QStringLiteral("list")}))
                                      .array()) {
        if (task.toObject().value(QStringLiteral("summary")).toString() == QLatin1String("standup"))
            id = task.toObject().value(QStringLiteral("id")).toInt();
    }
    ASSERT_GT(id, 0) << "todoman lists the to-do";
    const QString file = root + QStringLiteral("/tasks/standup.ics");
    ASSERT_TRUE(TestSupport::readFile(file).contains("DUE;TZID="));
    runTodoman({QStringLiteral("edit"), QStringLiteral("--priority"), QStringLiteral("high"), QString::number(id)});
    ASSERT_FALSE(TestSupport::readFile(file).contains("TZID")) << "todoman wrote the due time in UTC";
    ASSERT_TRUE(playUntil(
        [&] {
            return std::any_of(card()->tasks().cbegin(), card()->tasks().cend(), [](const TodoTask &t) {
                return t.title == QLatin1String("standup") && t.priority == TodoPriority::urgent;
            });
        },
        60))
        << "the card reads todoman's priority";
    play(1);
    {
        const QList<TodoListPreviewView::PresentedRow> rows = list->presentedRows();
        const auto same = std::find_if(rows.cbegin(), rows.cend(),
                                       [&](const TodoListPreviewView::PresentedRow &r) { return r.id == row.id; });
        ASSERT_NE(same, rows.cend()) << "the occurrence keeps its identity";
        EXPECT_FALSE(same->isLeaving);
        EXPECT_EQ(same->top, 0);
        EXPECT_EQ(same->opacity, 1);
        EXPECT_EQ(rows.size(), 2) << "no row left, none came";
    }
    runTodoman({QStringLiteral("edit"), QStringLiteral("--due"),
                today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:30"), QString::number(id)});
    const auto standupAt = [this](QTime time) {
        return std::any_of(card()->tasks().cbegin(), card()->tasks().cend(), [&](const TodoTask &t) {
            return t.title == QLatin1String("standup") && t.dueTime && t.dueTime->toLocalTime().time() == time;
        });
    };
    ASSERT_TRUE(playUntil([&] { return standupAt(QTime(10, 30)); }, 60)) << "the card reads todoman's change";
    play(1);
    EXPECT_TRUE(list->holdsRowPlaces());
    const QList<TodoListPreviewView::PresentedRow> rows = list->presentedRows();
    const auto kept = std::find_if(rows.cbegin(), rows.cend(),
                                   [&](const TodoListPreviewView::PresentedRow &r) { return r.id == row.id; });
    if (kept != rows.cend()) {
        // The same row, where it was, with the new time.
        EXPECT_FALSE(kept->isLeaving);
        EXPECT_EQ(kept->top, 0);
        EXPECT_EQ(kept->opacity, 1);
    }
    // The other row keeps its place under the pointer's rest.
    const auto other = std::find_if(rows.cbegin(), rows.cend(),
                                    [&](const TodoListPreviewView::PresentedRow &r) { return r.id != row.id; });
    ASSERT_NE(other, rows.cend());
    EXPECT_GT(other->top, 0);
    EXPECT_FALSE(other->isLeaving);
    EXPECT_TRUE(watch.faults.isEmpty()) << watch.faults.join(QStringLiteral("; ")).toStdString();

    moveMouseTo(centreOf(rootView().expandedIsland()->tabButton(IslandTopTab::home)), 3);
    ASSERT_TRUE(playUntil([list] { return !list->holdsRowPlaces(); }));
    play(0.5);
    ASSERT_FALSE(list->visibleItems().isEmpty());
    EXPECT_EQ(list->visibleItems().first().title, "standup");
    EXPECT_EQ(list->visibleItems().first().time, QStringLiteral("10:30"));
    EXPECT_TRUE(watch.faults.isEmpty()) << watch.faults.join(QStringLiteral("; ")).toStdString();
    list->removeEventFilter(&watch);
}

// The disk refuses the completion (full): the to-do stays as it was, its
// file untouched, and the card says so on the row clicked.
TEST_F(TodoCardX11Test, ACompletionTheDiskRefusesIsSaidOnTheCard)
{
    start();
    settings().home().setShowTodoModule(true);
    const QDate today = clock.wallClock().toLocalTime().date();
    writeTask(QStringLiteral("one"), QStringLiteral("water the plants"), today);
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
    ASSERT_TRUE(playUntil([this] { return card() && card()->tasks().size() == 1; }, 60));
    play(0.5);
    TodoListPreviewView *list = card()->list();
    ASSERT_EQ(list->visibleItems().size(), 1);
    const TodoSchedulePreviewItem row = list->visibleItems().first();
    moveMouseTo(QPointF(list->mapToGlobal(list->completeButtonRect(row.id).center().toPoint())), 3);
    const FolderFiles files(root + QStringLiteral("/tasks"));
    {
        RefusedWrites full(16);
        if (!full.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        click();
        ASSERT_TRUE(playUntil([&] { return list->failureNoteRow() == row.id; }, 10)) << "the card says it";
    }
    EXPECT_EQ(FolderFiles(root + QStringLiteral("/tasks")).changesSince(files), "");
    EXPECT_FALSE(card()->tasks().first().isCompleted);
    shot(QStringLiteral("todo_card_completion_refused.png"));
    play(TodoListPreviewView::failureNoteDuration + 0.5);
    EXPECT_EQ(list->failureNoteRow(), std::nullopt);
}

} // namespace
