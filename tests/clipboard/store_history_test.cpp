/*
 * Drives a ClipboardStore through its public calls and checks what its history holds afterwards. A
 * fixture records texts at rising times on a test scheduler, so order follows from the order of
 * the calls and not from the real clock. The tests then shrink the capacity, toggle pins, filter
 * or remove records, and compare the whole resulting list, in which pinned records come first and
 * the newest leads within both groups. What reaches the disk is read only after the scheduler has
 * been advanced and the background work has ended.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "store_support.h"
#include "support/TestSupport.h"

namespace {

struct History : ClipboardStoreFixture {
    std::unique_ptr<ClipboardStore> store = make();
    int seconds = 0;
    // Finds the new record again by its text, so a test must not use one text twice: the search
    // stops at the first match.
    ClipboardItem &add(const QString &text, bool pinned = false)
    {
        // The first add is dated one second past the scheduler's clock and the second two seconds,
        // which gives the records distinct times although the clock itself stands still.
        store->recordText(text, {}, {}, std::nullopt, std::nullopt, scheduler.wallClock().addSecs(++seconds));
        ClipboardItem &item = const_cast<ClipboardItem &>(*std::find_if(
            store->items().cbegin(), store->items().cend(), [&](const ClipboardItem &i) { return i.textContent == text; }));
        if (pinned) {
            EXPECT_TRUE(store->togglePin(item.id).success);
        }
        return item;
    }
    // Starts from the current preferences so that only the count changes. The new limit takes
    // effect within the call: tests look at the items straight afterwards.
    void setCapacity(qint64 count)
    {
        ClipboardPreferences p = store->preferences();
        p.maxHistoryCount = count;
        store->setPreferences(p);
    }
};

TEST(ClipboardHistory, TrimmingKeepsPinnedAndNewest)
{
    History h;
    h.setCapacity(10);
    for (int i = 0; i < 5; ++i)
        h.add(QStringLiteral("pin%1").arg(i), true);
    // Five pins and six plain texts make 11 records for 10 places. The oldest unpinned one, u0,
    // has to go, although every pin is older than it.
    for (int i = 0; i < 6; ++i)
        h.add(QStringLiteral("u%1").arg(i));
    EXPECT_EQ(texts(h.store->items()),
              (QStringList{"pin4", "pin3", "pin2", "pin1", "pin0", "u5", "u4", "u3", "u2", "u1"}));
}

TEST(ClipboardHistory, ShrinkingCapacityUnpinsBeyondTheQuotaThenCuts)
{
    History h;
    for (int i = 0; i < 12; ++i)
        h.add(QStringLiteral("pin%1").arg(i), true);
    for (int i = 0; i < 8; ++i)
        h.add(QStringLiteral("u%1").arg(i));
    // A copy, not a reference, because this record is trimmed below and its id is still needed.
    // The twelve pins take indexes 0 to 11 and u7 down to u0 take 12 to 19.
    const ClipboardItem old = h.store->items().at(19); // u0
    ASSERT_TRUE(h.store->copyToClipboard(old).success);
    EXPECT_EQ(h.store->activeClipboardItemID(), old.id);
    // Ten places allow five pins, so pin6 to pin0 lose theirs. As unpinned records they are older
    // than every u text, and the five places left go to u7 to u3. The active record u0 is cut as
    // well, which clears the active id.
    h.setCapacity(10);
    EXPECT_EQ(texts(h.store->items()),
              (QStringList{"pin11", "pin10", "pin9", "pin8", "pin7", "u7", "u6", "u5", "u4", "u3"}));
    EXPECT_EQ(h.store->pinnedCount(), 5);
    EXPECT_FALSE(h.store->activeClipboardItemID());
}

TEST(ClipboardHistory, PinQuotaMessages)
{
    // The quota is half the capacity, rounded down: 35 / 2 gives 17.
    const std::pair<qint64, int> cases[] = {{10, 5}, {35, 17}};
    for (const auto &[capacity, quota] : cases) {
        History h;
        h.setCapacity(capacity);
        for (int i = 0; i < quota; ++i)
            h.add(QStringLiteral("p%1").arg(i), true);
        // Fits as an unpinned record, since the pins fill only half of the places. What is refused
        // is the pin, not the text.
        const ClipboardItem &extra = h.add(QStringLiteral("extra"));
        const ClipboardPinToggleResult result = h.store->togglePin(extra.id);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, QStringLiteral("最多可置顶 %1 条记录，请先取消部分置顶或调大历史容量。").arg(quota));
        EXPECT_TRUE(h.store->togglePin(h.store->items().first().id).success); // unpinning is never refused
    }
    History h;
    EXPECT_EQ(h.store->togglePin(QUuid::createUuid()).message, QStringLiteral("未找到对应的剪贴板记录。"));
}

TEST(ClipboardHistory, FilterQueries)
{
    History h;
    // The oldest record of the four, yet first in the expected lists because it is pinned.
    h.add(QStringLiteral("Hello World"), true);
    h.store->recordText(QStringLiteral("styled"), "{\\rtf1 styled}", {}, QStringLiteral("文本编辑器"), std::nullopt,
                        h.scheduler.wallClock().addSecs(100));
    h.store->recordFiles({QStringLiteral("/home/u/Projects/report.pdf"), QStringLiteral("/tmp/x")}, std::nullopt,
                         std::nullopt, h.scheduler.wallClock().addSecs(101));
    // Built by hand and put in directly, with no picture file behind it: filtering has to work
    // from the fields of the record.
    ClipboardItem image;
    image.id = QUuid::createUuid();
    image.kind = ClipboardItemKind::image;
    image.createdAt = h.scheduler.wallClock().addSecs(102);
    image.imageFileName = QStringLiteral("I.png");
    image.imagePixelWidth = 1920;
    image.imagePixelHeight = 1080;
    image.contentHash = QStringLiteral("img:1");
    h.store->upsertItem(image);

    struct Case {
        ClipboardFilterMode mode;
        const char *query;
        QStringList expected;
    };
    // Blank queries match everything, outer spaces are ignored and case does not count. Neither
    // "fold" nor "le fo" occurs in the paths or the title, so file records must be found by
    // further words too, and "le fo" shows that an inner space is part of the search. The content
    // hash "img:1" is not searched.
    const Case cases[] = {
        {ClipboardFilterMode::all, "", {"Hello World", "", "report.pdf 等 2 个项目", "styled"}},
        {ClipboardFilterMode::all, "   ", {"Hello World", "", "report.pdf 等 2 个项目", "styled"}},
        {ClipboardFilterMode::pinned, "", {"Hello World"}},
        {ClipboardFilterMode::text, "", {"Hello World", "styled"}},
        {ClipboardFilterMode::all, "PNG", {""}},
        {ClipboardFilterMode::all, "图片", {""}},
        {ClipboardFilterMode::all, "1920", {""}},
        {ClipboardFilterMode::all, "fold", {"report.pdf 等 2 个项目"}},
        {ClipboardFilterMode::all, "le fo", {"report.pdf 等 2 个项目"}},
        {ClipboardFilterMode::all, "projects/rep", {"report.pdf 等 2 个项目"}},
        {ClipboardFilterMode::all, "rtf", {"styled"}},
        {ClipboardFilterMode::all, "编辑", {"styled"}},
        {ClipboardFilterMode::all, " hello ", {"Hello World"}},
        {ClipboardFilterMode::image, "hello", {}},
        {ClipboardFilterMode::all, "img:", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in " + rawValue(c.mode).toStdString());
        QStringList found;
        // An image is noted as an empty string, which is what the "" entries in the expected lists
        // stand for.
        for (const ClipboardItem &item : h.store->filteredItems(c.mode, QString::fromUtf8(c.query)))
            found << (item.kind == ClipboardItemKind::image ? QString() : texts({item}).first());
        EXPECT_EQ(found, c.expected);
    }
}

TEST(ClipboardHistory, RemovalOperations)
{
    History h;
    h.add(QStringLiteral("a"), true);
    h.add(QStringLiteral("b"));
    // Recording a text makes it the active record, so this is the id of "b". It is unpinned, which
    // is why clearUnpinned must also reset the active id.
    const QUuid active = *h.store->activeClipboardItemID();
    h.store->deleteItem(QUuid::createUuid());
    EXPECT_EQ(h.store->activeClipboardItemID(), active);
    h.store->clearUnpinned();
    EXPECT_EQ(texts(h.store->items()), QStringList{"a"});
    EXPECT_FALSE(h.store->activeClipboardItemID());
    // Saving is delayed: the clock has to pass the delay first, and then the background write has
    // to end, before the file can be read.
    h.scheduler.advance(1);
    h.store->waitForBackgroundWork();
    const QByteArray written = TestSupport::readFile(h.historyFile());
    h.store->clearUnpinned(); // nothing unpinned: nothing written
    h.scheduler.advance(1);
    h.store->waitForBackgroundWork();
    EXPECT_EQ(TestSupport::readFile(h.historyFile()), written);
    h.store->clearAll();
    EXPECT_TRUE(h.store->items().isEmpty());
}

} // namespace
