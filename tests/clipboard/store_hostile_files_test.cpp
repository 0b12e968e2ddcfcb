// A history folder prepared by someone else: names leading out of the
// folder, folders that are links, pipes and endless devices.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "clipboard/ClipboardThumbnails.h"
#include "store_support.h"
#include "support/TestSupport.h"

namespace {

// A text record that loads as it stands; tests spoil single fields afterwards. The number goes
// into both text and hash, so that records with different numbers do not pass for the same copy.
QJsonObject hostileTextRecord(int i, const QString &createdAt)
{
    return {{"id", ClipboardItem::idText(QUuid::createUuid())},
            {"kind", "text"},
            {"createdAt", createdAt},
            {"isPinned", false},
            {"textContent", QStringLiteral("t%1").arg(i)},
            {"contentHash", QStringLiteral("txt:%1").arg(i)}};
}

// To be called before the store is made, which reads the file when it loads. Both file folders are
// created too, so a test can place files in them.
void writeHostileHistory(ClipboardStoreFixture &f, const QJsonArray &array)
{
    QDir().mkpath(f.storage() + "/images");
    QDir().mkpath(f.storage() + "/representations");
    TestSupport::writeFile(f.historyFile(), QJsonDocument(array).toJson());
}

QStringList hostileBackups(const ClipboardStoreFixture &f)
{
    // QDir::System is needed because a pipe, or a link to a device, is not listed under
    // QDir::Files alone, and a history of that sort set aside would look as if it were missing.
    return QDir(f.storage()).entryList({QStringLiteral("history.corrupted-*.json")},
                                       QDir::Files | QDir::System | QDir::CaseSensitive, QDir::Name);
}

// lstat looks at the entry itself, so a link is reported as a link and not as the type of its
// target. An entry that does not exist gives 0, which equals none of the file types compared here.
mode_t hostileEntryType(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

TEST(ClipboardHostileHistory, NamesLeadingOutOfTheFolderAreDamagedRecordsAndNothingOutsideIsDeleted)
{
    ClipboardStoreFixture f;
    const QString documents = f.dir.filePath("Documents");
    QDir().mkpath(documents);
    for (const char *name : {"x", "y", "z"})
        TestSupport::writeFile(documents + "/" + name, "the user's own file");

    // Fifty newer records fill the history; the older ones would be trimmed
    // at load, and trimming deletes a record's files.
    QJsonArray array;
    // Dated an hour after the two records that follow, so that those are the ones over the limit.
    for (int i = 0; i < 50; ++i)
        array.append(hostileTextRecord(i, "2026-03-01T10:00:00Z"));
    array.append(QJsonObject{{"id", ClipboardItem::idText(QUuid::createUuid())}, {"kind", "image"},
                             {"createdAt", "2026-03-01T09:00:00Z"}, {"isPinned", false},
                             {"imageFileName", "../../Documents/x"}, {"contentHash", "img:x"}});
    // Number 60 is outside the 0 to 49 used above, so this text and hash are its own. One name
    // climbs out with "..", the other is an absolute path: joining the folder and the name would
    // not treat them alike.
    QJsonObject rich = hostileTextRecord(60, "2026-03-01T09:00:00Z");
    rich["rtfFileName"] = "../../Documents/y";
    rich["htmlFileName"] = QString(documents + "/z");
    array.append(rich);
    writeHostileHistory(f, array);

    auto store = f.make();
    store->waitForBackgroundWork();
    // Together with the trimming at load, this covers three ways in which a record's files get
    // deleted: trimmed, removed singly, and cleared with the rest.
    store->deleteItem(store->items().first().id);
    store->clearAll();
    store->waitForBackgroundWork();

    for (const char *name : {"x", "y", "z"})
        EXPECT_TRUE(QFileInfo::exists(documents + "/" + name)) << name;
    // The damaged records are kept in the copy set aside.
    ASSERT_EQ(hostileBackups(f).size(), 1);
    EXPECT_TRUE(TestSupport::readFile(f.storage() + "/" + hostileBackups(f).first()).contains("../../Documents/x"));
}

// A rich copy's name leading out of the folder costs the record only that
// copy: its text stays in the history, and the file as it was is kept aside.
TEST(ClipboardHostileHistory, ARichCopyNamedOutOfTheFolderIsDroppedAndTheTextKept)
{
    ClipboardStoreFixture f;
    const QString documents = f.dir.filePath("Documents");
    QDir().mkpath(documents);
    TestSupport::writeFile(documents + "/y", "the user's own file");
    // One bad name beside a good one, one bad name alone, and two bad names. A null rtf means that
    // the field is left out of the record, not that it is empty.
    const struct {
        const char *text;
        const char *rtf;
        QString html;
    } cases[] = {
        {"rtf out of the folder", "../../Documents/y", "good.html"},
        {"html by absolute path", nullptr, documents + "/y"},
        {"both out", "../y", "../../Documents/y"},
    };
    QJsonArray array;
    int i = 0;
    for (const auto &c : cases) {
        // Counted up first, so the records are dated 10:00:01 to 10:00:03. The single digit put
        // after the 0 limits this pattern to nine cases.
        ++i;
        QJsonObject rich = hostileTextRecord(i, QStringLiteral("2026-03-01T10:00:0%1Z").arg(i));
        rich["textContent"] = c.text;
        if (c.rtf)
            rich["rtfFileName"] = c.rtf;
        rich["htmlFileName"] = c.html;
        array.append(rich);
    }
    writeHostileHistory(f, array);
    // The file that the first case names properly. It has to be there before the store loads, so
    // that its record refers to a real file.
    TestSupport::writeFile(f.storage() + "/representations/good.html", "<b>kept</b>");

    auto store = f.make();
    store->waitForBackgroundWork();
    ASSERT_EQ(store->items().size(), 3);
    for (const auto &c : cases) {
        const auto found = std::find_if(store->items().begin(), store->items().end(),
                                        [&](const ClipboardItem &item) { return item.textContent == c.text; });
        ASSERT_NE(found, store->items().end()) << c.text;
        EXPECT_FALSE(found->rtfFileName) << c.text;
        // Only the first case keeps an HTML copy: a bad RTF name must not take the good HTML name
        // of the same record with it.
        EXPECT_EQ(found->htmlFileName.has_value(), c.html == "good.html") << c.text;
    }
    store->clearAll();
    store->waitForBackgroundWork();
    // Compares the contents and not just the existence of the file, so emptying or overwriting it
    // would fail as well.
    EXPECT_EQ(TestSupport::readFile(documents + "/y"), QByteArray("the user's own file"));
    ASSERT_EQ(hostileBackups(f).size(), 1);
    EXPECT_TRUE(TestSupport::readFile(f.storage() + "/" + hostileBackups(f).first()).contains("../../Documents/y"));
}

TEST(ClipboardHostileHistory, AFileFolderThatIsALinkIsNeverPrunedThrough)
{
    ClipboardStoreFixture f;
    const QString documents = f.dir.filePath("Documents");
    QDir().mkpath(documents);
    const QString precious = documents + "/report.odt";
    TestSupport::writeFile(precious, "the user's own file");
    QFile old(precious);
    // ReadWrite opens the file without emptying it, and setFileTime works only on an open file.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // An hour old, so that the file cannot owe its survival to being freshly written.
    old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    old.close();
    // Only the storage folder is made. writeHostileHistory would also create "images", and symlink
    // fails when the name is already taken.
    QDir().mkpath(f.storage());
    ASSERT_EQ(::symlink(QFile::encodeName(documents).constData(),
                        QFile::encodeName(f.storage() + "/images").constData()),
              0);
    // The one record names no file at all, so report.odt, seen through the link, is a file that no
    // record refers to: just what pruning would remove.
    TestSupport::writeFile(f.historyFile(), QJsonDocument(QJsonArray{hostileTextRecord(1, "2026-03-01T10:00:00Z")}).toJson());

    auto store = f.make();
    store->waitForBackgroundWork();
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(precious));
}

TEST(ClipboardHostileHistory, AHistoryThatIsAPipeOrAnEndlessDeviceIsKeptAsideAndNeverHangsLoading)
{
    // Opening a pipe for reading blocks until someone writes to it, and /dev/zero delivers bytes
    // without end, so a plain read of either would not return. The kept type shows that the entry
    // itself was moved aside, not a copy of what it yields.
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        mode_t keptType;
    } cases[] = {
        {"named pipe", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         S_IFIFO},
        {"link to /dev/zero", [](const QString &p) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p).constData()), 0); },
         S_IFLNK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardStoreFixture f;
        QDir().mkpath(f.storage());
        // The entry has to be in place before the store is made, since loading is what is being
        // tested.
        c.make(f.historyFile());
        auto store = f.make();
        store->waitForBackgroundWork();
        EXPECT_TRUE(store->items().isEmpty());
        ASSERT_EQ(hostileBackups(f).size(), 1);
        EXPECT_EQ(hostileEntryType(f.storage() + "/" + hostileBackups(f).first()), c.keptType);
        // With the odd entry moved away its name is free again, so writing is allowed, and the
        // next save must leave a regular file there.
        EXPECT_TRUE(store->canWriteHistory());
        store->recordText("after", {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
        f.scheduler.advance(1);
        store->waitForBackgroundWork();
        EXPECT_EQ(hostileEntryType(f.historyFile()), mode_t(S_IFREG));
    }
}

TEST(ClipboardHostileHistory, CopiesKeepingComingAreWrittenAtLeastEverySecond)
{
    ClipboardStoreFixture f;
    auto store = f.make();
    // A copy every 100 ms for three seconds: the history on disk never lags
    // more than a second (plus the last delay) behind.
    int written = 0;
    for (int i = 0; i < 30; ++i) {
        // If each copy only pushed the pending save back, a copy every 0.1 s would keep it from
        // running at all. Thirty records also stay below the fifty that fill the history, so
        // trimming does not disturb the count.
        store->recordText(QString::number(i), {}, {}, std::nullopt, std::nullopt, f.scheduler.wallClock());
        f.scheduler.advance(0.1);
        store->waitForBackgroundWork();
        written = int(QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().size());
        // After copy i there are i + 1 records, of which 11 may be missing on disk: ten for one
        // second and one for the last delay. The bound starts to bite at i = 11, where at least
        // one record must be written; at i = 29 it asks for 19.
        EXPECT_GE(written, i + 1 - 11) << "after copy " << i;
    }
    EXPECT_GE(written, 20);
}

TEST(ClipboardHostileHistory, ImageFilesAndCopiedFilesThatArePipesAreNeverOpened)
{
    ClipboardStoreFixture f;
    const QString images = f.storage() + "/images";
    QDir().mkpath(images);
    // Nobody writes to this pipe, so opening it for reading in the ordinary way would hang the
    // test instead of failing it.
    const QString pipe = images + "/pipe.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = images + "/zero.png";
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    // Both sizes are tried on both entries, so neither a small size nor 0 may lead to a path that
    // opens the file first.
    for (const QString &path : {pipe, zero})
        for (int size : {8, 0})
            EXPECT_FALSE(ClipboardThumbnails::decodeDownsampledImage(path, size)) << path.toStdString() << size;

    // A copied file that is a link to a pipe gets an icon by its name.
    const QString copied = f.dir.filePath("notes.txt");
    // Two steps away from a regular file: notes.txt is a link, and its target is the pipe. The
    // .txt name is what the icon can go by.
    ASSERT_EQ(::symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(copied).constData()), 0);
    auto store = f.make();
    EXPECT_FALSE(store->fileIcon(copied).isNull());
}

// History files as fuzzing left them: each loads what decodes, keeps the
// file aside when anything did not, and never crashes or hangs.
TEST(ClipboardHostileHistory, FuzzedHistoryFilesTable)
{
    // A record whose text is `json` as it stands in the file.
    const auto record = [](const QByteArray &json) {
        // The quotes belong to the search, so only the text "t0" is replaced and the hash "txt:0"
        // stays. The compact form has no spaces, which also lets the replacements in the table
        // match "id":" exactly.
        return QJsonDocument(QJsonArray{hostileTextRecord(0, "2026-03-01T10:00:00Z")})
            .toJson(QJsonDocument::Compact)
            .replace("\"t0\"", json);
    };
    const QByteArray good = QJsonDocument(QJsonArray{hostileTextRecord(1, "2026-03-01T10:00:00Z")})
                                .toJson(QJsonDocument::Compact);
    // 20,000 opening brackets and as many closing ones: properly balanced, so it is the depth
    // alone that stops it from loading.
    QByteArray nested(20000, '[');
    nested += QByteArray(20000, ']');
    // The items are what must load; keptAside says whether the file must also be set aside. The
    // two are independent: a good record among bad ones gives 1 and true, while white space as
    // text gives 0 and false, because a blank text is dropped without counting as damage. The NUL
    // case passes its length, 3, since the string would otherwise end at the zero byte.
    const struct {
        const char *name;
        QByteArray contents;
        qsizetype items;
        bool keptAside;
    } cases[] = {
        {"empty array", "[]", 0, false},
        {"one good record", good, 1, false},
        {"an object", "{}", 0, true},
        {"empty file", "", 0, true},
        {"cut short", good.left(good.size() / 2), 0, true},
        {"elements of other types", "[1, \"x\", null, true, []]", 0, true},
        {"a good record among bad ones", "[1, " + good.mid(1), 1, true},
        {"nesting far deeper than any parser stack", nested, 0, true},
        {"NUL bytes", QByteArray("[\0]", 3), 0, true},
        {"a byte-order mark (read past)", "\xef\xbb\xbf" + good, 1, false},
        {"an unknown kind", QByteArray(good).replace("\"text\"", "\"video\""), 0, true},
        {"a date that is no date", QByteArray(good).replace("2026-03-01T10:00:00Z", "2026-13-45T99:00:00Z"), 0, true},
        {"an id that is no UUID", QByteArray(good).replace("\"id\":\"", "\"id\":\"x"), 0, true},
        {"a lone surrogate in the text", record("\"a\\ud800b\""), 1, false},
        {"only white space as text", record("\" \\n\\t \""), 0, false},
        {"control characters in the text", record("\"\\u0001\\u0002\\u001b[31m\""), 1, false},
        {"text that is a number", record("42"), 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for every case, so a file set aside by one is not counted for the next.
        ClipboardStoreFixture f;
        QDir().mkpath(f.storage());
        TestSupport::writeFile(f.historyFile(), c.contents);
        auto store = f.make();
        store->waitForBackgroundWork();
        EXPECT_EQ(store->items().size(), c.items);
        const QStringList kept = hostileBackups(f);
        EXPECT_EQ(kept.size(), c.keptAside ? 1 : 0);
        // The size was only expected, not asserted, so first() has to be guarded against an empty
        // list.
        if (c.keptAside && !kept.isEmpty()) {
            // Byte for byte as it was found: the copy set aside must not be a rewritten or
            // repaired form of the history.
            EXPECT_EQ(TestSupport::readFile(f.storage() + "/" + kept.first()), c.contents);
        }
        EXPECT_TRUE(store->canWriteHistory());
    }
}
