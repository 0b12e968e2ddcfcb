#include "pointer_x11_support.h"

#include "core/filedata/FileDataAccess.h"
#include "platform/DragDataServer.h"
#include "platform/linux/X11Connection.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandTopBarButtons.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

// A shelf file dragged out of the open island, which is not pinned, into a
// GTK 4 window (the file manager's kind of drop target), the file manager
// itself, and a Qt window, with real pointer
// motion: the island closes behind the pointer while the drag runs, and the
// window still receives its copy.
namespace {

using Tab = IslandTopTab;

class IslandFileDragOutX11Test : public IslandX11Fixture {
protected:
    void TearDown() override
    {
        if (target) {
            target->terminate();
            target->waitForFinished(TestSupport::eventBoundMs);
        }
        QDir(FileDataLocation::documentsDirectory() + "/Tarrowin").removeRecursively();
        IslandX11Fixture::TearDown();
    }


    // Starts a drop target program; answers its window's top-left corner.
    QPoint startTarget(const char *program, const QStringList &arguments)
    {
        target = std::make_unique<QProcess>();
        target->start(QString::fromUtf8(program), arguments);
        QPoint at;
        EXPECT_TRUE(waitFor([&] {
            readTarget();
            const qsizetype ready = targetOutput.indexOf("ready ");
            if (ready < 0 || targetOutput.indexOf('\n', ready) < 0)
                return false;
            const QList<QByteArray> parts =
                targetOutput.mid(ready, targetOutput.indexOf('\n', ready) - ready).split(' ');
            at = QPoint(parts.value(1).toInt(), parts.value(2).toInt());
            return true;
        })) << "the drop target did not start";
        return at;
    }
    // Starts the file manager showing `folder`, its window moved to `at`;
    // answers the window's top-left corner once it stands there.
    QPoint startFileManager(const QString &folder, QPoint at, QSize size)
    {
        target = std::make_unique<QProcess>();
        target->start(QStringLiteral("nautilus"), {QStringLiteral("--new-window"), folder});
        QString window;
        EXPECT_TRUE(waitFor([&] {
            window = xdotool({"search", "--onlyvisible", "--class", "org.gnome.Nautilus"}).section(u'\n', 0, 0);
            return !window.isEmpty();
        }, TestSupport::eventBoundMs)) << "the file manager did not start";
        xdotool({"windowsize", window, QString::number(size.width()), QString::number(size.height())});
        xdotool({"windowmove", window, QString::number(at.x()), QString::number(at.y())});
        EXPECT_TRUE(waitFor([&] {
            const QString shell = xdotool({"getwindowgeometry", "--shell", window});
            return shell.contains(QStringLiteral("X=%1\n").arg(at.x())) && shell.contains(QStringLiteral("Y=%1\n").arg(at.y()))
                   && shell.contains(QStringLiteral("WIDTH=%1\n").arg(size.width()));
        })) << "the file manager's window did not move";
        return at;
    }
    void readTarget()
    {
        if (target)
            targetOutput += target->readAllStandardOutput();
    }

    std::unique_ptr<QProcess> target;
    QByteArray targetOutput;
    // The system's drag as the application makes it, with its data server.
    std::unique_ptr<DragDataServer> dragData = DragDataServer::create();
    std::unique_ptr<FileDragStarter> systemDrags = FileDragStarter::create(dragData.get());

public:
    // Drags a shelf file out of the unpinned island, with the pointer held
    // below it until it closed, into a drop target (0: GTK's, 1: Qt's).
    void dragOut(int receiver);
};

// Counts the XdndStatus messages accepting the drag that reach this
// process (the drag source).
class XdndStatusWatch : public QAbstractNativeEventFilter {
public:
    XdndStatusWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~XdndStatusWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (eventType != "xcb_generic_event_t" || (event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (client->type == X11::atom("XdndStatus") && (client->data.data32[1] & 1))
            ++accepted;
        return false;
    }
    qsizetype accepted = 0;
};

// Drives the pointer while the drag runs its own loop, where the test's own
// waits cannot run: every few milliseconds it takes the next step once the
// one before is seen done. Each tick asks for the next before it acts, so
// the ticks go on inside the drag's loop even when a tick's own action
// started it. A step that does not finish in time is reported, and the
// button released, so the drag always ends.
class DragDriver : public QObject {
public:
    struct Step {
        const char *what;
        std::function<bool()> done; // checked before `act` runs again
        std::function<void()> act;  // run once per tick until `done`
    };

    DragDriver(QList<Step> steps, std::function<void()> tick, std::function<void()> release)
        : m_steps(std::move(steps)), m_tick(std::move(tick)), m_release(std::move(release))
    {
        QTimer::singleShot(10, this, [this] { step(); });
    }
    bool finished() const { return m_index >= m_steps.size(); }
    QString failure() const { return m_failure; }

private:
    void step()
    {
        if (finished())
            return;
        QTimer::singleShot(10, this, [this] { step(); });
        m_tick();
        Step &current = m_steps[m_index];
        if (current.done()) {
            ++m_index;
            m_ticks = 0;
            return;
        }
        // Several seconds of ticks, however busy the machine.
        if (++m_ticks > 600) {
            m_failure = QString::fromUtf8(current.what);
            m_index = m_steps.size();
            m_release();
            return;
        }
        if (current.act)
            current.act();
    }

    QList<Step> m_steps;
    std::function<void()> m_tick;
    std::function<void()> m_release;
    qsizetype m_index = 0;
    int m_ticks = 0;
    QString m_failure;
};

// GTK 4's drop target, as the file manager's: it asks for the data once the
// drop came (with no time stamp, from a window of its own), and copies the
// file.
TEST_F(IslandFileDragOutX11Test, AFileDraggedOutOfTheUnpinnedIslandReachesAGtkWindowAfterTheIslandClosed)
{
    dragOut(0);
}

// A Qt program's drop target.
TEST_F(IslandFileDragOutX11Test, AFileDraggedOutOfTheUnpinnedIslandReachesAQtWindowAfterTheIslandClosed)
{
    dragOut(1);
}

// The file manager itself (Nautilus, a GTK 4 program) showing a folder: the
// file is copied into it.
TEST_F(IslandFileDragOutX11Test, AFileDraggedOutOfTheUnpinnedIslandReachesTheFileManager)
{
    dragOut(2);
}

void IslandFileDragOutX11Test::dragOut(int receiver)
{
    const QString documents = FileDataLocation::documentsDirectory();
    QDir().mkpath(documents);
    FileDataError error;
    const auto authorised = FileDataAccess::authorizedSelection(documents, true, &error);
    ASSERT_TRUE(authorised);
    const QString shelved = documents + "/Tarrowin/FileData/report.txt";
    TestSupport::writeFile(shelved, "report body");
    QTemporaryDir received;
    const bool gtk = receiver == 0;
    const bool fileManager = receiver == 2;
    const QPoint targetAt = fileManager ? startFileManager(received.path(), QPoint(120, 560), QSize(560, 420))
                            : gtk       ? startTarget(TARROWIN_GTK_DROP_TARGET_HELPER, {"120", "620", received.path()})
                                        : startTarget(TARROWIN_DROP_TARGET_HELPER, {"120", "620"});
    // The file manager's folder view lies below its header bar.
    const QPoint targetCentre = targetAt + (fileManager ? QPoint(280, 260) : QPoint(120, 100));
    // The receiver's answers to the drag's positions (XdndStatus), as the
    // drag source gets them: the file manager says nothing else.
    XdndStatusWatch statuses;

    // The system's drag, as the application hands it to the files page.
    rootSources.pages.fileDrags = systemDrags.get();
    start();
    settings().home().setFileDataLocation(*authorised);
    ASSERT_FALSE(vm().hoverPin().isPinned());
    moveMouseTo(capsule().center(), 3);
    ASSERT_TRUE(playUntil([this] { return vm().presentationPhase() == IslandPresentationPhase::expanded; }));
    play(0.5);
    ASSERT_NE(expanded(), nullptr);
    moveMouseTo(globalCentre(expanded()->tabButton(Tab::files)), 2);
    click();
    ASSERT_TRUE(playUntil([this] { return vm().selectedTopTab() == Tab::files && expanded()->page(); }));
    QPointer<FilesGridView> page = qobject_cast<FilesGridView *>(expanded()->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(playUntil([&] { return !page->provider().isLoading() && !page->provider().filteredFiles().isEmpty(); }));
    play(0.6);
    const std::optional<QRectF> cell = page->fileFrame(page->provider().filteredFiles().first());
    ASSERT_TRUE(cell);
    const QPoint from = page->gridArea()->viewport()->mapToGlobal(cell->center().toPoint());
    moveMouseTo(from, 2);
    press();

    bool dragStarted = false;
    QObject::connect(&page->externalDragController(), &ExternalFileDragController::isDraggingChanged, page,
            [&](bool dragging) { dragStarted = dragStarted || dragging; });
    // Well below the open island, then over the drop target.
    const QPoint below(from.x(), int(shell().bottom()) + 80);
    qsizetype oversSeen = 0;
    bool released = false;
    int nudge = 1;
    // One relative move (a device motion, as a hand makes) of at most 40
    // pixels towards `aim`, once the pointer monitor saw the last one.
    const auto moveTowards = [&](QPoint aim) {
        const QPoint now = mouseLocation();
        if (pointer->position() != QPointF(now))
            return;
        QPoint delta = aim - now;
        const int length = std::max(std::abs(delta.x()), std::abs(delta.y()));
        if (length > 40)
            delta = delta * 40 / length;
        xdotool({"mousemove_relative", "--", QString::number(delta.x()), QString::number(delta.y())});
    };
    const auto at = [&](QPoint aim) { return mouseLocation() == aim && pointer->position() == QPointF(aim); };
    DragDriver driver(
        {
            {"leave the island downwards", [&] { return at(below); }, [&] { moveTowards(below); }},
            {"start the drag out", [&] { return dragStarted; }, nullptr},
            {"the island closes behind the pointer", [&] {
                 return page.isNull() && !expanded() && vm().presentationPhase() == IslandPresentationPhase::collapsed;
             }, [&] { clock.advance(1.0 / 60); }},
            {"reach the drop target", [&] { return at(targetCentre); }, [&] { moveTowards(targetCentre); }},
            // Two positions over the target: the source has its answer to the first.
            {"the target takes the drag", [&] {
                 readTarget();
                 oversSeen = fileManager ? statuses.accepted : targetOutput.count("over\n");
                 return oversSeen >= 2;
             }, [&] {
                 // A small move to and fro makes the next position.
                 nudge = -nudge;
                 xdotool({"mousemove_relative", "--", QString::number(nudge), "0"});
             }},
            {"drop", [&] { return released; }, [&] {
                 xdotool({"mouseup", "1"});
                 released = true;
             }},
        },
        [] { x11test_roundTrip(); },
        [] { xdotool({"mouseup", "1"}); });
    ASSERT_TRUE(waitFor([&] { return driver.finished(); }, 120'000));
    EXPECT_TRUE(driver.failure().isEmpty()) << "stuck at: " << driver.failure().toStdString();
    if (fileManager) {
        EXPECT_TRUE(waitFor([&] { return TestSupport::readFile(received.filePath("report.txt")) == "report body"; }))
            << "the file manager copied the file into its folder";
    } else if (gtk) {
        EXPECT_TRUE(waitFor([&] {
            readTarget();
            return targetOutput.contains("copied report.txt") || targetOutput.contains("failed");
        })) << targetOutput.constData();
        EXPECT_TRUE(targetOutput.contains("copied report.txt")) << targetOutput.constData();
        EXPECT_EQ(TestSupport::readFile(received.filePath("report.txt")), "report body");
    } else {
        EXPECT_TRUE(waitFor([&] {
            readTarget();
            return targetOutput.contains("action");
        })) << targetOutput.constData();
        EXPECT_TRUE(targetOutput.contains(QByteArray("urls ").append(QUrl::fromLocalFile(shelved).toEncoded())))
            << targetOutput.constData();
    }
    EXPECT_TRUE(QFileInfo::exists(shelved)) << "a drag out copies";
    EXPECT_TRUE(waitFor([this] { return pointer->pressedButtons() == Qt::NoButton; }));
}

} // namespace
