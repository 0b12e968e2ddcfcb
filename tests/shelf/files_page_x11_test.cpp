#include "ShelfModelFixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QWindow>

// The XKB header names a field `explicit`.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

#include "kit/Theme.h"
#include "platform/AlertPresenter.h"
#include "platform/FileOpener.h"
#include "platform/SendToDevice.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/RecordingSendToDevice.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridDrag.h"
#include "shelf/page/FilesGridView.h"
#include "shelf/page/FilesToolbar.h"
#include "platform/linux/X11Connection.h"
#include "support/AlertWatch.h"
#include "support/GroupProcess.h"
#include "support/TestCompositor.h"
#include "support/TestSupport.h"

// The files page on a real X server under a window manager, driven by
// xdotool: typing into the search, a real drag out to another process, the
// default application through `gio open`, and the desktop's Trash.
namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(TestSupport::eventBoundMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct FilesPageX11Fixture : ShelfModelFixture {
    RecordingSendToDevice sender;
    RecordingAlertPresenter alerts;
    // The page's alerts (null: the recording double above).
    AlertPresenter *pageAlerts = nullptr;
    // The desktop's `gio open`, as the application uses it.
    std::unique_ptr<FileOpener> opener = FileOpener::create();
    // The system's drag, as the application uses it.
    std::unique_ptr<FileDragStarter> drags = FileDragStarter::create();
    std::unique_ptr<FilesGridView> page;
    std::unique_ptr<QProcess> target;

    void SetUp() override
    {
        ShelfModelFixture::SetUp();
        // The desktop's own Trash (in the isolated data folder), not the double.
        provider.reset();
        trash.reset();
        provider = makeProvider();
        provider->setSortOption(FileSortOption::name);
    }
    void TearDown() override
    {
        if (target) {
            target->terminate();
            target->waitForFinished(TestSupport::eventBoundMs);
        }
        page.reset();
        ShelfModelFixture::TearDown();
    }
    bool waitFor(const std::function<bool()> &condition, int ms = TestSupport::eventBoundMs)
    {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(0.02);
                return condition();
            },
            ms);
    }
    FilesGridView &showPage()
    {
        FilesGridView::Hooks hooks;
        hooks.sendToDevice = &sender;
        hooks.alerts = pageAlerts ? pageAlerts : &alerts;
        hooks.fileOpener = opener.get();
        hooks.fileDrags = drags.get();
        page = std::make_unique<FilesGridView>(*provider, location, true, hooks);
        page->setWindowTitle(QStringLiteral("files page"));
        page->setAttribute(Qt::WA_TranslucentBackground, false);
        QPalette black = page->palette();
        black.setColor(QPalette::Window, Qt::black);
        page->setPalette(black);
        page->setAutoFillBackground(true);
        page->resize(820, 520);
        page->move(400, 100);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get(), TestSupport::eventBoundMs));
        // The pointer goes where Qt has the page's parts: once the window
        // manager has put the page there.
        EXPECT_TRUE(waitForWindowPlaced(*page)) << "the window manager never placed the page";
        EXPECT_TRUE(settle(*provider));
        waitFor([&] { return page->directoryContentOpacity() >= 1; }, TestSupport::eventBoundMs);
        return *page;
    }
    QPoint globalCentreOf(const QString &name)
    {
        for (const StagingFileItem &item : provider->filteredFiles())
            if (item.name == name)
                return page->gridArea()->viewport()->mapToGlobal(page->fileFrame(item)->center().toPoint());
        ADD_FAILURE() << name.toStdString();
        return {};
    }
    static void mouseTo(const QPoint &p)
    {
        xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
};

TEST_F(FilesPageX11Fixture, ClickingTheSearchFieldAndTypingFiltersTheGrid)
{
    file("apple.txt");
    file("banana.txt");
    file("cherry.txt");
    FilesGridView &p = showPage();
    ASSERT_EQ(provider->filteredFiles().size(), 3);
    QWidget *field = p.toolbar()->searchField();
    mouseTo(field->mapToGlobal(field->rect().center()));
    xdotool({"click", "1"});
    ASSERT_TRUE(waitFor([&] { return p.isSearchFocused() && p.toolbar()->searchLineEdit()->hasFocus(); }));
    xdotool({"type", "--delay", "40", "ban"});
    ASSERT_TRUE(waitFor([&] { return provider->searchText() == "ban"; }));
    ASSERT_EQ(provider->filteredFiles().size(), 1);
    EXPECT_EQ(provider->filteredFiles()[0].name, "banana.txt");
    xdotool({"key", "space"});
    EXPECT_TRUE(waitFor([&] { return provider->searchText() == "ban "; })) << "Space types into the field";
    EXPECT_FALSE(p.previewFile());
}

// Keeps the test display's server repeating held keys while it lives.
class ServerKeyRepeat {
public:
    ServerKeyRepeat()
    {
        xcb_connection_t *c = X11::connection();
        if (!c)
            return;
        xcb_get_keyboard_control_reply_t *reply =
            xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
        m_wasOff = reply && !reply->global_auto_repeat;
        std::free(reply);
        if (m_wasOff)
            set(c, XCB_AUTO_REPEAT_MODE_ON);
    }
    ~ServerKeyRepeat()
    {
        if (xcb_connection_t *c = X11::connection(); c && m_wasOff)
            set(c, XCB_AUTO_REPEAT_MODE_OFF);
    }
    ServerKeyRepeat(const ServerKeyRepeat &) = delete;
    ServerKeyRepeat &operator=(const ServerKeyRepeat &) = delete;

private:
    static void set(xcb_connection_t *c, quint32 mode)
    {
        std::free(xcb_request_check(c, xcb_change_keyboard_control_checked(c, XCB_KB_AUTO_REPEAT_MODE, &mode)));
    }
    bool m_wasOff = false;
};

// The Space presses and releases the page's window gets.
struct SpaceRecorder final : QObject {
    int presses = 0;
    int unflaggedRepeats = 0; // repeats Qt gave no repeat flag
    bool lastWasRelease = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space)
            return false;
        lastWasRelease = event->type() == QEvent::KeyRelease;
        if (!lastWasRelease) {
            if (presses > 0 && !key->isAutoRepeat())
                ++unflaggedRepeats;
            ++presses;
        }
        return false;
    }
};

// Asks the server to repeat held keys to this process as presses alone
// (XKB's detectable repeat) while it lives.
class DetectableKeyRepeat {
public:
    explicit DetectableKeyRepeat(bool on) : m_on(on)
    {
        if (on)
            set(true);
    }
    ~DetectableKeyRepeat()
    {
        if (m_on)
            set(false);
    }
    DetectableKeyRepeat(const DetectableKeyRepeat &) = delete;
    DetectableKeyRepeat &operator=(const DetectableKeyRepeat &) = delete;

private:
    static void set(bool on)
    {
        xcb_connection_t *c = X11::connection();
        if (!c)
            return;
        const quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        std::free(xcb_xkb_per_client_flags_reply(
            c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, on ? flag : 0, 0, 0, 0), nullptr));
    }
    bool m_on;
};

// Space held on the real server opens the preview once and leaves it open
// through all its repeats: a release and a press each (Qt flags many of
// them as repeats, not all), or presses alone under detectable repeat (Qt
// flags none). Letting go and pressing again closes it.
TEST_F(FilesPageX11Fixture, HoldingSpaceOpensThePreviewOnceAndANewPressClosesIt)
{
    ServerKeyRepeat repeating;
    file("a.txt", "held");
    FilesGridView &p = showPage();
    mouseTo(globalCentreOf("a.txt"));
    xdotool({"click", "1"});
    ASSERT_TRUE(waitFor([&] { return !p.selectedFileIDs().isEmpty() && p.isActiveWindow(); }));
    QList<bool> shown;
    QObject::connect(&p, &FilesGridView::previewFileChanged, &p, [&] { shown << p.previewFile().has_value(); });
    for (const bool detectable : {false, true}) {
        SCOPED_TRACE(detectable ? "presses alone" : "release and press pairs");
        DetectableKeyRepeat mode(detectable);
        shown.clear();
        SpaceRecorder recorder;
        p.windowHandle()->installEventFilter(&recorder);
        xdotool({"keydown", "space"});
        // The server repeats every 40 ms after 660 ms.
        const bool repeated = waitFor([&] { return recorder.presses >= 25; });
        xdotool({"keyup", "space"});
        ASSERT_TRUE(repeated) << "the server did not repeat the held key";
        EXPECT_EQ(shown, QList<bool>{true}) << recorder.unflaggedRepeats << " of " << recorder.presses - 1
                                            << " repeats came without Qt's repeat flag";
        EXPECT_TRUE(p.previewFile());

        xdotool({"key", "space"});
        EXPECT_TRUE(waitFor([&] { return !p.previewFile(); })) << "a new press did not close the preview";
        EXPECT_TRUE(waitFor([&] { return recorder.lastWasRelease; }));
        EXPECT_EQ(shown, (QList<bool>{true, false}));
        p.windowHandle()->removeEventFilter(&recorder);
        p.setPreviewFile(std::nullopt);
    }
}

TEST_F(FilesPageX11Fixture, ARealDragOutDeliversACopyToAnotherApplication)
{
    file("report.txt", "report body");
    FilesGridView &p = showPage();
    target = std::make_unique<QProcess>();
    target->start(QStringLiteral(TARROWIN_DROP_TARGET_HELPER), {QStringLiteral("40"), QStringLiteral("200")});
    QPoint targetAt;
    ASSERT_TRUE(waitFor([&] {
        const QByteArray line = target->canReadLine() ? target->readLine() : QByteArray();
        if (!line.startsWith("ready"))
            return false;
        const QList<QByteArray> parts = line.trimmed().split(' ');
        targetAt = QPoint(parts.value(1).toInt(), parts.value(2).toInt());
        return true;
    }));
    const QPoint from = globalCentreOf("report.txt");
    const QPoint to = targetAt + QPoint(150, 150);
    QList<bool> told;
    p.externalDragController().onDragStateChanged = [&](bool on, std::optional<QString>) { told << on; };
    mouseTo(from);
    xdotool({"mousedown", "1"});
    // The rest runs while the drag's own loop runs.
    QString script;
    for (int i = 1; i <= 12; ++i) {
        const QPoint step = from + (to - from) * i / 12;
        script += QString("xdotool mousemove %1 %2; sleep 0.05; ").arg(step.x()).arg(step.y());
    }
    script += QString("sleep 0.3; xdotool mousemove %1 %2; sleep 0.3; xdotool mouseup 1").arg(to.x() + 3).arg(to.y());
    // The test's own (its xdotool too): ended with the test, never left to
    // move the pointer during a later one.
    GroupProcess pointer;
    pointer.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    QByteArray received;
    ASSERT_TRUE(waitFor(
        [&] {
            received += target->readAllStandardOutput();
            return received.contains("action");
        }, TestSupport::eventBoundMs))
        << received.constData();
    EXPECT_TRUE(received.contains(QByteArray("urls ").append(QUrl::fromLocalFile(root + "/report.txt").toEncoded())))
        << received.constData();
    EXPECT_TRUE(received.contains(QByteArray("internal ").append((root + "/report.txt").toUtf8()))) << received.constData();
    EXPECT_TRUE(QFileInfo::exists(root + "/report.txt")) << "the shelf file stays";
    EXPECT_TRUE(waitFor([&] { return told == QList<bool>{true, false}; }));
    EXPECT_FALSE(p.drag().isDraggingFile());
    EXPECT_FALSE(p.externalDragController().isDragging());
    EXPECT_TRUE(waitFor([&] { return pointer.state() == QProcess::NotRunning; })) << "the pointer's moves ended";
}

TEST_F(FilesPageX11Fixture, DoubleClicksOpenTheDefaultApplicationOrReportFailure)
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(data.isEmpty());
    const QString log = data + "/opened.log";
    const QString script = data + "/record-open.sh";
    TestSupport::writeFile(script, QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(log).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestSupport::writeFile(data + "/applications/recorder.desktop",
                           QString("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 %f\n"
                                   "MimeType=text/plain;\n")
                               .arg(script)
                               .toUtf8());
    TestSupport::writeFile(config + "/mimeapps.list", "[Default Applications]\ntext/plain=recorder.desktop\n");
    file("notes.txt", "plain text");
    file("mystery.zzqq", QByteArray("\x00\x9f\x13\x37", 4));
    FilesGridView &p = showPage();
    // Text files preview in the card; opening in the default application is
    // the card's button and the double click on types without a preview.
    mouseTo(globalCentreOf("mystery.zzqq"));
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(waitFor([&] { return !alerts.shown.isEmpty(); }, TestSupport::eventBoundMs));
    EXPECT_EQ(alerts.shown[0].informativeText, "无法打开“mystery.zzqq”。");
    p.openInWorkspace(*[&] {
        for (const StagingFileItem &item : provider->filteredFiles())
            if (item.name == "notes.txt")
                return std::optional<StagingFileItem>(item);
        return std::optional<StagingFileItem>();
    }());
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(log); }, TestSupport::eventBoundMs));
    EXPECT_TRUE(waitFor([&] { return TestSupport::readFile(log).contains("notes.txt"); }));
    EXPECT_EQ(alerts.shown.size(), 1) << "an opened file reports nothing";
}

TEST_F(FilesPageX11Fixture, AConfirmedTrashMovesTheFileIntoTheDesktopsTrash)
{
    file("old.txt", "old");
    FilesGridView &p = showPage();
    alerts.confirms = true;
    for (const StagingFileItem &item : provider->filteredFiles())
        if (item.name == "old.txt")
            p.requestTrash(item);
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(root + "/old.txt"); }, TestSupport::eventBoundMs));
    const QString trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files";
    EXPECT_TRUE(QFileInfo::exists(trashFiles + "/old.txt"));
    EXPECT_TRUE(waitFor([&] { return provider->filteredFiles().isEmpty(); }));
}

// Picked from a cell's menu with the right button, "移到回收站…" shows in
// the destructive colour on screen, and so does the confirm button of the
// desktop's message box it opens; cancelled, the file stays.
TEST_F(FilesPageX11Fixture, TheTrashItemAndItsConfirmButtonShowInTheDestructiveColour)
{
    Theme::instance(); // gives Qt's menus and message boxes the application's scheme
    const std::unique_ptr<AlertPresenter> desktopAlerts = AlertPresenter::create();
    pageAlerts = desktopAlerts.get();
    file("old.txt", "old");
    showPage();
    // Red ink: pixels far redder than they are green or blue.
    const auto redInk = [](const QImage &shot, const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += c.red() - std::max(c.green(), c.blue()) > 70 ? 1 : 0;
            }
        return n;
    };

    mouseTo(globalCentreOf("old.txt"));
    xdotool({"click", "3"});
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction *trash = nullptr, *remove = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == QString::fromUtf8("移到回收站…"))
            trash = action;
        else if (action->text() == QString::fromUtf8("从列表移除"))
            remove = action;
    }
    ASSERT_TRUE(trash && remove);
    const QImage menuShot = grabSettledScreenArea(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size()));
    menuShot.save(TestSupport::outputDirectory("shelf") + "/files_page_trash_menu.png");
    EXPECT_GT(redInk(menuShot, menu->actionGeometry(trash)), 15) << "the trash item's title";
    EXPECT_EQ(redInk(menuShot, menu->actionGeometry(remove)), 0);

    // The alert runs its own loop: it is looked at once it shows, then
    // dismissed with Escape.
    AlertWatch watch;
    std::optional<int> confirmInk, cancelInk;
    watch.onShown = [&](QMessageBox *box) {
        QAbstractButton *confirm = nullptr, *cancel = nullptr;
        for (QAbstractButton *button : box->buttons())
            (button->text() == QString::fromUtf8("取消") ? cancel : confirm) = button;
        if (confirm && cancel && QTest::qWaitForWindowExposed(box, TestSupport::eventBoundMs)) {
            const QImage shot = grabSettledScreenArea(QRect(box->mapToGlobal(QPoint(0, 0)), box->size()));
            shot.save(TestSupport::outputDirectory("shelf") + "/files_page_trash_alert.png");
            const auto onBox = [box](QWidget *button) { return QRect(button->mapTo(box, QPoint(0, 0)), button->size()); };
            confirmInk = redInk(shot, onBox(confirm));
            cancelInk = redInk(shot, onBox(cancel));
        }
        xdotool({"key", "Escape"});
    };
    mouseTo(menu->mapToGlobal(menu->actionGeometry(trash).center()));
    xdotool({"click", "1"});
    const bool answered = waitFor([&] { return confirmInk.has_value() && !QApplication::activeModalWidget(); });
    ASSERT_TRUE(answered) << "the alert did not show or did not go";
    EXPECT_GT(*confirmInk, 15) << "the confirm button's title";
    EXPECT_EQ(*cancelInk, 0);
    EXPECT_TRUE(QFileInfo::exists(root + "/old.txt")) << "cancelled";
}

} // namespace
