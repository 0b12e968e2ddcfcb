#include <QBuffer>
#include <QMimeData>
#include <QTest>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "clipboard/ClipboardCopyBack.h"
#include "store_support.h"
#include "support/TestSupport.h"

namespace {

struct CopyBack : ClipboardStoreFixture {
    std::unique_ptr<ClipboardStore> store = make();
    CopyBack() { store->start(); }
    void copy(const QList<std::pair<QString, QByteArray>> &types)
    {
        scheduler.advance(1);
        clipboard.copy(types);
        scheduler.runPending();
        store->waitForBackgroundWork();
    }
    ClipboardItem image()
    {
        copy({{"image/png", pngBytes(8, 6)}});
        return store->items().first();
    }
    QString imagePath(const ClipboardItem &item) const { return storage() + "/images/" + *item.imageFileName; }
};

TEST(ClipboardCopyBack, ImagesAreOfferedLazilyAsPngAndTiff)
{
    CopyBack f;
    const ClipboardItem item = f.image();
    f.copy({{"text/plain", "something else"}});
    ASSERT_TRUE(f.store->copyToClipboard(item).success);
    QMimeData *offered = f.clipboard.ownContent();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->formats(), (QStringList{"image/png", "image/tiff"}));
    // Nothing was read or encoded yet: a file replaced now is what a paste
    // gets, in either type.
    auto *lazy = qobject_cast<ClipboardLazyMimeData *>(offered);
    ASSERT_TRUE(lazy);
    QCoreApplication::processEvents();
    EXPECT_FALSE(lazy->isTiffStarted());
    const QByteArray replaced = pngBytes(3, 3);
    TestSupport::writeFile(f.imagePath(item), replaced);
    EXPECT_EQ(offered->data("image/png"), replaced);
    EXPECT_EQ(QImage::fromData(offered->data("image/tiff"), "TIFF").size(), QSize(3, 3));
    EXPECT_EQ(f.store->activeClipboardItemID(), item.id);
    // The store's own write is no new copy.
    f.scheduler.runPending();
    f.store->syncNow();
    EXPECT_EQ(f.store->items().size(), 2);
    EXPECT_EQ(f.store->items().first().textContent, QStringLiteral("something else"));
}

// A picture written back pastes as TIFF in its own colours, whatever kind
// of PNG holds it: 1-bit and palette pictures too.
TEST(ClipboardCopyBack, APicturePastedAsTiffKeepsItsColours)
{
    const auto indexed = [](QImage::Format format, const QList<QRgb> &colours, int width, int height) {
        QImage image(width, height, format);
        image.setColorTable(colours);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, uint((x + 2 * y) % colours.size()));
        return image;
    };
    struct Case {
        const char *label;
        QImage picture;
    };
    const Case cases[] = {
        {"1-bit", indexed(QImage::Format_Mono, {qRgb(20, 40, 220), qRgb(250, 210, 30)}, 9, 5)},
        {"palette", indexed(QImage::Format_Indexed8, {qRgb(200, 30, 30), qRgb(30, 160, 60), qRgb(40, 60, 200),
                                                       qRgba(250, 200, 10, 128)}, 7, 6)},
        {"one-colour red", indexed(QImage::Format_Indexed8, {qRgb(255, 0, 0)}, 6, 4)},
    };
    CopyBack f;
    const ClipboardItem item = f.image();
    f.copy({{"text/plain", "something else"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(c.picture.save(&buffer, "PNG"));
        TestSupport::writeFile(f.imagePath(item), png);
        const QImage stored = QImage::fromData(png, "PNG");
        ASSERT_TRUE(stored.format() == QImage::Format_Mono || stored.format() == QImage::Format_Indexed8)
            << "the PNG is read as a palette picture";
        ASSERT_TRUE(f.store->copyToClipboard(item).success);
        QMimeData *offered = f.clipboard.ownContent();
        ASSERT_TRUE(offered);
        const QImage tiff = QImage::fromData(offered->data("image/tiff"), "TIFF").convertToFormat(QImage::Format_ARGB32);
        const QImage expected = c.picture.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(tiff.size(), expected.size());
        // Within one step a channel: a translucent colour is stored
        // premultiplied.
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
                && std::abs(qBlue(a) - qBlue(b)) <= 1 && qAlpha(a) == qAlpha(b);
        };
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                ASSERT_TRUE(near(tiff.pixel(x, y), expected.pixel(x, y)))
                    << x << "," << y << ": " << std::hex << tiff.pixel(x, y) << " for " << expected.pixel(x, y);
    }
}

// A picture written back is encoded as TIFF only once a paste asks for it,
// on another thread: the main thread, which answers the paste, never
// encodes it (a picture of 2560 × 2560 takes a quarter of a second); a copy
// written back and never pasted costs no encoding.
TEST(ClipboardCopyBack, APicturesTiffIsEncodedOnlyWhenPastedAndAwayFromTheMainThread)
{
    CopyBack f;
    const ClipboardItem item = f.image();
    f.copy({{"text/plain", "something else"}});
    static std::atomic<QThread *> encodedOn = nullptr;
    static std::atomic<int> encodings = 0;
    ClipboardLazyMimeData::setTiffEncodeHookForTesting([] {
        encodedOn = QThread::currentThread();
        ++encodings;
    });
    const auto unhook = qScopeGuard([] { ClipboardLazyMimeData::setTiffEncodeHookForTesting({}); });
    ASSERT_TRUE(f.store->copyToClipboard(item).success);
    auto *offered = qobject_cast<ClipboardLazyMimeData *>(f.clipboard.ownContent());
    ASSERT_TRUE(offered);
    f.scheduler.advance(5);
    f.store->waitForBackgroundWork();
    EXPECT_FALSE(offered->isTiffStarted()) << "not pasted yet";
    EXPECT_EQ(encodings.load(), 0);
    const QImage tiff = QImage::fromData(offered->data("image/tiff"), "TIFF");
    EXPECT_EQ(tiff.size(), QSize(8, 6));
    EXPECT_EQ(tiff.convertToFormat(QImage::Format_RGB32).pixel(0, 0), qRgb(200, 30, 30));
    EXPECT_NE(encodedOn.load(), nullptr);
    EXPECT_NE(encodedOn.load(), QThread::currentThread());
    // Kept at quit with the rest of the picture, encoded once.
    std::unique_ptr<QMimeData> kept(offered->materialized());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data("image/tiff"), offered->data("image/tiff"));
    EXPECT_EQ(encodings.load(), 1);
}

// Another copy replacing a picture written back while its TIFF is being
// encoded goes on at once: the main thread never waits for the encoding.
TEST(ClipboardCopyBack, ReplacingAPictureWhileItsTiffIsEncodedNeverWaits)
{
    CopyBack f;
    const ClipboardItem item = f.image();
    f.copy({{"text/plain", "something else"}});
    static std::promise<void> release;
    release = std::promise<void>();
    static std::shared_future<void> released;
    released = release.get_future().share();
    static std::atomic<bool> encoding = false;
    ClipboardLazyMimeData::setTiffEncodeHookForTesting([] {
        encoding = true;
        released.wait_for(std::chrono::milliseconds(TestSupport::eventBoundMs));
        encoding = false;
    });
    const auto unhook = qScopeGuard([] { ClipboardLazyMimeData::setTiffEncodeHookForTesting({}); });
    ASSERT_TRUE(f.store->copyToClipboard(item).success);
    QMimeData *offered = f.clipboard.ownContent();
    ASSERT_TRUE(offered);
    EXPECT_FALSE(offered->data("image/png").isEmpty()); // a paste begins: the encoding starts
    ASSERT_TRUE(QTest::qWaitFor([] { return encoding.load(); }, TestSupport::eventBoundMs));
    f.copy({{"text/plain", "the next copy"}});
    const bool stillEncoding = encoding.load();
    release.set_value();
    EXPECT_TRUE(stillEncoding) << "the replace waited for the encoding to end";
    EXPECT_EQ(f.store->items().first().textContent, QStringLiteral("the next copy"));
    TestSupport::waitForBackgroundWork();
}

TEST(ClipboardCopyBack, RichTextOffersTheRepresentationsThatStillExist)
{
    struct Case {
        const char *label;
        bool removeRtf;
        bool removeHtml;
        QStringList formats;
        bool lazy;
    };
    const Case cases[] = {
        {"both", false, false, {"text/rtf", "application/rtf", "text/html", "text/plain"}, true},
        {"HTML gone", false, true, {"text/rtf", "application/rtf", "text/plain"}, true},
        {"both gone", true, true, {"text/plain"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CopyBack f;
        f.copy({{"text/plain", "styled"}, {"text/rtf", "{\\rtf1 styled}"}, {"text/html", "<b>styled</b>"}});
        const ClipboardItem item = f.store->items().first();
        if (c.removeRtf)
            QFile::remove(f.storage() + "/representations/" + *item.rtfFileName);
        if (c.removeHtml)
            QFile::remove(f.storage() + "/representations/" + *item.htmlFileName);
        ASSERT_TRUE(f.store->copyToClipboard(item).success);
        QMimeData *offered = f.clipboard.ownContent();
        EXPECT_EQ(offered->formats(), c.formats);
        EXPECT_EQ(qobject_cast<ClipboardLazyMimeData *>(offered) != nullptr, c.lazy);
        EXPECT_EQ(offered->text(), QStringLiteral("styled"));
    }
}

TEST(ClipboardCopyBack, FilesAndPlainText)
{
    CopyBack f;
    f.store->recordFiles({"/a", "/b c"}, std::nullopt, std::nullopt, f.scheduler.wallClock());
    const ClipboardItem files = f.store->items().first();
    ASSERT_TRUE(f.store->copyToClipboard(files).success);
    EXPECT_EQ(f.clipboard.ownContent()->data("text/uri-list"), QByteArray("file:///a\r\nfile:///b%20c\r\n"));
    EXPECT_EQ(f.clipboard.ownContent()->data("x-special/gnome-copied-files"),
              QByteArray("copy\nfile:///a\nfile:///b%20c"));
    ASSERT_TRUE(f.store->copyPlainTextToClipboard(files).success);
    EXPECT_EQ(f.clipboard.ownContent()->text(), QStringLiteral("/a\n/b c"));
}

TEST(ClipboardCopyBack, FailureMessages)
{
    CopyBack f;
    ClipboardItem noName;
    noName.kind = ClipboardItemKind::image;
    ClipboardItem missingFile = noName;
    missingFile.imageFileName = QStringLiteral("MISSING.png");
    ClipboardItem noPaths;
    noPaths.kind = ClipboardItemKind::file;
    ClipboardItem noText;
    noText.kind = ClipboardItemKind::text;
    ClipboardItem text = noText;
    text.textContent = QStringLiteral("t");
    const std::pair<ClipboardItem, const char *> full[] = {
        {noName, "图片记录缺少缓存文件，无法复制。"},
        {missingFile, "图片缓存文件已缺失，无法复制到剪贴板。"},
        {noPaths, "该记录未包含有效的文件路径。"},
        {noText, "这条文本记录的内容为空，无法复制。"},
    };
    for (const auto &[item, message] : full)
        EXPECT_EQ(f.store->copyToClipboard(item).message, QString::fromUtf8(message));
    EXPECT_EQ(f.store->copyPlainTextToClipboard(noName).message, QStringLiteral("该记录没有可复制的纯文本内容。"));
    f.clipboard.refuseWrites = true;
    const ClipboardCopyResult refused = f.store->copyToClipboard(text);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, QStringLiteral("写入系统剪贴板失败，请稍后重试。"));
}

TEST(ClipboardCopyBack, FilesOfDeletedRecordsWaitUntilAnotherCopyTakesOver)
{
    CopyBack f;
    const ClipboardItem item = f.image();
    ASSERT_TRUE(f.store->copyToClipboard(item).success);
    f.store->deleteItem(item.id);
    f.store->waitForBackgroundWork();
    EXPECT_TRUE(QFileInfo::exists(f.imagePath(item)));
    f.copy({{"text/plain", "another application"}});
    f.store->waitForBackgroundWork();
    EXPECT_FALSE(QFileInfo::exists(f.imagePath(item)));
}

TEST(ClipboardCopyBack, QuittingLeavesFullDataWhileStillOwner)
{
    CopyBack f;
    const ClipboardItem item = f.image();
    ASSERT_TRUE(f.store->copyToClipboard(item).success);
    f.store->shutdown();
    QMimeData *left = f.clipboard.ownContent();
    ASSERT_TRUE(left);
    EXPECT_FALSE(qobject_cast<ClipboardLazyMimeData *>(left));
    EXPECT_EQ(left->formats(), (QStringList{"image/png", "image/tiff"}));
    EXPECT_EQ(left->data("image/png"), TestSupport::readFile(f.imagePath(item)));
}

} // namespace
