#include "clipboard/ClipboardPopupItemCard.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "clipboard/ClipboardAgeClock.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardThumbnails.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "core/text/KeyShortcutText.h"
#include "core/text/TextNormalization.h"
#include "kit/AppColor.h"
#include "kit/AppColorShared.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"

namespace {

constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 9;
constexpr double stackSpacing = 6;
constexpr double metadataHeight = 15;
constexpr double imageMinHeight = 68;
constexpr double imageMaxHeight = 114;
constexpr double imageMaxDrawnHeight = 108;
constexpr double fileIconSide = 28;
constexpr double actionButtonSide = 22;
constexpr double actionSpacing = 3;
constexpr double actionPadding = 3;
constexpr double quickActionTextGap = 6;

std::optional<QDateTime> nowOverride;

QColor pinColor()
{
    return srgbColor(0.96, 0.56, 0.14);
}

QColor badgeColor()
{
    return AppColor::clipboardPurple();
}

QFont cardFont(double size, QFont::Weight weight, FontDesign design = FontDesign::standard)
{
    return AppFonts::font(size, weight, design);
}

double textWidth(const QFont &f, const QString &text)
{
    return QFontMetricsF(f).horizontalAdvance(text);
}

} // namespace

ClipboardPopupItemCard::ClipboardPopupItemCard(ClipboardStore &store, QWidget *parent)
    : QWidget(parent), m_store(store)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    HandCursor::install(this);
    ClipboardAgeClock::shared().watch(this, [this] { return m_item.createdAt; });
}

ClipboardPopupItemCard::~ClipboardPopupItemCard()
{
    ClipboardAgeClock::shared().unwatch(this);
}

void ClipboardPopupItemCard::setNowForTesting(std::optional<QDateTime> now)
{
    nowOverride = std::move(now);
}

void ClipboardPopupItemCard::setItem(const ClipboardItem &item, std::optional<int> shortcutDigit, bool isSelected,
                                     bool isActiveOnPasteboard)
{
    const bool geometryChanges = !(item == m_item);
    const bool imageChanged = item.imageFileName != m_item.imageFileName;
    const bool timeChanged = item.createdAt != m_item.createdAt;
    m_item = item;
    if (timeChanged)
        ClipboardAgeClock::shared().recordChanged(this);
    m_shortcutDigit = shortcutDigit;
    m_isSelected = isSelected;
    m_isActive = isActiveOnPasteboard;
    if (imageChanged) {
        m_thumbnail.reset();
        m_thumbnailFor.reset();
        ++m_thumbnailRequest;
    }
    loadThumbnailIfNeeded();
    setAccessibleName(m_item.kind == ClipboardItemKind::file ? m_item.fileSummaryText() : textPreview(m_item));
    if (geometryChanges)
        fitHeight();
    update();
}

void ClipboardPopupItemCard::fitHeight()
{
    const int height = heightForWidth(width() > 0 ? width() : 340);
    if (height != minimumHeight() || height != maximumHeight())
        setFixedHeight(height);
}

void ClipboardPopupItemCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void ClipboardPopupItemCard::loadThumbnailIfNeeded()
{
    if (m_item.kind != ClipboardItemKind::image || !m_item.imageFileName || m_thumbnailFor == m_item.imageFileName)
        return;
    m_thumbnailFor = m_item.imageFileName;
    if (const std::optional<QImage> cached = m_store.cachedThumbnail(m_item, thumbnailPixelSize)) {
        m_thumbnail = cached;
        return;
    }
    const quint64 request = ++m_thumbnailRequest;
    m_store.loadThumbnail(m_item, thumbnailPixelSize, this, [this, request](const std::optional<QImage> &image) {
        if (request != m_thumbnailRequest)
            return;
        const bool resizes = image.has_value() != m_thumbnail.has_value();
        m_thumbnail = image;
        if (resizes)
            fitHeight();
        update();
    });
}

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
    constexpr qsizetype window = 2 * textPreviewLimit + 2;
    const QStringView rest = QStringView(full).mid(start);
    const bool goesOn = rest.size() > window && !ClipboardWindowTexts::isBlankText(rest.mid(window));
    QString text = rest.left(window).toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!goesOn)
        text = text.trimmed();
    if (text.size() > textPreviewLimit) {
        int cut = textPreviewLimit;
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
        if (!item.textContent)
            return QStringLiteral("文本");
        return ClipboardWindowTexts::characterCountText(item);
    case ClipboardItemKind::image:
        if (const std::optional<QString> dimensions = item.imageDimensionsText())
            return *dimensions;
        return QStringLiteral("图片");
    case ClipboardItemKind::file:
        if (item.filePaths && item.filePaths->size() >= 2)
            return QString::number(item.filePaths->size()) + QStringLiteral(" 个文件");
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
    return ClipboardRelativeAge::text(m_item.createdAt, nowOverride.value_or(ClipboardAgeClock::shared().now()));
}

QList<ClipboardPopupItemCard::QuickAction> ClipboardPopupItemCard::quickActions() const
{
    QList<QuickAction> actions;
    if (m_item.canCopyAsPlainText())
        actions.append({Action::copyPlainText, QStringLiteral("textformat"),
                        (m_item.kind == ClipboardItemKind::file ? QStringLiteral("复制文件路径 (")
                                                                : QStringLiteral("仅复制纯文本 ("))
                            + KeyShortcutText::format(KeyShortcutText::shift, QStringLiteral("Enter"))
                            + QStringLiteral(")"),
                        {}});
    actions.append({Action::togglePin, m_item.isPinned ? QStringLiteral("pin.slash.fill") : QStringLiteral("pin"),
                    m_item.isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), {}});
    actions.append({Action::remove, QStringLiteral("trash"), QStringLiteral("删除"), {}});
    const double barWidth = 2 * actionPadding + actions.size() * actionButtonSide + (actions.size() - 1) * actionSpacing;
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

QStringList ClipboardPopupItemCard::textPreviewLines(double width) const
{
    return ClipboardText::layoutPreviewLines(textPreview(m_item), cardFont(12.5, QFont::Normal), width, 3);
}

double ClipboardPopupItemCard::previewHeight(double contentWidth) const
{
    switch (m_item.kind) {
    case ClipboardItemKind::text: {
        const double lineHeight = QFontMetricsF(cardFont(12.5, QFont::Normal)).lineSpacing();
        return std::max(1, int(textPreviewLines(contentWidth).size())) * lineHeight;
    }
    case ClipboardItemKind::image: {
        // From the record's size, so the card keeps its height when the
        // thumbnail arrives.
        QSizeF image;
        if (m_thumbnail && !m_thumbnail->isNull())
            image = m_thumbnail->size();
        else if (m_item.imagePixelWidth.value_or(0) > 0 && m_item.imagePixelHeight.value_or(0) > 0)
            image = QSizeF(double(*m_item.imagePixelWidth), double(*m_item.imagePixelHeight));
        if (image.isEmpty())
            return imageMinHeight;
        const double availableWidth = std::max(1.0, contentWidth - 6);
        const double scale = std::min({availableWidth / image.width(), imageMaxDrawnHeight / image.height(), 1.0});
        return std::clamp(image.height() * scale + 6, imageMinHeight, imageMaxHeight);
    }
    case ClipboardItemKind::file: {
        const double lines = QFontMetricsF(cardFont(12.5, QFont::Medium)).height()
                             + (m_item.fileParentDirectoryText() ? 2 + QFontMetricsF(cardFont(11, QFont::Normal)).height() : 0);
        return std::max(fileIconSide, lines);
    }
    }
    return imageMinHeight;
}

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
    const double preview = previewHeight(content.width());
    paintPreview(painter, QRectF(content.topLeft(), QSizeF(content.width(), preview)));
    paintMetadata(painter, QRectF(content.left(), content.top() + preview + stackSpacing, content.width(), metadataHeight));
    if (isQuickActionBarVisible())
        paintQuickActions(painter);
}

void ClipboardPopupItemCard::paintPreview(QPainter &painter, const QRectF &rect)
{
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    switch (m_item.kind) {
    case ClipboardItemKind::text: {
        const QFont f = cardFont(12.5, QFont::Normal);
        painter.setFont(f);
        painter.setPen(AppColor::textPrimary().resolve(style));
        const double lineHeight = QFontMetricsF(f).lineSpacing();
        const QFontMetricsF metrics(f);
        QStringList lines = textPreviewLines(rect.width());
        // With the quick actions beside some lines, the text is wrapped again
        // at the width that ends before them, in as many lines as the card
        // has room for: no word goes missing from the middle.
        double narrowest = rect.width();
        for (int i = 0; i < lines.size(); ++i)
            narrowest = std::min(narrowest, textRightBeside(QRectF(rect.left(), rect.top() + i * lineHeight,
                                                                   rect.width(), lineHeight)) - rect.left());
        if (narrowest < rect.width())
            lines = ClipboardText::layoutPreviewLines(textPreview(m_item), f, std::max(1.0, narrowest),
                                                      int(lines.size()));
        double y = rect.top();
        for (const QString &line : std::as_const(lines)) {
            const QString shown = metrics.horizontalAdvance(line) > narrowest
                                      ? metrics.elidedText(line, Qt::ElideRight, narrowest)
                                      : line;
            painter.drawText(QRectF(rect.left(), y, narrowest, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
            y += lineHeight;
        }
        break;
    }
    case ClipboardItemKind::image: {
        painter.fillPath(Painting::continuousRoundedRect(rect, 8), dark ? whiteColor(0.06) : blackColor(0.04));
        if (m_thumbnail && !m_thumbnail->isNull()) {
            const QRectF inner = rect.adjusted(3, 3, -3, -3);
            const QSizeF image = m_thumbnail->size();
            const double scale = std::min({inner.width() / image.width(), std::min(inner.height(), imageMaxDrawnHeight) / image.height(), 1.0});
            const QSizeF drawn = image * scale;
            const QRectF target(inner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
            painter.save();
            painter.setClipPath(Painting::continuousRoundedRect(target, 7));
            painter.drawImage(target, *m_thumbnail);
            painter.restore();
        } else {
            const QFont f = cardFont(11, QFont::Normal);
            const QString label = QStringLiteral("加载图片预览…");
            const double labelWidth = textWidth(f, label);
            const double total = 14 + 6 + labelWidth;
            const double x = rect.center().x() - total / 2;
            const QColor tertiary = AppColor::textTertiary().resolve(style);
            SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(14, QPointF(x + 7, rect.center().y())),
                                  QStringLiteral("photo"), tertiary);
            painter.setFont(f);
            painter.setPen(tertiary);
            painter.drawText(QRectF(x + 20, rect.top(), labelWidth + 1, rect.height()), Qt::AlignVCenter, label);
        }
        break;
    }
    case ClipboardItemKind::file: {
        const QRectF icon(rect.left(), rect.center().y() - fileIconSide / 2, fileIconSide, fileIconSide);
        if (m_item.filePaths && !m_item.filePaths->isEmpty()) {
            const QPixmap pixmap = m_store.fileIcon(m_item.filePaths->first());
            painter.drawPixmap(icon, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
        } else {
            SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(18, icon.center()), QStringLiteral("doc.fill"),
                                  AppColor::accent().resolve(style));
        }
        const double textLeft = icon.right() + 9;
        double textWidthAvailable = rect.right() - textLeft;
        const QFont titleFont = cardFont(12.5, QFont::Medium);
        const QFont detailFont = cardFont(11, QFont::Normal);
        const std::optional<QString> parent = m_item.fileParentDirectoryText();
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double detailHeight = parent ? 2 + QFontMetricsF(detailFont).height() : 0;
        double y = rect.center().y() - (titleHeight + detailHeight) / 2;
        // The file's name and folder end before the quick actions.
        textWidthAvailable = std::max(0.0, textRightBeside(QRectF(textLeft, y, textWidthAvailable, titleHeight + detailHeight))
                                               - textLeft);
        painter.setFont(titleFont);
        painter.setPen(AppColor::textPrimary().resolve(style));
        painter.drawText(QRectF(textLeft, y, textWidthAvailable, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont).elidedText(m_item.fileSummaryText(), Qt::ElideRight, textWidthAvailable));
        if (parent) {
            y += titleHeight + 2;
            painter.setFont(detailFont);
            painter.setPen(AppColor::textSecondary().resolve(style));
            painter.drawText(QRectF(textLeft, y, textWidthAvailable, detailHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(detailFont).elidedText(*parent, Qt::ElideMiddle, textWidthAvailable));
        }
        break;
    }
    }
}

double ClipboardPopupItemCard::textRightBeside(const QRectF &textRect) const
{
    if (!isQuickActionBarVisible())
        return textRect.right();
    const QList<QuickAction> actions = quickActions();
    const QRectF bar(actions.first().rect.left() - actionPadding, actions.first().rect.top() - actionPadding,
                     actions.last().rect.right() - actions.first().rect.left() + 2 * actionPadding,
                     actionButtonSide + 2 * actionPadding);
    if (textRect.bottom() <= bar.top() || textRect.top() >= bar.bottom())
        return textRect.right();
    return std::min(textRect.right(), bar.left() - quickActionTextGap);
}

void ClipboardPopupItemCard::paintMetadata(QPainter &painter, const QRectF &rect)
{
    const KitStyle style = KitStyle::of(this);
    const QColor tertiary = AppColor::textTertiary().resolve(style);
    const QColor accent = AppColor::accent().resolve(style);
    const double centerY = rect.center().y();
    const QFont small = cardFont(10.5, QFont::Normal);

    // Trailing items first: the age, then the shortcut before it.
    double right = rect.right();
    const QString age = formattedTimestamp();
    const double ageWidth = textWidth(small, age);
    painter.setFont(small);
    painter.setPen(tertiary);
    painter.drawText(QRectF(right - ageWidth - 1, rect.top(), ageWidth + 1, rect.height()), Qt::AlignRight | Qt::AlignVCenter, age);
    right -= ageWidth + 5;
    if (m_shortcutDigit) {
        const QFont shortcutFont = cardFont(9.5, QFont::DemiBold, FontDesign::rounded);
        const QString text = shortcutText(*m_shortcutDigit);
        const double width = textWidth(shortcutFont, text);
        painter.setFont(shortcutFont);
        painter.setPen(m_isSelected ? accent : withOpacity(tertiary, 0.75));
        painter.drawText(QRectF(right - width - 1, rect.top(), width + 1, rect.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= width + 5;
    }
    right -= 4; // the flexible space's minimum

    double x = rect.left();
    if (m_isActive) {
        const QFont badgeFont = cardFont(9.5, QFont::DemiBold);
        const QString text = QStringLiteral("当前");
        const QRectF badge(x, centerY - 7.5, textWidth(badgeFont, text) + 10, 15);
        painter.fillPath(Painting::capsule(badge), AppColor::accentSoft().resolve(style));
        painter.setFont(badgeFont);
        painter.setPen(accent);
        painter.drawText(badge, Qt::AlignCenter, text);
        x = badge.right() + 5;
    }
    if (m_item.isPinned) {
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(x + 4.75, centerY)),
                              QStringLiteral("pin.fill"), pinColor());
        x += 9.5 + 5;
    }
    const QString kindSymbol = m_item.kind == ClipboardItemKind::text    ? QStringLiteral("text.alignleft")
                               : m_item.kind == ClipboardItemKind::image ? QStringLiteral("photo")
                                                                         : QStringLiteral("folder");
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(x + 4.75, centerY)), kindSymbol, tertiary);
    x += 9.5 + 3;
    const QString kindLabel = kindMetadataLabel(m_item);
    const double kindWidth = std::min(textWidth(small, kindLabel), std::max(0.0, right - x));
    painter.setFont(small);
    painter.setPen(tertiary);
    painter.drawText(QRectF(x, rect.top(), kindWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(small).elidedText(kindLabel, Qt::ElideRight, kindWidth + 1));
    x += kindWidth + 5;
    if (m_item.kind == ClipboardItemKind::text) {
        const QFont badgeFont = cardFont(9, QFont::DemiBold, FontDesign::rounded);
        for (const QString &badgeText : m_item.formatBadges()) {
            const QRectF badge(x, centerY - 7, textWidth(badgeFont, badgeText) + 9, 14);
            if (badge.right() > right)
                break;
            painter.fillPath(Painting::continuousRoundedRect(badge, 4), withOpacity(badgeColor(), 0.13));
            painter.setFont(badgeFont);
            painter.setPen(badgeColor());
            painter.drawText(badge, Qt::AlignCenter, badgeText);
            x = badge.right() + 5;
        }
    }
    if (m_item.sourceAppName && !m_item.sourceAppName->isEmpty() && x < right) {
        painter.setFont(small);
        painter.setPen(withOpacity(tertiary, 0.6));
        const double dotWidth = textWidth(small, QStringLiteral("·"));
        painter.drawText(QRectF(x, rect.top(), dotWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
        x += dotWidth + 5;
        painter.setPen(tertiary);
        const double available = std::max(0.0, right - x);
        painter.drawText(QRectF(x, rect.top(), available, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(*m_item.sourceAppName, Qt::ElideRight, available));
    }
}

void ClipboardPopupItemCard::paintQuickActions(QPainter &painter)
{
    const KitStyle style = KitStyle::of(this);
    const bool dark = style.isDark();
    const QList<QuickAction> actions = quickActions();
    const QRectF first = actions.first().rect;
    const QRectF bar(first.left() - actionPadding, first.top() - actionPadding,
                     actions.last().rect.right() - first.left() + 2 * actionPadding, actionButtonSide + 2 * actionPadding);
    Painting::drawShadow(painter, bar, 8, Painting::Shadow{blackColor(dark ? 0.35 : 0.12), 5, QPointF(0, 2)});
    painter.fillPath(Painting::continuousRoundedRect(bar, 8), dark ? srgbColor(0.15, 0.16, 0.18, 0.94) : whiteColor(0.95));
    Painting::strokeInside(painter, bar, 8, withOpacity(AppColor::border().resolve(style), 0.9), 0.6);
    const QColor secondary = AppColor::textSecondary().resolve(style);
    for (const QuickAction &action : actions) {
        painter.fillPath(Painting::continuousRoundedRect(action.rect, 5.5), dark ? whiteColor(0.08) : blackColor(0.045));
        const QColor color = action.action == Action::togglePin && m_item.isPinned ? pinColor() : secondary;
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, action.rect.center()), action.symbol, color);
    }
}

void ClipboardPopupItemCard::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    update();
    if (m_callbacks.onHoverChange)
        m_callbacks.onHoverChange(hovering);
}

void ClipboardPopupItemCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void ClipboardPopupItemCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void ClipboardPopupItemCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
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
    m_pressedBody = true;
}

void ClipboardPopupItemCard::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
}

void ClipboardPopupItemCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<Action> pressed = std::exchange(m_pressedAction, std::nullopt);
    const bool body = std::exchange(m_pressedBody, false);
    if (!rect().contains(event->position().toPoint()))
        return;
    if (pressed) {
        for (const QuickAction &action : quickActions()) {
            if (action.action != *pressed || !action.rect.contains(event->position()))
                continue;
            const std::function<void()> &callback = action.action == Action::copyPlainText ? m_callbacks.onCopyPlainText
                                                    : action.action == Action::togglePin   ? m_callbacks.onTogglePin
                                                                                           : m_callbacks.onDelete;
            if (callback)
                callback(); // may remove this card (deleted later)
            return;
        }
        return;
    }
    if (body && m_callbacks.onSelect)
        m_callbacks.onSelect();
}

bool ClipboardPopupItemCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && isQuickActionBarVisible()) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (const QuickAction &action : quickActions()) {
            if (action.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), action.toolTip, this, action.rect.toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}
