// The clipboard's reads of another client's copy on a real X server: what
// they give is what Qt's QClipboard gives for the same copy, and a read
// waiting on an owner that never answers ends when it is cancelled.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "platform/linux/QtSystemClipboard.h"
#include "support/TestSupport.h"

namespace {

using Targets = QList<std::pair<QString, QByteArray>>;

// clipboard_held_owner_helper offering `targets` (X target names, bytes as
// given) in MODE.
struct ReaderOwner {
    QTemporaryDir dir;
    QProcess process;
    QByteArray said;

    ReaderOwner(const char *mode, const Targets &targets)
    {
        QStringList args{QString::fromLatin1(mode)};
        int n = 0;
        for (const auto &[target, bytes] : targets) {
            const QString path = dir.filePath(QString::number(++n));
            TestSupport::writeFile(path, bytes);
            args << target << path;
        }
        process.start(QStringLiteral(TARROWIN_CLIPBOARD_HELD_OWNER_HELPER), args);
        EXPECT_TRUE(says("ready"));
    }
    ~ReaderOwner()
    {
        process.closeWriteChannel();
        process.waitForFinished(TestSupport::eventBoundMs);
    }
    bool says(const QByteArray &line)
    {
        return QTest::qWaitFor(
            [this, &line] {
                said += process.readAllStandardOutput();
                return said.contains(QByteArray(line + "\n"));
            },
            TestSupport::eventBoundMs);
    }
    void tell(const QByteArray &line) { process.write(QByteArray(line + "\n")); }
};

struct ReadResult {
    QStringList types;
    QList<QByteArray> data;
};

TEST(ClipboardReaderX11, ReadsGiveWhatQtsClipboardGives)
{
    const QByteArray utf16Html = QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(u"<b>é</b>"), 16);
    const QByteArray utf16NoMark(reinterpret_cast<const char *>(u"<i>x</i>"), 16);
    const QByteArray mozUrl(reinterpret_cast<const char *>(u"https://example.org/\nTitle"), 52);
    const struct {
        const char *name;
        Targets targets;
    } cases[] = {
        {"text in three targets", {{"UTF8_STRING", "text"}, {"STRING", "text"}, {"TEXT", "text"}}},
        {"HTML in UTF-16 with a mark", {{"text/html", utf16Html}}},
        {"HTML in UTF-16 without one", {{"text/html", utf16NoMark}}},
        {"HTML ending in NUL", {{"text/html", QByteArray("<p>z</p>\0", 9)}}},
        {"URI list", {{"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n"}}},
        {"URI list in UTF-16", {{"text/uri-list", QByteArray(reinterpret_cast<const char *>(u"file:///t/a\n"), 24)}}},
        {"Mozilla URL", {{"text/x-moz-url", mozUrl}}},
        {"GNOME files", {{"x-special/gnome-copied-files", "copy\nfile:///tmp/g"}}},
        {"RTF and a picture", {{"text/rtf", "{\\rtf1 x}"}, {"image/png", "\x89PNG...."}, {"image/tiff", "II*"}}},
        {"a pixmap and odd names", {{"PIXMAP", "1234"}, {"org.nspasteboard.ConcealedType", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QtSystemClipboard clipboard;
        const qint64 before = clipboard.changeCount();
        ReaderOwner owner("serve", c.targets);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.changeCount() > before; }, TestSupport::eventBoundMs));

        // Qt's answer, read on this thread as the history read it before.
        const QMimeData *qt = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        ASSERT_TRUE(qt);
        ReadResult expected;
        for (const QString &type : qt->formats()) {
            if (type == QLatin1String("application/x-qt-image")) // Qt's own, for images it can decode
                continue;
            expected.types << type;
            expected.data << qt->data(type);
        }

        auto found = std::make_shared<ReadResult>();
        bool done = false;
        clipboard.read(
            [found](SystemClipboardReader &reader) {
                found->types = reader.types();
                for (const QString &type : std::as_const(found->types))
                    found->data << reader.data(type, SystemClipboardReader::unlimited);
            },
            &clipboard, [&done] { done = true; });
        EXPECT_FALSE(done) << "handed back through the event loop";
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, TestSupport::eventBoundMs));
        EXPECT_EQ(found->types, expected.types);
        EXPECT_EQ(found->data, expected.data);
    }
}

TEST(ClipboardReaderX11, ACancelledReadEndsWithoutItsOwner)
{
    // Each answer is waited for far longer than the test runs.
    QtSystemClipboard clipboard(nullptr, 600'000);
    const qint64 before = clipboard.changeCount();
    ReaderOwner owner("hold", {{"UTF8_STRING", "never"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.changeCount() > before; }, TestSupport::eventBoundMs));
    bool done = false;
    const quint64 ticket = clipboard.read([](SystemClipboardReader &reader) { reader.types(); }, &clipboard,
                                          [&done] { done = true; });
    ASSERT_TRUE(owner.says("asked TARGETS"));
    clipboard.cancelRead(ticket);
    EXPECT_TRUE(QTest::qWaitFor([&clipboard] { return clipboard.pendingReads() == 0; }, TestSupport::eventBoundMs));
    EXPECT_FALSE(done);
    // The owner answers later into a window that is still there: an Xlib
    // owner would end on the error, and the copy with it.
    owner.tell("release");
    EXPECT_TRUE(owner.says("served TARGETS"));
    EXPECT_FALSE(owner.said.contains("answer lost"));
}

TEST(ClipboardReaderX11, ALateAnswerToACancelledReadIsNotTheNextReadsAnswer)
{
    QtSystemClipboard clipboard(nullptr, 600'000);
    const qint64 before = clipboard.changeCount();
    ReaderOwner owner("hold", {{"UTF8_STRING", "right"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.changeCount() > before; }, TestSupport::eventBoundMs));

    // The first read asks for the offered targets and is given up.
    const quint64 first =
        clipboard.read([](SystemClipboardReader &reader) { reader.types(); }, &clipboard, [] {});
    ASSERT_TRUE(owner.says("asked TARGETS"));
    clipboard.cancelRead(first);
    ASSERT_TRUE(QTest::qWaitFor([&clipboard] { return clipboard.pendingReads() == 0; }, TestSupport::eventBoundMs));

    // The next asks for the text; the owner answers the first read, late.
    auto text = std::make_shared<QString>();
    bool done = false;
    clipboard.read([text](SystemClipboardReader &reader) { *text = reader.text(100); }, &clipboard,
                   [&done] { done = true; });
    ASSERT_TRUE(owner.says("asked UTF8_STRING"));
    owner.tell("answer first");
    ASSERT_TRUE(owner.says("served TARGETS"));
    owner.tell("release");
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, TestSupport::eventBoundMs));
    EXPECT_EQ(*text, QStringLiteral("right"));
}

TEST(ClipboardReaderX11, AProcessThatReadTheClipboardEndsCleanly)
{
    // Tarrowin quit after a clipboard read: the readers kept for the life of
    // the process gave their property names back into a list already
    // destroyed, and the exit aborted on the damaged heap in about half the
    // quits. The helper reads once, ends, and checks that nothing was
    // written into freed memory on the way out.
    QProcess helper;
    helper.start(QStringLiteral(TARROWIN_CLIPBOARD_READ_EXIT_HELPER), QStringList{});
    ASSERT_TRUE(helper.waitForFinished(TestSupport::eventBoundMs));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
}

} // namespace
