// The floating new-reminder panel on a real X server with a window manager,
// driven by xdotool: stacking, desktops, the keyboard, moving, popovers and
// a real save into a temporary reminders folder.

#include <QApplication>
#include <QDir>
#include <QPainterPath>
#include <QScopeGuard>
#include <QDirIterator>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/linux/QtScreenSource.h"
#include "platform/x11_test_support.h"
#include "kit/Painting.h"
#include "support/LayoutCheck.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"
#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/NewReminderPanelPresenter.h"
#include "todo/reminderpanel/NewReminderPanelView.h"
#include "todo/reminderpanel/ReminderChipPopover.h"
#include "todo/reminderpanel/ReminderDatePickerChip.h"
#include "todo/reminderpanel/ReminderInlineCalendarPicker.h"

namespace {

void xdotool(const QStringList &arguments)
{
    x11test::run(QStringLiteral("xdotool"), arguments);
}

QPoint globalCenter(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

void clickAt(QPoint p)
{
    xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    xdotool({"click", "1"});
}

struct PanelX11 : ::testing::Test {
    void SetUp() override
    {
        if (!X11::isAvailable())
            GTEST_SKIP() << "needs an X server";
    }
    void TearDown() override
    {
        presenter.close();
        QTest::qWait(50);
    }

    NewReminderAddAction recording()
    {
        return [this](const ReminderCreationRequest &request, std::function<void(NewReminderAddOutcome)> reply) {
            adds << request;
            reply({true, {}});
        };
    }

    bool shown()
    {
        return x11test::waitFor([&] {
            return presenter.panel() && presenter.panel()->isVisible()
                && X11::isViewable(xcb_window_t(presenter.panel()->winId()));
        });
    }
    bool active()
    {
        return x11test::waitFor([&] { return presenter.panel() && presenter.panel()->isActiveWindow(); });
    }

    // This display's screens, as the application passes them.
    QtScreenSource screens;
    NewReminderPanelPresenter presenter {{&screens, {}, nullptr, nullptr, Calendar::current()}};
    QList<ReminderCreationRequest> adds;
};

TEST_F(PanelX11, OpensAboveOnEveryDesktopWithTheKeyboard)
{
    const OtherProcess otherApplication;
    x11test::ForeignWindow other(QRect(100, 100, 800, 600), otherApplication.pid());
    other.activate();
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::isManaged(other.id()); }));
    ASSERT_TRUE(x11test::waitFor([&] {
        return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == other.id();
    })) << "the other application's window is the active one";

    presenter.present(280, recording());
    ASSERT_TRUE(shown());
    ASSERT_TRUE(active()) << "the panel takes the keyboard";
    const quintptr id = presenter.panel()->winId();
    ASSERT_TRUE(x11test::waitFor([&] { return x11test::isManaged(id); }));
    EXPECT_GT(x11test::stackingIndex(id), x11test::stackingIndex(other.id()));
    const QList<xcb_atom_t> states = X11::atoms(xcb_window_t(id), "_NET_WM_STATE");
    EXPECT_TRUE(states.contains(X11::atom("_NET_WM_STATE_ABOVE")));
    EXPECT_TRUE(states.contains(X11::atom("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(states.contains(X11::atom("_NET_WM_STATE_SKIP_PAGER")));
    EXPECT_EQ(X11::cardinal(xcb_window_t(id), "_NET_WM_DESKTOP").value_or(0), 0xFFFFFFFFu) << "on every desktop";

    xdotool({"type", "--delay", "20", "milk"});
    EXPECT_TRUE(x11test::waitFor([&] { return presenter.draft() && presenter.draft()->title() == QLatin1String("milk"); }))
        << "typed text lands in the title";

    // Escape cancels.
    xdotool({"key", "Escape"});
    EXPECT_TRUE(x11test::waitFor([&] { return !presenter.panel(); }));
    EXPECT_TRUE(adds.isEmpty());
}

// With a compositor (the panel's window is translucent only to round its
// corners) nothing of the window behind reads through the panel or its
// texts: inside its rounded outline it is the same over a red window as
// over a green one.
TEST_F(PanelX11, TheWindowBehindNeverReadsThroughWithACompositor)
{
    // Without shadows: a shadow under the panel would darken what shows
    // through it.
    TestCompositor compositor(false);
    ASSERT_TRUE(TestCompositor::isRunning()) << "picom did not start";
    // The caret stays put between the two pictures.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restoreFlash = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    TestBackdrop backdrop;
    backdrop.colour = Qt::red;
    backdrop.setWindowFlag(Qt::FramelessWindowHint);
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, TestSupport::eventBoundMs));

    presenter.present(280, recording());
    ASSERT_TRUE(shown());
    ASSERT_TRUE(waitForWindowPlaced(*presenter.panel()));
    xdotool({"type", "--delay", "20", "milk"});
    ASSERT_TRUE(x11test::waitFor([&] { return presenter.draft() && presenter.draft()->title() == QLatin1String("milk"); }));
    const QRect area(presenter.panel()->mapToGlobal(QPoint(0, 0)), presenter.panel()->size());
    const QImage overRed = grabSettledScreenArea(area);
    backdrop.colour = Qt::green;
    backdrop.repaint();
    const QImage overGreen = grabSettledScreenArea(area);
    const QString folder = TestSupport::outputDirectory(QStringLiteral("todo"));
    overRed.save(folder + QStringLiteral("/x11-new-reminder-panel-over-red-compositor.png"));
    overGreen.save(folder + QStringLiteral("/x11-new-reminder-panel-over-green-compositor.png"));

    const QPainterPath inside = Painting::continuousRoundedRect(
        QRectF(QPointF(0, 0), QSizeF(area.size())).adjusted(2, 2, -2, -2), NewReminderPanelView::cornerRadius);
    int pixels = 0, through = 0;
    for (int y = 0; y < overRed.height(); ++y) {
        for (int x = 0; x < overRed.width(); ++x) {
            if (!inside.contains(QRectF(x, y, 1, 1)))
                continue;
            ++pixels;
            through += overRed.pixel(x, y) != overGreen.pixel(x, y);
        }
    }
    EXPECT_GT(pixels, area.width() * area.height() / 2);
    EXPECT_EQ(through, 0) << "pixels of the panel that show the window behind";
}

TEST_F(PanelX11, ReturnAddsOnlyWithANonBlankTitle)
{
    presenter.present(280, recording());
    ASSERT_TRUE(shown());
    ASSERT_TRUE(active());
    xdotool({"type", "--delay", "20", "   "});
    ASSERT_TRUE(x11test::waitFor([&] { return presenter.draft()->title() == QLatin1String("   "); }));
    xdotool({"key", "Return"});
    ASSERT_TRUE(x11test::handledSentEvents());
    EXPECT_TRUE(adds.isEmpty());
    EXPECT_TRUE(presenter.panel());

    xdotool({"type", "--delay", "20", "bread"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(x11test::waitFor([&] { return !presenter.panel(); }));
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds.front().title, QStringLiteral("   bread"));
}

TEST_F(PanelX11, DraggingTheBackgroundMovesThePanel)
{
    presenter.present(280, recording());
    ASSERT_TRUE(shown());
    // Placed by the window manager, and the place known here.
    ASSERT_TRUE(x11test::windowManagerAnswered());
    ASSERT_TRUE(x11test::handledSentEvents());
    const QPoint before = presenter.panel()->frameGeometry().topLeft();
    const QPoint grab = presenter.panel()->mapToGlobal(QPoint(300, 26)); // header background
    xdotool({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    xdotool({"mousedown", "1"});
    // The press has asked the window manager to move the panel, and the
    // window manager has taken the pointer for the move.
    ASSERT_TRUE(x11test::handledSentEvents());
    ASSERT_TRUE(x11test::windowManagerAnswered());
    for (int step = 1; step <= 6; ++step)
        xdotool({"mousemove", QString::number(grab.x() - 10 * step), QString::number(grab.y() + 12 * step)});
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(x11test::waitFor([&] {
        const QPoint now = presenter.panel()->frameGeometry().topLeft();
        return (now - before).manhattanLength() > 40;
    })) << "the window manager moved the panel";
}

TEST_F(PanelX11, APopoverOpensBelowItsChipAndClosesOnAnOutsideClick)
{
    presenter.present(280, recording());
    ASSERT_TRUE(shown());
    ASSERT_TRUE(active());
    // Guarded: the popover and what it holds go with it when it closes, and
    // it closes on whatever takes the pointer or the keyboard from it (a
    // window manager late to focus the panel, say), at any turn of events.
    const QPointer<ReminderDatePickerChip> chip = presenter.view()->dateChip();
    clickAt(globalCenter(chip));
    ASSERT_TRUE(x11test::waitFor([&] { return chip && chip->popover() && chip->popover()->isVisible(); }));
    // Shown, and the click's release handled: nothing of that click is left
    // to close it.
    ASSERT_TRUE(x11test::handledSentEvents());
    const QPointer<ReminderChipPopover> popover = chip->popover();
    ASSERT_TRUE(popover && popover->isVisible() && !chip->rows().isEmpty()) << "the popover stayed open";
    const QRect chipRect(chip->mapToGlobal(QPoint(0, 0)), chip->size());
    EXPECT_GE(popover->geometry().top(), chipRect.bottom()) << "below the chip";
    EXPECT_TRUE(LayoutCheck::clean(presenter.panel()));
    ASSERT_TRUE(popover);
    EXPECT_TRUE(LayoutCheck::clean(popover, {popover->size()}));

    // The calendar: picking a day keeps the popover open.
    ASSERT_TRUE(popover && !chip->rows().isEmpty()) << "the popover stayed open";
    clickAt(globalCenter(chip->rows().last()));
    ASSERT_TRUE(x11test::waitFor([&] { return !popover || (chip->calendarPicker() && chip->calendarPicker()->isVisible()); }));
    ASSERT_TRUE(popover) << "the popover stayed open";
    // The calendar's size and place in effect on the server before a click
    // is aimed at one of its days.
    ASSERT_TRUE(x11test::handledSentEvents());
    const QPointer<ReminderInlineCalendarPicker> picker = chip->calendarPicker();
    ASSERT_TRUE(picker) << "the popover stayed open";
    const auto day = picker->calendarDays().value(20).date;
    clickAt(picker->mapToGlobal(picker->cellRect(20).center().toPoint()));
    EXPECT_TRUE(x11test::waitFor([&] { return !picker || presenter.draft()->dueDate() == day; }));
    EXPECT_EQ(presenter.draft()->dueDate(), day);
    // The click's release and whatever it brought have been handled.
    ASSERT_TRUE(x11test::handledSentEvents());
    EXPECT_TRUE(popover && popover->isVisible()) << "picking a day keeps it open";
    if (popover) {
        EXPECT_TRUE(LayoutCheck::clean(popover, {popover->size()}));
    }

    // A click outside closes it.
    const QRect panelRect = presenter.panel()->frameGeometry();
    clickAt(QPoint(panelRect.right() + 40, panelRect.bottom() + 40));
    EXPECT_TRUE(x11test::waitFor([&] { return chip && !chip->isShowingPicker(); }));
    EXPECT_TRUE(x11test::waitFor([&] { return !popover; })) << "a closed popover is deleted";
    EXPECT_TRUE(presenter.panel()) << "the panel stays";
}

TEST_F(PanelX11, AddingWithTheAlarmWritesATaskDueTodayAtNine)
{
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("reminders"));
    QDir().mkpath(root + QStringLiteral("/tasks"));
    UserDefaults::standard().setString(ICalReminderStore::folderKey, root);
    {
        ICalReminderStore store;
        ReminderProvider provider(store);
        presenter.present(280, NewReminderPanelPresenter::addAction(provider));
        ASSERT_TRUE(shown());
        ASSERT_TRUE(active());
        xdotool({"type", "--delay", "20", "pay rent"});
        ASSERT_TRUE(x11test::waitFor([&] { return presenter.draft()->title() == QLatin1String("pay rent"); }));
        clickAt(globalCenter(presenter.view()->alarmChip()));
        ASSERT_TRUE(x11test::waitFor([&] { return presenter.draft()->hasAlarm(); }));
        clickAt(globalCenter(presenter.view()->addButton()));
        ASSERT_TRUE(x11test::waitFor([&] { return !presenter.panel(); }, TestSupport::eventBoundMs)) << "saved, then closed";
    }
    UserDefaults::standard().remove(ICalReminderStore::folderKey);

    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    ASSERT_EQ(files.size(), 1);
    const QString ics = QString::fromUtf8(TestSupport::readFile(files.front()));
    EXPECT_TRUE(ics.contains(QStringLiteral("SUMMARY:pay rent")));
    EXPECT_EQ(ics.count(QStringLiteral("BEGIN:VALARM")), 1);
    const QDateTime nine(QDate::currentDate(), QTime(9, 0));
    const QString due = nine.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    EXPECT_TRUE(ics.contains(QStringLiteral("DUE:") + due)) << ics.toStdString();
}

} // namespace
