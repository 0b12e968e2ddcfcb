#include <gtest/gtest.h>

#include "store_support.h"

#include "clipboard/ClipboardPopupItemCard.h"
#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using Types = QList<std::pair<QString, QByteArray>>;

const QByteArray rtfHello = R"({\rtf1\ansi{\fonttbl\f0 Helvetica;}\f0 Hello from RTF})";

struct Capture : ClipboardStoreFixture {
    std::unique_ptr<ClipboardStore> store = make();
    Capture() { store->start(); }
    void copy(const Types &types)
    {
        scheduler.advance(1);
        clipboard.copy(types);
        scheduler.runPending();
        store->waitForBackgroundWork();
    }
};

TEST(ClipboardCapture, DecisionOrder)
{
    struct Case {
        const char *label;
        Types types;
        std::optional<ClipboardItemKind> kind;
        QString text;
        QStringList badges;
    };
    const QByteArray png = pngBytes(4, 3);
    const Case cases[] = {
        {"text and PNG", {{"text/plain", "hello"}, {"image/png", png}}, ClipboardItemKind::text, "hello", {}},
        {"PNG only", {{"image/png", png}, {"image/tiff", "ignored"}}, ClipboardItemKind::image, {}, {"PNG"}},
        {"image and RTF", {{"image/png", png}, {"text/rtf", rtfHello}}, ClipboardItemKind::text, "Hello from RTF",
         {"RTF"}},
        {"HTML only", {{"text/html", "<p>a&amp;lt;b</p>"}}, ClipboardItemKind::text, "a<b", {"HTML"}},
        {"blank text only", {{"text/plain", "  \n "}}, std::nullopt, {}, {}},
        {"unreadable image with HTML", {{"image/png", ""}, {"text/html", "<b>x</b>"}}, ClipboardItemKind::text, "x",
         {"HTML"}},
        {"undecodable image", {{"image/png", "not a picture"}}, std::nullopt, {}, {}},
        {"spaces kept", {{"text/plain", "  padded  "}}, ClipboardItemKind::text, "  padded  ", {}},
        {"3 MB RTF ignored", {{"text/plain", "big"}, {"text/rtf", QByteArray(3'000'000, 'x')}},
         ClipboardItemKind::text, "big", {}},
        {"two files", {{"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b/./\r\n"}}, ClipboardItemKind::file, "a 等 2 个项目",
         {"2 个项目"}},
        {"GNOME files", {{"x-special/gnome-copied-files", "copy\nfile:///tmp/g"}}, ClipboardItemKind::file, "g",
         {"文件"}},
        {"remote URLs fall through to text", {{"text/uri-list", "https://example.org/"}, {"text/plain", "link"}},
         ClipboardItemKind::text, "link", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Capture f;
        f.copy(c.types);
        ASSERT_EQ(f.store->items().size(), c.kind ? 1 : 0);
        if (!c.kind)
            continue;
        const ClipboardItem &item = f.store->items().first();
        EXPECT_EQ(item.kind, *c.kind);
        if (item.kind == ClipboardItemKind::text) {
            EXPECT_EQ(item.textContent, c.text);
        }
        if (item.kind == ClipboardItemKind::file) {
            EXPECT_EQ(item.fileSummaryText(), c.text);
        }
        EXPECT_EQ(item.formatBadges(), c.badges);
        EXPECT_EQ(f.store->activeClipboardItemID(), item.id);
    }
}

TEST(ClipboardCapture, SameTextTwiceRefreshesOneRecordAndKeepsItsPin)
{
    Capture f;
    f.copy({{"text/plain", "again"}});
    const ClipboardItem first = f.store->items().first();
    ASSERT_TRUE(f.store->togglePin(first.id).success);
    f.copy({{"text/plain", "other"}});
    f.copy({{"text/plain", "again"}});
    ASSERT_EQ(f.store->items().size(), 2);
    const ClipboardItem refreshed = f.store->items().first();
    EXPECT_EQ(refreshed.id, first.id);
    EXPECT_TRUE(refreshed.isPinned);
    EXPECT_GT(refreshed.createdAt, first.createdAt);
    EXPECT_EQ(f.store->activeClipboardItemID(), first.id);
    // The same text with an HTML copy is other content.
    f.copy({{"text/plain", "again"}, {"text/html", "<b>again</b>"}});
    EXPECT_EQ(f.store->items().size(), 3);
}

TEST(ClipboardCapture, LongTextsAreCutAndRecognisedAgain)
{
    Capture f;
    const QString text(150000, QChar(0x6587));
    f.copy({{"text/plain", text.toUtf8()}});
    f.copy({{"text/plain", text.toUtf8()}});
    ASSERT_EQ(f.store->items().size(), 1);
    EXPECT_EQ(f.store->items().first().textContent->size(), 100000);
}

TEST(ClipboardCapture, FileOrderMatters)
{
    Capture f;
    f.copy({{"text/uri-list", "file:///tmp/a\nfile:///tmp/b"}});
    f.copy({{"text/uri-list", "file:///tmp/a\nfile:///tmp/b\nfile:///tmp/a"}});
    EXPECT_EQ(f.store->items().size(), 1);
    f.copy({{"text/uri-list", "file:///tmp/b\nfile:///tmp/a"}});
    EXPECT_EQ(f.store->items().size(), 2);
    EXPECT_EQ(f.store->items().first().filePaths, (QStringList{"/tmp/b", "/tmp/a"}));
}

// Two files and a folder copied together are "3 个项目" on the card; files
// alone stay "N 个文件". The folders are looked at when the copy is read and
// again when the history is loaded (the file keeps no count).
TEST(ClipboardCapture, FilesWithAFolderAreCountedAsItems)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath("a.txt"), "a");
    TestSupport::writeFile(dir.filePath("b.txt"), "b");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const auto uris = [&dir](const QStringList &names) {
        QByteArray list;
        for (const QString &name : names)
            list += QUrl::fromLocalFile(dir.filePath(name)).toEncoded() + "\r\n";
        return list;
    };
    Capture f;
    f.copy({{"text/uri-list", uris({"a.txt", "b.txt"})}});
    f.copy({{"text/uri-list", uris({"a.txt", "b.txt", "folder"})}});
    ASSERT_EQ(f.store->items().size(), 2);
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(f.store->items().at(0)), QString("3 个项目"));
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(f.store->items().at(1)), QString("2 个文件"));

    f.store->shutdown();
    f.store.reset();
    auto again = f.make();
    again->waitForBackgroundWork();
    ASSERT_EQ(again->items().size(), 2);
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(again->items().at(0)), QString("3 个项目"));
    EXPECT_EQ(ClipboardPopupItemCard::kindMetadataLabel(again->items().at(1)), QString("2 个文件"));
}

TEST(ClipboardCapture, RepresentationsArePrivateFilesNamedByTheRecord)
{
    Capture f;
    f.copy({{"text/plain", "rich"}, {"text/rtf", rtfHello}, {"text/html", "<b>rich</b>"}});
    const ClipboardItem item = f.store->items().first();
    const QString id = ClipboardItem::idText(item.id);
    EXPECT_EQ(item.rtfFileName, id + ".rtf");
    EXPECT_EQ(item.htmlFileName, id + ".html");
    EXPECT_EQ(f.entries("representations"), (QStringList{id + ".html", id + ".rtf"}));
    EXPECT_EQ(fileMode(f.storage() + "/representations"), 0700);
    EXPECT_EQ(fileMode(f.storage() + "/representations/" + id + ".rtf"), 0600);
}

TEST(ClipboardCapture, PrivacyRules)
{
    struct Case {
        const char *label;
        Types types;
        std::optional<QString> front;
    };
    const Case cases[] = {
        {"KDE password hint", {{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "secret"}}, std::nullopt},
        {"concealed type", {{"text/plain", "pw"}, {"org.nspasteboard.ConcealedType", ""}}, std::nullopt},
        {"transient in a name", {{"text/plain", "pw"}, {"com.example.MyTransientThing", "1"}}, std::nullopt},
        {"KeePassXC in front", {{"text/plain", "pw"}}, QStringLiteral("org.keepassxc.KeePassXC")},
    };
    for (const bool ignore : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.label) + (ignore ? " (skipped)" : " (recorded)"));
            Capture f;
            ClipboardPreferences p = f.store->preferences();
            p.ignoreConcealedContent = ignore;
            f.store->setPreferences(p);
            if (c.front)
                f.front.front = FrontApplication{QStringLiteral("KeePassXC"), c.front, std::nullopt};
            f.copy(c.types);
            EXPECT_EQ(f.store->items().size(), ignore ? 0 : 1);
            // The skipped change is never looked at again.
            f.store->syncNow();
            EXPECT_EQ(f.store->items().size(), ignore ? 0 : 1);
        }
    }
    Capture f;
    f.copy({{"text/plain", "not secret"}, {"x-kde-passwordManagerHint", "other"}});
    EXPECT_EQ(f.store->items().size(), 1);
}

TEST(ClipboardCapture, SourceApplicationIsRecorded)
{
    Capture f;
    f.front.front = FrontApplication{QStringLiteral("文本编辑器"), QStringLiteral("org.gnome.TextEditor"), std::nullopt};
    f.copy({{"text/plain", "x"}});
    EXPECT_EQ(f.store->items().first().sourceAppName, QStringLiteral("文本编辑器"));
    EXPECT_EQ(f.store->items().first().sourceBundleIdentifier, QStringLiteral("org.gnome.TextEditor"));
}

// A copy made by a script (its xclip owns the clipboard) while a terminal is
// in front names no application; one made by another application names that
// one. A password manager that copies is skipped whatever is in front.
TEST(ClipboardCapture, TheSourceIsTheApplicationThatCopiedNotTheOneInFront)
{
    Capture f;
    f.front.front = FrontApplication{QStringLiteral("终端"), QStringLiteral("org.gnome.Terminal"), std::nullopt};
    f.front.clipboardOwner = std::optional<FrontApplication>();
    f.copy({{"text/plain", "from a script"}});
    ASSERT_EQ(f.store->items().size(), 1);
    EXPECT_EQ(f.store->items().first().sourceAppName, std::nullopt);
    EXPECT_EQ(f.store->items().first().sourceBundleIdentifier, std::nullopt);

    f.front.clipboardOwner = FrontApplication{QStringLiteral("图像查看器"), QStringLiteral("org.gnome.Loupe"), std::nullopt};
    f.copy({{"text/plain", "from a viewer"}});
    ASSERT_EQ(f.store->items().size(), 2);
    EXPECT_EQ(f.store->items().first().sourceAppName, QStringLiteral("图像查看器"));

    f.front.clipboardOwner = FrontApplication{QStringLiteral("KeePassXC"), QStringLiteral("org.keepassxc.KeePassXC"), std::nullopt};
    f.copy({{"text/plain", "pw"}});
    EXPECT_EQ(f.store->items().size(), 2) << "a password manager's copy was recorded";
}

} // namespace

// A text longer than the history keeps: the record holds its beginning and
// says it was cut; read off the main thread, only the newest copy's text is
// recorded.
TEST(ClipboardCapture, LongTextsAreCutAndOnlyTheNewestReadCounts)
{
    Capture f;
    f.copy({{"text/plain", QByteArray(250000, 'x')}});
    ASSERT_EQ(f.store->items().size(), 1);
    const ClipboardItem cut = f.store->items().first();
    EXPECT_EQ(cut.textContent->size(), ClipboardText::maxTextCharacters);
    EXPECT_TRUE(cut.isTextCut);
    EXPECT_EQ(ClipboardItem::fromJson(cut.toJson()), cut);
    EXPECT_FALSE(ClipboardItem::fromJson(cut.toJson()).value().textContent->isEmpty());
    // Its first part copied alone is another record, not cut.
    f.copy({{"text/plain", QByteArray(100000, 'x')}});
    ASSERT_EQ(f.store->items().size(), 2);
    EXPECT_FALSE(f.store->items().first().isTextCut);
    EXPECT_FALSE(f.store->items().first().toJson().contains(QStringLiteral("isTextCut")));

    Capture g;
    g.clipboard.defersReads = true;
    g.copy({{"text/plain", "first"}});
    g.copy({{"text/plain", "second"}});
    ASSERT_EQ(g.clipboard.pendingReads(), 2);
    EXPECT_TRUE(g.store->items().isEmpty());
    g.clipboard.finishRead();
    g.store->waitForBackgroundWork();
    EXPECT_TRUE(g.store->items().isEmpty()) << "a read overtaken by a newer copy is dropped";
    g.clipboard.finishRead();
    g.store->waitForBackgroundWork();
    EXPECT_EQ(texts(g.store->items()), QStringList{QStringLiteral("second")});
}

// An owner serving one client at a time (xclip) leaves every question of
// the history unanswered while it sends its copy to another reader. The
// copy is read again 1, 2, 4 … s later, while it is still the copy on the
// clipboard, and recorded once its owner answers; the reads are bounded,
// and a newer copy ends them.
TEST(ClipboardCapture, ACopyWhoseOwnerKeptBusyIsReadAgainUntilItAnswers)
{
    const QByteArray png = pngBytes(4, 3);
    {
        SCOPED_TRACE("the owner answers the fourth read");
        Capture f;
        f.clipboard.busyReads = 3;
        f.copy({{"image/png", png}});
        EXPECT_EQ(f.clipboard.readsAsked, 1);
        for (const double wait : {1.0, 2.0, 4.0}) {
            EXPECT_TRUE(f.store->items().isEmpty());
            const int asked = f.clipboard.readsAsked;
            f.scheduler.advance(wait - 0.01);
            f.store->waitForBackgroundWork();
            EXPECT_EQ(f.clipboard.readsAsked, asked) << "not before " << wait << " s";
            f.scheduler.advance(0.01);
            f.store->waitForBackgroundWork();
            EXPECT_EQ(f.clipboard.readsAsked, asked + 1) << "after " << wait << " s";
        }
        ASSERT_EQ(f.store->items().size(), 1);
        EXPECT_EQ(f.store->items().first().kind, ClipboardItemKind::image);
        f.scheduler.advance(600);
        f.store->waitForBackgroundWork();
        EXPECT_EQ(f.clipboard.readsAsked, 4) << "nothing read once recorded";
    }
    {
        SCOPED_TRACE("an owner that never answers");
        Capture f;
        f.clipboard.busyReads = 1000;
        f.copy({{"image/png", png}});
        for (int second = 0; second < 900; ++second) {
            f.scheduler.advance(1);
            f.store->waitForBackgroundWork();
        }
        EXPECT_EQ(f.clipboard.readsAsked, 1 + ClipboardStore::busyOwnerRetries);
        EXPECT_TRUE(f.store->items().isEmpty());
    }
    {
        SCOPED_TRACE("a newer copy");
        Capture f;
        f.clipboard.busyReads = 1;
        f.copy({{"image/png", png}});
        f.clipboard.copy({{"text/plain", "newer"}});
        f.scheduler.runPending();
        f.store->waitForBackgroundWork();
        f.scheduler.advance(60);
        f.store->waitForBackgroundWork();
        EXPECT_EQ(f.clipboard.readsAsked, 2);
        EXPECT_EQ(texts(f.store->items()), QStringList{"newer"});
    }
    {
        SCOPED_TRACE("a copy that is empty, its owner answering");
        Capture f;
        f.copy({{"image/png", ""}});
        f.scheduler.advance(60);
        f.store->waitForBackgroundWork();
        EXPECT_EQ(f.clipboard.readsAsked, 1) << "read once";
    }
}

// A text's characters are counted once, when the record is read from the
// clipboard (on the reader's thread) or loaded (on the store's worker), so
// a window that first shows it counts nothing; the history file keeps its
// format.
TEST(ClipboardCapture, ATextsCharactersAreCountedWithItsRecordAndAfterLoading)
{
    // An accented letter, two Chinese characters, a space, a thumb with its
    // skin tone and a mark: six characters in eleven UTF-16 units.
    const QString text = QStringLiteral("e\u0301中文 👍🏽!");
    Capture f;
    f.copy({{"text/plain", text.toUtf8()}});
    ASSERT_EQ(f.store->items().size(), 1);
    EXPECT_EQ(f.store->items().first().textCharacterCount.value, 6);
    f.store->shutdown();
    const QJsonObject stored = QJsonDocument::fromJson(TestSupport::readFile(f.historyFile())).array().first().toObject();
    const QStringList format{"id", "kind", "createdAt", "isPinned", "sourceAppName", "sourceBundleIdentifier",
                             "textContent", "rtfFileName", "htmlFileName", "imageFileName", "imagePixelWidth",
                             "imagePixelHeight", "imageByteCount", "filePaths", "isTextCut", "contentHash"};
    for (const QString &key : stored.keys())
        EXPECT_TRUE(format.contains(key)) << key.toStdString();

    auto again = f.make();
    again->waitForBackgroundWork();
    ASSERT_EQ(again->items().size(), 1);
    EXPECT_EQ(again->items().first().textCharacterCount.value, 6);
    EXPECT_EQ(ClipboardWindowTexts::characterCountText(again->items().first()), QStringLiteral("6 字"));
}
