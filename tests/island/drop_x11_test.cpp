#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings/FileDataLocation.h"
#include "island/views/FileDropChooser.h"
#include "pointer_x11_support.h"
#include "shelf/FileDataLocationAuthorizer.h"
#include "support/TestSupport.h"

using Phase = IslandPresentationPhase;

namespace {

// Files dragged from another X11 client onto the island.
class IslandDropX11Test : public IslandX11Fixture {
protected:
    void SetUp() override
    {
        IslandX11Fixture::SetUp();
        sources = folder.filePath(QStringLiteral("sources"));
        QDir().mkpath(sources);
        shelf = QDir(FileDataLocation::documentsDirectory()).filePath(QStringLiteral("Tarrowin/FileData"));
        chooseFolder = [this](const FileDataLocationAuthorizer::PanelSettings &panel,
                              bool elevated) -> std::optional<QString> {
            prompts.append(panel.message);
            EXPECT_TRUE(elevated);
            if (!chooserAnswer)
                return std::nullopt;
            return *chooserAnswer;
        };
        chooserAnswer = FileDataLocation::documentsDirectory();
    }
    void TearDown() override
    {
        stopSource();
        QDir(shelf).removeRecursively();
        IslandX11Fixture::TearDown();
    }

    QString makeFile(const QString &folderName, const QString &name, const QByteArray &content)
    {
        const QString dir = QDir(sources).filePath(folderName);
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Starts the drag source process with `files`; answers its window's centre.
    QPointF startSource(const QStringList &files, bool internal = false)
    {
        QStringList args{QStringLiteral("200"), QStringLiteral("500")};
        if (internal)
            args << QStringLiteral("--internal");
        return launchSource(QStringLiteral(TARROWIN_DROP_SOURCE_HELPER), args + files);
    }
    // The same with GTK 4's drag, as the file manager drags.
    QPointF startGtkSource(const QStringList &files)
    {
        return launchSource(QStringLiteral(TARROWIN_GTK_DROP_SOURCE_HELPER),
                            QStringList{QStringLiteral("200"), QStringLiteral("500")} + files);
    }
    QPointF launchSource(const QString &program, const QStringList &args)
    {
        stopSource();
        sourceSaid.clear();
        source = std::make_unique<QProcess>();
        source->start(program, args);
        QPoint at;
        EXPECT_TRUE(waitFor([&] {
            const QByteArray line = source->canReadLine() ? source->readLine() : QByteArray();
            if (!line.startsWith("ready"))
                return false;
            const QList<QByteArray> parts = line.trimmed().split(' ');
            at = QPoint(parts.value(1).toInt(), parts.value(2).toInt());
            return true;
        }));
        return QPointF(at + QPoint(100, 75));
    }
    void stopSource()
    {
        if (!source)
            return;
        source->terminate();
        source->waitForFinished(TestSupport::eventBoundMs);
        source.reset();
    }

    // Whether the source has said `line` (waits for it).
    bool sourceSays(const QByteArray &line)
    {
        return waitFor([&] {
            sourceSaid += source->readAll();
            return sourceSaid.contains(line);
        });
    }
    // Presses on the source at `from` and moves on until the drag runs. The
    // press is made once the source's window saw the pointer move in it (the window manager may still be placing a window that
    // has painted); a drag that does not start leaves the button up, so the
    // tests after this one start from a free pointer.
    void startDragAt(QPointF from)
    {
        // Two moves inside the window: the source sees the pointer move
        // even when it already rested at `from`.
        moveMouseTo(from - QPointF(10, 0));
        moveMouseTo(from);
        ASSERT_TRUE(sourceSays("pointer in\n")) << "the pointer never moved in the source's window: "
                                                 << sourceSaid.toStdString();
        press();
        ASSERT_TRUE(sourceSays("pressed\n")) << sourceSaid.toStdString();
        moveMouseTo(from + QPointF(30, 0), 3);
        if (!waitFor([this] { return drags->isDragInProgress(); })) {
            release();
            FAIL() << "the drag did not start: " << sourceSaid.toStdString();
        }
    }

    // Drags from the source over the capsule (the chooser opens), then to
    // `target` (Qt coordinates), and releases there.
    void dragOverCapsuleTo(QPointF from, const std::function<QPointF()> &target, bool expectChooser = true)
    {
        ASSERT_NO_FATAL_FAILURE(startDragAt(from));
        moveMouseTo(capsule().center() + QPointF(0, 40), 4);
        moveMouseTo(capsule().center(), 2);
        // Shown: waited for; not shown: nothing came in half a second.
        EXPECT_EQ(waitFor([this] { return vm().fileDrop().isFileDropChooserVisible(); },
                          expectChooser ? TestSupport::eventBoundMs : 500),
                  expectChooser);
        // A hand aims at the card once the screen shows it: once the window
        // manager has cut its frame of the panel to the chooser too.
        if (expectChooser) {
            EXPECT_TRUE(waitForPanelAt(target())) << "the chooser did not reach the screen";
        }
        moveMouseTo(target(), 3);
        release();
    }

    // The chooser's cards in Qt coordinates.
    QPointF card(bool staging)
    {
        const QRectF panel = QRectF(controller->panel()->frame());
        const QRectF shellRect = IslandPointerGeometry::topCentredWidgetRect(
            QRectF(QPointF(0, 0), panel.size()), IslandFileDropLayout::chooserShellSize());
        const QRectF r = staging ? IslandFileDropLayout::stagingCardRect(shellRect)
                                 : IslandFileDropLayout::airDropCardRect(shellRect);
        return panel.topLeft() + r.center();
    }

    // Starts a drag from the source and holds it over the capsule until the chooser shows.
    void holdDragOverCapsule(QPointF from)
    {
        ASSERT_NO_FATAL_FAILURE(startDragAt(from));
        moveMouseTo(capsule().center() + QPointF(0, 40), 4);
        moveMouseTo(capsule().center(), 2);
        ASSERT_TRUE(waitFor([this] { return vm().fileDrop().isFileDropChooserVisible(); }));
    }

    QByteArray sourceSaid;

    QStringList shelfEntries() { return QDir(shelf).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    QString sources;
    QString shelf;
    std::optional<QString> chooserAnswer;
    QStringList prompts;
    std::unique_ptr<QProcess> source;
};

const QString firstUseMessage = QStringLiteral(
    "首次使用文件暂存，请点击「授权并创建」授权「文档」目录，若缺少 Tarrowin/FileData 文件夹将自动创建并存入拖入的文件。");

TEST_F(IslandDropX11Test, TheFirstDropAsksForTheFolderThenCopiesWithNumberedNames)
{
    start();
    const QString a = makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "first");
    const QString b = makeFile(QStringLiteral("one"), QStringLiteral("b.txt"), "second");
    const QPointF from = startSource({a, b});
    const int token = vm().relay().fileDataRefreshToken();
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(from, [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return shelfEntries().size() == 2; }, TestSupport::eventBoundMs)) << shelfEntries().join(", ").toStdString();
    EXPECT_EQ(prompts, QStringList{firstUseMessage});
    EXPECT_TRUE(settings().home().fileDataLocation().hasAuthorization());
    EXPECT_EQ(shelfEntries(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_TRUE(waitFor([&] { return vm().relay().fileDataRefreshToken() == token + 1; }));
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_TRUE(waitFor([this] { return source->readAll().contains("finished 1"); })) << "the source saw a copy";

    // Another "a.txt": a numbered name, nothing overwritten, no second prompt.
    const QString other = makeFile(QStringLiteral("two"), QStringLiteral("a.txt"), "other");
    clock.advance(2);
    moveMouseTo(QPointF(300, 700), 2);
    const QPointF again = startSource({other});
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(again, [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return shelfEntries().size() == 3; }, TestSupport::eventBoundMs));
    EXPECT_TRUE(shelfEntries().contains(QStringLiteral("a (2).txt")));
    QFile first(QDir(shelf).filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("first"));
    EXPECT_EQ(prompts.size(), 1);
}

TEST_F(IslandDropX11Test, CancellingTheFolderPromptImportsNothing)
{
    start();
    chooserAnswer.reset();
    const QPointF from = startSource({makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "x")});
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(from, [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return prompts.size() == 1; }));
    clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shelfEntries().isEmpty());
    EXPECT_FALSE(settings().home().fileDataLocation().hasAuthorization());
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_TRUE(banners.isEmpty());
    EXPECT_FALSE(controller->isPresentingStandaloneAlert());
}

TEST_F(IslandDropX11Test, AFileAlreadyInTheShelfGetsTheAlertAndAFailureTheBanner)
{
    start();
    // Authorise and fill the shelf with a first drop.
    const QString a = makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "x");
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startSource({a}), [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return shelfEntries().size() == 1; }, TestSupport::eventBoundMs));
    clock.advance(2);
    moveMouseTo(QPointF(300, 700), 2);

    // The shelf's own file dropped again.
    const QString inShelf = QDir(shelf).filePath(QStringLiteral("a.txt"));
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startSource({inShelf}), [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return !alerts.shown.isEmpty(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("文件已在文档中"));
    EXPECT_EQ(alerts.shown.first().informativeText, QStringLiteral("“a.txt”已经在文档（FileData）中，无需重复存入。"));
    EXPECT_EQ(alerts.shown.first().buttonTitle, QStringLiteral("知道了"));
    EXPECT_EQ(shelfEntries().size(), 1);
    clock.advance(2);
    moveMouseTo(QPointF(300, 700), 2);

    // A file that is gone by the time it is dropped.
    const QString gone = makeFile(QStringLiteral("two"), QStringLiteral("gone.txt"), "x");
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startSource({gone}), [&] {
        QFile::remove(gone);
        return card(true);
    }));
    ASSERT_TRUE(waitFor([this] { return !banners.isEmpty(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(banners.first().title, QStringLiteral("文件导入失败"));
    EXPECT_TRUE(banners.first().message.contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(shelfEntries().size(), 1);
}

TEST_F(IslandDropX11Test, TheSecondCardSendsAndTheShelfsOwnDragsAreRefused)
{
    start();
    const QString a = makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "x");
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startSource({a}), [this] { return card(false); }));
    ASSERT_TRUE(waitFor([this] { return !sender.sent.isEmpty(); }));
    EXPECT_EQ(sender.sent.first(), QList<QUrl>{QUrl::fromLocalFile(a)});
    EXPECT_TRUE(prompts.isEmpty());
    clock.advance(2);
    moveMouseTo(QPointF(300, 700), 2);

    // A drag of the shelf's own grid never opens the chooser and drops nothing.
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startSource({a}, true), [this] { return capsule().center(); }, false));
    EXPECT_TRUE(waitFor([this] { return source->readAll().contains("finished 0"); })) << "refused";
    EXPECT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    EXPECT_EQ(sender.sent.size(), 1);
}

TEST_F(IslandDropX11Test, AfterADropClosedTheIslandItReopensOnlyAfterAFreshEntry)
{
    start();
    const QString a = makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "x");
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startSource({a}), [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return shelfEntries().size() == 1; }, TestSupport::eventBoundMs));
    clock.advance(2);
    ASSERT_FALSE(vm().fileDrop().isFileDropChooserVisible());
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
    ASSERT_TRUE(tracker().requiresFreshNotchHoverAfterFileDrop());

    // Still in the chooser's area: resting on the capsule does nothing.
    moveMouseTo(capsule().center(), 3);
    clock.advance(1);
    EXPECT_EQ(vm().presentationPhase(), Phase::collapsed);
    // Out of the area and back onto the capsule: hover works again.
    moveMouseTo(capsule().center() + QPointF(0, 260), 2);
    moveMouseTo(capsule().center(), 2);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview);
    clock.advance(1);
    EXPECT_NE(vm().presentationPhase(), Phase::collapsed);
}

// As a hand does it: straight down off the island while it closes after the
// drop, a second away, then back: the first return opens it.
TEST_F(IslandDropX11Test, TheFirstReturnAfterADropOpensTheIsland)
{
    start();
    const QString a = makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "x");
    const QPointF from = startSource({a});
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(from, [this] { return card(true); }));
    moveMouseTo(capsule().center() + QPointF(0, 420), 3);
    ASSERT_TRUE(waitFor([this] { return shelfEntries().size() == 1; }, TestSupport::eventBoundMs));
    play(1);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsed);
    ASSERT_FALSE(vm().fileDrop().isFileDropChooserVisible());

    moveMouseTo(capsule().center() + QPointF(0, 60), 2);
    moveMouseTo(capsule().center(), 2);
    EXPECT_EQ(vm().hoverPin().hoverPhase(), IslandHoverPhase::preview) << "the first return is a fresh entry";
    EXPECT_TRUE(playUntil([this] { return vm().presentationPhase() != Phase::collapsed; }, 2));
    EXPECT_FALSE(tracker().requiresFreshNotchHoverAfterFileDrop());

    // Once more, and this time a click on the closed capsule while the
    // pointer still rests where the chooser was: the click opens it.
    moveMouseTo(capsule().center() + QPointF(0, 420), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::collapsed; }, 3));
    const QString b = makeFile(QStringLiteral("two"), QStringLiteral("b.txt"), "y");
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startSource({b}), [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return shelfEntries().size() == 2; }, TestSupport::eventBoundMs));
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::collapsed
                                          && !vm().fileDrop().isFileDropChooserVisible(); }, 3));
    moveMouseTo(capsule().center(), 2);
    play(1);
    ASSERT_EQ(vm().presentationPhase(), Phase::collapsed) << "resting where the chooser was opens nothing";
    click();
    EXPECT_TRUE(playUntil([this] { return vm().presentationPhase() != Phase::collapsed; }, 2))
        << "a click on the closed capsule opens it";
}

// The file manager's own drag (GTK 4 on X11) dropped on "存入文档", the
// island closed around the resting pointer, the pointer away down the
// screen for a second, then back: the first return opens the island. Moved by a hand (device
// motion) or by a program (xdotool's mousemove warps the pointer and makes
// no device motion, so nothing reports it leaving the chooser's area).
TEST_F(IslandDropX11Test, TheFirstReturnAfterADropFromGtkOpensTheIsland)
{
    start();
    const struct {
        const char *name;
        bool warp;
    } cases[] = {{"by hand", false}, {"warped by a program", true}};
    int dropped = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = makeFile(QString::fromLatin1(c.name), QStringLiteral("a.txt"), "x");
        ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(startGtkSource({file}), [this] { return card(true); }));
        ++dropped;
        ASSERT_TRUE(waitFor([&] { return shelfEntries().size() == dropped; }, TestSupport::eventBoundMs));
        ASSERT_TRUE(waitFor([this] { return source->readAll().contains("finished 1"); })) << "the source saw the drop";
        // The island closes around the pointer resting where it dropped, and
        // the panel is cut back to the capsule around it.
        ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::collapsed
                                              && !vm().fileDrop().isFileDropChooserVisible(); }, 3));
        play(1);
        ASSERT_TRUE(tracker().fileDropHoverSuppressionRect()) << "the pointer is still in the chooser's area";
        const QPointF away = capsule().center() + QPointF(0, 420);
        if (c.warp)
            warpMouseTo(away);
        else
            moveMouseTo(away, 3);
        play(1);

        if (c.warp) {
            warpMouseTo(capsule().center());
        } else {
            moveMouseTo(capsule().center() + QPointF(0, 60), 2);
            moveMouseTo(capsule().center(), 2);
        }
        EXPECT_TRUE(waitFor([this] { return vm().hoverPin().hoverPhase() == IslandHoverPhase::preview; }))
            << "the first return is a fresh entry";
        EXPECT_TRUE(playUntil([this] { return vm().presentationPhase() != Phase::collapsed; }, 2));
        EXPECT_FALSE(tracker().requiresFreshNotchHoverAfterFileDrop());

        moveMouseTo(QPointF(300, 700), 3);
        ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::collapsed; }, 3));
        stopSource();
    }
}

TEST_F(IslandDropX11Test, DroppedFoldersWithOrWithoutATrailingSlash)
{
    start();
    makeFile(QStringLiteral("dir2"), QStringLiteral("top.txt"), "outer");
    makeFile(QStringLiteral("dir2/dir2"), QStringLiteral("inner.txt"), "inner");
    makeFile(QStringLiteral("dir3"), QStringLiteral("x.txt"), "x");

    const QPointF from = startSource({sources + QStringLiteral("/dir2/"), sources + QStringLiteral("/dir3")});
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(from, [this] { return card(true); }));
    ASSERT_TRUE(waitFor([this] { return shelfEntries().size() == 2; }, TestSupport::eventBoundMs)) << shelfEntries().join(", ").toStdString();
    QFile top(QDir(shelf).filePath(QStringLiteral("dir2/top.txt")));
    ASSERT_TRUE(top.open(QIODevice::ReadOnly)) << "the folder itself, not its inner namesake";
    EXPECT_EQ(top.readAll(), QByteArray("outer"));
    EXPECT_TRUE(QFileInfo::exists(QDir(shelf).filePath(QStringLiteral("dir2/dir2/inner.txt"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(shelf).filePath(QStringLiteral("dir3/x.txt"))));
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(IslandDropX11Test, ATopLevelNameThatIsNotUtf8KeepsItsBytes)
{
    start();
    const QByteArray odd = QFile::encodeName(sources) + "/caf\xe9-\xff.txt";
    const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    ::close(fd);
    const QByteArray copied = QFile::encodeName(shelf) + "/caf\xe9-\xff.txt";

    // As another application offers it: the name percent-encoded byte by byte.
    const QPointF from = startSource({QString::fromLatin1("file://" + odd.toPercentEncoding("/"))});
    ASSERT_NO_FATAL_FAILURE(dragOverCapsuleTo(from, [this] { return card(true); }));
    struct stat st {};
    const bool arrived = waitFor([&] { return ::lstat(copied.constData(), &st) == 0; }, TestSupport::eventBoundMs);
    ::unlink(odd.constData());
    ::unlink(copied.constData());
    ASSERT_TRUE(arrived) << "the copy carries the dropped name's own bytes";
    EXPECT_EQ(st.st_size, 5);
    EXPECT_TRUE(banners.isEmpty());
}

// The chooser takes drops from the turn that shows it: the X server has the
// panel's input shape over both cards before that turn ends, however long
// it runs (a drag source finds its target in the server's shapes).
TEST_F(IslandDropX11Test, TheServerHasTheChoosersCardsInTheInputShapeAsItShows)
{
    start();
    const auto panel = xcb_window_t(root().window()->winId());
    bool shown = false;
    QRegion atShow;
    ServerView server;
    QObject::connect(&vm().fileDrop(), &IslandFileDropSequence::isFileDropChooserVisibleChanged, &root(), [&] {
        if (shown || !vm().fileDrop().isFileDropChooserVisible())
            return;
        shown = true;
        // Without this thread's event loop turning: what was sent so far.
        const QPoint origin = controller->panel()->frame().topLeft();
        const QPoint cards[] = {(card(true) - origin).toPoint(), (card(false) - origin).toPoint()};
        QElapsedTimer waited;
        waited.start();
        do {
            atShow = server.inputShape(panel);
        } while (!(atShow.contains(cards[0]) && atShow.contains(cards[1])) && waited.elapsed() < TestSupport::eventBoundMs);
    });
    ASSERT_NO_FATAL_FAILURE(holdDragOverCapsule(startSource({makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "x")})));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(shown);
    const QPoint origin = controller->panel()->frame().topLeft();
    EXPECT_TRUE(atShow.contains((card(true) - origin).toPoint())) << "staging card";
    EXPECT_TRUE(atShow.contains((card(false) - origin).toPoint())) << "sending card";

    moveMouseTo(capsule().center() + QPointF(0, 420), 3);
    release();
    ASSERT_TRUE(waitFor([this] { return !drags->isDragInProgress(); }));
    clock.advance(2);
    play(1);
}

TEST_F(IslandDropX11Test, WhileTheChooserShowsTheWindowIsCutToItsOutline)
{
    // Without a compositor whatever the window's shape leaves uncovered is
    // black on screen: it must hug the chooser, not the open island.
    const struct {
        const char *name;
        bool openFirst;
    } cases[] = {{"from the capsule", false}, {"from the open island", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        if (c.openFirst) {
            moveMouseTo(capsule().center(), 3);
            ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == Phase::expanded; }));
            play(0.5);
            moveMouseTo(QPointF(300, 700), 2);
        }
        const QRectF panel = QRectF(controller->panel()->frame());
        const QString a = makeFile(QStringLiteral("one"), QStringLiteral("a.txt"), "x");
        EXPECT_EQ(root().findChild<FileDropChooser *>(), nullptr) << "built as the chooser opens";
        ASSERT_NO_FATAL_FAILURE(holdDragOverCapsule(startSource({a})));
        if (HasFatalFailure())
            return;

        // From the chooser's first frame the window holds the whole chooser,
        // so a drop on a card lands while the shell grows, and no more.
        play(1.0 / 60);
        const QRegion growing = boundingShape();
        EXPECT_LE(growing.boundingRect().width(), 563) << "growing: " << growing.boundingRect().width();
        EXPECT_TRUE(growing.contains((card(true) - panel.topLeft()).toPoint()));
        EXPECT_TRUE(growing.contains((card(false) - panel.topLeft()).toPoint()));
        ASSERT_TRUE(playUntil([this] { return vm().fileDrop().fileDropVisibleItemCount() >= 3; }));
        play(1);

        // Once grown: 560 × 176, top-centred in the panel, nothing black around it.
        const QRegion shape = boundingShape();
        const QRect full = shape.boundingRect();
        EXPECT_NEAR(full.width(), 560, 3);
        EXPECT_NEAR(full.height(), 176, 3);
        EXPECT_NEAR(full.center().x() + 0.5, panel.width() / 2, 2);
        EXPECT_LE(full.top(), 1);
        // The shoulders' cut corners stay outside; the cards' middle inside.
        EXPECT_FALSE(shape.contains(QPoint(full.left() + 1, full.bottom() - 1)));
        EXPECT_FALSE(shape.contains(QPoint(full.right() - 1, full.bottom() - 1)));
        // At the top the notch's shoulders are drawn; the pill's rounded
        // corners leave them bare, and out.
        const bool pill = root().fileDropChooser()->shell()->visualStyle().floatingPillValue() != nullptr;
        EXPECT_EQ(shape.contains(QPoint(full.left() + 6, full.top())), !pill);
        EXPECT_EQ(shape.contains(QPoint(full.right() - 6, full.top())), !pill);
        EXPECT_TRUE(shape.contains((card(true) - panel.topLeft()).toPoint()));
        EXPECT_TRUE(shape.contains((card(false) - panel.topLeft()).toPoint()));
        EXPECT_TRUE(root().hitShape().contains(card(true) - panel.topLeft()));

        release();
        ASSERT_TRUE(waitFor([this] { return !drags->isDragInProgress(); }));
        clock.advance(2);
        moveMouseTo(QPointF(300, 700), 2);
        play(1);
        stopSource();
        controller.reset();
        x11test_roundTrip();
        QCoreApplication::processEvents();
    }
}

} // namespace
