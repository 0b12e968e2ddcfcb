#include <gtest/gtest.h>

#include "store_support.h"

#include "clipboard/ClipboardText.h"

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
