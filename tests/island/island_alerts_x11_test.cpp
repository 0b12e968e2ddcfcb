#include "support/AlertWatch.h"
#include "desktop_entries_support.h"
#include "pointer_x11_support.h"

#include "core/filedata/FileDataAccess.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandTopBarButtons.h"
#include "island/views/TodoCardFeed.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "platform/linux/ICalReminderStore.h"
#include "platform/x11_test_support.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"
#include "todo/card/TodoListPreviewView.h"
#include "todo/card/TodoScheduleCardView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

// The alerts asked from the open island, shown by the desktop's message
// boxes on the X server and answered with the real pointer: it goes from the
// island down onto the alert's button and clicks it. The island stays open
// while the alert is up, and what the user answered is done.
namespace {

using Tab = IslandTopTab;

class IslandAlertsX11Test : public IslandX11Fixture {
protected:
    void SetUp() override
    {
        IslandX11Fixture::SetUp();
        islandAlerts = desktopAlerts.get();
    }
    void TearDown() override
    {
        QDir(FileDataLocation::documentsDirectory() + "/Tarrowin").removeRecursively();
        IslandX11Fixture::TearDown();
        UserDefaults::standard().remove(ICalReminderStore::folderKey);
    }

    void openTab(Tab tab)
    {
        openIsland();
        if (!HasFatalFailure())
            clickTab(tab);
    }

    // What happened to the alert the user answered.
    struct Answer {
        bool answered = false;
        QString title;
        // The island was open, its page still there, with the pointer
        // resting on the alert's button a second of the clock.
        bool islandOpenUnderTheAlert = false;
        // The button lay off the open island.
        bool buttonOffTheIsland = false;
        QString failure;
    };

    // Answers the next alert with the real pointer: once the window manager
    // placed it, the pointer goes from where it is down onto the button
    // titled `button` in steps, rests there while the clock plays, and clicks.
    void answerNextAlertWithThePointer(AlertWatch &watch, Answer &answer, const QString &button)
    {
        watch.onShown = [this, &answer, button](QMessageBox *box) {
            QAbstractButton *target = nullptr;
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    target = b;
            answer.title = box->text();
            QWidget *const shownPage = expanded() ? expanded()->page() : nullptr;
            const QPointer<QWidget> page = shownPage;
            if (!target) {
                answer.failure = "the alert has no button " + button;
                box->reject();
                return;
            }
            if (!QTest::qWaitForWindowExposed(box, TestSupport::eventBoundMs) || !waitForWindowPlaced(*box)) {
                answer.failure = QStringLiteral("the window manager never showed the alert");
                box->reject();
                return;
            }
            const QPointF at = globalCentre(target);
            ServerView server;
            if (!waitFor([&] { return server.windowAt(at.toPoint(), xcb_window_t(box->winId())); })) {
                answer.failure = QStringLiteral("the alert's button is not on the screen");
                box->reject();
                return;
            }
            answer.buttonOffTheIsland = !shell().contains(at);
            moveMouseTo(at, 4);
            play(1);
            answer.islandOpenUnderTheAlert =
                vm().presentationPhase() == IslandPresentationPhase::expanded && expanded()
                && (!shownPage || (page && expanded()->page() == page));
            click();
            answer.answered = true;
        };
    }

    void writeEntry(const QString &fileName, const QByteArray &body) { entries.write(fileName, body); }

    std::unique_ptr<AlertPresenter> desktopAlerts = AlertPresenter::create();
    WrittenDesktopEntries entries;
};

// A shelf file's "移到回收站…" picked in its menu, and the question below the
// island confirmed: the file is in the desktop's Trash.
TEST_F(IslandAlertsX11Test, TheShelfsTrashQuestionConfirmedWithThePointerTrashesTheFile)
{
    const QString documents = FileDataLocation::documentsDirectory();
    QDir().mkpath(documents);
    FileDataError error;
    const auto authorised = FileDataAccess::authorizedSelection(documents, true, &error);
    ASSERT_TRUE(authorised);
    const QString shelved = documents + "/Tarrowin/FileData/report.txt";
    TestSupport::writeFile(shelved, "report body");
    const QString trashed = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/report.txt";
    QFile::remove(trashed);

    start();
    settings().home().setFileDataLocation(*authorised);
    openTab(Tab::files);
    QPointer<FilesGridView> page = qobject_cast<FilesGridView *>(expanded()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(playUntil([&] { return !page->provider().isLoading() && !page->provider().filteredFiles().isEmpty(); }));
    play(0.6);
    const std::optional<QRectF> cell = page->fileFrame(page->provider().filteredFiles().first());
    ASSERT_TRUE(cell);
    moveMouseTo(page->gridArea()->viewport()->mapToGlobal(cell->center().toPoint()), 2);
    click("3");
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction *trash = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QString::fromUtf8("移到回收站…"))
            trash = action;
    ASSERT_TRUE(trash);
    ASSERT_TRUE(waitForWindowPlaced(*menu));

    AlertWatch watch;
    Answer answer;
    answerNextAlertWithThePointer(watch, answer, QString::fromUtf8("移到回收站"));
    moveMouseTo(menu->mapToGlobal(menu->actionGeometry(trash).center()), 2);
    click();
    ASSERT_TRUE(waitFor([&] { return answer.answered || !answer.failure.isEmpty(); }, 4 * TestSupport::eventBoundMs))
        << "no alert came";
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    EXPECT_EQ(answer.title, QString::fromUtf8("移到回收站？"));
    EXPECT_TRUE(answer.buttonOffTheIsland) << "the alert stood on the island: the pointer never left it";
    EXPECT_TRUE(answer.islandOpenUnderTheAlert) << "the island closed under the alert";
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(trashed) && !QFileInfo::exists(shelved); }))
        << "the confirmed file is not in the Trash";
    // Off the island after the alert, the island waits for the next click.
    play(1);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
}

// A tile whose program is gone: "应用不可用" below the island, dismissed with
// the pointer; the island stays open until the next click.
TEST_F(IslandAlertsX11Test, TheLaunchersUnavailableAlertIsAnsweredWithThePointer)
{
    writeEntry(QStringLiteral("org.example.GoneAlert.desktop"),
               "[Desktop Entry]\nType=Application\nName=Gone Alert Program\nExec=/nonexistent/gone-alert-program\n");
    start();
    openTab(Tab::applications);
    auto *page = qobject_cast<ApplicationsGridView *>(expanded()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(playUntil([&] { return !page->provider().isLoading() && !page->visibleItems().isEmpty(); }, 8));
    ASSERT_TRUE(waitForKeyboardFocus(page));
    xdotool({"type", "--delay", "20", "gone alert"});
    ASSERT_TRUE(playUntil([&] { return page->visibleItems().size() == 1; }));

    AlertWatch watch;
    Answer answer;
    answerNextAlertWithThePointer(watch, answer, QString::fromUtf8("知道了"));
    xdotool({"key", "Return"});
    ASSERT_TRUE(playUntil([&] { return answer.answered || !answer.failure.isEmpty(); }, 30)) << "no alert came";
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    EXPECT_EQ(answer.title, QString::fromUtf8("应用不可用"));
    EXPECT_TRUE(answer.buttonOffTheIsland);
    EXPECT_TRUE(answer.islandOpenUnderTheAlert) << "the island closed under the alert";
    ASSERT_TRUE(waitFor([] { return !QApplication::activeModalWidget(); })) << "the alert stayed up";
    play(1);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
}

// The file-manager menu's failure, put up without a loop of its own while
// the island is open (as its store does through the island's presenter),
// dismissed with the pointer: the island stays open under it.
TEST_F(IslandAlertsX11Test, TheFileManagerMenusFailureAlertHoldsTheIslandToo)
{
    start();
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    ASSERT_TRUE(waitForOpenIslandOnScreen());

    AlertWatch watch;
    Answer answer;
    answerNextAlertWithThePointer(watch, answer, QString::fromUtf8("知道了"));
    bool dismissed = false;
    const std::shared_ptr<PresentedAlert> alert = controller->pageAlerts().present(
        {QString::fromUtf8("无法在终端中打开"), QString::fromUtf8("未找到可用的终端应用（系统终端），请在设置中更换默认终端。"),
         QString::fromUtf8("知道了"), AlertContent::Style::warning},
        [&] { dismissed = true; });
    ASSERT_TRUE(playUntil([&] { return answer.answered || !answer.failure.isEmpty(); }, 30)) << "no alert came";
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    EXPECT_TRUE(answer.buttonOffTheIsland);
    EXPECT_TRUE(answer.islandOpenUnderTheAlert) << "the island closed under the alert";
    ASSERT_TRUE(playUntil([&] { return dismissed; }));
    play(1);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
}

// A to-do completed on the card whose rule has no next time: the card's
// notice is the island's alert below it, dismissed with the pointer.
TEST_F(IslandAlertsX11Test, TheTodoCardsNoticeIsAnsweredWithThePointer)
{
    QTemporaryDir reminders;
    const QString tasks = reminders.filePath(QStringLiteral("reminders/tasks"));
    QDir().mkpath(tasks);
    UserDefaults::standard().setString(ICalReminderStore::folderKey, reminders.filePath(QStringLiteral("reminders")));
    const QDate today = clock.wallClock().toLocalTime().date();
    TestSupport::writeFile(tasks + "/never.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:never\r\n"
                           "SUMMARY:water the plants\r\nDUE;VALUE=DATE:"
                               + today.toString(QStringLiteral("yyyyMMdd")).toUtf8()
                               + "\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"
                                 "END:VCALENDAR\r\n");
    start();
    settings().home().setShowTodoModule(true);
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    const auto card = [this] { return expanded() ? expanded()->findChild<TodoScheduleCardView *>() : nullptr; };
    ASSERT_TRUE(playUntil([&] { return card() && card()->tasks().size() == 1; }, 60));
    ASSERT_TRUE(waitForOpenIslandOnScreen());
    TodoListPreviewView *list = card()->list();
    ASSERT_EQ(list->visibleItems().size(), 1);
    const QPointF complete(
        list->mapToGlobal(list->completeButtonRect(list->visibleItems().first().id).center().toPoint()));
    ASSERT_TRUE(waitForPanelAt(complete));
    moveMouseTo(complete, 3);

    AlertWatch watch;
    Answer answer;
    answerNextAlertWithThePointer(watch, answer, QString::fromUtf8(TodoCardFeed::noticeButton));
    click();
    ASSERT_TRUE(playUntil([&] { return answer.answered || !answer.failure.isEmpty(); }, 60)) << "no alert came";
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    EXPECT_EQ(answer.title, QString::fromUtf8(TodoCardFeed::noticeTitle));
    EXPECT_TRUE(answer.buttonOffTheIsland);
    EXPECT_TRUE(answer.islandOpenUnderTheAlert) << "the island closed under the alert";
    ASSERT_TRUE(waitFor([] { return !QApplication::activeModalWidget(); })) << "the alert stayed up";
    play(1);
    EXPECT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
}

} // namespace
