/*
 * Turns clipboard records, counts and widths into the strings, ratios and layout figures the
 * clipboard windows show. The preview and character count of a text record come from one
 * computation, whose result is kept in a static table by content hash and read by cards, rows and
 * the sample search alike. That table has no lock, so whatever reaches it belongs on the main
 * thread. The functions for clearing the history each take plain counts and must be given the same
 * ones, or message and buttons will not match.
 */
#include "clipboard/ClipboardWindowTexts.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardThumbnails.h"
#include "core/text/TextNormalization.h"
#include "kit/grid/AdaptiveGrid.h"

namespace ClipboardWindowTexts {

namespace {

// What the windows show of a record's text, worked out once per content.
struct ClipboardTextFacts {
    // Without leading white space, with CR-LF turned into a line feed, and ending in "…" when more
    // visible text follows.
    QString preview;
    // Counts the whole text, not the preview.
    qsizetype characters = 0;
};

} // namespace

// True for empty text. Stops at the first visible character, so only a long blank text is read to
// its end.
bool isBlankText(QStringView text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

namespace {

ClipboardTextFacts computeClipboardTextFacts(const QString &full, std::optional<qsizetype> characters)
{
    ClipboardTextFacts facts;
    // Counted when the record was read or loaded; counting a long text here
    // would hold the window's first showing.
    facts.characters = characters ? *characters : graphemeCount(full);
    // Only what a preview can show is worked on: the leading white space
    // skipped, the characters the preview keeps cut off (examining only
    // them), and the rest only looked at for whether it is blank.
    qsizetype start = 0;
    while (start < full.size() && full.at(start).isSpace())
        ++start;
    // A view, so the rest of a long text is not copied.
    const QStringView rest = QStringView(full).mid(start);
    bool cut = false;
    QString text = ClipboardText::truncatedToCharacters(rest, previewCharacterLimit, &cut);
    // Must come before the replacement below: text.size() serves as the offset at which the cut
    // fell in `rest`, and turning "\r\n" into "\n" shortens the text. A remainder of nothing but
    // white space counts as no remainder, so no "…" promises more.
    const bool goesOn = cut && !isBlankText(rest.mid(text.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    facts.preview = goesOn ? text + QStringLiteral("…") : text.trimmed();
    return facts;
}

// Gives an empty preview and a count of 0 for a record without text. The hash alone identifies an
// entry, so records with equal hashes must have equal text.
ClipboardTextFacts clipboardTextFacts(const ClipboardItem &item)
{
    if (!item.textContent)
        return {};
    // Records without a hash would all share one entry, so theirs is worked out at each call.
    if (item.contentHash.isEmpty())
        return computeClipboardTextFacts(*item.textContent, item.textCharacterCount.value);
    // Main thread only: every card, row and paint of one content shares it.
    static QHash<QString, ClipboardTextFacts> known;
    const auto found = known.constFind(item.contentHash);
    if (found != known.cend())
        return *found;
    // Bounds the table by emptying it whole; entries still needed are simply worked out again.
    // Results are returned by value, so none held by a caller is lost.
    if (known.size() >= 256)
        known.clear();
    return *known.insert(item.contentHash, computeClipboardTextFacts(*item.textContent, item.textCharacterCount.value));
}

} // namespace

QString textPreview(const ClipboardItem &item)
{
    return clipboardTextFacts(item).preview;
}

qsizetype textCharacterCount(const ClipboardItem &item)
{
    return clipboardTextFacts(item).characters;
}

QString characterCountText(const ClipboardItem &item)
{
    const QString count = QString::number(textCharacterCount(item)) + QStringLiteral(" 字");
    return item.isTextCut ? count + QStringLiteral("（已截断）") : count;
}

QString cardKindLabel(const ClipboardItem &item)
{
    switch (item.kind) {
    case ClipboardItemKind::text:
        if (!item.textContent)
            return QStringLiteral("文本");
        return characterCountText(item);
    case ClipboardItemKind::image:
        // Both sides must be known and at least 1, which also makes the two dereferences below
        // valid. Otherwise the label falls back to the bare kind.
        if (item.imagePixelWidth.value_or(0) >= 1 && item.imagePixelHeight.value_or(0) >= 1)
            return QString::number(*item.imagePixelWidth) + QStringLiteral(" × ") + QString::number(*item.imagePixelHeight);
        return QStringLiteral("图片");
    case ClipboardItemKind::file:
        // The number appears from two paths up; one path, or none, gives the bare kind.
        if (item.filePaths && item.filePaths->size() >= 2)
            return QString::number(item.filePaths->size()) + QStringLiteral(" 项");
        return QStringLiteral("文件");
    }
    // Only a value outside the enumeration gets here.
    return {};
}

QString copyPillText(bool didAutoPaste, bool copiedPlainText)
{
    if (didAutoPaste)
        return copiedPlainText ? QStringLiteral("纯文本已粘贴") : QStringLiteral("已粘贴");
    return copiedPlainText ? QStringLiteral("已复制纯文本") : QStringLiteral("已复制");
}

QString imagePlaceholderText(const ClipboardItem &item)
{
    if (const std::optional<QString> dimensions = item.imageDimensionsText())
        return QStringLiteral("图片 · ") + *dimensions;
    return QStringLiteral("图片预览");
}

QString rowTitle(const ClipboardItem &item)
{
    switch (item.kind) {
    case ClipboardItemKind::text:
        return textPreview(item);
    case ClipboardItemKind::image:
        if (const std::optional<QString> dimensions = item.imageDimensionsText())
            return QStringLiteral("图片 · ") + *dimensions;
        return QStringLiteral("图片");
    case ClipboardItemKind::file:
        return item.fileSummaryText();
    }
    return {};
}

// Null means there is nothing to print: a text record without its text, or an image whose byte
// count is unknown.
std::optional<QString> rowDetailLabel(const ClipboardItem &item)
{
    switch (item.kind) {
    case ClipboardItemKind::text:
        if (!item.textContent)
            return std::nullopt;
        return characterCountText(item);
    case ClipboardItemKind::image:
        if (!item.imageByteCount)
            return std::nullopt;
        return byteCountText(*item.imageByteCount);
    case ClipboardItemKind::file:
        return item.fileParentDirectoryText();
    }
    return std::nullopt;
}

QString byteCountText(qint64 bytes)
{
    // Fixed to Chinese, so the system's locale has no influence. The SI format counts in
    // thousands: 1500000 bytes become 1.5 megabytes. Negative sizes are shown as 0.
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale.formattedDataSize(std::max<qint64>(bytes, 0), 1, QLocale::DataSizeSIFormat);
}

QString ageText(const QDateTime &createdAt, const QDateTime &now)
{
    return ClipboardRelativeAge::text(createdAt, now);
}

double islandLeadingInset(double contentWidth)
{
    const double itemWidth = AdaptiveGridConfiguration::island().metrics(contentWidth).itemWidth;
    // Half of what the item's width leaves beside 46, plus 24: an item 100 wide gives 27 + 24 =
    // 51. The width comes from the island grid's own metrics, so the inset follows its columns.
    return (itemWidth - 46) / 2 + 24;
}

IslandGridColumns islandGridColumns(double gridWidth)
{
    constexpr double minimum = 250;
    constexpr double maximum = 320;
    constexpr double spacing = 10;
    // An infinite or undefined width counts as 0, which ends as one column of the minimum width.
    const double width = std::isfinite(gridWidth) ? std::max(gridWidth, 0.0) : 0.0;
    // One spacing is added to the width because n columns have only n - 1 gaps. A width of 800
    // gives 810 / 260, so 3 columns of (800 - 20) / 3 = 260.
    const int count = std::max(1, int(std::floor((width + spacing) / (minimum + spacing))));
    const double each = (width - spacing * (count - 1)) / count;
    // The clamp can leave the columns narrower or wider than the grid: a width of 400 gives one
    // column of 320, a width of 200 one of 250.
    return {count, std::clamp(each, minimum, maximum)};
}

QString clearButtonHelpText(qsizetype total, qsizetype pinned)
{
    // Held at 0 in case the pinned count is larger than the total.
    const qsizetype unpinned = std::max<qsizetype>(total - pinned, 0);
    if (total == 0)
        return QStringLiteral("暂无可清空的剪贴板记录");
    // Keeping the pinned records is offered only when both sorts exist; with 5 records and 2
    // pinned the text names the 2.
    if (pinned > 0 && unpinned > 0)
        return QStringLiteral("清空剪贴板记录（可选保留 %1 条已置顶）").arg(pinned);
    return QStringLiteral("清空全部 %1 条剪贴板记录").arg(total);
}

QString clearConfirmationMessage(qsizetype total, qsizetype pinned, qsizetype unpinned)
{
    // The three cases pair with clearConfirmationButtons(): only the middle one, with both sorts
    // present, has a third button.
    if (pinned < 1)
        return QStringLiteral("将清空全部 %1 条剪贴板历史记录，清空后无法恢复。").arg(total);
    if (unpinned >= 1)
        return QStringLiteral("默认清空 %1 条未置顶记录并保留 %2 条已置顶记录，也可选择清空全部 %3 条记录。")
            .arg(unpinned)
            .arg(pinned)
            .arg(total);
    return QStringLiteral("当前仅有 %1 条已置顶记录，确认要全部清空吗？清空后无法恢复。").arg(pinned);
}

QStringList clearConfirmationButtons(qsizetype pinned, qsizetype unpinned)
{
    // In both lists index 0 cancels and index 1 clears everything; index 2, which clears the
    // unpinned records, exists only here. Code that acts on the index depends on this order.
    if (pinned >= 1 && unpinned >= 1)
        return {QStringLiteral("取消"), QStringLiteral("清空全部"), QStringLiteral("清空未置顶")};
    return {QStringLiteral("取消"), QStringLiteral("确认清空")};
}

QStringList settingsClearAlertButtons(qsizetype total, qsizetype pinned)
{
    QStringList buttons;
    // The optional first button shifts the others: clearing everything is index 1 with it and
    // index 0 without, and cancelling is always last. The order differs from
    // clearConfirmationButtons(), so an index cannot be carried over.
    if (pinned > 0 && total - pinned > 0)
        buttons << QStringLiteral("仅清空未置顶（保留 %1 条）").arg(pinned);
    buttons << QStringLiteral("清空全部（%1 条）").arg(total) << QStringLiteral("取消");
    return buttons;
}

qint64 historyCountForSliderValue(double value)
{
    if (!std::isfinite(value))
        return ClipboardPreferences::maximumHistoryCount;
    const double rounded = std::round(value); // halves away from zero
    // The inner clamp comes before the conversion because a double outside the range of qint64 has
    // no defined result. The outer one then applies the preference's limits.
    return std::clamp<qint64>(qint64(std::clamp(rounded, -1e9, 1e9)), ClipboardPreferences::minimumHistoryCount,
                              ClipboardPreferences::maximumHistoryCount);
}

QString historyCountText(double value)
{
    // Rounds as historyCountForSliderValue() does, 12.5 to 13, but applies no limits, so the value
    // must be finite and of ordinary size.
    return QString::number(qint64(std::round(value))) + QStringLiteral(" 条");
}

double usageRatio(qsizetype count, qint64 maxHistoryCount)
{
    // A maximum of 0 or less counts as 1, which avoids a division by zero. A history above its
    // maximum gives 1.
    return std::clamp(double(count) / double(std::max<qint64>(maxHistoryCount, 1)), 0.0, 1.0);
}

bool isNearLimit(qsizetype count, qint64 maxHistoryCount)
{
    // With a maximum of 50, 45 records are near the limit and 44 are not.
    return usageRatio(count, maxHistoryCount) >= 0.9;
}

const QList<ClipboardFilterMode> &filterModes()
{
    static const QList<ClipboardFilterMode> modes{ClipboardFilterMode::all, ClipboardFilterMode::text,
                                                  ClipboardFilterMode::image, ClipboardFilterMode::file,
                                                  ClipboardFilterMode::pinned};
    return modes;
}

QString filterTitle(ClipboardFilterMode mode)
{
    switch (mode) {
    case ClipboardFilterMode::all:
        return QStringLiteral("全部");
    case ClipboardFilterMode::text:
        return QStringLiteral("文本");
    case ClipboardFilterMode::image:
        return QStringLiteral("图片");
    case ClipboardFilterMode::file:
        return QStringLiteral("文件");
    case ClipboardFilterMode::pinned:
        return QStringLiteral("置顶");
    }
    return {};
}

const QList<ClipboardItem> &previewSampleItems()
{
    // Built once, at the first call, so the ids stay the same from call to call and the creation
    // time stays that of the first call.
    static const QList<ClipboardItem> samples = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto sample = [&now](ClipboardItemKind kind, const QString &source, const QString &hash) {
            ClipboardItem item;
            item.id = QUuid::createUuid();
            item.kind = kind;
            item.createdAt = now;
            item.sourceAppName = source;
            // Each sample needs a hash of its own, because the text previews are shared by hash.
            item.contentHash = hash;
            return item;
        };
        ClipboardItem text = sample(ClipboardItemKind::text, QStringLiteral("笔记"), QStringLiteral("preview-1"));
        text.isPinned = true;
        text.textContent = QStringLiteral("https://tarrowin.app/releases\n支持文本、富文本/网页、图片与文件路径多格式记录");
        // No image file name is set here, only the dimensions, which is enough for the labels.
        ClipboardItem image = sample(ClipboardItemKind::image, QStringLiteral("截屏"), QStringLiteral("preview-2"));
        image.imagePixelWidth = 1920;
        image.imagePixelHeight = 1080;
        ClipboardItem file = sample(ClipboardItemKind::file, QStringLiteral("文件管理器"), QStringLiteral("preview-3"));
        file.filePaths = QStringList{QStringLiteral("/home/demo/Desktop/Q4_Summary.xlsx")};
        return QList<ClipboardItem>{text, image, file};
    }();
    return samples;
}

QList<ClipboardItem> filteredPreviewItems(const QList<ClipboardItem> &samples, ClipboardFilterMode mode,
                                          const QString &query)
{
    // A query of nothing but white space ends up empty and filters nothing.
    const QString q = query.trimmed();
    QList<ClipboardItem> result;
    for (const ClipboardItem &item : samples) {
        bool passes = false;
        switch (mode) {
        case ClipboardFilterMode::all:
            passes = true;
            break;
        case ClipboardFilterMode::text:
            passes = item.kind == ClipboardItemKind::text;
            break;
        case ClipboardFilterMode::image:
            passes = item.kind == ClipboardItemKind::image;
            break;
        case ClipboardFilterMode::file:
            passes = item.kind == ClipboardItemKind::file;
            break;
        case ClipboardFilterMode::pinned:
            passes = item.isPinned;
            break;
        }
        if (!passes)
            continue;
        if (!q.isEmpty()) {
            // Text is searched in its preview, so a match beyond the preview's cut is not found.
            // An image record without text gives an empty string here and can match only by its
            // source's name.
            const QString searchText = item.kind == ClipboardItemKind::file ? item.fileSummaryText() : textPreview(item);
            const bool matches = searchText.contains(q, Qt::CaseInsensitive)
                                 || (item.sourceAppName && item.sourceAppName->contains(q, Qt::CaseInsensitive));
            if (!matches)
                continue;
        }
        result.append(item);
    }
    return result;
}

QString emptyHistoryHint(const QString &hotKeyText)
{
    return QStringLiteral("复制文本、富文本、图片或文件后会自动记录，也可按 ") + hotKeyText + QStringLiteral(" 呼出浮窗");
}

} // namespace ClipboardWindowTexts
