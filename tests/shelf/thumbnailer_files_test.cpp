// Thumbnailer files as anyone may leave them in a thumbnailers folder: the
// hostile cases that fuzzing found, as a table, and entries that are no
// files at all (pipes, huge sparse files) next to a working thumbnailer.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shelf/FreedesktopThumbnails.h"
#include "support/TestSupport.h"

namespace {

// Restores the data and cache folders the test main chose.
class ThumbnailerFolders {
public:
    ThumbnailerFolders()
        : m_data(qgetenv("XDG_DATA_HOME"))
        , m_cache(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath("cache")));
        QDir().mkpath(folder());
    }
    ~ThumbnailerFolders()
    {
        qputenv("XDG_DATA_HOME", m_data);
        qputenv("XDG_CACHE_HOME", m_cache);
    }
    QString folder() const { return root.filePath("data/thumbnailers"); }
    QString entry(const char *name) const { return folder() + "/" + QString::fromLatin1(name); }

    QTemporaryDir root;

private:
    QByteArray m_data, m_cache;
};

// A thumbnailer that behaves as a real one: it writes a PNG to its output
// path and exits 0 (cp of a ready picture); for files of no known type.
QByteArray copyingThumbnailer(const QString &picture)
{
    return "[Thumbnailer Entry]\nTryExec=cp\nExec=cp " + QFile::encodeName(picture)
        + " %o\nMimeType=application/octet-stream;\n";
}

// Runs `work` on a thread of its own and waits for it with a bound only a
// hang reaches; a blocked reader is then released through `release`.
template <typename Work>
bool finishesWithoutHanging(Work work, const std::function<void()> &release = {})
{
    QThreadPool own;
    (void)QtConcurrent::run(&own, work);
    const bool finished = own.waitForDone(TestSupport::eventBoundMs);
    if (!finished && release)
        release();
    own.waitForDone();
    return finished;
}

// Opens and closes `fifo` for writing while a reader waits on it: a reader
// stuck in open() or read() goes on (with end of file).
void releaseReaders(const QString &fifo)
{
    for (int i = 0; i < 100; ++i) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        ::close(fd);
    }
}

} // namespace

TEST(ThumbnailerFiles, HostileContentsTable)
{
    struct Case {
        const char *name;
        QByteArray contents;
        bool accepted;
        QString exec;
        qsizetype mimeTypes;
    };
    QByteArray manyTypes = "[Thumbnailer Entry]\nExec=t %i %o\nMimeType=";
    for (int i = 0; manyTypes.size() < 60 * 1024; ++i)
        manyTypes += "application/x-type-" + QByteArray::number(i) + ";";
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919 + 13) % 256);
    const Case cases[] = {
        {"plain", "[Thumbnailer Entry]\nTryExec=t\nExec=t -s %s %u %o\nMimeType=video/mp4;video/webm;\n", true,
         "t -s %s %u %o", 2},
        {"keys outside the group", "Exec=x\nMimeType=a/b\n[Other]\nExec=y\n", false, {}, 0},
        {"a later group ends the entry", "[Thumbnailer Entry]\nExec=t\n[X]\nMimeType=a/b\n", false, {}, 0},
        {"CRLF line ends", "[Thumbnailer Entry]\r\nExec=t %o\r\nMimeType=a/b;\r\n", true, "t %o", 1},
        {"NUL bytes", QByteArray("[Thumbnailer Entry]\nExec=t\0x %o\nMimeType=a/b\n", 44), true, {}, 1},
        {"bytes that are not UTF-8", "[Thumbnailer Entry]\nExec=t \xff\xfe %o\nMimeType=a/b\n", true, {}, 1},
        {"empty Exec", "[Thumbnailer Entry]\nExec=   \nMimeType=a/b\n", false, {}, 0},
        {"only separators", "[Thumbnailer Entry]\nExec=t\nMimeType=;;; ;\n", false, {}, 0},
        {"no equals sign", "[Thumbnailer Entry]\nExec\nMimeType\n", false, {}, 0},
        {"60 KiB of types", manyTypes, true, "t %i %o", -1},
        {"binary garbage", garbage, false, {}, 0},
        {"empty", "", false, {}, 0},
        {"unbalanced quotes and stray percent signs",
         "[Thumbnailer Entry]\nExec=\"t %i %o %\nMimeType=a/b\n", true, "\"t %i %o %", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FreedesktopThumbnails::Thumbnailer> t = FreedesktopThumbnails::parse(c.contents);
        ASSERT_EQ(t.has_value(), c.accepted);
        if (!t)
            continue;
        if (!c.exec.isEmpty()) {
            EXPECT_EQ(t->exec, c.exec);
        }
        if (c.mimeTypes >= 0)
            EXPECT_EQ(t->mimeTypes.size(), c.mimeTypes);
        else
            EXPECT_GT(t->mimeTypes.size(), 1000);
        // The command line never runs a shell and takes every code.
        const QStringList command = FreedesktopThumbnails::command(*t, "/tmp/a b", "/tmp/o.png", 128);
        for (const QString &part : command)
            EXPECT_FALSE(part.contains("%i") || part.contains("%o")) << part.toStdString();
    }
}

TEST(ThumbnailerFiles, PipesAndHugeFilesInTheFolderAreSkippedUnreadAndPreviewsStillWork)
{
    ThumbnailerFolders folders;
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 220));
    const QString picturePath = folders.root.filePath("picture.png");
    ASSERT_TRUE(picture.save(picturePath));

    // Sorted before the working one, so each is met first.
    const QString fifo = folders.entry("a-pipe.thumbnailer");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(),
                        QFile::encodeName(folders.entry("b-link-to-pipe.thumbnailer")).constData()),
              0);
    {
        QFile sparse(folders.entry("c-huge.thumbnailer"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(qint64(2) << 30)); // 2 GiB, no blocks
    }
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(folders.entry("d-zero.thumbnailer")).constData()), 0);
    QDir().mkpath(folders.entry("e-folder.thumbnailer"));
    QByteArray justOver = copyingThumbnailer(picturePath);
    justOver += QByteArray(FreedesktopThumbnails::maximumThumbnailerBytes + 1 - justOver.size(), '#');
    TestSupport::writeFile(folders.entry("f-over-the-limit.thumbnailer"), justOver);
    TestSupport::writeFile(folders.entry("z-works.thumbnailer"), copyingThumbnailer(picturePath));

    QList<FreedesktopThumbnails::Thumbnailer> installed;
    ASSERT_TRUE(finishesWithoutHanging([&installed] { installed = FreedesktopThumbnails::installed(); },
                                       [&fifo] { releaseReaders(fifo); }))
        << "reading the thumbnailers folder hung on a pipe or a huge file";
    // Ours comes first (the user's folder before the system's), alone of
    // this folder's entries.
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_TRUE(installed.first().exec.startsWith("cp ")) << installed.first().exec.toStdString();
    EXPECT_EQ(std::count_if(installed.cbegin(), installed.cend(),
                            [](const auto &t) { return t.exec.startsWith("cp "); }),
              1);

    // A file of no known type gets its picture from it.
    const QString sample = folders.root.filePath("sample.bin");
    TestSupport::writeFile(sample, QByteArray("\x01\x02\x03\x04", 4));
    std::optional<QImage> made;
    ASSERT_TRUE(finishesWithoutHanging([&made, &sample] { made = FreedesktopThumbnails::thumbnail(sample); },
                                       [&fifo] { releaseReaders(fifo); }));
    ASSERT_TRUE(made) << "previews still work";
    EXPECT_EQ(made->size(), QSize(32, 24));
    EXPECT_TRUE(FreedesktopThumbnails::cached(sample)) << "and are kept for next time";
}
