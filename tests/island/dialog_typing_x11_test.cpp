#include "support/AlertWatch.h"
#include "typing_x11_support.h"

#include "clipboard/ClipboardIslandButtons.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"
#include "shelf/page/FilesToolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QMenu>
#include <QMessageBox>

// What takes the keyboard from an island page's search field for a while,
// on the X server: an alert of the desktop's own (answered with the
// pointer, Return or Escape), the clipboard tab's 清空 question, the files
// tab's breadcrumb and the preview card's buttons. The user types into the
// field, does it, and types on: the keys reach the field, its caret at the
// end and nothing selected.
namespace {

class DialogTypingX11Test : public TypingX11Fixture {
protected:
    void SetUp() override
    {
        TypingX11Fixture::SetUp();
        islandAlerts = desktopAlerts.get();
    }

    // One way to answer an alert: a click on the button titled `button`,
    // or the key `key` once the alert has the keyboard.
    struct Answer {
        const char *how;
        QString button;
        const char *key = nullptr;
    };
    // The three ways, the pointer on `button`.
    static QList<Answer> answers(const QString &button)
    {
        return {{"the pointer", button}, {"Return", {}, "Return"}, {"Escape", {}, "Escape"}};
    }

    // Answers the next alert as `answer` says; `answered` is set once it
    // did, `failure` says why it could not.
    void answerNextAlert(AlertWatch &watch, const Answer &answer, bool &answered, QString &failure)
    {
        watch.onShown = [this, answer, &answered, &failure](QMessageBox *box) {
            if (!QTest::qWaitForWindowExposed(box, TestSupport::eventBoundMs) || !waitForWindowPlaced(*box)) {
                failure = QStringLiteral("the window manager never showed the alert");
                box->reject();
                return;
            }
            if (answer.key) {
                if (!waitForKeyboardFocus(box)) {
                    failure = QStringLiteral("the alert never had the keyboard");
                    box->reject();
                    return;
                }
                xdotool({"key", answer.key});
                answered = true;
                return;
            }
            QAbstractButton *target = nullptr;
            for (QAbstractButton *b : box->buttons())
                if (b->text() == answer.button)
                    target = b;
            const QPointF at = target ? globalCentre(target) : QPointF();
            ServerView server;
            if (!target || !waitFor([&] { return server.windowAt(at.toPoint(), xcb_window_t(box->winId())); })) {
                failure = "the alert shows no button " + answer.button;
                box->reject();
                return;
            }
            moveMouseTo(at, 4);
            click();
            answered = true;
        };
    }

    // Brings the alert up with `ask`, answers it each way `ways` lists and
    // types on after each.
    void typeAfterAlerts(QLineEdit *field, const QList<Answer> &ways, const std::function<void()> &ask)
    {
        for (const Answer &way : ways) {
            SCOPED_TRACE(way.how);
            AlertWatch watch;
            bool answered = false;
            QString failure;
            answerNextAlert(watch, way, answered, failure);
            ask();
            ASSERT_TRUE(playUntil([&] { return answered || !failure.isEmpty(); }, 30)) << "no alert came";
            ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
            ASSERT_TRUE(waitFor([] { return !QApplication::activeModalWidget(); })) << "the alert stayed up";
            ASSERT_EQ(vm().presentationPhase(), IslandPresentationPhase::expanded);
            typeOn(field);
        }
    }

    std::unique_ptr<AlertPresenter> desktopAlerts = AlertPresenter::create();
};

// The shelf's trash question, from a file's menu while the search is typed
// into: kept (pointer on 取消, Return, Escape) and then confirmed.
TEST_F(DialogTypingX11Test, TheShelfsTrashQuestionLeavesTheKeyboardWithTheSearch)
{
    // A name of its own in the desktop's Trash, taken out again at the end.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    const auto emptyTrash = qScopeGuard([&] {
        QFile::remove(trash + "/files/typed-report.txt");
        QFile::remove(trash + "/info/typed-report.txt.trashinfo");
    });
    FilesGridView *page = openFilesTab({{"typed-report.txt", "report body"}, {"notes.txt", "notes body"}}, 2);
    ASSERT_TRUE(page);
    QLineEdit *field = typeIntoSearch("Rep");
    ASSERT_TRUE(field);
    ASSERT_TRUE(playUntil([&] { return page->provider().filteredFiles().size() == 1; }));
    play(0.6);
    const auto askToTrash = [&] {
        rightClickAt(firstCell(*page));
        QMenu *menu = openMenu();
        ASSERT_TRUE(menu);
        pick(*menu, QString::fromUtf8("移到回收站…"));
    };
    // Return takes the default button, 取消, as Escape does.
    typeAfterAlerts(field, answers(QString::fromUtf8("取消")), askToTrash);
    ASSERT_EQ(page->provider().filteredFiles().size(), 1) << "the file was kept";
    typeAfterAlerts(field, {{"the pointer on 移到回收站", QString::fromUtf8("移到回收站")}}, askToTrash);
    EXPECT_TRUE(playUntil([&] { return page->provider().filteredFiles().isEmpty(); })) << "the file is gone";
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(trash + "/files/typed-report.txt"); })) << "it is in the Trash";
}

// 应用不可用, for a tile whose program is gone, launched with Return from
// the search.
TEST_F(DialogTypingX11Test, TheLaunchersUnavailableAlertLeavesTheKeyboardWithTheSearch)
{
    QLineEdit *field = searchApplications(
        QStringLiteral("org.example.GoneTyping.desktop"),
        "[Desktop Entry]\nType=Application\nName=Gone Typing Program\nExec=/nonexistent/gone-typing-program\n",
        "gone typing");
    ASSERT_TRUE(field);
    typeAfterAlerts(field, answers(QString::fromUtf8("知道了")), [&] { xdotool({"key", "Return"}); });
}

// The file-manager menu's failure, put up (as its store does, through the
// island's presenter) while the clipboard tab's search is typed into.
TEST_F(DialogTypingX11Test, TheFileManagerMenusFailureLeavesTheKeyboardWithTheSearch)
{
    useClipboardTab({"first record", "second record"});
    start();
    openIsland();
    clickTab(Tab::clipboard);
    QLineEdit *field = typeIntoSearch("rec");
    ASSERT_TRUE(field);
    std::shared_ptr<PresentedAlert> alert;
    typeAfterAlerts(field, answers(QString::fromUtf8("知道了")), [&] {
        alert = controller->pageAlerts().present({QString::fromUtf8("无法在终端中打开"),
                                                  QString::fromUtf8("未找到可用的终端应用（系统终端），请在设置中更换默认终端。"),
                                                  QString::fromUtf8("知道了"), AlertContent::Style::warning},
                                                 {});
    });
}

// The clipboard tab's 清空 question, kept with its 取消, Escape or a click
// beside it, then answered: the search comes back as it was, not selected
// (the next key would replace it).
TEST_F(DialogTypingX11Test, TheClipboardTabsClearQuestionLeavesTheKeyboardWithTheSearch)
{
    useClipboardTab({"first record", "second record"});
    start();
    openIsland();
    clickTab(Tab::clipboard);
    auto *page = qobject_cast<ClipboardIslandPageView *>(expanded()->page());
    ASSERT_TRUE(page);
    QLineEdit *field = typeIntoSearch("rec");
    ASSERT_TRUE(field);
    ClipboardClearConfirmationOverlay *question = page->clearConfirmation();
    const auto button = [&](const QString &title) -> QPointF {
        for (ClipboardDialogActionButton *b : question->buttons())
            if (b->text() == title)
                return globalCentre(b);
        ADD_FAILURE() << "the question has no " << title.toStdString();
        return {};
    };
    struct Case {
        const char *what;
        std::function<void()> answer;
    };
    const QList<Case> cases = {
        {"its 取消", [&] { clickAt(button(QStringLiteral("取消"))); }},
        {"Escape", [&] { xdotool({"key", "Escape"}); }},
        {"a click beside it", [&] {
             const QRectF card = question->cardRect();
             clickAt(QPointF(question->mapToGlobal(QPoint(int(card.center().x()), int(card.top()) - 12))));
         }},
        {"确认清空", [&] { clickAt(button(QString::fromUtf8("确认清空"))); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clickAt(globalCentre(page->clearButton()));
        ASSERT_TRUE(playUntil([&] { return page->state().isShowingClearConfirmation() && question->fadeOpacity() >= 1; }));
        ASSERT_TRUE(playUntil([&] { return question->hasFocus(); })) << "the question takes the keyboard";
        c.answer();
        ASSERT_TRUE(playUntil([&] { return !page->state().isShowingClearConfirmation() && !question->isVisible(); }));
        ASSERT_EQ(field->text(), QStringLiteral("rec"));
        typeOn(field);
    }
    EXPECT_TRUE(store->items().isEmpty()) << "确认清空 clears the history";
}

// The files tab's breadcrumb back to the shelf's folder, and the preview
// card's close button: a click on either leaves the keyboard where it was.
TEST_F(DialogTypingX11Test, TheFilesTabsButtonsLeaveTheKeyboardWhereItWas)
{
    FilesGridView *page = openFilesTab({{"report.txt", "report body"}, {"Letters/notes.txt", "notes body"}}, 2);
    ASSERT_TRUE(page);
    const QString shelf = page->provider().currentDirectoryPath();
    page->navigateToDirectory(shelf + QStringLiteral("/Letters"));
    ASSERT_TRUE(playUntil([&] {
        return !page->provider().isLoading() && page->provider().currentDirectoryPath() != shelf
               && page->provider().filteredFiles().size() == 1 && !FrameTicker::instance().isRunning();
    }));
    QLineEdit *field = typeIntoSearch("no");
    ASSERT_TRUE(field);
    auto *toolbar = page->findChild<FilesToolbar *>();
    ASSERT_NE(toolbar, nullptr);
    clickAt(globalCentre(toolbar->rootButton()));
    ASSERT_TRUE(playUntil([&] { return page->provider().currentDirectoryPath() == shelf; })) << "back in the shelf";
    ASSERT_TRUE(playUntil([] { return !FrameTicker::instance().isRunning(); }));
    {
        SCOPED_TRACE("the breadcrumb");
        typeOn(field);
    }

    // The preview: the page takes the keys (Space and Escape) while a file
    // is chosen; after the card's close button Space opens it again.
    xdotool({"key", "ctrl+a", "BackSpace"});
    ASSERT_TRUE(playUntil([&] { return page->provider().filteredFiles().size() == 2; }));
    play(0.6);
    StagingFileItem report;
    for (const StagingFileItem &file : page->provider().filteredFiles())
        if (file.name == QLatin1String("report.txt"))
            report = file;
    const std::optional<QRectF> cell = page->fileFrame(report);
    ASSERT_TRUE(cell);
    clickAt(QPointF(page->gridArea()->viewport()->mapToGlobal(cell->center().toPoint())));
    ASSERT_TRUE(playUntil([&] { return !page->selectedFileIDs().isEmpty() && !field->hasFocus(); }));
    xdotool({"key", "space"});
    ASSERT_TRUE(playUntil([&] { return page->previewFile() && page->previewOverlay()->closeButton()->isVisible(); }))
        << "Space opens the preview";
    ASSERT_TRUE(playUntil([] { return !FrameTicker::instance().isRunning(); }));
    QAbstractButton *close = page->previewOverlay()->closeButton();
    moveMouseTo(globalCentre(close), 3);
    click();
    ASSERT_TRUE(playUntil([&] { return !page->previewFile() && !page->previewOverlay()->isVisible(); }))
        << "the close button closes it";
    xdotool({"key", "space"});
    EXPECT_TRUE(playUntil([&] { return page->previewFile().has_value(); }))
        << "Space after the close button opens the preview again; the search holds \""
        << field->text().toStdString() << "\"";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(playUntil([&] { return !page->previewFile(); }));
    EXPECT_EQ(field->text(), QString());
}

} // namespace
