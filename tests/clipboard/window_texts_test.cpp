/*
 * Pins the wording, grid numbers, counting and filtering rules that the ClipboardWindowTexts
 * functions return, with literal Chinese strings as expected values. Three builders make items
 * that carry a fresh id, a kind and the fields of that kind; the tests pass these or plain numbers
 * in and compare what comes back. The current time is an argument too, so no clock has to be set.
 * The last test compares previews of long texts with a slow reference that reads the whole text.
 */
#include <gtest/gtest.h>

#include "clipboard/ClipboardWindowTexts.h"

#include <QTextBoundaryFinder>

namespace T = ClipboardWindowTexts;

namespace {

// Absent text stays std::nullopt here, which the labels treat differently from text that has a
// length to count.
ClipboardItem textItem(const std::optional<QString> &text)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItemKind::text;
    item.textContent = text;
    return item;
}

// Leaving out bytes keeps the byte count unknown, and rowDetailLabel then has nothing to show.
ClipboardItem imageItem(std::optional<qint64> width, std::optional<qint64> height, std::optional<qint64> bytes = {})
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItemKind::image;
    item.imagePixelWidth = width;
    item.imagePixelHeight = height;
    item.imageByteCount = bytes;
    return item;
}

ClipboardItem fileItem(const std::optional<QStringList> &paths)
{
    ClipboardItem item;
    item.id = QUuid::createUuid();
    item.kind = ClipboardItemKind::file;
    item.filePaths = paths;
    return item;
}

} // namespace

TEST(ClipboardWindowTexts, IslandInsetAndColumnsFollowTheContentWidth)
{
    struct Case {
        double contentWidth;
        double inset;
    };
    // 47, 0 and the negative width all end at 1.5, so a window that is too narrow cannot produce a
    // negative inset.
    for (const Case &c : {Case{700, 49.5}, Case{47, 1.5}, Case{0, 1.5}, Case{-5, 1.5}})
        EXPECT_DOUBLE_EQ(T::islandLeadingInset(c.contentWidth), c.inset) << c.contentWidth;

    struct Columns {
        double width;
        T::IslandGridColumns columns;
    };
    // The numbers follow from a 250 minimum per column and a gap of 10: 510 is 2 × 250 + 10, and
    // 800 leaves (800 − 20) / 3 = 260. A single column stops growing at 320, and below 250 it
    // keeps 250 even though it no longer fits.
    for (const Columns &c : {Columns{0, {1, 250}}, Columns{249, {1, 250}}, Columns{300, {1, 300}},
                             Columns{400, {1, 320}}, Columns{510, {2, 250}}, Columns{626.5, {2, 308.25}},
                             Columns{800, {3, 260}}, Columns{1100, {4, 267.5}}})
        EXPECT_EQ(T::islandGridColumns(c.width), c.columns) << c.width;
}

TEST(ClipboardWindowTexts, ClearTooltipMessageAndButtonsFollowTheCounts)
{
    struct Case {
        qsizetype total;
        qsizetype pinned;
        const char *tooltip;
        const char *message;
        QStringList buttons;
    };
    // Three buttons appear when pinned and unpinned records both exist. If one group is empty,
    // "clear unpinned" would clear nothing or the same as "clear all", so two buttons remain.
    const Case cases[] = {
        {5, 2, "清空剪贴板记录（可选保留 2 条已置顶）", "默认清空 3 条未置顶记录并保留 2 条已置顶记录，也可选择清空全部 5 条记录。",
         {"取消", "清空全部", "清空未置顶"}},
        {4, 0, "清空全部 4 条剪贴板记录", "将清空全部 4 条剪贴板历史记录，清空后无法恢复。", {"取消", "确认清空"}},
        {3, 3, "清空全部 3 条剪贴板记录", "当前仅有 3 条已置顶记录，确认要全部清空吗？清空后无法恢复。", {"取消", "确认清空"}},
    };
    for (const Case &c : cases) {
        const qsizetype unpinned = c.total - c.pinned;
        EXPECT_EQ(T::clearButtonHelpText(c.total, c.pinned), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(T::clearConfirmationMessage(c.total, c.pinned, unpinned), QString::fromUtf8(c.message));
        EXPECT_EQ(T::clearConfirmationButtons(c.pinned, unpinned), c.buttons);
    }
    EXPECT_EQ(T::clearButtonHelpText(0, 0), QStringLiteral("暂无可清空的剪贴板记录"));

    // Arguments are the total and the pinned count. Unlike the window's confirmation above, cancel
    // comes last here, and code that maps a button by its index depends on that order.
    EXPECT_EQ(T::settingsClearAlertButtons(8, 3),
              QStringList({"仅清空未置顶（保留 3 条）", "清空全部（8 条）", "取消"}));
    EXPECT_EQ(T::settingsClearAlertButtons(3, 3), QStringList({"清空全部（3 条）", "取消"}));
    EXPECT_EQ(T::settingsClearAlertButtons(4, 0), QStringList({"清空全部（4 条）", "取消"}));
}

TEST(ClipboardWindowTexts, CopyPillReadsWhatHappened)
{
    // The first flag means pasted, the second plain text. The last wording is not the third with a
    // suffix, so the texts cannot be built by joining parts.
    EXPECT_EQ(T::copyPillText(false, false), QStringLiteral("已复制"));
    EXPECT_EQ(T::copyPillText(false, true), QStringLiteral("已复制纯文本"));
    EXPECT_EQ(T::copyPillText(true, false), QStringLiteral("已粘贴"));
    EXPECT_EQ(T::copyPillText(true, true), QStringLiteral("纯文本已粘贴"));
}

TEST(ClipboardWindowTexts, CardAndRowLabelsByKind)
{
    const QString long300(300, QLatin1Char('a'));
    const QString exact280(280, QLatin1Char('b'));
    // The ellipsis comes on top of the 280 characters, so a cut preview is 281 long; exactly 280
    // stays as it is.
    EXPECT_EQ(T::textPreview(textItem(long300)), QString(280, QLatin1Char('a')) + QStringLiteral("…"));
    EXPECT_EQ(T::textPreview(textItem(exact280)), exact280);
    // Characters are user-perceived: an emoji with a modifier counts once.
    const QString emoji = QStringLiteral("👍🏽");
    // The emoji takes four UTF-16 units, so the cut falls after 1120 units; cutting by code units
    // would keep 70 emoji.
    EXPECT_EQ(T::textPreview(textItem(emoji.repeated(281))), emoji.repeated(280) + QStringLiteral("…"));

    // The count covers the untrimmed text while preview and title are trimmed: 2 spaces, a line
    // break, a space, abc, a space, a line break and 2 spaces make 11.
    const ClipboardItem padded = textItem(QStringLiteral("  \r\n abc \r\n  "));
    EXPECT_EQ(T::textPreview(padded), QStringLiteral("abc"));
    EXPECT_EQ(T::rowTitle(padded), QStringLiteral("abc"));
    // A CR-LF pair is one character.
    EXPECT_EQ(T::cardKindLabel(padded), QStringLiteral("11 字"));
    EXPECT_EQ(T::rowDetailLabel(padded), QStringLiteral("11 字"));

    const ClipboardItem empty = textItem(std::nullopt);
    EXPECT_EQ(T::textPreview(empty), QString());
    EXPECT_EQ(T::cardKindLabel(empty), QStringLiteral("文本"));
    EXPECT_EQ(T::rowDetailLabel(empty), std::nullopt);

    // A zero width counts as an unknown size, the same as a missing one, so "0 × 1080" is never
    // shown.
    EXPECT_EQ(T::cardKindLabel(imageItem(0, 1080)), QStringLiteral("图片"));
    EXPECT_EQ(T::cardKindLabel(imageItem(std::nullopt, std::nullopt)), QStringLiteral("图片"));
    EXPECT_EQ(T::cardKindLabel(imageItem(1920, 1080)), QStringLiteral("1920 × 1080"));
    EXPECT_EQ(T::imagePlaceholderText(imageItem(1920, 1080)), QStringLiteral("图片 · 1920 × 1080"));
    EXPECT_EQ(T::imagePlaceholderText(imageItem(std::nullopt, std::nullopt)), QStringLiteral("图片预览"));
    EXPECT_EQ(T::rowTitle(imageItem(1920, 1080)), QStringLiteral("图片 · 1920 × 1080"));
    EXPECT_EQ(T::rowTitle(imageItem(0, 0)), QStringLiteral("图片"));
    EXPECT_EQ(T::rowDetailLabel(imageItem(10, 10)), std::nullopt);
    EXPECT_EQ(T::rowDetailLabel(imageItem(10, 10, 1234567)), QStringLiteral("1.2 MB"));
    EXPECT_EQ(T::byteCountText(999), QStringLiteral("999 字节"));
    // Units are decimal: 2500 / 1000 gives 2.5, where division by 1024 would give 2.4.
    EXPECT_EQ(T::byteCountText(2500), QStringLiteral("2.5 kB"));

    // A count replaces the kind name for three paths; one path, or no list, falls back to the kind
    // name.
    EXPECT_EQ(T::cardKindLabel(fileItem(QStringList{"/home/u/a.txt"})), QStringLiteral("文件"));
    EXPECT_EQ(T::cardKindLabel(fileItem(QStringList{"/a", "/b", "/c"})), QStringLiteral("3 项"));
    EXPECT_EQ(T::cardKindLabel(fileItem(std::nullopt)), QStringLiteral("文件"));
    EXPECT_EQ(T::rowDetailLabel(fileItem(std::nullopt)), std::nullopt);
}

TEST(ClipboardWindowTexts, AgeIsJustNowUnderFortyFiveSeconds)
{
    const QDateTime now = QDateTime::fromString("2026-05-01T12:00:00Z", Qt::ISODate);
    EXPECT_EQ(T::ageText(now.addSecs(-44), now), QStringLiteral("刚刚"));
    const QString at45 = T::ageText(now.addSecs(-45), now);
    EXPECT_NE(at45, QStringLiteral("刚刚"));
    // The exact relative wording is left open; the test asks for the number 45 in it.
    EXPECT_TRUE(at45.contains(QStringLiteral("45"))) << at45.toStdString();
}

TEST(ClipboardWindowTexts, SliderWritesRoundAndClampAndUsageWarnsNearTheLimit)
{
    struct Case {
        double value;
        qint64 written;
    };
    // Values round to a whole number and stay within 10 to 50: 30.49 becomes 30, 3 becomes 10 and
    // 99 becomes 50.
    for (const Case &c : {Case{29.5, 30}, Case{9.6, 10}, Case{50.4, 50}, Case{3, 10}, Case{99, 50}, Case{30.49, 30}})
        EXPECT_EQ(T::historyCountForSliderValue(c.value), c.written) << c.value;
    EXPECT_EQ(T::historyCountText(29.5), QStringLiteral("30 条"));

    // 45 of 50 is 0.9 and warns, 44 of 50 is 0.88 and does not.
    EXPECT_TRUE(T::isNearLimit(45, 50));
    EXPECT_FALSE(T::isNearLimit(44, 50));
    EXPECT_DOUBLE_EQ(T::usageRatio(0, 50), 0);
    EXPECT_DOUBLE_EQ(T::usageRatio(60, 50), 1);
    // A limit of zero reads as full instead of dividing by zero.
    EXPECT_DOUBLE_EQ(T::usageRatio(3, 0), 1);
}

TEST(ClipboardWindowTexts, PreviewSamplesFilterByKindPinSourceAndSummary)
{
    const QList<ClipboardItem> &samples = T::previewSampleItems();
    ASSERT_EQ(samples.size(), 3);
    EXPECT_EQ(samples[0].kind, ClipboardItemKind::text);
    EXPECT_EQ(samples[1].kind, ClipboardItemKind::image);
    EXPECT_EQ(samples[2].kind, ClipboardItemKind::file);

    // Returns the hashes in list order, so the comparisons below check both which items pass and
    // their sequence.
    const auto hashes = [&](ClipboardFilterMode mode, const QString &query) {
        QStringList result;
        for (const ClipboardItem &item : T::filteredPreviewItems(samples, mode, query))
            result << item.contentHash;
        return result;
    };
    // A query of blanks filters nothing out.
    EXPECT_EQ(hashes(ClipboardFilterMode::all, "  "), QStringList({"preview-1", "preview-2", "preview-3"}));
    EXPECT_EQ(hashes(ClipboardFilterMode::pinned, ""), QStringList({"preview-1"}));
    EXPECT_EQ(hashes(ClipboardFilterMode::all, "截屏"), QStringList({"preview-2"}));
    EXPECT_EQ(hashes(ClipboardFilterMode::all, "XLSX"), QStringList({"preview-3"}));
    // Mode and query must both hold: the one image sample does not match this query, so nothing is
    // left.
    EXPECT_EQ(hashes(ClipboardFilterMode::image, "xlsx"), QStringList());
    EXPECT_EQ(hashes(ClipboardFilterMode::text, "多格式"), QStringList({"preview-1"}));
}

// Long texts from outside: the preview works on a window of the text only,
// and reads as the whole text's preview would.
TEST(ClipboardWindowTexts, PreviewsOfLongTextsReadAsTheWholeTextsWould)
{
    const auto reference = [](QString text) -> QString {
        // Each line break becomes one LF, so the expected preview holds LF even where the text has
        // CR-LF.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text = text.trimmed();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype count = 0;
        // Each step passes one whole character. The ellipsis is added when text remains after the
        // 280th, so a text of exactly 280 comes back whole.
        while (finder.toNextBoundary() >= 0)
            if (++count == T::previewCharacterLimit && finder.position() < text.size())
                return text.left(finder.position()) + QStringLiteral("…");
        return text;
    };
    // One character of 13 code units: 280 of them need 3640 units, so a window sized for ordinary
    // letters would be too short.
    const QString zalgo = QStringLiteral("e") + QString(12, QChar(0x0301));
    // The blank runs test the trimming: 60000 trailing spaces vanish without an ellipsis, but with
    // a "d" behind them they are content, and the preview is abc, 277 spaces and an ellipsis.
    const QString cases[] = {
        QString(50000, ' ') + QString(100000, 'x'),
        QStringLiteral("abc") + QString(60000, ' '),
        QStringLiteral("abc") + QString(60000, ' ') + QStringLiteral("d"),
        zalgo.repeated(400),
        QStringLiteral("ab\r\n").repeated(30000),
        QString(2247, 'a') + QStringLiteral("\r\n") + QString(100, 'b'),
        QStringLiteral("\r\n").repeated(5000) + QStringLiteral("kept"),
    };
    for (const QString &text : cases)
        EXPECT_EQ(T::textPreview(textItem(text)), reference(text)) << text.size();

    ClipboardItem cut = textItem(QString(100000, 'x'));
    // The flag adds the suffix; the number still counts the text the item holds.
    cut.isTextCut = true;
    EXPECT_EQ(T::cardKindLabel(cut), QStringLiteral("100000 字（已截断）"));
    EXPECT_EQ(T::rowDetailLabel(cut), QStringLiteral("100000 字（已截断）"));
}
