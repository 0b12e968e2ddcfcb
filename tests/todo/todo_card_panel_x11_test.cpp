#include "foundation/AnimatedValue.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/IslandPanelWindow.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/x11_test_support.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "todo/ReminderProvider.h"
#include "todo/TodoCardSettings.h"
#include "todo/card/TodoListPreviewView.h"
#include "todo/card/TodoScheduleCardView.h"
#include "todo/panel/TodoCalendarPopover.h"
#include "todo/panel/TodoCardRecords.h"
#include "todo/panel/TodoCardSettingsView.h"
#include "todo/panel/TodoCreateSheetView.h"
#include "todo/panel/TodoDateField.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "todo/panel/TodoFloatingPanelRootView.h"
#include "todo/panel/TodoListViews.h"
#include "todo/panel/TodoSettingsControls.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

// The to-do card in a window of the island's kind (never taking the
// keyboard) over a temporary reminders folder, its floating panel as the
// application makes it, driven with xdotool on a real X server while
// another program's window has the focus. Every delay runs on the virtual
// clock; the X server, the folder watcher and the reading threads answer in
// their own time and the test waits for what they do.
namespace {

class TodoCardPanelX11Test : public ::testing::Test {
protected:
    VirtualScheduler clock {true, QDateTime::currentDateTimeUtc()};
    QTemporaryDir folder;
    QString root;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<x11test::NoKeyRepeat> keyRepeat;
    // Another program, whose window takes the keyboard (focusElsewhere).
    OtherProcess otherApplication;
    QtScreenSource screens;
    ICalReminderStore store;
    std::unique_ptr<ReminderProvider> provider;
    std::unique_ptr<TodoFloatingPanelPresenter> panels;
    std::unique_ptr<IslandPanelWindow> host;
    TodoScheduleCardView *card = nullptr;
    std::optional<QRectF> externalFrame;
    int loads = 0;

    void SetUp() override
    {
        if (!X11::isAvailable() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs an X server and xdotool";
        keyRepeat = std::make_unique<x11test::NoKeyRepeat>();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
        root = folder.filePath(QStringLiteral("reminders"));
        QDir().mkpath(root + QStringLiteral("/tasks"));
        store.setRootPathOverride(root);
        provider = std::make_unique<ReminderProvider>(store);
        panels = std::make_unique<TodoFloatingPanelPresenter>(TodoFloatingPanelPresenter::Services{
            &screens, [] { return IslandPanelWindow::create(); }, defaults.get()});
        xdotool({"mousemove", "--sync", "300", "700"});
    }

    void TearDown() override
    {
        if (panels)
            panels->close();
        play(0.1);
        host.reset();
        panels.reset();
        provider.reset();
        TestSupport::waitForBackgroundWork();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        keyRepeat.reset();
    }

    static QString xdotool(const QStringList &arguments)
    {
        return x11test::run(QStringLiteral("xdotool"), arguments);
    }

    // Runs the clock forward frame by frame, handling events.
    void play(double seconds)
    {
        const double end = clock.now() + seconds;
        while (clock.now() < end - 1e-9) {
            clock.advance(std::min(1.0 / 60, end - clock.now()));
            QCoreApplication::processEvents();
        }
    }
    bool playUntil(const std::function<bool()> &condition, double limit = 5)
    {
        return TestSupport::playUntil(condition, [this](double seconds) {
            x11test::roundTrip();
            play(seconds);
        }, limit);
    }

    void writeTask(const QString &uid, const QString &title, QDate due, bool completed = false)
    {
        TestSupport::writeFile(root + QStringLiteral("/tasks/") + uid + QStringLiteral(".ics"),
                               QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\n"
                                              "UID:%1\r\nSUMMARY:%2\r\nDUE;VALUE=DATE:%3\r\nSTATUS:%4\r\n%5"
                                              "END:VTODO\r\nEND:VCALENDAR\r\n")
                                   .arg(uid, title, due.toString(QStringLiteral("yyyyMMdd")),
                                        completed ? QStringLiteral("COMPLETED") : QStringLiteral("NEEDS-ACTION"),
                                        completed ? QStringLiteral("COMPLETED:20260101T090000Z\r\n") : QString())
                                   .toUtf8());
    }
    QDate today() const { return clock.wallClock().toLocalTime().date(); }

    // The card's owner, as the island is: every action writes to the
    // reminders, then the card reads them again; so does every change the
    // reminders announce.
    void reload()
    {
        QPointer<TodoScheduleCardView> target = card;
        provider->loadTodoTasksForSync(true, card, [this, target](QList<TodoTask> tasks) {
            ++loads;
            if (target)
                target->setTasks(std::move(tasks), Animation::easeOut(0.18));
        });
    }
    TodoRowAction writing(std::function<bool(const QString &identifier)> write)
    {
        return [this, write](const TodoSchedulePreviewItem &item, std::function<void(bool)> done) {
            provider->requestTodoSyncAccess(card, [this, item, write, done](bool granted) {
                const bool written = granted && item.reminderIdentifier && write(*item.reminderIdentifier);
                if (done)
                    done(written);
                if (written)
                    reload();
            });
        };
    }

    // Shows the card at the top of the screen, as the island's home row
    // has it, and waits for its first list.
    void showCard(QSize cardSize = {164, 101})
    {
        TodoScheduleCardActions actions;
        actions.onCreate = [this](const TodoCardCreateDraft &draft) {
            provider->createTodoReminder(draft.reminderCreationRequest(), card,
                                         [this](std::optional<QString>) { reload(); });
        };
        actions.onComplete = writing([this](const QString &id) { return provider->updateReminderCompletion(id, true, false); });
        actions.onRestore = writing([this](const QString &id) { return provider->updateReminderCompletion(id, false, false); });
        actions.onDelete = writing([this](const QString &id) { return provider->removeReminder(id, false); });
        actions.onExternalInteractiveFrameChange = [this](std::optional<QRectF> frame) { externalFrame = frame; };
        card = new TodoScheduleCardView(Calendar::current(), std::move(actions), panels.get(), defaults.get());
        QObject::connect(provider.get(), &ReminderProvider::storeChanged, card, [this] { reload(); });
        host = IslandPanelWindow::create();
        host->setLevel(WindowLevel::islandPanel);
        host->setCollectionBehavior(PanelCollection::overFullScreen);
        host->setContentWidget(card);
        const int bleed = 2 * TodoScheduleCardView::bleed;
        const QSize size = cardSize + QSize(bleed, bleed);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame(QPoint(screen.center().x() - size.width() / 2, 40), size);
        host->setFrame(QRectF(frame), true);
        card->setGeometry(QRect(QPoint(0, 0), size));
        QPainterPath everywhere;
        everywhere.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
        host->setInputShape(everywhere);
        host->orderFront();
        card->setAllowsFloatingContent(true);
        ASSERT_TRUE(x11test::waitFor([this] { return host->isShownOnScreen(); }));
        reload();
        ASSERT_TRUE(playUntil([this] { return loads > 0; }, 10)) << "the reminders are read";
        ASSERT_TRUE(playUntil([this] { return card->moreButtonScreenFrame().has_value(); }));
    }

    // Another program's window has the keyboard.
    std::unique_ptr<x11test::ForeignWindow> focusElsewhere()
    {
        auto other = std::make_unique<x11test::ForeignWindow>(QRect(100, 500, 300, 200), otherApplication.pid());
        EXPECT_TRUE(x11test::waitFor([&] { return x11test::isManaged(other->id()); }));
        other->activate();
        EXPECT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(other->id()); }));
        return other;
    }

    // The pointer to `global` (a device motion), each step seen here.
    void moveTo(QPoint global)
    {
        xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
        x11test::handledSentEvents([this] { clock.runPending(); });
    }
    void clickAt(QPoint global)
    {
        moveTo(global);
        xdotool({"click", "1"});
        x11test::handledSentEvents([this] { clock.runPending(); });
        // Whatever the click scheduled for the next turn (an outside click's close) runs.
        play(0.05);
    }
    void clickOn(QWidget *widget, QPoint local) { clickAt(widget->mapToGlobal(local)); }
    // Turns the wheel over `area` until `widget` shows whole in it.
    void scrollTo(QScrollArea *area, QWidget *widget)
    {
        const auto shown = [&] {
            const QRect r(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
            return area->viewport()->rect().contains(r);
        };
        moveTo(area->viewport()->mapToGlobal(area->viewport()->rect().center()));
        for (int turns = 0; !shown() && turns < 40; ++turns) {
            const bool down = widget->mapTo(area->viewport(), QPoint(0, 0)).y() > 0;
            xdotool({"click", down ? "5" : "4"});
            x11test::handledSentEvents([this] { clock.runPending(); });
            play(0.05);
        }
        ASSERT_TRUE(shown()) << "scrolled into view";
    }
    void clickOn(QWidget *widget) { clickOn(widget, widget->rect().center()); }

    // Whether the X server has `window` with its top left at `origin` and
    // sends a pointer at `p` (root coordinates) to it: a window manager
    // places, moves and sizes a window in its own time.
    static bool serverShows(QWidget *window, QPoint origin, QPoint p)
    {
        xcb_connection_t *c = X11::connection();
        const auto id = xcb_window_t(window->winId());
        const xcb_window_t rootWindow = X11::rootWindow();
        auto *placed = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, rootWindow, 0, 0), nullptr);
        const bool there = placed && QPoint(placed->dst_x, placed->dst_y) == origin;
        std::free(placed);
        if (!there)
            return false;
        for (xcb_window_t at = rootWindow; at != XCB_WINDOW_NONE;) {
            if (at == id)
                return true;
            auto *reply = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, rootWindow, at, int16_t(p.x()), int16_t(p.y())), nullptr);
            at = reply ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
            std::free(reply);
        }
        return false;
    }
    // Waits until a click at `widget`'s centre reaches the panel's window
    // where Qt has it.
    bool panelTakesClickOn(QWidget *widget)
    {
        return x11test::waitFor([&] {
            clock.runPending();
            return panels->window() && serverShows(widget->window(), panels->window()->frame().topLeft(),
                                                   widget->mapToGlobal(widget->rect().center()));
        });
    }

    // 新建待办 opened from the card while another program has the keyboard,
    // "abc" typed into its title and its caret moved before the "c".
    TodoCreateSheetView *typeIntoNewTodo()
    {
        showCard();
        if (HasFatalFailure())
            return nullptr;
        elsewhere = focusElsewhere();
        auto *sheet = openPage<TodoCreateSheetView>(QStringLiteral("新建待办"));
        if (!sheet)
            return nullptr;
        EXPECT_TRUE(playUntil([sheet] { return sheet->isTitleFocused(); }));
        EXPECT_TRUE(x11test::waitFor(
            [this] { return x11test::hasInputFocus(panels->window()->contentWidget()->window()->winId()); }));
        for (const char *key : {"a", "b", "c", "Left"})
            xdotool({"key", key});
        EXPECT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("abc"); }));
        return sheet;
    }
    std::unique_ptr<x11test::ForeignWindow> elsewhere;

    TodoFloatingPanelRootView *panelRoot() const { return panels->rootView(); }
    // Opens the panel with the more button and a row of its menu.
    template <typename Page>
    Page *openPage(const QString &row)
    {
        clickOn(card->moreButton());
        EXPECT_TRUE(playUntil([this] { return panels->isOpen() && panels->window()->isShownOnScreen(); }));
        if (!panels->isOpen())
            return nullptr;
        TodoMoreMenuRow *menuRow = panelRoot()->menu()->row(row);
        EXPECT_TRUE(menuRow) << row.toStdString();
        if (!menuRow)
            return nullptr;
        EXPECT_TRUE(panelTakesClickOn(menuRow));
        clickOn(menuRow);
        EXPECT_TRUE(playUntil([this] { return panelRoot() && qobject_cast<Page *>(panelRoot()->content()); }));
        Page *page = panelRoot() ? qobject_cast<Page *>(panelRoot()->content()) : nullptr;
        // The panel at the page's size and place on the X server.
        EXPECT_TRUE(page && panelTakesClickOn(page)) << "the page shows";
        play(0.1);
        return page;
    }

    // Opens `face`'s menu with a click and chooses `title` in it with a click.
    // While the menu is open, the frame the panel reports holds it, and
    // after, where the pointer chose. `chosen` gets that point.
    void choose(QAbstractButton *face, const QString &title, QPoint *chosenAt = nullptr)
    {
        clickOn(face);
        QMenu *menu = nullptr;
        ASSERT_TRUE(x11test::waitFor([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
        })) << "the menu opens";
        QAction *action = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->text() == title)
                action = a;
        }
        ASSERT_TRUE(action) << title.toStdString();
        ASSERT_TRUE(externalFrame);
        const QRectF menuFrame = screens.coordinateSpace().fromQt(QRectF(menu->frameGeometry()));
        EXPECT_TRUE(externalFrame->contains(menuFrame)) << "the island stays open under the menu";
        QPointer<QMenu> open = menu;
        const QPoint chosen = menu->mapToGlobal(menu->actionGeometry(action).center());
        if (chosenAt)
            *chosenAt = chosen;
        clickAt(chosen);
        ASSERT_TRUE(x11test::waitFor([&] { return !open || !open->isVisible(); })) << "the menu closes";
        play(0.1);
        // The pointer that chose is still over the island's reach.
        ASSERT_TRUE(externalFrame);
        EXPECT_TRUE(externalFrame->contains(screens.coordinateSpace().fromQt(QPointF(chosen))))
            << "the island stays open under the pointer that chose";
    }

    QStringList allPageTitles(TodoAllListView *page) const
    {
        QStringList titles;
        for (const TodoSchedulePreviewItem &item : page->filteredItems())
            titles << item.title;
        return titles;
    }
};

// 新建待办 from the card while another program has the keyboard: the title
// takes what is typed without a click (a space included), a priority and a
// group chosen with the mouse leave the draft and the panel as they are,
// and 保存 makes the to-do with all three.
TEST_F(TodoCardPanelX11Test, TheCreatePageTakesTypingAndKeepsItsDraftAcrossPicks)
{
    showCard();
    const auto other = focusElsewhere();
    auto *sheet = openPage<TodoCreateSheetView>(QStringLiteral("新建待办"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(playUntil([sheet] { return sheet->isTitleFocused(); })) << "the title takes the focus";
    ASSERT_TRUE(x11test::waitFor([this] { return x11test::hasInputFocus(panels->window()->contentWidget()->window()->winId()); }))
        << "the panel takes the keyboard for its title";
    xdotool({"type", "--delay", "20", "buy"});
    xdotool({"key", "space"});
    xdotool({"type", "--delay", "20", "milk"});
    ASSERT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("buy milk"); }))
        << sheet->draft().title.toStdString();
    EXPECT_TRUE(panels->isOpen()) << "a space in the title leaves the panel open";

    choose(sheet->priorityPicker()->face(), QStringLiteral("紧急"));
    ASSERT_TRUE(panels->isOpen()) << "choosing a priority leaves the panel open";
    EXPECT_EQ(panelRoot()->content(), sheet);
    EXPECT_EQ(sheet->draft().priority, TodoPriority::urgent);
    choose(sheet->categoryPicker()->face(), QStringLiteral("工作"));
    ASSERT_TRUE(panels->isOpen()) << "choosing a group leaves the panel open";
    EXPECT_EQ(sheet->draft().category, TodoCategory::work);
    EXPECT_EQ(sheet->draft().title, QStringLiteral("buy milk"));

    clickOn(sheet->saveButton());
    ASSERT_TRUE(playUntil([this] { return !panels->isOpen(); })) << "saving closes the panel";
    const auto made = [this] {
        for (const TodoTask &task : card->tasks()) {
            if (task.title == QLatin1String("buy milk"))
                return std::optional(task);
        }
        return std::optional<TodoTask>();
    };
    ASSERT_TRUE(playUntil([&] { return made().has_value(); }, 10)) << "the to-do is in the reminders";
    EXPECT_EQ(made()->priority, TodoPriority::urgent);
    EXPECT_EQ(made()->category, TodoCategory::work);
    EXPECT_TRUE(x11test::waitFor([&] { return x11test::hasInputFocus(other->id()); }))
        << "the keyboard goes back to the other program";
}

// Return typed in 新建待办's title does nothing: the panel stays open with
// nothing saved, and the next key typed lands in the title after the text.
TEST_F(TodoCardPanelX11Test, ReturnInTheCreatePageNeitherSavesNorMovesTheFocus)
{
    showCard();
    auto *sheet = openPage<TodoCreateSheetView>(QStringLiteral("新建待办"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(playUntil([sheet] { return sheet->isTitleFocused(); })) << "the title takes the focus";
    ASSERT_TRUE(x11test::waitFor([this] { return x11test::hasInputFocus(panels->window()->contentWidget()->window()->winId()); }));
    xdotool({"type", "--delay", "20", "water"});
    ASSERT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("water"); }));
    xdotool({"key", "Return"});
    xdotool({"key", "KP_Enter"});
    xdotool({"type", "s"});
    // The key after Return has arrived, so Return has been handled.
    ASSERT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("waters"); }))
        << "the typing goes on in the title";
    EXPECT_TRUE(panels->isOpen()) << "Return saved (saving closes the panel)";
    EXPECT_TRUE(sheet->isTitleFocused());
}

// 新建待办 keeps the keyboard in its title across its menus: a pick with the
// mouse and a menu closed with Escape each give the title the keyboard
// back with its caret where it was, so every key typed after lands there.
TEST_F(TodoCardPanelX11Test, TheTitleKeepsTheKeyboardAcrossPicksAndEscape)
{
    TodoCreateSheetView *sheet = typeIntoNewTodo();
    ASSERT_TRUE(sheet && sheet->draft().title == QLatin1String("abc"));
    const auto typeKeys = [this](const QStringList &keys) {
        for (const QString &key : keys)
            xdotool({"key", key});
    };

    choose(sheet->priorityPicker()->face(), QStringLiteral("紧急"));
    EXPECT_EQ(sheet->draft().priority, TodoPriority::urgent);
    typeKeys({"x"});
    EXPECT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("abxc"); }))
        << "after a pick: " << sheet->draft().title.toStdString();

    choose(sheet->categoryPicker()->face(), QStringLiteral("工作"));
    typeKeys({"y"});
    EXPECT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("abxyc"); }))
        << "after a second pick: " << sheet->draft().title.toStdString();

    clickOn(sheet->categoryPicker()->face());
    QPointer<QMenu> menu;
    ASSERT_TRUE(x11test::waitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
    })) << "the menu opens";
    xdotool({"key", "Escape"});
    ASSERT_TRUE(x11test::waitFor([&] { return !menu || !menu->isVisible(); })) << "Escape closes the menu";
    EXPECT_TRUE(panels->isOpen()) << "Escape in the menu leaves the panel open";
    EXPECT_EQ(sheet->draft().category, TodoCategory::work);
    typeKeys({"z"});
    EXPECT_TRUE(playUntil([sheet] { return sheet->draft().title == QLatin1String("abxyzc"); }))
        << "after Escape: " << sheet->draft().title.toStdString();
    EXPECT_TRUE(sheet->titleField()->hasFocus());
    EXPECT_EQ(sheet->titleField()->cursorPosition(), 5);
}

// 新建待办's title keeps the keyboard across its date's calendar and its
// reminder switch: after a click on the chevron, a day picked in the
// calendar, Escape (which closes the calendar and nothing else) and a click
// on 到期时提醒, each key typed lands in the title at its caret.
TEST_F(TodoCardPanelX11Test, TheTitleKeepsTheKeyboardAcrossTheCalendarAndTheReminderSwitch)
{
    TodoCreateSheetView *sheet = typeIntoNewTodo();
    ASSERT_TRUE(sheet && sheet->draft().title == QLatin1String("abc"));

    TodoDateField *date = sheet->dateField();
    TodoDarkCalendarPopover *calendar = sheet->calendarPopover();
    const auto calendarOpen = [&] { return date->isCalendarPresented() && calendar->presentation() >= 1; };
    const auto calendarGone = [&] { return !date->isCalendarPresented() && !calendar->isVisible(); };
    QDateTime picked;
    const auto pickADay = [&] {
        // A day of the shown month other than the chosen one.
        const QList<TodoCalendarDay> days = calendar->calendarDays();
        int index = 0;
        while (index < days.size() && (!days[index].isCurrentMonth || days[index].date == sheet->draft().date))
            ++index;
        ASSERT_LT(index, days.size());
        picked = days[index].date;
        clickOn(calendar, calendar->dayRect(index).center().toPoint());
    };
    struct Case {
        const char *what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    const QList<Case> cases = {
        {"a click on the date's chevron", [&] { clickOn(date->chevronButton()); }, calendarOpen},
        {"a day picked in the calendar", pickADay, [&] { return calendarGone() && sheet->draft().date == picked; }},
        {"the chevron again", [&] { clickOn(date->chevronButton()); }, calendarOpen},
        {"Escape in the calendar", [&] { xdotool({"key", "Escape"}); },
         [&] { return calendarGone() && panels->isOpen(); }},
        {"a click on 到期时提醒", [&] { clickOn(sheet->reminderCheckBox()); }, [&] { return sheet->draft().hasReminder; }},
    };
    QString expected = QStringLiteral("abc");
    int caret = 2;
    char letter = 'd';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        ASSERT_TRUE(playUntil(c.done)) << "it did what it does";
        xdotool({"key", QString(QChar(letter))});
        expected.insert(caret++, QChar(letter++));
        EXPECT_TRUE(playUntil([&] { return sheet->draft().title == expected; }))
            << "the title reads " << sheet->draft().title.toStdString() << "; the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        EXPECT_EQ(sheet->titleField()->cursorPosition(), caret);
        ASSERT_TRUE(panels->isOpen());
    }
}

// 卡片设置's switches take the highlight colour chosen on the page at
// once, as the screen shows them.
TEST_F(TodoCardPanelX11Test, TheSettingsSwitchesTakeANewHighlightAtOnce)
{
    showCard();
    auto *page = openPage<TodoCardSettingsView>(QStringLiteral("卡片设置"));
    ASSERT_TRUE(page);
    TodoCardSettingsStorage stored(defaults.get());
    ASSERT_EQ(stored.highlightColorRaw(), QStringLiteral("blue"));
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    TodoSettingsToggle *on = page->toggle(QStringLiteral("紧凑模式"));
    ASSERT_TRUE(on);
    if (!on->isOn())
        stored.setUseCompactMode(true);
    ASSERT_TRUE(playUntil([on] { return on->isOn() && on->switchButton()->knob().value() == 1; }));
    // The switch and the colour's picker above it, in view together.
    scrollTo(scroll, on);
    const auto inView = [scroll](QWidget *w) {
        return scroll->viewport()->rect().contains(QRect(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size()));
    };
    ASSERT_TRUE(inView(page->highlightColorPicker()->face()));
    // The switch's track left of its knob, as the X server has it.
    const auto shown = [on] {
        const QPoint at = on->switchButton()->mapToGlobal(QPoint(7, 10));
        const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
    };
    const auto nearer = [](const QColor &c, const QColor &to, const QColor &than) {
        const auto distance = [&c](const QColor &o) {
            return std::abs(c.red() - o.red()) + std::abs(c.green() - o.green()) + std::abs(c.blue() - o.blue());
        };
        return c.isValid() && distance(to) < distance(than);
    };
    const QColor blue = todoAccentColor(QStringLiteral("blue"));
    const QColor purple = todoAccentColor(QStringLiteral("purple"));
    ASSERT_TRUE(playUntil([&] { return nearer(shown(), blue, purple); })) << "blue before";

    choose(page->highlightColorPicker()->face(), QStringLiteral("紫色"));
    EXPECT_EQ(stored.highlightColorRaw(), QStringLiteral("purple"));
    EXPECT_TRUE(playUntil([&] { return nearer(shown(), purple, blue); }))
        << "purple at once: " << shown().name().toStdString();
}

// 卡片设置: two settings chosen from their menus with the mouse, the second
// from a menu that reaches below the panel; each is stored and the page
// stays open.
TEST_F(TodoCardPanelX11Test, CardSettingsStayOpenAcrossTwoPicks)
{
    showCard();
    auto *page = openPage<TodoCardSettingsView>(QStringLiteral("卡片设置"));
    ASSERT_TRUE(page);
    TodoCardSettingsStorage stored(defaults.get());
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    scrollTo(scroll, page->sortModePicker()->face());
    choose(page->sortModePicker()->face(), QStringLiteral("按优先级"));
    EXPECT_EQ(stored.sortModeRaw(), QStringLiteral("priority"));
    ASSERT_TRUE(panels->isOpen()) << "the first pick leaves the page open";
    EXPECT_EQ(panelRoot()->content(), page);

    scrollTo(scroll, page->highlightColorPicker()->face());
    choose(page->highlightColorPicker()->face(), QStringLiteral("绿色"));
    EXPECT_EQ(stored.highlightColorRaw(), QStringLiteral("green"));
    ASSERT_TRUE(panels->isOpen()) << "the second pick leaves the page open";
    EXPECT_EQ(panelRoot()->content(), page);

    // The last setting's menu reaches below the panel: the pointer that
    // chose there keeps the island open until it is back on the panel.
    scrollTo(scroll, page->dueSoonPicker()->face());
    QPoint chosen;
    choose(page->dueSoonPicker()->face(), QStringLiteral("1 小时"), &chosen);
    EXPECT_EQ(stored.dueSoonMinutes(), 60);
    ASSERT_TRUE(panels->isOpen());
    const QRect panel = panels->window()->frame();
    ASSERT_FALSE(panel.contains(chosen)) << "chosen below the panel";
    moveTo(panel.center());
    ASSERT_TRUE(playUntil([&] { return externalFrame && !externalFrame->contains(
                                           screens.coordinateSpace().fromQt(QPointF(chosen))); }))
        << "back on the panel, the panel's frame alone";
}

// 全部待办 follows the reminders while it is open: the completion its own
// circle makes, and a rewrite another program makes (todoman writes a new
// file and renames it over the old one).
TEST_F(TodoCardPanelX11Test, TheAllPageFollowsTheReminders)
{
    writeTask(QStringLiteral("alpha"), QStringLiteral("alpha"), today());
    writeTask(QStringLiteral("beta"), QStringLiteral("beta"), today().addDays(1));
    TodoCardSettingsStorage(defaults.get()).setShowCompleted(true); // the all page lists completed to-dos too
    showCard();
    ASSERT_TRUE(playUntil([this] { return card->tasks().size() == 2; }, 10));
    auto *page = openPage<TodoAllListView>(QStringLiteral("查看全部"));
    ASSERT_TRUE(page);
    ASSERT_EQ(allPageTitles(page), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(page->header()->subtitle(), QStringLiteral("2 项"));

    const TodoSchedulePreviewItem alpha = page->filteredItems().first();
    clickOn(page->canvas(), page->canvas()->completeButtonRect(alpha.id).center().toPoint());
    const QString alphaFile = root + QStringLiteral("/tasks/alpha.ics");
    ASSERT_TRUE(playUntil([&] { return TestSupport::readFile(alphaFile).contains("STATUS:COMPLETED"); }, 10));
    ASSERT_TRUE(playUntil([&] { return allPageTitles(page) == QStringList{QStringLiteral("beta")}; }, 10))
        << "the completed to-do leaves the pending rows";
    EXPECT_EQ(page->header()->subtitle(), QStringLiteral("1 项"));
    ASSERT_TRUE(panels->isOpen());

    // todoman's edit: the whole file written anew beside it, then renamed over it.
    const QString betaFile = root + QStringLiteral("/tasks/beta.ics");
    const QString written = root + QStringLiteral("/tasks/.beta.ics.tmp");
    QByteArray beta = TestSupport::readFile(betaFile);
    beta.replace("SUMMARY:beta", "SUMMARY:beta by todoman");
    TestSupport::writeFile(written, beta);
    ASSERT_TRUE(QFile::remove(betaFile) || !QFile::exists(betaFile));
    ASSERT_TRUE(QFile::rename(written, betaFile));
    ASSERT_TRUE(playUntil([&] { return allPageTitles(page) == QStringList{QStringLiteral("beta by todoman")}; }, 60))
        << "the rewrite shows on the open page";
    page->setShowsCompleted(true);
    EXPECT_EQ(allPageTitles(page), QStringList{QStringLiteral("alpha")}) << "with the completion the circle made";
    EXPECT_TRUE(panels->isOpen());
    EXPECT_TRUE(LayoutCheck::clean(panelRoot(), {panelRoot()->size()}));
}

// 已完成事项 with ten to-dos: the list scrolls, and every row keeps its
// height and its whole 恢复 and 删除, reachable by scrolling.
TEST_F(TodoCardPanelX11Test, TheCompletedPageScrollsThroughTenWholeRows)
{
    for (int i = 0; i < 10; ++i)
        writeTask(QStringLiteral("done%1").arg(i), QStringLiteral("finished task %1").arg(i), today().addDays(-i),
                  true);
    showCard();
    ASSERT_TRUE(playUntil([this] { return card->tasks().size() == 10; }, 10));
    auto *page = openPage<TodoCompletedListView>(QStringLiteral("已完成事项"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->visibleItems().size(), 10);
    QScrollArea *scroll = page->scrollArea();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the list scrolls";
    for (const TodoSchedulePreviewItem &item : page->visibleItems()) {
        TodoCompletedRow *row = page->row(item.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->height(), row->sizeHint().height()) << item.title.toStdString();
        scroll->ensureWidgetVisible(row, 0, 0);
        play(0.05);
        const QRect viewport(QPoint(0, 0), scroll->viewport()->size());
        for (TodoPanelButton *button : {row->restoreButton(), row->deleteButton()}) {
            EXPECT_EQ(button->size(), QSize(52, button->sizeHint().height())) << item.title.toStdString();
            const QRect shown(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(viewport.contains(shown)) << item.title.toStdString() << " " << button->text().toStdString();
            EXPECT_TRUE(button->isVisible());
        }
    }
    EXPECT_TRUE(LayoutCheck::clean(panelRoot(), {panelRoot()->size()}));
}

// The card's help "日程待办", shown while the pointer rests on a row's
// circle, stands clear of the card's rows.
TEST_F(TodoCardPanelX11Test, TheCardsHelpLeavesItsRowsVisible)
{
    writeTask(QStringLiteral("one"), QStringLiteral("write the weekly report"), today());
    writeTask(QStringLiteral("two"), QStringLiteral("water the plants"), today());
    showCard();
    ASSERT_TRUE(playUntil([this] { return card->list()->visibleItems().size() == 2; }, 10));
    play(0.5);
    TodoListPreviewView *list = card->list();
    const QList<TodoSchedulePreviewItem> rows = list->visibleItems();
    moveTo(list->mapToGlobal(list->completeButtonRect(rows.first().id).center().toPoint()));
    QWidget *tip = nullptr;
    ASSERT_TRUE(x11test::waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
                tip = w;
        }
        return tip != nullptr;
    })) << "the help shows";
    ASSERT_TRUE(x11test::waitFor([&] {
        x11test::roundTrip();
        return tip->windowHandle() && tip->windowHandle()->isExposed();
    }));
    const QRect shown = tip->frameGeometry();
    const QRect cardArea(card->mapToGlobal(card->cardRect().topLeft().toPoint()), card->cardRect().size().toSize());
    EXPECT_FALSE(shown.intersects(cardArea)) << "the help at " << shown.x() << "," << shown.y() << " "
                                             << shown.width() << "x" << shown.height();
}

} // namespace
