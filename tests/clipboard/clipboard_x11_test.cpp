// The clipboard history on a real X server: other clients (xclip and a
// helper process) copy, the store records; records written back are read
// by xclip.

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "clipboard/ClipboardCopyBack.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/AppIdentity.h"
#include "foundation/UserDefaults.h"
#include "platform/SystemClipboard.h"
#include "platform/linux/QtSystemClipboard.h"
#include "platform/linux/X11FrontApplicationSource.h"
#include "platform/linux/X11SelectionReader.h"
#include "platform/x11_test_support.h"
#include "store_support.h"
#include "support/GroupProcess.h"
#include "support/TestSupport.h"

namespace {

using Types = QList<std::pair<QString, QByteArray>>;

struct X11Clipboard {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<SystemClipboard> clipboard;
    X11FrontApplicationSource front;
    std::unique_ptr<ClipboardStore> store;
    std::vector<std::unique_ptr<QProcess>> helpers;
    int files = 0;
    // The clipboard's change count before the test's last copy.
    qint64 changesBefore = 0;

    // `ownerTimeoutMs`: how long a read waits for each answer of an owner
    // (by default the application's).
    explicit X11Clipboard(bool ignoreConcealed = true, std::optional<int> ownerTimeoutMs = std::nullopt)
        : clipboard(ownerTimeoutMs ? std::make_unique<QtSystemClipboard>(nullptr, *ownerTimeoutMs)
                                   : SystemClipboard::create())
    {
        ClipboardPreferences preferences;
        preferences.ignoreConcealedContent = ignoreConcealed;
        defaults.setData(ClipboardPreferences::defaultsKey, preferences.toJson());
        store = std::make_unique<ClipboardStore>(dir.filePath(QStringLiteral("ClipboardHistory")), defaults,
                                                 ClipboardStore::Services{clipboard.get(), &front, nullptr, nullptr});
        store->start();
        changesBefore = clipboard->changeCount();
    }
    ~X11Clipboard()
    {
        if (store)
            store->stop();
        // The last copying client lets go when the clipboard changes hands.
        copy({{"text/plain", "done"}});
        for (auto &helper : helpers) {
            helper->closeWriteChannel();
            helper->waitForFinished(TestSupport::eventBoundMs);
        }
    }

    QString file(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(++files));
        TestSupport::writeFile(path, bytes);
        return path;
    }

    // Another client copies these types; waits until it owns the clipboard.
    void copy(const Types &types)
    {
        QStringList args;
        for (const auto &[type, bytes] : types)
            args << type << file(bytes);
        // A test may have let its clipboard go already.
        if (clipboard)
            changesBefore = clipboard->changeCount();
        auto helper = std::make_unique<QProcess>();
        helper->start(QStringLiteral(TARROWIN_CLIPBOARD_SOURCE_HELPER), args);
        ASSERT_TRUE(helper->waitForReadyRead(TestSupport::eventBoundMs));
        ASSERT_EQ(helper->readLine().trimmed(), QByteArray("ready"));
        helpers.push_back(std::move(helper));
    }

    // xclip copies one type.
    void xclip(const QString &type, const QByteArray &bytes)
    {
        if (clipboard)
            changesBefore = clipboard->changeCount();
        run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-i", file(bytes)});
    }

    // Runs a client while this process keeps serving the clipboard.
    QByteArray run(const QString &program, const QStringList &args)
    {
        QProcess process;
        process.start(program, args);
        EXPECT_TRUE(QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, TestSupport::eventBoundMs));
        return process.readAllStandardOutput();
    }
    QByteArray paste(const QString &type) { return run("xclip", {"-selection", "clipboard", "-o", "-t", type}); }

    // Waits until the store holds `count` records.
    bool recorded(qsizetype count)
    {
        return QTest::qWaitFor(
            [this, count] {
                store->waitForBackgroundWork();
                return store->items().size() == count;
            }, TestSupport::eventBoundMs);
    }
    // Waits until the store is done with the change the last copy made
    // (read, and recorded or skipped), then checks the store holds `count`
    // records.
    bool stays(qsizetype count)
    {
        const bool settled = QTest::qWaitFor(
            [this] { return clipboard->changeCount() > changesBefore && store->hasSettledLatestChange(); },
            TestSupport::eventBoundMs);
        EXPECT_TRUE(settled) << "the store never took the copy in";
        store->waitForBackgroundWork();
        return settled && store->items().size() == count;
    }
    const ClipboardItem &first() const { return store->items().first(); }
};

// The clipboard read as a patient client reads it: on a thread of its own,
// asking again when a request goes unanswered (an owner serving one client
// at a time drops the others, and `xclip -o` would then wait for ever),
// while this thread goes on serving its events.
X11SelectionReader::Result patientRead(const char *target, qsizetype maxBytes)
{
    X11SelectionReader::Result result;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        X11SelectionReader check("CLIPBOARD", -1, TestSupport::eventBoundMs / X11SelectionReader::waitsPerRead);
        result = check.read(target, maxBytes);
        done = true;
    });
    const bool ended = QTest::qWaitFor([&done] { return done.load(); }, 2 * TestSupport::eventBoundMs);
    reader.join();
    EXPECT_TRUE(ended);
    return result;
}

TEST(ClipboardX11, CaptureCases)
{
    const QByteArray png = pngBytes(12, 8);
    const QByteArray rtf = R"({\rtf1\ansi\ansicpg1252{\fonttbl\f0 Helvetica;}\f0 caf\'e9 from RTF})";
    X11Clipboard c;

    c.xclip("UTF8_STRING", "same");
    ASSERT_TRUE(c.recorded(1));
    const ClipboardItem same = c.first();
    ASSERT_TRUE(c.store->togglePin(same.id).success);
    c.xclip("UTF8_STRING", "other");
    ASSERT_TRUE(c.recorded(2));
    c.xclip("UTF8_STRING", "same");
    ASSERT_TRUE(c.stays(2));
    EXPECT_EQ(c.first().id, same.id);
    EXPECT_TRUE(c.first().isPinned);
    EXPECT_EQ(c.store->activeClipboardItemID(), same.id);

    c.copy({{"text/plain", "with a picture"}, {"image/png", png}});
    ASSERT_TRUE(c.recorded(3));
    EXPECT_EQ(c.store->items().at(1).textContent, QStringLiteral("with a picture"));

    c.xclip("image/png", png);
    ASSERT_TRUE(c.recorded(4));
    EXPECT_EQ(c.store->items().at(1).kind, ClipboardItemKind::image);
    EXPECT_EQ(c.store->items().at(1).imageDimensionsText(), QStringLiteral("12 × 8"));

    c.copy({{"image/png", png}, {"text/rtf", rtf}});
    ASSERT_TRUE(c.recorded(5));
    EXPECT_EQ(c.store->items().at(1).textContent, QStringLiteral("café from RTF"));

    c.xclip("text/html", "<p>a&amp;lt;b</p>");
    ASSERT_TRUE(c.recorded(6));
    EXPECT_EQ(c.store->items().at(1).textContent, QStringLiteral("a<b"));

    c.copy({{"text/plain", "big rich text"}, {"text/rtf", QByteArray(3'000'000, 'r')}});
    ASSERT_TRUE(c.recorded(7));
    EXPECT_EQ(c.store->items().at(1).textContent, QStringLiteral("big rich text"));
    EXPECT_TRUE(c.store->items().at(1).formatBadges().isEmpty());

    const QByteArray longText = QString(150000, QChar(0x5B57)).toUtf8();
    c.xclip("UTF8_STRING", longText);
    ASSERT_TRUE(c.recorded(8));
    EXPECT_EQ(c.store->items().at(1).textContent->size(), 100000);
    c.xclip("UTF8_STRING", longText);
    ASSERT_TRUE(c.stays(8));

    c.xclip("text/uri-list", "file:///tmp/one\r\nfile:///tmp/two\r\n");
    ASSERT_TRUE(c.recorded(9));
    c.xclip("text/uri-list", "file:///tmp/one\r\nfile:///tmp/two\r\n");
    ASSERT_TRUE(c.stays(9));
    c.xclip("text/uri-list", "file:///tmp/two\r\nfile:///tmp/one\r\n");
    ASSERT_TRUE(c.recorded(10));
    EXPECT_EQ(c.store->items().at(1).filePaths, (QStringList{"/tmp/two", "/tmp/one"}));
}

// A text far longer than the history keeps (sent in INCR chunks): only its
// beginning is taken over, the record says it was cut, and the copying
// client is left free (the rest of its transfer was taken, not dropped).
TEST(ClipboardX11, AHugeTextIsCutWhileItIsRead)
{
    X11Clipboard c;
    QByteArray huge;
    huge.reserve(24'000'000);
    while (huge.size() < 24'000'000)
        huge += "line of a very long log \xe5\xad\x97\n";
    c.xclip("UTF8_STRING", huge);
    ASSERT_TRUE(c.recorded(1));
    const ClipboardItem &item = c.first();
    EXPECT_TRUE(item.isTextCut);
    EXPECT_EQ(item.textContent->size(), 100000);
    EXPECT_TRUE(huge.startsWith(item.textContent->toUtf8()));
    EXPECT_EQ(c.paste("UTF8_STRING").size(), huge.size());
    c.xclip("UTF8_STRING", "after");
    ASSERT_TRUE(c.recorded(2));
    EXPECT_FALSE(c.first().isTextCut);
}

// An owner that answers UTF8_STRING only after the reader gave up (it was
// busy for seconds) sends, as xclip does, UTF-8 for STRING too: the
// Chinese text arrives intact, not read as Latin-1.
TEST(ClipboardX11, ASlowOwnersUtf8TextArrivesIntact)
{
    X11Clipboard c;
    const QByteArray chinese = "剪贴板里的中文：你好，世界 ✓ — ünïcödé";
    QProcess owner;
    owner.start(QStringLiteral(TARROWIN_CLIPBOARD_SLOW_OWNER_HELPER), {c.file(chinese)});
    ASSERT_TRUE(owner.waitForReadyRead(TestSupport::eventBoundMs));
    ASSERT_EQ(owner.readLine().trimmed(), QByteArray("ready"));
    // The reader waits out its time for the held answer, then asks again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&c] {
            c.store->waitForBackgroundWork();
            return c.store->items().size() == 1;
        },
        TestSupport::eventBoundMs));
    EXPECT_EQ(c.first().textContent, QString::fromUtf8(chinese));
    EXPECT_FALSE(c.first().isTextCut);
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&owner, &said] {
            said += owner.readAll();
            return said.contains("late");
        },
        TestSupport::eventBoundMs))
        << "the answer was held back until the reader asked again: " << said.toStdString();
    EXPECT_TRUE(said.contains("held"));
    owner.closeWriteChannel();
    c.copy({{"text/plain", "done"}});
    EXPECT_TRUE(owner.waitForFinished(TestSupport::eventBoundMs));
}

TEST(ClipboardX11, PrivateCopiesAreSkippedOnlyWhileTheOptionIsOn)
{
    // KeePassXC in front: a window whose class names its desktop entry.
    const QString applications = AppIdentity::xdgDataHome() + "/applications";
    TestSupport::writeFile(applications + "/org.keepassxc.KeePassXC.desktop",
                           "[Desktop Entry]\nType=Application\nName=KeePassXC\nExec=keepassxc\n"
                           "StartupWMClass=keepassxc\n");
    for (const bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "option on" : "option off");
        X11Clipboard c(ignore);
        qsizetype expected = 0;
        const auto check = [&] {
            if (!ignore)
                ++expected;
            return ignore ? c.stays(expected) : c.recorded(expected);
        };
        c.copy({{"text/plain", "pw1"}, {"x-kde-passwordManagerHint", "secret"}});
        EXPECT_TRUE(check());
        c.copy({{"text/plain", "pw2"}, {"org.nspasteboard.ConcealedType", ""}});
        EXPECT_TRUE(check());
        c.copy({{"text/plain", "pw3"}, {"com.example.MyTransientFlag", "1"}});
        EXPECT_TRUE(check());
        {
            const OtherProcess passwordManager;
            x11test::ForeignWindow window(QRect(100, 100, 200, 120), passwordManager.pid());
            x11test::run("xdotool", {"set_window", "--classname", "keepassxc", "--class", "keepassxc",
                                     QString::number(window.id())});
            window.activate();
            ASSERT_TRUE(x11test::waitFor([&window] {
                return X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW").value(0) == window.id();
            }));
            ASSERT_EQ(c.front.frontApplication().value_or(FrontApplication{}).identifier,
                      QStringLiteral("org.keepassxc.KeePassXC"));
            c.copy({{"text/plain", "pw4"}});
            EXPECT_TRUE(check());
        }
    }
}

TEST(ClipboardX11, AnOwnWriteStepsTheChangeCountOnceAndIsNotRecorded)
{
    X11Clipboard c;
    c.xclip("UTF8_STRING", "first");
    ASSERT_TRUE(c.recorded(1));
    c.xclip("UTF8_STRING", "second");
    ASSERT_TRUE(c.recorded(2));
    const qint64 before = c.clipboard->changeCount();
    ASSERT_TRUE(c.store->copyToClipboard(c.store->items().at(1)).success);
    ASSERT_TRUE(x11test::waitFor([&] { return c.clipboard->changeCount() >= before + 1; }));
    EXPECT_TRUE(c.stays(2));
    EXPECT_EQ(c.clipboard->changeCount(), before + 1);
    EXPECT_EQ(c.paste("UTF8_STRING"), QByteArray("first"));
    EXPECT_TRUE(c.stays(2));
    EXPECT_EQ(c.store->activeClipboardItemID(), c.store->items().at(1).id);
}

TEST(ClipboardX11, RecordsWrittenBackAreReadOnlyWhenPasted)
{
    X11Clipboard c;
    c.xclip("image/png", pngBytes(9, 7));
    ASSERT_TRUE(c.recorded(1));
    const ClipboardItem image = c.first();
    const QString path = c.store->imagesDirectory() + "/" + *image.imageFileName;
    ASSERT_TRUE(c.store->copyToClipboard(image).success);
    // Nothing is read or encoded by the copy itself: the picture is read
    // when a paste asks for it. Checked before any client could ask (no
    // event is handled until the first paste below), so a client that
    // reads the clipboard as soon as it changes hands cannot race it.
    auto *offered = qobject_cast<const ClipboardLazyMimeData *>(QGuiApplication::clipboard()->mimeData());
    ASSERT_TRUE(offered);
    EXPECT_FALSE(offered->isTiffStarted());
    const QByteArray replaced = pngBytes(5, 5);
    TestSupport::writeFile(path, replaced);
    const QByteArray targets = c.paste("TARGETS");
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/tiff")) << targets.toStdString();
    EXPECT_EQ(c.paste("image/png"), replaced);
    EXPECT_EQ(QImage::fromData(c.paste("image/tiff"), "TIFF").size(), QSize(5, 5));

    // Deleting it while the clipboard may still paste it defers the file.
    c.store->deleteItem(image.id);
    c.store->waitForBackgroundWork();
    EXPECT_TRUE(QFileInfo::exists(path));
    c.xclip("UTF8_STRING", "another client");
    ASSERT_TRUE(c.recorded(1));
    c.store->waitForBackgroundWork();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ClipboardX11, RichTextWithoutItsHtmlFileOffersRtfAndText)
{
    X11Clipboard c;
    c.copy({{"text/plain", "rich"}, {"text/rtf", "{\\rtf1 rich}"}, {"text/html", "<b>rich</b>"}});
    ASSERT_TRUE(c.recorded(1));
    const ClipboardItem item = c.first();
    QFile::remove(c.store->representationsDirectory() + "/" + *item.htmlFileName);
    ASSERT_TRUE(c.store->copyToClipboard(item).success);
    const QByteArray targets = c.paste("TARGETS");
    EXPECT_TRUE(targets.contains("text/rtf"));
    EXPECT_FALSE(targets.contains("text/html"));
    EXPECT_EQ(c.paste("text/rtf"), QByteArray("{\\rtf1 rich}"));
    EXPECT_EQ(c.paste("UTF8_STRING"), QByteArray("rich"));
}

} // namespace

namespace {

// A process owning the clipboard with a record written back quits while a
// clipboard manager runs: the manager keeps the picture.
TEST(ClipboardX11, AClipboardManagerKeepsTheLastRecordAfterQuitting)
{
    QTemporaryDir dir;
    QProcess manager;
    manager.start(QStringLiteral(TARROWIN_CLIPBOARD_MANAGER_HELPER));
    ASSERT_TRUE(manager.waitForReadyRead(TestSupport::eventBoundMs));
    ASSERT_EQ(manager.readLine().trimmed(), QByteArray("ready"));

    QProcess history;
    history.start(QStringLiteral(TARROWIN_CLIPBOARD_STORE_HELPER), {dir.path()});
    ASSERT_TRUE(history.waitForReadyRead(TestSupport::eventBoundMs));
    ASSERT_EQ(history.readLine().trimmed(), QByteArray("started"));

    const QString png = dir.filePath(QStringLiteral("copied.png"));
    TestSupport::writeFile(png, pngBytes(6, 4));
    QProcess::execute(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-i", png});
    history.write("copy\n");
    ASSERT_TRUE(history.waitForReadyRead(TestSupport::eventBoundMs));
    ASSERT_EQ(history.readLine().trimmed(), QByteArray("owner 1"));
    const QStringList stored = QDir(dir.filePath("ClipboardHistory/images")).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    const QByteArray picture = TestSupport::readFile(dir.filePath("ClipboardHistory/images/" + stored.first()));

    history.write("quit\n");
    ASSERT_TRUE(history.waitForFinished(TestSupport::eventBoundMs));
    ASSERT_TRUE(manager.waitForReadyRead(TestSupport::eventBoundMs));
    EXPECT_EQ(manager.readLine().trimmed(), "saved " + QByteArray::number(picture.size()));

    QProcess paste;
    paste.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", "image/png"});
    ASSERT_TRUE(paste.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(paste.readAllStandardOutput(), picture);

    // Another client takes the clipboard and goes: the manager lets go too,
    // and no client is left behind.
    QProcess last;
    last.start(QStringLiteral(TARROWIN_CLIPBOARD_SOURCE_HELPER), {"text/plain", png});
    ASSERT_TRUE(last.waitForReadyRead(TestSupport::eventBoundMs));
    EXPECT_TRUE(manager.waitForFinished(TestSupport::eventBoundMs));
    last.closeWriteChannel();
    EXPECT_TRUE(last.waitForFinished(TestSupport::eventBoundMs));
}

} // namespace

namespace {

// Reads wait this long for each answer of a held owner: far longer than any
// test holds one, so only the test's release (or a cancellation) ends a wait.
constexpr int patientOwnerTimeoutMs = 600'000;

// An owner (clipboard_held_owner_helper) that answers when the test lets it.
struct HeldOwner {
    QProcess process;
    QByteArray said;

    HeldOwner(X11Clipboard &c, const char *mode, const Types &targets)
    {
        QStringList args{QString::fromLatin1(mode)};
        for (const auto &[target, bytes] : targets)
            args << target << c.file(bytes);
        process.start(QStringLiteral(TARROWIN_CLIPBOARD_HELD_OWNER_HELPER), args);
        EXPECT_TRUE(says("ready"));
    }
    ~HeldOwner()
    {
        process.closeWriteChannel();
        process.waitForFinished(TestSupport::eventBoundMs);
    }
    // Handles events until the owner has said `line`.
    bool says(const QByteArray &line)
    {
        const bool heard = QTest::qWaitFor(
            [this, &line] {
                said += process.readAllStandardOutput();
                return said.contains(QByteArray(line + "\n"));
            },
            TestSupport::eventBoundMs);
        EXPECT_TRUE(heard) << "the owner said: " << said.toStdString();
        return heard;
    }
    void tell(const QByteArray &line) { process.write(QByteArray(line + "\n")); }
};

// Whether a call queued now runs while the test handles events.
bool queuedCallRuns()
{
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, TestSupport::eventBoundMs);
}

// The threads this process started without a name, as std::thread starts
// them (the main thread among them): Qt and GLib name theirs, and may start
// or end one at any time (the shared pool, D-Bus).
qsizetype threadsOfThisProcess()
{
    const QByteArray own = TestSupport::readFile(QStringLiteral("/proc/self/comm"));
    qsizetype count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (TestSupport::readFile(tasks.filePath(task + QStringLiteral("/comm"))) == own)
            ++count;
    return count;
}

// An owner that holds its answers (TARGETS first) holds only the read of its
// copy: the main thread goes on handling events, a newer copy is recorded at
// once, and after the release the held copy arrives whole.
TEST(ClipboardX11, AnOwnerHoldingItsAnswersNeverHoldsTheMainThread)
{
    X11Clipboard c(true, patientOwnerTimeoutMs);
    {
        HeldOwner owner(c, "hold", {{"UTF8_STRING", "held text"}, {"text/html", "<b>held</b> text"}});
        ASSERT_TRUE(owner.says("asked TARGETS"));
        EXPECT_TRUE(queuedCallRuns());
        EXPECT_TRUE(c.store->items().isEmpty());
        owner.tell("release");
        ASSERT_TRUE(owner.says("served text/html"));
        ASSERT_TRUE(c.recorded(1));
        const ClipboardItem item = c.first();
        EXPECT_EQ(item.textContent, QStringLiteral("held text"));
        ASSERT_TRUE(item.htmlFileName);
        EXPECT_EQ(TestSupport::readFile(c.store->representationsDirectory() + "/" + *item.htmlFileName),
                  QByteArray("<b>held</b> text"));
    }

    // Another copy while an owner holds: it supersedes the held one.
    HeldOwner stale(c, "hold", {{"UTF8_STRING", "stale"}});
    ASSERT_TRUE(stale.says("asked TARGETS"));
    c.xclip("UTF8_STRING", "newer");
    ASSERT_TRUE(c.recorded(2));
    EXPECT_EQ(c.first().textContent, QStringLiteral("newer"));
    ASSERT_TRUE(stale.says("cleared"));
    stale.tell("release");
    ASSERT_TRUE(stale.says("served TARGETS"));
    c.xclip("UTF8_STRING", "after");
    ASSERT_TRUE(c.recorded(3));
    EXPECT_EQ(texts(c.store->items()), (QStringList{"after", "newer", "held text"}))
        << "the superseded copy's late answers are dropped";
}

// An owner that lists a password manager's hint but refuses to give it is
// concealing: its copy is skipped while the option is on.
TEST(ClipboardX11, AListedPasswordHintThatIsRefusedConceals)
{
    for (const bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "option on" : "option off");
        X11Clipboard c(ignore);
        HeldOwner owner(c, "serve", {{"UTF8_STRING", "pw"}, {"!x-kde-passwordManagerHint", ""}});
        if (ignore) {
            ASSERT_TRUE(owner.says("served x-kde-passwordManagerHint"));
            EXPECT_TRUE(c.stays(0));
        } else {
            ASSERT_TRUE(c.recorded(1));
            EXPECT_EQ(c.first().textContent, QStringLiteral("pw"));
        }
    }
}

// A noisy picture of `width` × `height` pixels as PNG (it compresses little).
QByteArray noisePng(int width, int height, QImage *picture = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator noise(82);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (noise.generate() & 0xffffffu);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (picture)
        *picture = image;
    return png;
}

// xclip serves one client at a time: while it sends a large copy to another
// reader in INCR chunks it drops every other request unanswered. The
// history's read, dropped while another client reads the picture, is asked
// again once that client is done, and the picture is stored whole.
TEST(ClipboardX11, APictureCopiedWhileAnotherClientReadsItIsStored)
{
    X11Clipboard c; // the application's wait for an owner
    QImage picture;
    const QByteArray png = noisePng(1200, 900, &picture);
    ASSERT_GT(png.size(), 3'000'000);
    // The copy is seen only when the test asks, once the other reader is
    // under way.
    c.store->stop();
    c.xclip("image/png", png);
    // xclip's first process ends before the one it leaves behind owns the
    // clipboard.
    ASSERT_TRUE(QTest::qWaitFor([&c] { return c.paste("TARGETS").contains("image/png"); }, TestSupport::eventBoundMs));
    QProcess reader;
    reader.start(QStringLiteral(TARROWIN_CLIPBOARD_HELD_READER_HELPER), {"image/png"});
    QByteArray said;
    const auto readerSays = [&reader, &said](const QByteArray &line) {
        return QTest::qWaitFor(
            [&] {
                said += reader.readAllStandardOutput();
                return said.contains(line);
            },
            TestSupport::eventBoundMs);
    };
    ASSERT_TRUE(readerSays("stalled\n")) << said.toStdString();

    const int timedOut = X11SelectionReader::timedOutWaits();
    c.store->syncNow();
    // The history's request went unanswered: xclip is busy with the reader.
    ASSERT_TRUE(QTest::qWaitFor([timedOut] { return X11SelectionReader::timedOutWaits() > timedOut; },
                                TestSupport::eventBoundMs));
    EXPECT_TRUE(c.store->items().isEmpty());
    reader.write("release\n");
    ASSERT_TRUE(readerSays("read " + QByteArray::number(png.size()) + "\n")) << said.toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&reader] { return reader.state() == QProcess::NotRunning; }, TestSupport::eventBoundMs));

    ASSERT_TRUE(c.recorded(1));
    const ClipboardItem item = c.first();
    ASSERT_EQ(item.kind, ClipboardItemKind::image);
    const QImage stored(c.store->imagesDirectory() + "/" + *item.imageFileName);
    EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), picture);
    // xclip still holds the copy and serves it.
    EXPECT_EQ(c.paste("image/png"), png);
}

// xclip serves one client at a time. While another client keeps it busy
// with a big picture for longer than a read waits (a transfer held open, or
// `xclip -o` run again and again), the history's read gives up; the same
// copy is read again later, and once the other client is done the picture
// is stored, while xclip still holds it.
TEST(ClipboardX11, APictureWhoseOwnerKeptBusyPastTheReadsWaitsIsStoredOnceItIsFree)
{
    for (const bool heldOpen : {true, false}) {
        SCOPED_TRACE(heldOpen ? "a transfer held open" : "xclip -o again and again");
        VirtualScheduler clock; // the reads' retries
        X11Clipboard c(true, 300); // a read waits six times 0.3 s
        QImage picture;
        const QByteArray png = noisePng(1600, 1200, &picture);
        ASSERT_GT(png.size(), 4'000'000);
        // The copy is seen only when the test asks, once the other reader
        // is under way.
        c.store->stop();
        // In the foreground (-quiet): this process is xclip, and what it says
        // when it ends is kept.
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", c.file(png)});
        ASSERT_TRUE(QTest::qWaitFor([&c] { return c.paste("TARGETS").contains("image/png"); },
                                    TestSupport::eventBoundMs));
        // Its own process group: a command of the loop below ends with it.
        GroupProcess reader;
        QByteArray said;
        const QString stopFile = c.dir.filePath(QStringLiteral("stop-reading"));
        if (heldOpen) {
            reader.start(QStringLiteral(TARROWIN_CLIPBOARD_HELD_READER_HELPER), {"image/png"});
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    said += reader.readAllStandardOutput();
                    return said.contains("stalled\n");
                },
                TestSupport::eventBoundMs))
                << said.toStdString();
        } else {
            // Reads until told to stop, never starting one after that.
            reader.start(QStringLiteral("bash"),
                         {"-c",
                          "while [ ! -e \"$1\" ] && xclip -selection clipboard -o -t image/png > /dev/null; do :; done",
                          "bash", stopFile});
            ASSERT_TRUE(reader.waitForStarted(TestSupport::eventBoundMs));
        }

        const int gaveUp = X11SelectionReader::busyOwnerReads();
        c.store->syncNow();
        // The history's read gave up on xclip, busy with the other reader
        // (or, between two of its reads, was served).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(0.05);
                return X11SelectionReader::busyOwnerReads() > gaveUp || !c.store->items().isEmpty();
            },
            TestSupport::eventBoundMs));
        if (heldOpen) {
            EXPECT_TRUE(c.store->items().isEmpty());
            reader.write("release\n");
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    said += reader.readAllStandardOutput();
                    return said.contains(QByteArray("read " + QByteArray::number(png.size()) + "\n"));
                },
                TestSupport::eventBoundMs))
                << said.toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&reader] { return reader.state() == QProcess::NotRunning; },
                                        TestSupport::eventBoundMs));
        } else {
            // No new read starts; the one under way is not cut short: xclip
            // ends when the client it sends to goes away halfway (BadWindow).
            // Its request may also have been dropped while xclip served the
            // history, and then it waits for ever, harmless: the loop is not
            // waited for, and its group ends with the test.
            TestSupport::writeFile(stopFile, {});
        }

        // Stored: the store says so, on the clock of its retries.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                clock.advance(0.05);
                return c.store->items().size() == 1;
            },
            TestSupport::eventBoundMs));
        c.store->waitForBackgroundWork();
        const ClipboardItem item = c.first();
        ASSERT_EQ(item.kind, ClipboardItemKind::image);
        const QImage stored(c.store->imagesDirectory() + "/" + *item.imageFileName);
        EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), picture);
        // xclip still holds the copy (read by a client that asks again:
        // `xclip -o` would wait for ever on a request dropped while the
        // loop's last read was being served). While xclip sends a copy in
        // chunks it takes a deleted property on any window it ever sent to
        // as the go-ahead for the next chunk: a window of the loop's reads
        // still deleting what it takes can make xclip send this read's
        // chunks early, and a chunk is overwritten before it is read (seen
        // once in sixteen runs on two crowded cores). Such a torn read is
        // asked again: the loop starts no new read, so once its last one
        // has ended (or waits for ever on a dropped request) the copy
        // arrives whole, as long as xclip holds it.
        X11SelectionReader::Result held;
        int reads = 0;
        (void)QTest::qWaitFor(
            [&] {
                ++reads;
                held = patientRead("image/png", png.size() + 1);
                return !held.converted || held.data == png;
            },
            TestSupport::eventBoundMs);
        EXPECT_TRUE(held.converted) << "xclip still holds the copy (the clipboard's owner now: window "
                                    << X11::selectionOwner("CLIPBOARD") << ", 0 when none; kept busy "
                                    << held.ownerKeptBusy << "; xclip "
                                    << (xclip.state() == QProcess::Running
                                            ? std::string("runs")
                                            : "ended with status " + std::to_string(xclip.exitCode()) + ": "
                                                  + xclip.readAllStandardError().toStdString())
                                    << ")";
        EXPECT_EQ(held.data, png) << "xclip still holds the copy (" << reads << " reads)";
        xclip.kill();
        xclip.waitForFinished(TestSupport::eventBoundMs);
    }
}

// A change reported while a copy is being sent, its owner still holding the
// clipboard (here the owner sets itself owner again): the transfer under way
// is not given up halfway. An owner serving one client at a time, as xclip
// does, would wait for that transfer's end for ever and drop every later
// request: the copy would be lost.
TEST(ClipboardX11, AChangeReportedDuringATransferLeavesTheOwnerServing)
{
    X11Clipboard c; // the application's waits
    QByteArray text;
    for (int line = 0; text.size() < 90'000; ++line) // sent in chunks, and kept whole
        text += "line " + QByteArray::number(line) + " of a long copy\n";
    HeldOwner owner(c, "single", {{"UTF8_STRING", text}});
    ASSERT_TRUE(owner.says("paused"));
    owner.tell("own again");
    // The change's read asked and was turned away: the transfer is under way.
    ASSERT_TRUE(owner.says("dropped TARGETS"));
    owner.tell("release");
    ASSERT_TRUE(c.recorded(1));
    EXPECT_EQ(c.first().textContent, QString::fromLatin1(text));
}

// A picture of several megabytes whose transfer stops halfway: the main
// thread goes on meanwhile, and once the owner sends the rest the record is
// the picture, pixel for pixel.
TEST(ClipboardX11, ALargePictureArrivesIntactWhileTheMainThreadGoesOn)
{
    X11Clipboard c(true, patientOwnerTimeoutMs);
    QImage picture;
    const QByteArray png = noisePng(1600, 1200, &picture);
    ASSERT_GT(png.size(), 4'000'000);

    HeldOwner owner(c, "pause", {{"image/png", png}});
    ASSERT_TRUE(owner.says("paused"));
    EXPECT_TRUE(queuedCallRuns());
    EXPECT_TRUE(c.store->items().isEmpty());
    owner.tell("release");
    ASSERT_TRUE(owner.says("sent image/png"));
    ASSERT_TRUE(c.recorded(1));
    const ClipboardItem item = c.first();
    ASSERT_EQ(item.kind, ClipboardItemKind::image);
    const QImage stored(c.store->imagesDirectory() + "/" + *item.imageFileName);
    EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), picture);
}

// Destroying the history and its clipboard while an owner never answers
// returns without waiting for it: no thread of the read is left, while the
// owner still holds; its late answer harms no one.
TEST(ClipboardX11, DestroyingTheClipboardDoesNotWaitForAnOwner)
{
    X11Clipboard c(true, patientOwnerTimeoutMs);
    const qsizetype threads = threadsOfThisProcess();
    HeldOwner owner(c, "hold", {{"UTF8_STRING", "never answered"}});
    ASSERT_TRUE(owner.says("asked TARGETS"));
    c.store.reset();
    c.clipboard.reset();
    EXPECT_EQ(threadsOfThisProcess(), threads);
    // Released, the owner answers into a window that is still there.
    owner.tell("release");
    EXPECT_TRUE(owner.says("served TARGETS"));
    EXPECT_FALSE(owner.said.contains("answer lost"));
}

// xclip, as any Xlib program without an X error handler of its own, ends on
// the error of writing to a window that has gone, and serves one client at a
// time. A read that gave up on it (it was stopped for a while) leaves its
// windows in place and takes what comes there later: a late answer, or a
// large one sent in chunks to the end. xclip's late answer costs it nothing,
// and it is free again for the next paste, the copy still on the clipboard.
TEST(ClipboardX11, AnOwnerAnsweringAReadThatGaveUpKeepsItsCopy)
{
    QImage picture;
    const QByteArray png = noisePng(1200, 900, &picture);
    ASSERT_GT(png.size(), 3'000'000);
    const Types copies = {{"UTF8_STRING", "kept"}, {"image/png", png}}; // a whole answer; one in chunks
    for (const auto &[type, bytes] : copies) {
        SCOPED_TRACE(type.toStdString());
        X11Clipboard c(true, 1000); // a read gives up on an owner after six waits of 1 s
        QProcess xclip;             // -quiet: in the foreground, this process is xclip
        xclip.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-t", type, "-i", c.file(bytes)});
        ASSERT_TRUE(c.recorded(1));
        const pid_t pid = pid_t(xclip.processId());
        bool done = false;
        QByteArray read;
        c.clipboard->read(
            [pid, type = type, &read](SystemClipboardReader &reader) {
                reader.types();
                ::kill(pid, SIGSTOP); // stopped between the two requests
                read = reader.data(type, qsizetype(1) << 24);
            },
            c.clipboard.get(), [&done] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, TestSupport::eventBoundMs));
        EXPECT_TRUE(read.isEmpty());
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        // Its answers to the read that gave up come first; then it serves
        // this paste (asked again if it came while xclip was busy).
        const X11SelectionReader::Result pasted = patientRead(type.toLatin1().constData(), bytes.size() + 1);
        EXPECT_TRUE(pasted.converted);
        EXPECT_EQ(pasted.data, bytes);
        EXPECT_EQ(xclip.state(), QProcess::Running)
            << "xclip ended with status " << xclip.exitCode() << ": " << xclip.readAllStandardError().toStdString();
        c.copy({{"text/plain", "after"}});
        EXPECT_TRUE(xclip.waitForFinished(TestSupport::eventBoundMs));
    }
}

} // namespace
