/*
 * Draws one clipboard record as a card with a preview above a metadata line and, while the bar is
 * visible, quick action buttons at the top right. Setting a record drops the cached text if it
 * changed, starts the thumbnail load and fits the card's fixed height; a resize or a thumbnail
 * that appears or goes repeats the fitting. Height calculation and painting share the same preview
 * height and wrapped lines, so what is drawn fits the space that was reserved. The button
 * rectangles are computed afresh for painting, text wrapping, tool tips and clicks, so these agree
 * without stored geometry. Mouse presses are only remembered, and the release decides which
 * callback runs.
 */
#include "clipboard/ClipboardPopupItemCard.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "clipboard/ClipboardItemPainter.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "core/text/KeyShortcutText.h"
#include "core/text/TextNormalization.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SchemeColorList.h"
#include "kit/SymbolRegistry.h"
#include "kit/TextLayoutCache.h"
#include "kit/Theme.h"

namespace {

constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 9;
constexpr double stackSpacing = 6;
constexpr double metadataHeight = 15;
constexpr double imageMinHeight = 68;
constexpr double imageMaxHeight = 114;
// The image is drawn 3 in from each edge of its preview, so 108 drawn plus 6 makes the 114 of
// imageMaxHeight. Change the two together.
constexpr double imageMaxDrawnHeight = 108;
constexpr double fileIconSide = 28;
constexpr double actionButtonSide = 22;
constexpr double actionSpacing = 3;
constexpr double actionPadding = 3;
constexpr double quickActionTextGap = 6;

// Shared by the pin in the metadata line and the pin button of a pinned item, so both show the
// same state in the same color.
QColor pinColor()
{
    return srgbColor(0.96, 0.56, 0.14);
}

QColor badgeColor()
{
    return AppColor::clipboardPurple();
}

// The preview's height of an image or a file record: for an image from the
// loaded thumbnail's size, else from the record's, so the card keeps its
// height when the thumbnail arrives.
double mediaPreviewHeight(const ClipboardItem &item, double contentWidth, QSizeF image)
{
    // A file's row is as high as the taller of its icon and its text: one name line, plus a folder
    // line with a gap of 2 if there is a parent directory. The fonts must stay those paintPreview
    // draws with, or the text would outgrow the row.
    if (item.kind == ClipboardItemKind::file) {
        const double parentLine = 2 + QFontMetricsF(AppFonts::font(11, QFont::Normal)).height();
        const double lines = QFontMetricsF(AppFonts::font(12.5, QFont::Medium)).height()
                             + (item.fileParentDirectoryText() ? parentLine : 0);
        return std::max(fileIconSide, lines);
    }
    // The recorded size is used only when both sides are known and above zero. Otherwise the size
    // stays empty and the next check returns the minimum height, which also keeps the divisions
    // below from dividing by zero.
    if (image.isEmpty() && item.imagePixelWidth.value_or(0) > 0 && item.imagePixelHeight.value_or(0) > 0)
        image = QSizeF(double(*item.imagePixelWidth), double(*item.imagePixelHeight));
    if (image.isEmpty())
        return imageMinHeight;
    // The 6 is the inset of 3 on both sides. The floor of 1 keeps the scale positive on a card
    // narrower than its paddings.
    const double availableWidth = std::max(1.0, contentWidth - 6);
    // The 1.0 keeps small images from being enlarged. At a content width of 320, a 1920 by 1080
    // image has 314 to fill, so the scale is min(0.164, 0.1, 1) = 0.1 and the height 108 + 6 =
    // 114. A 100 by 20 image keeps its scale, and its 26 is raised to 68.
    const double scale = std::min({availableWidth / image.width(), imageMaxDrawnHeight / image.height(), 1.0});
    return std::clamp(image.height() * scale + 6, imageMinHeight, imageMaxHeight);
}

} // namespace

ClipboardPopupItemCard::ClipboardPopupItemCard(ClipboardStore &store, QWidget *parent)
    : HoverTracking(parent), m_record(store, this)
{
    setAttribute(Qt::WA_Hover);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent
    // reports only moves without one.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows from the width, as text wraps and images scale with it. Layouts can ask
    // heightForWidth, while fitHeight also pins the height for parents that do not.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    HandCursor::install(this);
    // The metadata's tertiary text, the shortcut's dimmed tertiary and the
    // accent of "当前" and the selected card's shortcut are quiet by design,
    // on the selected card's wash too.
    setProperty("quietText", bothSchemes({AppColor::textTertiary(), AppColor::textTertiary().opacity(0.75),
                                          AppColor::accent()}));
}

ClipboardPopupItemCard::~ClipboardPopupItemCard() = default;

// Takes over a record and its state in the list. The comparisons with the old record must come
// before m_record.setItem, which replaces what they compare with; the thumbnail and the height
// come after it, as they depend on the new record.
void ClipboardPopupItemCard::setItem(const ClipboardItem &item, std::optional<int> shortcutDigit, bool isSelected,
                                     bool isActiveOnPasteboard)
{
    const bool geometryChanges = !(item == m_record.item());
    // Both caches derive from the text alone, so a change of pin, selection or shortcut keeps the
    // wrapped lines and costs no new layout.
    if (item.textContent != m_record.item().textContent) {
        m_previewText.reset();
        m_laidOut.clear();
    }
    m_record.setItem(item);
    m_shortcutDigit = shortcutDigit;
    m_isSelected = isSelected;
    m_isActive = isActiveOnPasteboard;
    loadThumbnail();
    setAccessibleName(item.kind == ClipboardItemKind::file ? item.fileSummaryText() : textPreview(item));
    // Selection, shortcut digit and active state change colors and the metadata line but not the
    // height, so for an equal record a repaint is enough.
    if (geometryChanges)
        fitHeight();
    update();
}

// Pins the card to the height its current width needs. A card that has no width yet is measured at
// 340, as in sizeHint and loadThumbnail.
void ClipboardPopupItemCard::fitHeight()
{
    const int height = heightForWidth(width() > 0 ? width() : 340);
    // Setting the height can cause a resize, and resizeEvent calls back here. The second pass
    // finds the same width and so the same height, and this check ends the loop.
    if (height != minimumHeight() || height != maximumHeight())
        setFixedHeight(height);
}

void ClipboardPopupItemCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
    // The width limits how large the thumbnail is drawn, so a new width asks for it again.
    loadThumbnail();
}

void ClipboardPopupItemCard::loadThumbnail()
{
    // Drawn within the preview, inset as paintPreview draws it.
    const double contentWidth = (width() > 0 ? width() : 340) - 2 * horizontalPadding;
    // The callback fits the height only when a thumbnail appeared or went, since its exact
    // proportions may differ from the recorded ones. Otherwise a repaint will do.
    m_record.loadThumbnail(QSizeF(contentWidth - 6, imageMaxDrawnHeight), ClipboardThumbnailSlot::Fit::within,
                           [this](bool presenceChanged) {
                               if (presenceChanged)
                                   fitHeight();
                               update();
                           });
}

// Gives the text the card shows, with leading white space removed, CR-LF turned into LF, and an
// ellipsis when it exceeds textPreviewLimit. A record without text gives an empty string.
QString ClipboardPopupItemCard::textPreview(const ClipboardItem &item)
{
    if (!item.textContent)
        return {};
    // Only what the card can show is worked on, however long the record:
    // the leading white space skipped, then a window that CR-LF pairs at
    // most halve.
    const QString &full = *item.textContent;
    qsizetype start = 0;
    while (start < full.size() && full.at(start).isSpace())
        ++start;
    // If all of the window were CR-LF pairs, 2 * limit + 2 units would shrink to limit + 1, which
    // is still over the limit. So a text that goes on past the window is sure to be cut and to get
    // its ellipsis.
    constexpr qsizetype window = 2 * textPreviewLimit + 2;
    const QStringView rest = QStringView(full).mid(start);
    // White space after the window does not count as more text, so a short text with a long blank
    // tail gets no ellipsis for that tail.
    const bool goesOn = rest.size() > window && !ClipboardWindowTexts::isBlankText(rest.mid(window));
    QString text = rest.left(window).toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Trailing white space is removed only when nothing follows it. Trimming in front of further
    // text could bring the length under the limit and lose the ellipsis.
    if (!goesOn)
        text = text.trimmed();
    if (text.size() > textPreviewLimit) {
        int cut = textPreviewLimit;
        // A character outside the basic plane takes two units. If the cut would fall between them,
        // it moves back by one so that no half character is left before the ellipsis.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        return text.left(cut) + QStringLiteral("…");
    }
    return text;
}

QString ClipboardPopupItemCard::kindMetadataLabel(const ClipboardItem &item)
{
    switch (item.kind) {
    case ClipboardItemKind::text:
        // Missing text differs from empty text: the first shows the plain kind name, while the
        // second still goes through the character count.
        if (!item.textContent)
            return QStringLiteral("文本");
        return ClipboardWindowTexts::characterCountText(item);
    case ClipboardItemKind::image:
        if (const std::optional<QString> dimensions = item.imageDimensionsText())
            return *dimensions;
        return QStringLiteral("图片");
    case ClipboardItemKind::file:
        // Files alone are counted as files; with a folder among them, as
        // items.
        if (item.filePaths && item.filePaths->size() >= 2)
            return QString::number(item.filePaths->size())
                + (item.fileFolderCount.value.value_or(0) > 0 ? QStringLiteral(" 个项目") : QStringLiteral(" 个文件"));
        return QStringLiteral("文件");
    }
    return {};
}

QString ClipboardPopupItemCard::shortcutText(int digit)
{
    return KeyShortcutText::format(KeyShortcutText::ctrl, QString::number(digit));
}

QString ClipboardPopupItemCard::formattedTimestamp() const
{
    return m_record.ageText();
}

// Builds the buttons with their symbols, tool tips and rectangles in card coordinates, whether or
// not the bar is visible. Pin and delete are added unconditionally, so the list is never empty and
// callers may use first() and last() unchecked.
QList<ClipboardPopupItemCard::QuickAction> ClipboardPopupItemCard::quickActions() const
{
    QList<QuickAction> actions;
    if (item().canCopyAsPlainText())
        actions.append({Action::copyPlainText, QStringLiteral("textformat"),
                        (item().kind == ClipboardItemKind::file ? QStringLiteral("复制文件路径 (")
                                                                : QStringLiteral("仅复制纯文本 ("))
                            + KeyShortcutText::format(KeyShortcutText::shift, QStringLiteral("Enter"))
                            + QStringLiteral(")"),
                        {}});
    actions.append({Action::togglePin, item().isPinned ? QStringLiteral("pin.slash.fill") : QStringLiteral("pin"),
                    item().isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), {}});
    actions.append({Action::remove, QStringLiteral("trash"), QStringLiteral("删除"), {}});
    // The rectangles wait until the list is complete, because the bar is aligned to the right and
    // its start depends on the number of buttons. Three of them give 6 + 66 + 6 = 78, two give 6 +
    // 44 + 3 = 53.
    const double barWidth = 2 * actionPadding + actions.size() * actionButtonSide + (actions.size() - 1) * actionSpacing;
    // The bar ends 6 before the card's right edge. On a card 340 wide, three buttons start at 259,
    // 284 and 309, and two at 284 and 309, so pin and delete keep their places when the copy
    // button is absent.
    double x = width() - 6 - barWidth + actionPadding;
    for (QuickAction &action : actions) {
        action.rect = QRectF(x, 6 + actionPadding, actionButtonSide, actionButtonSide);
        x += actionButtonSide + actionSpacing;
    }
    return actions;
}

QStringList ClipboardPopupItemCard::quickActionToolTips() const
{
    QStringList tips;
    for (const QuickAction &action : quickActions())
        tips << action.toolTip;
    return tips;
}

QList<QRectF> ClipboardPopupItemCard::quickActionRects() const
{
    QList<QRectF> rects;
    for (const QuickAction &action : quickActions())
        rects << action.rect;
    return rects;
}

// Three lines is the most a card shows. estimatedHeight clamps to the same number, so the two must
// change together.
QStringList ClipboardPopupItemCard::textPreviewLines(double width) const
{
    return previewLines(width, 3);
}

// Computed on first use and kept until setItem sees a different text. The optional tells a text
// not yet computed from one that is empty.
const QString &ClipboardPopupItemCard::previewText() const
{
    if (!m_previewText)
        m_previewText = textPreview(item());
    return *m_previewText;
}

// Returns the text wrapped at a width and a line limit, from the cache when the same pair was
// asked for before. Measuring and painting ask repeatedly, and the quick actions add a narrower
// width.
QStringList ClipboardPopupItemCard::previewLines(double width, int maxLines) const
{
    // Exact comparison of the widths is enough: a width that differs by a rounding error only
    // costs another layout.
    for (const LaidOutLines &laidOut : std::as_const(m_laidOut))
        if (laidOut.width == width && laidOut.maxLines == maxLines)
            return laidOut.lines;
    // Counts layouts actually made; cache hits return before this.
    ++m_textLayouts;
    QStringList lines = ClipboardText::layoutPreviewLines(previewText(), AppFonts::font(12.5, QFont::Normal), width,
                                                          maxLines);
    constexpr qsizetype kept = 4;
    // The oldest entry goes first, which bounds the cache while the card is being resized through
    // many widths.
    if (m_laidOut.size() == kept)
        m_laidOut.removeFirst();
    m_laidOut.append({width, maxLines, lines});
    return lines;
}

// Approximates the height without laying out text. Paddings, spacing and rounding are those of
// heightForWidth, so for images and files it gives the height of a card whose thumbnail has not
// loaded.
int ClipboardPopupItemCard::estimatedHeight(const ClipboardItem &item, int width)
{
    const double contentWidth = std::max(1.0, width - 2 * horizontalPadding);
    double preview = 0;
    if (item.kind == ClipboardItemKind::text) {
        // Each paragraph's advance guessed from its characters: wide ones
        // (CJK) take an em, the others the font's average width.
        const QFont font = AppFonts::font(12.5, QFont::Normal);
        const QFontMetricsF metrics(font);
        const double em = metrics.height() * 0.8, average = metrics.averageCharWidth();
        int lines = 0;
        double advance = 0;
        // An empty paragraph still takes a line. With a content width of 320, an advance of 700
        // gives ceil(2.19) = 3 lines.
        const auto endParagraph = [&] {
            lines += std::max(1, int(std::ceil(advance / contentWidth)));
            advance = 0;
        };
        for (const QChar c : textPreview(item)) {
            if (c == QLatin1Char('\n')) {
                endParagraph();
                continue;
            }
            // Units are counted rather than characters, so an emoji stored as a surrogate pair
            // counts as two wide ones.
            advance += c.unicode() >= 0x2e80 ? em : average;
        }
        // The last paragraph has no line break to close it. This call also gives an empty text its
        // one line.
        endParagraph();
        preview = std::clamp(lines, 1, 3) * metrics.lineSpacing();
    } else {
        preview = mediaPreviewHeight(item, contentWidth, QSizeF());
    }
    return int(std::ceil(2 * verticalPadding + preview + stackSpacing + metadataHeight));
}

double ClipboardPopupItemCard::previewHeight(double contentWidth) const
{
    switch (item().kind) {
    case ClipboardItemKind::text: {
        const double lineHeight = QFontMetricsF(AppFonts::font(12.5, QFont::Normal)).lineSpacing();
        // Empty text keeps the room of one line, so the card does not collapse onto its metadata.
        return std::max(1, int(textPreviewLines(contentWidth).size())) * lineHeight;
    }
    case ClipboardItemKind::image:
    case ClipboardItemKind::file:
        break;
    }
    // Until a thumbnail can be drawn, the empty size makes the recorded dimensions decide.
    return mediaPreviewHeight(item(), contentWidth,
                              m_record.thumbnail().isDrawable() ? QSizeF(m_record.thumbnail().image()->size()) : QSizeF());
}

// Adds up the vertical parts in the order paintEvent stacks them. An image preview of 114 gives 18
// + 114 + 6 + 15 = 153. Rounding up keeps a fractional line height from clipping the metadata.
int ClipboardPopupItemCard::heightForWidth(int width) const
{
    const double contentWidth = width - 2 * horizontalPadding;
    return int(std::ceil(2 * verticalPadding + previewHeight(contentWidth) + stackSpacing + metadataHeight));
}

QSize ClipboardPopupItemCard::sizeHint() const
{
    const int w = width() > 0 ? width() : 340;
    return QSize(w, heightForWidth(w));
}

void ClipboardPopupItemCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    const QRectF card = QRectF(rect());
    const QColor accent = AppColor::accent().resolve(style);
    const QColor background = m_isSelected ? withOpacity(accent, dark ? 0.18 : 0.10)
                                           : whiteColor(dark ? 0.055 : 0.72);
    const QColor border = m_isSelected ? withOpacity(accent, dark ? 0.55 : 0.45)
                                       : withOpacity(AppColor::border().resolve(style), 0.8);
    painter.fillPath(Painting::continuousRoundedRect(card, 11), background);
    Painting::strokeInside(painter, card, 11, border, m_isSelected ? 1.0 : 0.6);

    const QRectF content = card.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // The same measure as in heightForWidth, at the same content width, so for text the lines
    // normally come from the cache and the metadata ends at the bottom padding.
    const double preview = previewHeight(content.width());
    paintPreview(painter, QRectF(content.topLeft(), QSizeF(content.width(), preview)));
    paintMetadata(painter, QRectF(content.left(), content.top() + preview + stackSpacing, content.width(), metadataHeight));
    // Painted last because the bar lies over the top right of the preview.
    if (isQuickActionBarVisible())
        paintQuickActions(painter);
}

// Returns the lines as drawn and the width they may take. The card's height is left alone: when
// the bar narrows the text, the second wrap gets no more lines than the first one used.
std::pair<QStringList, double> ClipboardPopupItemCard::shownTextLines(const QRectF &rect) const
{
    const QFont f = AppFonts::font(12.5, QFont::Normal);
    const QFontMetricsF metrics(f);
    const double lineHeight = metrics.lineSpacing();
    QStringList lines = textPreviewLines(rect.width());
    // With the quick actions beside some lines, the text is wrapped again
    // at the width that ends before them, in as many lines as the card
    // has room for: no word goes missing from the middle.
    double narrowest = rect.width();
    // One line beside the bar narrows the whole block. On a card 340 wide with three buttons the
    // bar starts at 256, so text may run to 250 and, starting at 10, has 240 instead of 320.
    for (int i = 0; i < lines.size(); ++i)
        narrowest = std::min(narrowest, textRightBeside(QRectF(rect.left(), rect.top() + i * lineHeight, rect.width(),
                                                               lineHeight)) - rect.left());
    if (narrowest < rect.width())
        lines = previewLines(std::max(1.0, narrowest), int(lines.size()));
    for (QString &line : lines) {
        // A wrapped line ends in the space it broke at, which takes no room:
        // only what is drawn is measured.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        // Measured after the trailing spaces are gone, or a line whose words fit could get an
        // ellipsis for a space nobody sees.
        if (metrics.horizontalAdvance(line) > narrowest)
            line = metrics.elidedText(line, Qt::ElideRight, narrowest);
    }
    return {lines, narrowest};
}

// Rebuilds the rectangle paintEvent hands to paintPreview, so the result is the text as it appears
// now, narrowed and elided if the bar is visible. Other kinds give an empty list.
QStringList ClipboardPopupItemCard::shownPreviewLines() const
{
    if (item().kind != ClipboardItemKind::text)
        return {};
    const QRectF content =
        QRectF(rect()).adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    return shownTextLines(QRectF(content.topLeft(), QSizeF(content.width(), previewHeight(content.width())))).first;
}

void ClipboardPopupItemCard::paintPreview(QPainter &painter, const QRectF &rect)
{
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    switch (item().kind) {
    case ClipboardItemKind::text: {
        const QFont f = AppFonts::font(12.5, QFont::Normal);
        painter.setFont(f);
        painter.setPen(AppColor::textPrimary().resolve(style));
        const double lineHeight = QFontMetricsF(f).lineSpacing();
        // The width comes back with the lines because it may be narrower than the preview. Drawing
        // at the full width would reach under the bar.
        const auto [lines, width] = shownTextLines(rect);
        double y = rect.top();
        for (const QString &line : lines) {
            TextLayoutCache::drawText(painter, QRectF(rect.left(), y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                      line);
            y += lineHeight;
        }
        break;
    }
    case ClipboardItemKind::image: {
        painter.fillPath(Painting::continuousRoundedRect(rect, 8), dark ? whiteColor(0.06) : blackColor(0.04));
        if (m_record.thumbnail().isDrawable()) {
            ClipboardItemPainter::paintThumbnail(painter, *m_record.thumbnail().image(), rect.adjusted(3, 3, -3, -3),
                                                 imageMaxDrawnHeight, false, 7);
        } else {
            const QColor tertiary = AppColor::textTertiary().resolve(style);
            ClipboardItemPainter::paintPlaceholder(painter, rect, QStringLiteral("photo"), tertiary,
                                                   AppFonts::font(11, QFont::Normal), tertiary,
                                                   QStringLiteral("加载图片预览…"));
        }
        break;
    }
    case ClipboardItemKind::file: {
        const QRectF icon(rect.left(), rect.center().y() - fileIconSide / 2, fileIconSide, fileIconSide);
        ClipboardItemPainter::paintFileIcon(painter, &m_record.store(), item(), icon,
                                            {QStringLiteral("doc.fill"), 18, AppColor::accent().resolve(style)});
        const double textLeft = icon.right() + 9;
        // These fonts are the ones mediaPreviewHeight measures when it reserves the row.
        const ClipboardItemPainter::FileLines lines{AppFonts::font(12.5, QFont::Medium),
                                                    AppFonts::font(11, QFont::Normal),
                                                    AppColor::textPrimary().resolve(style),
                                                    AppColor::textSecondary().resolve(style), 2};
        const double height = ClipboardItemPainter::fileLinesHeight(item(), lines);
        const double y = rect.center().y() - height / 2;
        // The file's name and folder end before the quick actions.
        const double available =
            std::max(0.0, textRightBeside(QRectF(textLeft, y, rect.right() - textLeft, height)) - textLeft);
        ClipboardItemPainter::paintFileLines(painter, item(), lines, textLeft, y, available);
        break;
    }
    }
}

// Gives the right edge that text in this rectangle may reach: its own, or 6 before the bar if the
// two share any height. The result can lie left of the text's start on a narrow card, so callers
// must bound the width they derive.
double ClipboardPopupItemCard::textRightBeside(const QRectF &textRect) const
{
    if (!isQuickActionBarVisible())
        return textRect.right();
    const QList<QuickAction> actions = quickActions();
    const QRectF bar(actions.first().rect.left() - actionPadding, actions.first().rect.top() - actionPadding,
                     actions.last().rect.right() - actions.first().rect.left() + 2 * actionPadding,
                     actionButtonSide + 2 * actionPadding);
    // Touching edges do not count as overlap. The bar spans 6 to 34 from the card's top, so a line
    // starting at 34 keeps its full width.
    if (textRect.bottom() <= bar.top() || textRect.top() >= bar.bottom())
        return textRect.right();
    return std::min(textRect.right(), bar.left() - quickActionTextGap);
}

// Fills the line from both ends: age and shortcut take their room at the right first, then badges,
// kind and source application run from the left up to what remains. On a narrow card the left side
// is shortened while age and shortcut stay whole.
void ClipboardPopupItemCard::paintMetadata(QPainter &painter, const QRectF &rect)
{
    const KitStyle style = KitStyle::of(this);
    const QColor tertiary = AppColor::textTertiary().resolve(style);
    const QColor accent = AppColor::accent().resolve(style);
    const double centerY = rect.center().y();
    const QFont small = AppFonts::font(10.5, QFont::Normal);

    // Trailing items first: the age, then the shortcut before it.
    double right = rect.right();
    // From here on, right is the limit for everything drawn from the left, moved in by each
    // trailing text and a gap of 5.
    right -= ClipboardItemPainter::paintTrailingText(painter, rect, right, formattedTimestamp(), small, tertiary) + 5;
    if (m_shortcutDigit)
        right -= ClipboardItemPainter::paintTrailingText(painter, rect, right, shortcutText(*m_shortcutDigit),
                                                         AppFonts::font(9.5, QFont::DemiBold, FontDesign::rounded),
                                                         m_isSelected ? accent : withOpacity(tertiary, 0.75))
                 + 5;
    right -= 4; // the flexible space's minimum

    double x = rect.left();
    if (m_isActive) {
        const ClipboardItemPainter::Badge look{AppFonts::font(9.5, QFont::DemiBold), 15, 10, -1,
                                               AppColor::accentSoft().resolve(style), accent};
        const QRectF badge = ClipboardItemPainter::badgeRect(look, QStringLiteral("当前"), x, centerY);
        ClipboardItemPainter::paintBadge(painter, look, badge, QStringLiteral("当前"));
        x = badge.right() + 5;
    }
    if (item().isPinned) {
        // The box is centered on its point, so half of 9.5 is added to make the symbol start at x.
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(x + 4.75, centerY)),
                              QStringLiteral("pin.fill"), pinColor());
        x += 9.5 + 5;
    }
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(x + 4.75, centerY)),
                          ClipboardItemPainter::kindSymbol(item()), tertiary);
    x += 9.5 + 3;
    const QString kindLabel = kindMetadataLabel(item());
    // The room can be negative once the trailing texts have used up the line, hence the floor of
    // zero. The extra 1 in the drawing below keeps rounding from eliding a label that fits.
    const double kindWidth = std::min(AppFonts::advance(small, kindLabel), std::max(0.0, right - x));
    painter.setFont(small);
    painter.setPen(tertiary);
    painter.drawText(QRectF(x, rect.top(), kindWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(small).elidedText(kindLabel, Qt::ElideRight, kindWidth + 1));
    x += kindWidth + 5;
    // The badges get the same right limit, and x moves on to where the source application may
    // start.
    x = ClipboardItemPainter::paintFormatBadges(
        painter, item(),
        {AppFonts::font(9, QFont::DemiBold, FontDesign::rounded), 14, 9, 4, withOpacity(badgeColor(), 0.13),
         badgeColor()},
        x, centerY, right);
    // The separating dot belongs to the name, so it is left out when there is no name or no room
    // to begin it.
    if (item().sourceAppName && !item().sourceAppName->isEmpty() && x < right) {
        painter.setFont(small);
        painter.setPen(withOpacity(tertiary, 0.6));
        const double dotWidth = AppFonts::advance(small, QStringLiteral("·"));
        painter.drawText(QRectF(x, rect.top(), dotWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
        x += dotWidth + 5;
        painter.setPen(tertiary);
        const double available = std::max(0.0, right - x);
        painter.drawText(QRectF(x, rect.top(), available, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(*item().sourceAppName, Qt::ElideRight, available));
    }
}

void ClipboardPopupItemCard::paintQuickActions(QPainter &painter)
{
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    const QList<QuickAction> actions = quickActions();
    const QRectF first = actions.first().rect;
    // The same frame as in textRightBeside: the buttons' extent grown by the padding on each side.
    // If only one of them changed, the text would no longer stop clear of the bar.
    const QRectF bar(first.left() - actionPadding, first.top() - actionPadding,
                     actions.last().rect.right() - first.left() + 2 * actionPadding, actionButtonSide + 2 * actionPadding);
    const QColor secondary = AppColor::textSecondary().resolve(style);
    QList<ClipboardItemPainter::ActionButton> buttons;
    for (const QuickAction &action : actions)
        buttons.append({action.rect, action.symbol,
                        action.action == Action::togglePin && item().isPinned ? pinColor() : secondary});
    ClipboardItemPainter::paintActionBar(painter,
                                         {blackColor(dark ? 0.35 : 0.12),
                                          dark ? srgbColor(0.15, 0.16, 0.18, 0.94) : whiteColor(0.95),
                                          withOpacity(AppColor::border().resolve(style), 0.9),
                                          dark ? whiteColor(0.08) : blackColor(0.045), 10},
                                         bar, buttons);
}

// Records what was pressed without acting on it, so that moving away before the release cancels
// the click.
void ClipboardPopupItemCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // An ignored press goes on to the parent widget, which can handle other buttons itself.
        event->ignore();
        return;
    }
    // Cleared first because a press may not be followed by a release here. At most one of the two
    // is set afterwards.
    m_pressedAction.reset();
    m_pressedBody = false;
    if (isQuickActionBarVisible()) {
        for (const QuickAction &action : quickActions()) {
            if (action.rect.contains(event->position())) {
                m_pressedAction = action.action;
                return;
            }
        }
    }
    // The gaps and padding of the bar count as the body too, since only the button rectangles were
    // tested.
    m_pressedBody = true;
}

void ClipboardPopupItemCard::mouseMoveEvent(QMouseEvent *event)
{
    // Only a move tells the list: the pointer also enters a card that
    // appears or scrolls under it where it rests.
    if (event->buttons() == Qt::NoButton && m_callbacks.onPointerMove)
        m_callbacks.onPointerMove(event->globalPosition());
    QWidget::mouseMoveEvent(event);
}

void ClipboardPopupItemCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Both are taken and cleared before any return or callback, so an abandoned click leaves
    // nothing behind for the next release.
    const std::optional<Action> pressed = std::exchange(m_pressedAction, std::nullopt);
    const bool body = std::exchange(m_pressedBody, false);
    if (!rect().contains(event->position().toPoint()))
        return;
    if (pressed) {
        // The release must be on the button that was pressed. Sliding to another button or to the
        // body does nothing, and it does not select the card either.
        for (const QuickAction &action : quickActions()) {
            if (action.action != *pressed || !action.rect.contains(event->position()))
                continue;
            const std::function<void()> &callback = action.action == Action::copyPlainText ? m_callbacks.onCopyPlainText
                                                    : action.action == Action::togglePin   ? m_callbacks.onTogglePin
                                                                                           : m_callbacks.onDelete;
            // Nothing of the card is used after the callback, so the return must stay right behind
            // it.
            if (callback)
                callback(); // may remove this card (deleted later)
            return;
        }
        return;
    }
    // A press on the body selects wherever in the card it is released, even over a button.
    if (body && m_callbacks.onSelect)
        m_callbacks.onSelect();
}

// Tool tips are handled here because the buttons are painted areas rather than widgets and have no
// tips of their own.
bool ClipboardPopupItemCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && isQuickActionBarVisible()) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (const QuickAction &action : quickActions()) {
            if (action.rect.contains(help->pos())) {
                // Passing the button's rectangle makes Qt hide the tip when the pointer leaves
                // that button, though it is still over the card.
                QToolTip::showText(help->globalPos(), action.toolTip, this, action.rect.toAlignedRect());
                return true;
            }
        }
        // Between the buttons or over the body, a tip still showing from a button is taken away.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}
