#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "clipboard/ClipboardModels.h"

// The texts and measures the island's clipboard page and the settings
// page's history list compute from records and counts. Pure functions.
namespace ClipboardWindowTexts {

// Text previews are cut to this many user-perceived characters.
constexpr qsizetype previewCharacterLimit = 280;

// The record's text with CR-LF pairs as line feeds, trimmed, and cut to
// 280 characters followed by "…" when longer. Empty without text. Worked
// out from the first few thousand code units only, once per content (the
// record's hash), whatever the record's length and however often it is
// painted.
QString textPreview(const ClipboardItem &item);
// Whether only white space is left in `text`.
bool isBlankText(QStringView text);
// The record's text length in user-perceived characters, once per content.
qsizetype textCharacterCount(const ClipboardItem &item);
// "N 字", with "（已截断）" when the copy was longer than the record keeps.
QString characterCountText(const ClipboardItem &item);

// Island card footer: "12 字" (raw character count) or "文本"; "W × H" or
// "图片"; "3 项" for two or more paths, else "文件".
QString cardKindLabel(const ClipboardItem &item);
// The island card's copy pill: "已复制", "已复制纯文本", "已粘贴", "纯文本已粘贴".
QString copyPillText(bool didAutoPaste, bool copiedPlainText);
// The image placeholder: "图片 · W × H", else "图片预览".
QString imagePlaceholderText(const ClipboardItem &item);

// Settings row title: the text preview, "图片 · W × H" or "图片", or the
// file summary.
QString rowTitle(const ClipboardItem &item);
// Settings row detail: "N 字", the image's size in SI units, or the file's
// parent folder; nothing when the record lacks it.
std::optional<QString> rowDetailLabel(const ClipboardItem &item);
// A byte count in the file style (SI units, "1.2 MB").
QString byteCountText(qint64 bytes);

// "刚刚" under 45 s, else the relative age.
QString ageText(const QDateTime &createdAt, const QDateTime &now);

// ---- the island page's geometry ----
// The shared leading inset of the island page's toolbar, error line and
// grid: (w − 46) / 2 + 24 with w the item width of the island's adaptive
// grid for `contentWidth`. 700 → 49.5.
double islandLeadingInset(double contentWidth);
constexpr double islandTrailingInset = 24;
// The island grid's adaptive columns: as many 250-to-320 columns, 10
// apart, as fit `gridWidth` (at least one).
struct IslandGridColumns {
    int count = 1;
    double width = 250;
    friend bool operator==(const IslandGridColumns &, const IslandGridColumns &) = default;
};
IslandGridColumns islandGridColumns(double gridWidth);
constexpr double islandCardHeight = 108;

// ---- clearing from the island ----
QString clearButtonHelpText(qsizetype total, qsizetype pinned);
QString clearConfirmationMessage(qsizetype total, qsizetype pinned, qsizetype unpinned);
// The dialog's buttons in order: "取消", then "清空全部" and "清空未置顶"
// when pinned and unpinned records coexist, else "确认清空".
QStringList clearConfirmationButtons(qsizetype pinned, qsizetype unpinned);

// ---- the settings page ----
// Its clear alert's buttons in order ("仅清空未置顶（保留 P 条）" only when
// pinned and unpinned records coexist, "清空全部（N 条）", "取消").
QStringList settingsClearAlertButtons(qsizetype total, qsizetype pinned);
// A slider value as the capacity it writes: rounded half away from zero,
// clamped to 10...50.
qint64 historyCountForSliderValue(double value);
QString historyCountText(double value);
// Records over capacity, clamped to 0...1.
double usageRatio(qsizetype count, qint64 maxHistoryCount);
bool isNearLimit(qsizetype count, qint64 maxHistoryCount);

// The filter chips and pills, in order, with their titles.
const QList<ClipboardFilterMode> &filterModes();
QString filterTitle(ClipboardFilterMode mode);

// ---- the settings preview island ----
// Three sample records (text pinned, image, file), built once.
const QList<ClipboardItem> &previewSampleItems();
// The samples that pass `mode` and the trimmed `query` (in their search
// text or source application, case-insensitive).
QList<ClipboardItem> filteredPreviewItems(const QList<ClipboardItem> &samples, ClipboardFilterMode mode,
                                          const QString &query);

// The islands's empty-history hint, naming the hot key.
QString emptyHistoryHint(const QString &hotKeyText);

} // namespace ClipboardWindowTexts
