/*
 * Drives IslandDropController through scripted file drags and checks the chooser, the tracker's
 * drag session, and the imports, sends, prompts and banners that follow. A typical case begins a
 * drag, reports positions with updateFileDrop, leaves or drops, ends the drag, and calls advance
 * to run out the delays and the closing chooser. GoogleTest builds a fresh fixture for each test,
 * but the cases of one table share it, so a loop has to clear or reset what it counts. Positions
 * are in the island's own space, where y grows upward: below the capsule means subtracting from y.
 */
#include <gtest/gtest.h>

#include "pointer_test_support.h"

using Phase = IslandPresentationPhase;
namespace Geometry = IslandPointerGeometry;

namespace {

// Adds one step to DropFixture: the drop itself. It does not begin a drag, so a test has to open
// the chooser or begin the drag before it calls dropAt.
class IslandDropControllerTest : public DropFixture {
protected:
    // Drops `files` at `p` and lets the import finish.
    bool dropAt(QPointF p, const QStringList &files = {QStringLiteral("/tmp/a.txt")})
    {
        // The drop is delivered while the drag is still in progress, so the controller goes by `p`
        // and not by the pointer, which callers often leave elsewhere. With endDrag first, the
        // place where the button came up would decide instead.
        const bool taken = drop->performDragOperation(dragAt(p, files));
        drags.endDrag();
        // Lets queued work and the closing chooser run before the caller looks at them. The
        // returned value was fixed earlier, when the drop was delivered.
        advance(1);
        return taken;
    }
};

// The opening area reaches 24 below the capsule and 12 to each side, and the cases sit one unit
// inside or outside those limits: 23 below is accepted and 25 is not, 11 to the left is accepted
// and 13 to the right is not.
TEST_F(IslandDropControllerTest, TheChooserOpensNearTheCapsuleAndThenStaysAcceptedOverThePanel)
{
    const QRectF capsule = capsuleRect();
    struct Case {
        const char *name;
        QPointF at;
        bool accepted;
    } cases[] = {
        {"on the capsule", capsule.center(), true},
        {"23 below", QPointF(capsule.center().x(), capsule.y() - 23), true},
        {"25 below", QPointF(capsule.center().x(), capsule.y() - 25), false},
        {"11 to the left", QPointF(capsule.x() - 11, capsule.center().y()), true},
        {"13 to the right", QPointF(capsule.right() + 13, capsule.center().y()), false},
        {"far below", QPointF(capsule.center().x(), capsule.y() - 200), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a drag of its own: once a drag has been accepted, the panel's whole area
        // accepts it, which would hide a refusal at the next position.
        drags.beginDrag();
        EXPECT_EQ(drop->updateFileDrop(dragAt(c.at)), c.accepted);
        EXPECT_EQ(vm().fileDrop().isFileDropChooserVisible(), c.accepted);
        EXPECT_EQ(tracker->isExternalFileDragSessionActive(), c.accepted);
        // Once accepted, anywhere over the panel.
        EXPECT_EQ(drop->updateFileDrop(dragAt(capsule.center() - QPointF(0, 200))), c.accepted);
        // Closes the session by hand, since no drop follows. The two seconds after it let the
        // chooser disappear, so that the next case starts from the bare capsule.
        drop->finishExternalFileDragSession(true);
        drags.endDrag();
        advance(2);
        EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    }
}

TEST_F(IslandDropControllerTest, RefusedDrags)
{
    // The capsule's centre is a position that opens the chooser for ordinary files, so a refusal
    // here can only come from what the drag carries.
    const QPointF at = capsuleCentre();
    struct Case {
        const char *name;
        // The first case has a usable file path and is still refused, because the internal drag
        // type among its formats outweighs the path. The third has URLs, but none of them is a
        // local file.
        QStringList files;
        QStringList formats;
    } cases[] = {
        {"a shelf item of the island's own grid", {QStringLiteral("/tmp/a.txt")},
         {QStringLiteral("text/uri-list"), QString::fromLatin1(IslandDropController::internalFileDragType)}},
        {"no files", {}, {QStringLiteral("text/plain")}},
        {"web addresses only", {QStringLiteral("https://example.com/a.txt")}, {QStringLiteral("text/uri-list")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drags.beginDrag();
        EXPECT_FALSE(drop->updateFileDrop(dragAt(at, c.files, c.formats)));
        EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
        EXPECT_FALSE(tracker->isExternalFileDragSessionActive());
        // Leaving schedules nothing for the grid's own drags; dropping takes nothing.
        drop->draggingExited();
        // A drop can arrive although the moves before it were refused, so performDragOperation has
        // to turn the payload down by itself.
        EXPECT_FALSE(drop->performDragOperation(dragAt(at, c.files, c.formats)));
        EXPECT_TRUE(imports.isEmpty());
        drags.endDrag();
        advance(1);
    }
}

// Reading the URLs is counted in urlReads. One item is previewed by its last path component, with
// a trailing slash ignored, so /tmp/folder/ gives "folder"; five items give a count instead of a
// name.
TEST_F(IslandDropControllerTest, ThePayloadIsReadOncePerDrag)
{
    struct Case {
        QStringList files;
        QString preview;
    } cases[] = {
        {{QStringLiteral("/tmp/report.pdf")}, QStringLiteral("report.pdf")},
        {{QStringLiteral("/tmp/folder/")}, QStringLiteral("folder")},
        {{QStringLiteral("/tmp/1"), QStringLiteral("/tmp/2"), QStringLiteral("/tmp/3"), QStringLiteral("/tmp/4"),
          QStringLiteral("/tmp/5")},
         QStringLiteral("5 个项目")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preview.toStdString());
        urlReads = 0;
        drags.beginDrag();
        // Four moves at slightly different points, x offset by 0 to 3, must add up to a single
        // read: the payload is kept for the drag and not looked up again at each position.
        for (int i = 0; i < 4; ++i)
            drop->updateFileDrop(dragAt(capsuleCentre() + QPointF(i, 0), c.files));
        EXPECT_EQ(urlReads, 1);
        EXPECT_EQ(vm().fileDrop().fileDropPreviewName(), c.preview);
        drop->finishExternalFileDragSession(true);
        drags.endDrag();
        advance(2);
    }
    // A refused drag without files is not asked again during that drag.
    urlReads = 0;
    drags.beginDrag();
    // An empty payload has to be remembered as well. If only successful reads were kept, the
    // second move would raise the count to 2.
    drop->updateFileDrop(dragAt(capsuleCentre(), {}));
    drop->updateFileDrop(dragAt(capsuleCentre(), {}));
    EXPECT_EQ(urlReads, 1);
    // A new drag is read anew.
    drags.endDrag();
    // The start of another drag discards the remembered payload. The counter was not reset in
    // between, so the expected total goes from 1 to 2.
    drags.beginDrag();
    drop->updateFileDrop(dragAt(capsuleCentre(), {}));
    EXPECT_EQ(urlReads, 2);
}

TEST_F(IslandDropControllerTest, TheChooserOpensFromTheCapsuleAndFromTheOpenIsland)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open island" : "capsule");
        if (open) {
            openAndSettle();
            moveTo(shellRect().center());
        }
        // Taken before the drag because the second round starts from an open island, whose panel
        // may already be larger than the chooser needs. The new frame must be at least as large as
        // both the old one and the canvas plus 40.
        const QRectF before = host->frame;
        drags.beginDrag();
        ASSERT_TRUE(drop->updateFileDrop(dragAt(open ? shellRect().center() : capsuleCentre())));
        EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
        EXPECT_EQ(drop->expandedShellSize(), IslandFileDropLayout::chooserShellSize());
        // The panel only grows, to hold the chooser's opening canvas.
        const QSizeF canvas = vm().fileDrop().fileDropShellCanvasSize();
        EXPECT_GE(host->frame.width(), std::max(before.width(), canvas.width() + 40));
        EXPECT_GE(host->frame.height(), std::max(before.height(), canvas.height() + 40));
        // The drag session and the chooser each stop a pending visibility check.
        EXPECT_EQ(host->reconciliationCancels, 2);
        // The cards appear one after another, so the count of three is checked only once the
        // opening has had time to finish.
        advance(2);
        EXPECT_EQ(vm().fileDrop().fileDropVisibleItemCount(), 3);
        drop->finishExternalFileDragSession(true);
        drags.endDrag();
        advance(2);
        EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
        EXPECT_EQ(vm().presentationPhase(), Phase::collapsed) << "the chooser always closes to the capsule";
        // The session's end asks the host for a visibility check 0.3 later, which picks up where
        // the pointer is once the chooser is closing.
        EXPECT_EQ(host->reconciliations.last(), 0.3);
        // The count of cancelled checks is cumulative, and the open-island round expects exactly 2
        // again, so it has to start from zero.
        host->reconciliationCancels = 0;
        moveTo(farAway());
    }
}

// The grace after leaving is 0.6 s. At 0.5 the drag returns and the pending exit is dropped; at
// 0.61 the exit has run and the chooser is on its way out.
TEST_F(IslandDropControllerTest, LeavingAndComingBack)
{
    struct Case {
        const char *name;
        double away;
        bool chooserAfter;
    } cases[] = {
        {"back within 0.6 s: the chooser stays", 0.5, true},
        {"away for 0.6 s: the chooser closes", 0.61, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openChooserOverCapsule();
        // The pointer is moved before the exit is reported, because draggingExited is given no
        // position here and the exit has to count as outside the activation area.
        pointer.moveTo(host->space.toQt(farAway()));
        drop->draggingExited();
        EXPECT_TRUE(drop->isExitPending());
        advance(c.away);
        // True in both cases: after 0.61 s the closing has begun, but the chooser still counts as
        // visible until it ends.
        EXPECT_EQ(vm().fileDrop().isFileDropChooserVisible(), true);
        if (c.chooserAfter) {
            EXPECT_TRUE(drop->updateFileDrop(dragAt(capsuleCentre())));
        }
        // Goes well past the 0.6 s counted from the exit. A return that failed to cancel the
        // pending exit would close the chooser here.
        advance(1);
        EXPECT_EQ(vm().fileDrop().isFileDropChooserVisible(), c.chooserAfter);
        EXPECT_EQ(tracker->isExternalFileDragSessionActive(), c.chooserAfter);
        drop->finishExternalFileDragSession(true);
        drags.endDrag();
        advance(2);
    }
}

// An exit reported at a point still inside the shell starts no countdown. It only clears the hover
// target, so no card stays highlighted without a drag over it.
TEST_F(IslandDropControllerTest, LeavingInsideTheActivationAreaKeepsTheChooserWithoutATarget)
{
    openChooserOverCapsule();
    drop->updateFileDrop(dragAt(stagingCardCentre()));
    EXPECT_EQ(vm().fileDrop().fileDropHoverTarget(), IslandFileDropTarget::staging);
    drop->draggingExited(shellRect().center());
    EXPECT_FALSE(drop->isExitPending());
    EXPECT_FALSE(vm().fileDrop().fileDropHoverTarget());
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
}

TEST_F(IslandDropControllerTest, ADragThatReturnsWhileTheChooserClosesReopensIt)
{
    openChooserOverCapsule();
    drop->draggingExited(farAway());
    advance(0.61);
    ASSERT_TRUE(vm().fileDrop().isFileDropChooserVisible()) << "closing";
    // At 0.71 s after the exit the closing is partly done. The new drag has to take over from that
    // state, and the two seconds below prove that the old closing does not finish later and hide
    // the reopened chooser.
    advance(0.1);
    drags.beginDrag();
    EXPECT_TRUE(drop->updateFileDrop(dragAt(capsuleCentre())));
    advance(2);
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm().fileDrop().fileDropVisibleItemCount(), 3);
}

TEST_F(IslandDropControllerTest, ReleasingOverTheTargets)
{
    // With a folder already authorised, a drop on the shelf card imports at once. Without this the
    // first case would go through the folder prompt.
    authorize();
    struct Case {
        const char *name;
        // A function and not a point, because the table is built before the chooser opens and the
        // cards' positions are asked for only at the drop.
        std::function<QPointF()> at;
        bool taken;
        int importCount;
        int sendCount;
    } cases[] = {
        {"the shelf card copies", [this] { return stagingCardCentre(); }, true, 1, 0},
        {"the device card sends", [this] { return sendCardCentre(); }, true, 0, 1},
        {"between the cards cancels", [this] { return (stagingCardCentre() + sendCardCentre()) / 2; }, false, 0, 0},
        {"below the cards cancels", [this] { return stagingCardCentre() - QPointF(0, 60); }, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        imports.clear();
        sender.sent.clear();
        const QStringList files = {QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")};
        openChooserOverCapsule(files);
        EXPECT_EQ(dropAt(c.at(), files), c.taken);
        EXPECT_EQ(imports.size(), c.importCount);
        EXPECT_EQ(sender.sent.size(), c.sendCount);
        if (c.importCount) {
            // Two files make one import with two URLs, not two imports, which is why importCount
            // is 1 for this case.
            EXPECT_EQ(imports.first().urls.size(), 2);
        }
        EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
        EXPECT_FALSE(tracker->isExternalFileDragSessionActive());
        EXPECT_FALSE(drop->isFileDropActive());
    }
}

// A busy drag source sends the drop without the moves it had not sent yet
// when the button came up, so the drop's own position lags behind: the
// files land where the button came up.
TEST_F(IslandDropControllerTest, ADropLandsWhereTheButtonCameUp)
{
    // The last two cases use the same two points and differ only in whether the release was seen
    // before the drop. Seen first, the point 60 below the card counts and nothing is imported; not
    // seen, the reported point on the card counts and one import follows.
    authorize();
    const auto overTheCapsule = [this] { return capsuleCentre(); };
    struct Case {
        const char *name;
        std::function<QPointF()> reported; // the drop's own position
        std::function<QPointF()> released; // the pointer when the drag ended
        bool releaseSeenFirst;
        int importCount;
    } cases[] = {
        {"released over the shelf card, last sent over the capsule", overTheCapsule, [this] { return stagingCardCentre(); }, true, 1},
        {"released below the cards, last sent over the shelf card", [this] { return stagingCardCentre(); },
         [this] { return stagingCardCentre() - QPointF(0, 60); }, true, 0},
        {"the release not seen yet: the drop's own position", [this] { return stagingCardCentre(); },
         [this] { return stagingCardCentre() - QPointF(0, 60); }, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        imports.clear();
        openChooserOverCapsule();
        ASSERT_TRUE(drop->updateFileDrop(dragAt(c.reported())));
        // Only the pointer moves. No updateFileDrop follows, so the controller's last reported
        // position stays behind, as with a busy source.
        pointer.moveTo(host->space.toQt(c.released()));
        if (c.releaseSeenFirst)
            drags.endDrag();
        EXPECT_EQ(drop->performDragOperation(dragAt(c.reported())), c.importCount > 0);
        if (!c.releaseSeenFirst)
            drags.endDrag();
        advance(1);
        EXPECT_EQ(imports.size(), c.importCount);
        EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
        EXPECT_FALSE(drop->isFileDropActive());
    }
}

// The drop is taken and the session ends, but the pin holds the chooser open. Releasing the pin is
// enough to close it, without another drag or pointer move.
TEST_F(IslandDropControllerTest, APinnedIslandKeepsTheChooserAfterTheDrop)
{
    authorize();
    openChooserOverCapsule();
    vm().hoverPin().togglePin();
    EXPECT_TRUE(dropAt(stagingCardCentre()));
    EXPECT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    vm().hoverPin().togglePin();
    advance(2);
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
}

TEST_F(IslandDropControllerTest, TheFilesPageTakesDropsBelowItsTopBand)
{
    authorize();
    vm().selectTopTab(IslandTopTab::files);
    openAndSettle();
    moveTo(shellRect().center());
    // The targets are measured against the size the controller was given, so it has to match the
    // files tab before the band and the edges are tested.
    drop->setExpandedShellSize(IslandShellLayout::contentSize(*settings, IslandTopTab::files));
    // The band is measured down from the shell's top edge, which is y plus height in this space. A
    // point at top - band - 10 is therefore 10 below the band and taken, while top - band + 10 is
    // inside it and refused.
    const double band = IslandShellLayout::expandedTopInset(*settings) + 64;
    ASSERT_EQ(drop->filePageImportTopInset(), band);
    const QRectF shell = shellRect();
    const double top = shell.y() + shell.height();
    struct Case {
        const char *name;
        QPointF at;
        bool taken;
    } cases[] = {
        {"below the band", QPointF(shell.center().x(), top - band - 10), true},
        {"in the band", QPointF(shell.center().x(), top - band + 10), false},
        {"beside the shell", QPointF(shell.right() + 5, top - band - 10), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        imports.clear();
        drags.beginDrag();
        EXPECT_EQ(drop->updateFileDrop(dragAt(c.at)), c.taken);
        EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible()) << "no chooser on the files page";
        EXPECT_EQ(dropAt(c.at), c.taken);
        EXPECT_EQ(imports.size(), c.taken ? 1 : 0);
        EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    }
}

// The parts of a result are reported separately: copied files raise the refresh token, duplicates
// put up an alert, failures show a banner. A result with one new file and one duplicate does the
// first two; with nothing copied, the token stays.
TEST_F(IslandDropControllerTest, WhatTheImportReports)
{
    authorize();
    struct Case {
        const char *name;
        FileImportResult result;
        bool refreshed;
        std::optional<QString> alert;
        std::optional<QString> banner;
    } cases[] = {
        {"copied", {2, {}, {}, false}, true, std::nullopt, std::nullopt},
        {"one new, one already in the shelf", {1, {QStringLiteral("a.txt")}, {}, false}, true,
         QStringLiteral("“a.txt”已经在文档（FileData）中，无需重复存入。"), std::nullopt},
        {"a copy failed", {0, {}, {QStringLiteral("无法复制 b.txt")}, false}, false, std::nullopt,
         QStringLiteral("无法复制 b.txt")},
        {"both", {0, {QStringLiteral("a.txt")}, {QStringLiteral("无法复制 b.txt")}, false}, false,
         QStringLiteral("“a.txt”已经在文档（FileData）中，无需重复存入。"), QStringLiteral("无法复制 b.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        banners.clear();
        // A request left by the case before would otherwise pass for one made by this drop.
        vm().relay().setPendingAlertRequest(std::nullopt);
        // The token only counts up across the cases, so it is compared with its value just before
        // the drop.
        const int token = vm().relay().fileDataRefreshToken();
        importResults = {c.result};
        openChooserOverCapsule();
        ASSERT_TRUE(dropAt(stagingCardCentre()));
        EXPECT_EQ(vm().relay().fileDataRefreshToken(), c.refreshed ? token + 1 : token);
        const std::optional<IslandAlertRequest> alert = vm().relay().pendingAlertRequest();
        EXPECT_EQ(alert.has_value(), c.alert.has_value());
        if (alert && c.alert) {
            EXPECT_EQ(alert->title, QStringLiteral("文件已在文档中"));
            EXPECT_EQ(alert->message, *c.alert);
            EXPECT_EQ(alert->buttonTitle, QStringLiteral("知道了"));
        }
        EXPECT_EQ(banners.size(), c.banner ? 1 : 0);
        if (c.banner && !banners.isEmpty()) {
            EXPECT_EQ(banners.first().title, QStringLiteral("文件导入失败"));
            EXPECT_EQ(banners.first().message, *c.banner);
        }
    }
}

TEST_F(IslandDropControllerTest, TheFirstDropAsksForTheShelfFolder)
{
    FileDataLocation chosen = FileDataLocation::defaultLocation();
    chosen.bookmark = QByteArray("/home/user/Documents");
    struct Case {
        const char *name;
        FileDataLocationAuthorizer::Outcome outcome;
        bool imported;
        std::optional<QString> banner;
    } cases[] = {
        {"authorised", FileDataLocationAuthorizer::Outcome::authorized(chosen), true, std::nullopt},
        {"cancelled imports nothing and says nothing", FileDataLocationAuthorizer::Outcome::cancelled(), false,
         std::nullopt},
        {"failed", FileDataLocationAuthorizer::Outcome::failed(QStringLiteral("无法使用所选文件夹：不可写")), false,
         QStringLiteral("目录授权失败")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The default location has no bookmark and so no authorisation. It is put back for each
        // case because the authorised one stores `chosen`, after which the next drop would not
        // ask.
        settings->home().setFileDataLocation(FileDataLocation::defaultLocation());
        imports.clear();
        prompts.clear();
        banners.clear();
        promptOutcome = c.outcome;
        openChooserOverCapsule();
        // The drop is accepted even when the folder question is then cancelled or fails: its
        // return value tells that the files were taken over, not that they were imported.
        ASSERT_TRUE(dropAt(stagingCardCentre()));
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_TRUE(prompts.first().useDefault);
        EXPECT_TRUE(prompts.first().elevated);
        EXPECT_TRUE(prompts.first().modalFlagSet);
        EXPECT_EQ(prompts.first().message,
                  QStringLiteral("首次使用文件暂存，请点击「授权并创建」授权「文档」目录，若缺少 Tarrowin/FileData "
                                 "文件夹将自动创建并存入拖入的文件。"));
        // The modal flag was set while the prompt was up, as modalFlagSet shows, and must be
        // released with each outcome. Left set, it would make later drops wait.
        EXPECT_FALSE(tracker->isPresentingStandaloneAlert());
        EXPECT_EQ(imports.size(), c.imported ? 1 : 0);
        if (c.imported) {
            EXPECT_EQ(imports.first().location, chosen);
            EXPECT_EQ(settings->home().fileDataLocation(), chosen) << "stored";
        } else {
            EXPECT_FALSE(settings->home().fileDataLocation().hasAuthorization());
        }
        EXPECT_EQ(banners.size(), c.banner ? 1 : 0);
        if (c.banner && !banners.isEmpty()) {
            EXPECT_EQ(banners.first().title, *c.banner);
            EXPECT_EQ(banners.first().message, QStringLiteral("无法使用所选文件夹：不可写"));
        }
    }
}

// The first import reports that the folder needs authorisation, the user is asked, and the import
// is repeated with the new folder. The repeat asks for authorisation too, yet no second prompt
// follows, which keeps a folder that stays unusable from causing an endless loop.
TEST_F(IslandDropControllerTest, AFolderThatStoppedWorkingIsAskedForOnce)
{
    authorize();
    FileDataLocation chosen = FileDataLocation::defaultLocation();
    chosen.bookmark = QByteArray("/srv/shelf");
    promptOutcome = FileDataLocationAuthorizer::Outcome::authorized(chosen);
    FileImportResult needsAuthorization;
    needsAuthorization.failures = {QStringLiteral("无法创建 FileData 文件夹：需要重新授权")};
    needsAuthorization.requiresAuthorization = true;
    importResults = {needsAuthorization, needsAuthorization};
    openChooserOverCapsule();
    ASSERT_TRUE(dropAt(stagingCardCentre()));
    ASSERT_EQ(imports.size(), 2);
    EXPECT_EQ(imports.at(1).location, chosen);
    EXPECT_EQ(prompts.size(), 1) << "the second result is used as it is";
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners.first().message, QStringLiteral("无法创建 FileData 文件夹：需要重新授权"));
}

// No folder is authorised here, so the drop needs a prompt, which cannot come up beside another
// modal. The drop is taken and queued, and ending the modal runs it through prompt and import.
TEST_F(IslandDropControllerTest, ADropWhileAnAlertIsUpWaitsForIt)
{
    FileDataLocation chosen = FileDataLocation::defaultLocation();
    chosen.bookmark = QByteArray("/home/user/Documents");
    promptOutcome = FileDataLocationAuthorizer::Outcome::authorized(chosen);
    openChooserOverCapsule();
    ASSERT_TRUE(tracker->beginStandaloneModal());
    ASSERT_TRUE(dropAt(stagingCardCentre()));
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(imports.isEmpty());
    EXPECT_EQ(drop->waitingDropCount(), 1);
    tracker->endStandaloneModal();
    advance(1);
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(imports.size(), 1);
    EXPECT_EQ(drop->waitingDropCount(), 0);
}

TEST_F(IslandDropControllerTest, SwitchingTheIslandOffDropsTheWaitingDrops)
{
    promptOutcome = FileDataLocationAuthorizer::Outcome::cancelled();
    openChooserOverCapsule();
    ASSERT_TRUE(tracker->beginStandaloneModal());
    ASSERT_TRUE(dropAt(stagingCardCentre()));
    ASSERT_EQ(drop->waitingDropCount(), 1);
    // The queue must be emptied here. Otherwise the end of the modal below would bring up a prompt
    // for an island that is switched off.
    drop->resetForIslandDisabled();
    EXPECT_EQ(drop->waitingDropCount(), 0);
    tracker->endStandaloneModal();
    advance(1);
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(imports.isEmpty());
}

TEST_F(IslandDropControllerTest, AFolderRequestFromTheViewModelOpensThePrompt)
{
    promptOutcome = FileDataLocationAuthorizer::Outcome::cancelled();
    // The request travels through the relay, and the controller clears it when it picks it up.
    // Unlike a first drop it brings no message, and its flag becomes the prompt's useDefault.
    vm().relay().requestFileDataAuthorization(false);
    advance(0.1);
    EXPECT_FALSE(vm().relay().pendingFileAuthorizationRequest());
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_FALSE(prompts.first().useDefault);
    EXPECT_FALSE(prompts.first().message);

    // While another modal is up the request is answered with nothing.
    ASSERT_TRUE(tracker->beginStandaloneModal());
    vm().relay().requestFileDataAuthorization(true);
    advance(0.1);
    EXPECT_EQ(prompts.size(), 1);
    tracker->endStandaloneModal();
}

TEST_F(IslandDropControllerTest, ADragThatEndsAnywhereEndsTheSession)
{
    openChooserOverCapsule();
    EXPECT_TRUE(tracker->isExternalFileDragSessionActive());
    EXPECT_TRUE(drop->dragInputRect());
    // The host counts changes of the input region. The end of the drag must cause one at once, so
    // the panel stops catching the pointer over the drop area even though the session lives on a
    // little longer.
    const int regionChanges = host->inputRegionChanges;
    drags.endDrag();
    EXPECT_GT(host->inputRegionChanges, regionChanges);
    EXPECT_FALSE(drop->dragInputRect());
    // Checks both sides of the grace: 0.01 before its end the drop is still awaited, and 0.02
    // later, 0.01 past it, the session is over.
    advance(IslandDropController::endedGrace - 0.01);
    EXPECT_TRUE(drop->isFileDropActive()) << "its drop may still come";
    advance(0.02);
    EXPECT_FALSE(drop->isFileDropActive());
    EXPECT_FALSE(tracker->isExternalFileDragSessionActive());
    advance(2);
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
}

TEST_F(IslandDropControllerTest, TheDropAreaWhileADragIsInProgress)
{
    EXPECT_FALSE(drop->dragInputRect());
    drags.beginDrag();
    const std::optional<QRectF> collapsed = drop->dragInputRect();
    ASSERT_TRUE(collapsed);
    // The capsule widened by 12 on each side and lengthened by 24 downward,
    // in the panel's own coordinates.
    const QSizeF capsule = vm().capsule().compactCapsuleSize();
    // For a panel 600 wide and a capsule 200 by 30, x is 300 - 100 - 12 = 188, the width 224 and
    // the height 54. Here y is 0 at the panel's top edge, unlike the upward y of the drag
    // positions.
    EXPECT_EQ(*collapsed, QRectF(host->frame.width() / 2 - capsule.width() / 2 - 12, 0, capsule.width() + 24,
                                 capsule.height() + 24));
    ASSERT_TRUE(drop->updateFileDrop(dragAt(capsuleCentre())));
    EXPECT_EQ(drop->dragInputRect()->size(), IslandFileDropLayout::chooserShellSize());
}

TEST_F(IslandDropControllerTest, ChoosingATabOnTheChooserOpensTheIslandThere)
{
    authorize();
    openChooserOverCapsule();
    // Choosing a tab while the chooser is up replaces the chooser with that tab's page, without
    // the drag having ended.
    vm().selectTopTab(IslandTopTab::files);
    advance(2);
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(vm().presentationPhase(), Phase::expanded);
    EXPECT_EQ(vm().selectedTopTab(), IslandTopTab::files);
    // The island stays open: no fresh entry, and the targets measure the tab's shell.
    EXPECT_FALSE(tracker->requiresFreshNotchHoverAfterFileDrop());
    EXPECT_EQ(drop->expandedShellSize(), IslandShellLayout::contentSize(*settings, IslandTopTab::files));
    EXPECT_EQ(host->reconciliations.last(), 0.3);
    // The same drag now goes straight into the shelf below the page's top band.
    const QRectF shell = shellRect();
    // The shell's y is its bottom edge, so this is 20 above the bottom and well below the top
    // band, where the files page takes drops directly.
    const QPointF belowBand(shell.center().x(), shell.y() + 20);
    EXPECT_TRUE(drop->updateFileDrop(dragAt(belowBand)));
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_TRUE(dropAt(belowBand));
    EXPECT_EQ(imports.size(), 1);
}

// A drop that closes the island while the pointer heads away: the first
// return onto the capsule is the fresh entry, however the pointer left; a
// click on the closed capsule opens it even while the entry is awaited.
TEST_F(IslandDropControllerTest, TheFirstReturnAfterADropIsAFreshEntry)
{
    authorize();
    struct Case {
        const char *name;
        QList<QPointF> away; // where the pointer goes after the drop, in order
        // True when the capsule already shows its hover preview as the drag arrives, so that this
        // earlier hover must not pass for the return after the drop.
        bool hoverFirst = false;
    } cases[] = {
        {"straight down, off the panel", {capsuleCentre() - QPointF(0, 420)}},
        {"down within the panel", {capsuleCentre() - QPointF(0, 230)}},
        {"off the panel before the chooser closes", {}},
        {"the drag came while the capsule previewed a hover", {capsuleCentre() - QPointF(0, 420)}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hoverFirst) {
            moveTo(capsuleCentre());
            ASSERT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
        }
        openChooserOverCapsule();
        moveTo(stagingCardCentre());
        // The pointer is already off the panel when the drop comes. dropAt still lands on the
        // card, because it delivers its own position before the drag ends.
        if (c.away.isEmpty())
            moveTo(farAway());
        EXPECT_TRUE(dropAt(stagingCardCentre()));
        for (const QPointF &p : c.away)
            moveTo(p);
        advance(1);
        ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
        ASSERT_FALSE(vm().fileDrop().isFileDropChooserVisible());
        // Back up to the capsule, as a hand moves.
        for (double below : {300.0, 150.0, 60.0, 0.0})
            moveTo(capsuleCentre() - QPointF(0, below));
        EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
        // Just past the expansion delay, the preview has to grow into the open island. A return
        // not recognised as a fresh entry would leave the capsule collapsed.
        advance(settings->island().hoverExpansionDelay() + 0.01);
        EXPECT_NE(vm().presentationPhase(), Phase::collapsed);
        moveTo(farAway());
        advance(2);
        ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
    }

    // Still where the chooser was: hover waits, a click opens.
    openChooserOverCapsule();
    moveTo(stagingCardCentre());
    EXPECT_TRUE(dropAt(stagingCardCentre()));
    // The pointer reaches the capsule before any time has passed for the chooser to close, so it
    // never leaves and comes back. That does not count as a fresh entry, and hovering alone keeps
    // the island shut.
    moveTo(capsuleCentre());
    advance(1);
    ASSERT_TRUE(tracker->requiresFreshNotchHoverAfterFileDrop());
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    vm().toggleExpandedByClick();
    advance(1);
    EXPECT_NE(vm().presentationPhase(), Phase::collapsed);
    EXPECT_FALSE(tracker->requiresFreshNotchHoverAfterFileDrop()) << "the open island follows the pointer again";
    moveTo(farAway());
    advance(2);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed) << "and closes when it leaves";
}
} // namespace
