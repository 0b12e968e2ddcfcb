/*
 * Shows one clipboard item as a card with a preview, a footer line and, at the top right, either a
 * copy confirmation or quick action buttons. `setItem()` stores the item and flags, requests a
 * thumbnail and repaints; the paint methods then read that state. Quick actions, their rectangles
 * and their tooltips are parallel lists matched by index, and painting, hit testing and tooltips
 * all build on them. Mouse presses are remembered and settled on release, when the matching
 * callback runs.
 */
#include "clipboard/ClipboardIslandGridCard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "clipboard/ClipboardItemPainter.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

namespace {

// Shared by `paintEvent()` and `loadThumbnail()`, so the thumbnail is requested for the area in
// which it is drawn.
constexpr double gridPadH = 11;
constexpr double gridPadV = 10;
constexpr double stackSpacing = 8;
constexpr double footerHeight = 14;
constexpr double overlayInset = 7;
constexpr double actionSide = 21;
constexpr double actionSpacing = 3;
constexpr double actionPadding = 3;

} // namespace

ClipboardIslandGridCard::ClipboardIslandGridCard(ClipboardStore &store, QWidget *parent)
    : HoverTracking(parent), m_record(store, this), m_press(this)
{
    setAttribute(Qt::WA_Hover);
    // Delivers move events with no button held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(height));
    HandCursor::install(this);
}

ClipboardIslandGridCard::~ClipboardIslandGridCard() = default;

void ClipboardIslandGridCard::setItem(const ClipboardItem &item, const Flags &flags)
{
    // The flags count too: a card whose item is unchanged still has to repaint when it becomes
    // copied or active.
    if (item == m_record.item() && flags == m_flags)
        return;
    m_record.setItem(item);
    m_flags = flags;
    // Comes after both assignments, because it reads the new preview flag and loads for the
    // record's current item.
    loadThumbnail();
    setAccessibleName(item.kind == ClipboardItemKind::file ? item.fileSummaryText()
                                                           : ClipboardWindowTexts::rowTitle(item));
    update();
}

void ClipboardIslandGridCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The thumbnail's box follows the card's width, so a new size needs a new request.
    loadThumbnail();
}

void ClipboardIslandGridCard::loadThumbnail()
{
    // Before the widget has been given a size, `width()` is just a default and would request a
    // wrong box; `resizeEvent()` asks again once the size is known.
    if (m_flags.isPreview || !testAttribute(Qt::WA_Resized))
        return;
    // Drawn within the preview's inset area (at most 64 high), enlarged, as
    // paintEvent and paintPreview draw it.
    const double previewWidth = width() - 2 * gridPadH;
    // Qualified because plain `height` in this class is the card's height constant, not the
    // widget's method.
    const double previewHeight = QWidget::height() - 2 * gridPadV - stackSpacing - footerHeight;
    // The 4 is the margin of 2 on each side that `paintPreview()` leaves around the picture. A
    // card 280 wide and 110 high has a preview of 258 × 68, so the box is 254 × 64; at 100 high
    // the preview is 58 and the box 54.
    const QSizeF box(previewWidth - 4, std::min(std::min(previewHeight, 68.0) - 4, 64.0));
    m_record.loadThumbnail(box, ClipboardThumbnailSlot::Fit::withinEnlarged, [this](bool) { update(); });
}

QString ClipboardIslandGridCard::formattedTimestamp() const
{
    return m_record.ageText();
}

// The order here is the order on screen. Copying as plain text comes first and is left out when
// the item does not allow it; the other two are present for every item.
QList<ClipboardIslandGridCard::QuickAction> ClipboardIslandGridCard::quickActions() const
{
    QList<QuickAction> actions;
    if (item().canCopyAsPlainText())
        actions << QuickAction::copyPlainText;
    actions << QuickAction::togglePin << QuickAction::remove;
    return actions;
}

QStringList ClipboardIslandGridCard::quickActionToolTips() const
{
    // Adds one tip for each action in the same order, since `event()` looks a tip up by the
    // action's index.
    QStringList tips;
    for (QuickAction action : quickActions()) {
        switch (action) {
        case QuickAction::copyPlainText:
            tips << (item().kind == ClipboardItemKind::file ? QStringLiteral("复制文件路径") : QStringLiteral("仅复制纯文本"));
            break;
        case QuickAction::togglePin:
            tips << (item().isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
            break;
        case QuickAction::remove:
            tips << QStringLiteral("删除");
            break;
        }
    }
    return tips;
}

QList<QRectF> ClipboardIslandGridCard::quickActionRects() const
{
    const qsizetype count = quickActions().size();
    // Padding at both ends, the squares, and one gap fewer than squares. Three actions give 6 + 63
    // + 6 = 75, two give 51.
    const double barWidth = 2 * actionPadding + count * actionSide + (count - 1) * actionSpacing;
    // Placed from the right edge, then stepped in by the padding to the first square. In a card
    // 280 wide, three squares start at 201, 225 and 249; the last ends at 270, and with its
    // padding the bar ends at 273, 7 short of the edge.
    double x = width() - overlayInset - barWidth + actionPadding;
    QList<QRectF> rects;
    for (qsizetype i = 0; i < count; ++i) {
        rects << QRectF(x, overlayInset + actionPadding, actionSide, actionSide);
        x += actionSide + actionSpacing;
    }
    return rects;
}

QStringList ClipboardIslandGridCard::contextMenuTitles() const
{
    if (m_flags.isPreview)
        return {};
    QStringList titles{QStringLiteral("复制原格式")};
    if (item().canCopyAsPlainText())
        titles << (item().kind == ClipboardItemKind::file ? QStringLiteral("复制文件路径") : QStringLiteral("仅复制纯文本"));
    // The empty string stands for the separator, and `makeContextMenu()` has to skip it when it
    // counts through the titles.
    titles << QString() << (item().isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"))
           << QStringLiteral("删除");
    return titles;
}

QMenu *ClipboardIslandGridCard::makeContextMenu(QWidget *parent)
{
    if (m_flags.isPreview)
        return nullptr;
    auto *menu = new QMenu(parent);
    const QStringList titles = contextMenuTitles();
    int index = 0;
    // The card is the context object, so destroying it disconnects the action even if the menu has
    // another parent.
    menu->addAction(titles.at(index++), this, [this] {
        if (const std::function<void()> onCopy = m_callbacks.onCopy)
            onCopy();
    });
    // Must test the same condition as `contextMenuTitles()`, or every later entry would take its
    // neighbour's title.
    if (item().canCopyAsPlainText())
        menu->addAction(titles.at(index++), this, [this] { run(QuickAction::copyPlainText); });
    menu->addSeparator();
    // Steps over the separator's empty title. With the plain text entry, pin is at 3 and delete at
    // 4; without it, they are at 2 and 3.
    ++index;
    menu->addAction(titles.at(index++), this, [this] { run(QuickAction::togglePin); });
    QAction *remove = menu->addAction(titles.at(index), this, [this] { run(QuickAction::remove); });
    remove->setProperty("destructive", true);
    return menu;
}

QColor ClipboardIslandGridCard::fillColor() const
{
    // Copied wins over hovering, so the confirmation colour holds while the pointer is still on
    // the card.
    if (m_flags.isCopied)
        return srgbColor(0.16, 0.64, 0.36, 0.24);
    return whiteColor(isHovering() ? 0.11 : 0.065);
}

QColor ClipboardIslandGridCard::strokeColor() const
{
    if (m_flags.isCopied)
        return srgbColor(0.34, 0.92, 0.56, 0.65);
    // Ranks below copied and above hovering: a card that is both copied and active gets the green
    // stroke.
    if (m_flags.isActiveOnPasteboard)
        return srgbColor(0.56, 0.42, 0.96, 0.55);
    return whiteColor(isHovering() ? 0.2 : 0.09);
}

double ClipboardIslandGridCard::strokeWidth() const
{
    return m_flags.isCopied || m_flags.isActiveOnPasteboard ? 1.0 : 0.7;
}

QSize ClipboardIslandGridCard::sizeHint() const
{
    return QSize(280, int(height));
}

void ClipboardIslandGridCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile = QRectF(rect());
    painter.save();
    // The press effect covers the tile, preview and footer, and ends at the restore. The pill and
    // the action bar are drawn after it at full size, so the buttons stay exactly where
    // `actionAt()` tests for them.
    m_press.apply(painter, tile);
    Painting::fillPathInBands(painter, Painting::continuousRoundedRect(tile, 12), fillColor());
    Painting::strokeInside(painter, tile, 12, strokeColor(), strokeWidth());
    const QRectF content = tile.adjusted(gridPadH, gridPadV, -gridPadH, -gridPadV);
    // What remains above the footer and its gap: a card 110 high has 90 of content, of which 68 go
    // to the preview.
    const QRectF preview(content.left(), content.top(), content.width(),
                         content.height() - stackSpacing - footerHeight);
    paintPreview(painter, preview);
    paintFooter(painter, QRectF(content.left(), content.bottom() - footerHeight, content.width(), footerHeight));
    painter.restore();
    // The pill and the action bar occupy the same corner, so at most one is drawn.
    if (m_flags.isCopied)
        paintPill(painter);
    else if (showsQuickActions())
        paintQuickActions(painter);
}

void ClipboardIslandGridCard::paintPreview(QPainter &painter, const QRectF &rect)
{
    switch (item().kind) {
    case ClipboardItemKind::text: {
        const QFont f = AppFonts::font(12, QFont::Normal);
        painter.setFont(f);
        painter.setPen(whiteColor(0.88));
        const double lineHeight = QFontMetricsF(f).lineSpacing();
        const QString text = ClipboardWindowTexts::textPreview(item());
        // Line layout is repeated just when the text, font or width differs from the stored one.
        // Repaints from hovering or the press animation reuse the stored lines.
        if (m_previewLines.width != rect.width() || m_previewLines.text != text || m_previewLines.font != f) {
            m_previewLines = {text, f, rect.width(), ClipboardText::layoutPreviewLines(text, f, rect.width(), 3)};
            ++m_previewLayouts;
        }
        double y = rect.top();
        // Bounded by both lists, as the line drawers have a size of their own and must not be
        // indexed past it.
        for (qsizetype i = 0; i < m_previewLines.lines.size() && i < qsizetype(m_previewLineDraws.size()); ++i) {
            m_previewLineDraws[std::size_t(i)].draw(painter, QRectF(rect.left(), y, rect.width(), lineHeight),
                                                    Qt::AlignLeft | Qt::AlignVCenter, m_previewLines.lines.at(i));
            y += lineHeight;
        }
        break;
    }
    case ClipboardItemKind::image: {
        // At most 68 high and centred, so a taller preview area leaves equal space above and
        // below.
        const double h = std::min(rect.height(), 68.0);
        const QRectF area(rect.left(), rect.center().y() - h / 2, rect.width(), h);
        painter.fillPath(Painting::continuousRoundedRect(area, 8), whiteColor(0.06));
        // The image pointer is dereferenced just when the thumbnail is drawable; until then, or if
        // loading fails, the placeholder stands in.
        if (m_record.thumbnail().isDrawable()) {
            ClipboardItemPainter::paintThumbnail(painter, *m_record.thumbnail().image(), area.adjusted(2, 2, -2, -2),
                                                 64.0, true, 6);
        } else {
            ClipboardItemPainter::paintPlaceholder(painter, area, QStringLiteral("photo.fill"), srgbColor(0.72, 0.56, 1.0),
                                                   AppFonts::font(11.5, QFont::Medium), whiteColor(0.72),
                                                   ClipboardWindowTexts::imagePlaceholderText(item()));
        }
        break;
    }
    case ClipboardItemKind::file: {
        const QRectF icon(rect.left(), rect.center().y() - 16, 32, 32);
        // A preview card passes no store for its icon, just as it loads no thumbnail.
        ClipboardItemPainter::paintFileIcon(painter, m_flags.isPreview ? nullptr : &m_record.store(), item(), icon,
                                            {QStringLiteral("folder.fill"), 20, srgbColor(0.42, 0.76, 1.0)});
        const double left = icon.right() + 10;
        const ClipboardItemPainter::FileLines lines{AppFonts::font(12.5, QFont::DemiBold),
                                                    AppFonts::font(11, QFont::Normal), whiteColor(0.92),
                                                    whiteColor(0.52), 3};
        // Starting half the block's own height above the centre keeps one, two or three lines
        // vertically centred beside the icon.
        ClipboardItemPainter::paintFileLines(painter, item(), lines, left,
                                             rect.center().y() - ClipboardItemPainter::fileLinesHeight(item(), lines) / 2,
                                             rect.right() - left);
        break;
    }
    }
}

void ClipboardIslandGridCard::paintFooter(QPainter &painter, const QRectF &rect)
{
    const double cy = rect.center().y();
    // The age at the trailing edge, after a flexible space of at least 4.
    const QFont small = AppFonts::font(10, QFont::Normal);
    // Painted first because its width decides how much room the rest of the line has.
    const double ageWidth =
        ClipboardItemPainter::paintTrailingText(painter, rect, rect.right(), formattedTimestamp(), small, whiteColor(0.42));
    // Where the left-hand parts must stop: with the right edge at 269 and an age 40 wide, that is
    // 220.
    const double limit = rect.right() - ageWidth - 4 - 5;

    // Runs along the line: each part that is drawn moves it on by its own width plus 5, and a part
    // left out takes no space.
    double x = rect.left();
    if (m_flags.isActiveOnPasteboard) {
        const ClipboardItemPainter::Badge look{AppFonts::font(9, QFont::Bold), 14, 10, -1,
                                               srgbColor(0.25, 0.56, 1.0, 0.22), srgbColor(0.46, 0.76, 1.0)};
        const QRectF badge = ClipboardItemPainter::badgeRect(look, QStringLiteral("当前"), x, cy);
        ClipboardItemPainter::paintBadge(painter, look, badge, QStringLiteral("当前"));
        x = badge.right() + 5;
    }
    if (item().isPinned) {
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9, QPointF(x + 4.5, cy)), QStringLiteral("pin.fill"),
                              AppColor::pinOrange());
        x += 9 + 5;
    }
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(9.5, QPointF(x + 4.75, cy)),
                          ClipboardItemPainter::kindSymbol(item()), whiteColor(0.46));
    x += 9.5 + 5;
    const QString kind = ClipboardWindowTexts::cardKindLabel(item());
    // Cut to the room left, and never negative when the parts before it have passed the limit.
    // With 15 left, a label 24 wide gets 15 and is elided.
    const double kindWidth = std::min(AppFonts::advance(small, kind), std::max(0.0, limit - x));
    painter.setFont(small);
    painter.setPen(whiteColor(0.5));
    painter.drawText(QRectF(x, rect.top(), kindWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(small).elidedText(kind, Qt::ElideRight, kindWidth + 1));
    x += kindWidth + 5;
    // Returns the position after the badges, from which the source name continues.
    x = ClipboardItemPainter::paintFormatBadges(painter, item(),
                                                {AppFonts::font(8.5, QFont::Bold, FontDesign::rounded), 13, 8, 3.5,
                                                 srgbColor(0.56, 0.36, 0.94, 0.26), srgbColor(0.78, 0.64, 1.0)},
                                                x, cy, limit);
    // The source name comes last and gives way first: it is elided to the remaining width, or
    // dropped when nothing remains.
    if (item().sourceAppName && !item().sourceAppName->isEmpty() && x < limit) {
        const QString source = QStringLiteral("· ") + *item().sourceAppName;
        painter.setFont(small);
        painter.setPen(whiteColor(0.44));
        painter.drawText(QRectF(x, rect.top(), limit - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(source, Qt::ElideRight, limit - x));
    }
}

void ClipboardIslandGridCard::paintPill(QPainter &painter)
{
    const QFont f = AppFonts::font(10, QFont::DemiBold);
    const QString text = ClipboardWindowTexts::copyPillText(m_flags.didAutoPaste, m_flags.copiedPlainText);
    // Inset 7, symbol 10, gap 4, text, inset 7. A text 40 wide makes a pill of 68, anchored by its
    // right edge so that longer texts grow to the left.
    const double w = 7 + 10 + 4 + AppFonts::advance(f, text) + 7;
    const QRectF pill(width() - overlayInset - w, overlayInset, w, 20);
    painter.fillPath(Painting::capsule(pill), blackColor(0.75));
    const QColor green = srgbColor(0.34, 0.92, 0.56);
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, QPointF(pill.left() + 12, pill.center().y())),
                          QStringLiteral("checkmark.circle.fill"), green);
    painter.setFont(f);
    painter.setPen(green);
    // The text starts at 21, after inset, symbol and gap; 28 is that plus the right inset, and the
    // 1 is slack against clipping.
    painter.drawText(QRectF(pill.left() + 21, pill.top(), pill.width() - 28 + 1, pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ClipboardIslandGridCard::paintQuickActions(QPainter &painter)
{
    const QList<QRectF> rects = quickActionRects();
    if (rects.isEmpty())
        return;
    // Spans the first to the last square and adds the padding back. Three squares from 201 to 270
    // give a bar from 198 to 273.
    const QRectF bar = QRectF(rects.first().topLeft(), rects.last().bottomRight())
                           .adjusted(-actionPadding, -actionPadding, actionPadding, actionPadding);
    const QList<QuickAction> actions = quickActions();
    QList<ClipboardItemPainter::ActionButton> buttons;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QString symbol;
        QColor color = whiteColor(0.88);
        switch (actions.at(i)) {
        case QuickAction::copyPlainText:
            symbol = QStringLiteral("textformat");
            break;
        case QuickAction::togglePin:
            symbol = item().isPinned ? QStringLiteral("pin.slash.fill") : QStringLiteral("pin");
            // A pinned item swaps both symbol and colour, as the same button then unpins it.
            if (item().isPinned)
                color = AppColor::pinOrange();
            break;
        case QuickAction::remove:
            symbol = QStringLiteral("trash");
            break;
        }
        buttons.append({rects.at(i), symbol, color});
    }
    ClipboardItemPainter::paintActionBar(
        painter, {blackColor(0.42), srgbColor(0.09, 0.095, 0.11, 0.92), whiteColor(0.14), whiteColor(0.1), 9.5}, bar,
        buttons);
}

// Finds nothing while the buttons are hidden, so an invisible one cannot be hit. The gaps between
// squares and the bar's padding find nothing either, and a press there counts as one on the card's
// body.
std::optional<ClipboardIslandGridCard::QuickAction> ClipboardIslandGridCard::actionAt(const QPointF &point) const
{
    if (!showsQuickActions())
        return std::nullopt;
    const QList<QRectF> rects = quickActionRects();
    const QList<QuickAction> actions = quickActions();
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(point))
            return actions.at(i);
    return std::nullopt;
}

void ClipboardIslandGridCard::run(QuickAction action)
{
    // Holds a copy, so the function stays alive if the card's callbacks are replaced while it
    // runs. An action with no callback set does nothing.
    std::function<void()> callback;
    switch (action) {
    case QuickAction::copyPlainText:
        callback = m_callbacks.onCopyPlainText;
        break;
    case QuickAction::togglePin:
        callback = m_callbacks.onTogglePin;
        break;
    case QuickAction::remove:
        callback = m_callbacks.onDelete;
        break;
    }
    if (callback)
        callback();
}

void ClipboardIslandGridCard::followPointer(const QWidget *underPointer)
{
    // Sets the hover state from the widget the caller found under the pointer; a hidden card is
    // never left hovering.
    setHovering(isVisible() && underPointer == this);
}

void ClipboardIslandGridCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press belongs either to one action or to the body, never to both, and that choice is kept
    // until the release.
    m_pressedAction = actionAt(event->position());
    m_pressedBody = !m_pressedAction;
    // Pressing a quick action does not shrink the card, since the card itself is not being
    // clicked.
    if (m_pressedBody)
        m_press.setPressed(true);
    event->accept();
}

void ClipboardIslandGridCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    // The press is copied and cleared before any callback runs, so code that reenters the card
    // finds no press pending.
    const std::optional<QuickAction> pressedAction = m_pressedAction;
    const bool pressedBody = m_pressedBody;
    m_pressedAction.reset();
    m_pressedBody = false;
    m_press.setPressed(false);
    event->accept();
    if (pressedAction) {
        // The release must hit the action that was pressed. Sliding off it, or onto another one,
        // cancels the click.
        if (actionAt(event->position()) == pressedAction)
            run(*pressedAction);
        // Returns even when the action was cancelled; otherwise the release could go on to copy
        // the item.
        return;
    }
    // A copy of the callback: the page replaces the card's callbacks while
    // it runs.
    if (pressedBody && inside)
        if (const std::function<void()> onCopy = m_callbacks.onCopy)
            onCopy();
}

void ClipboardIslandGridCard::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu(this);
    if (!menu)
        return;
    // `popup()` returns at once, so the menu cannot be deleted here. Without this attribute every
    // closed menu would stay as a child until the card is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool ClipboardIslandGridCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<QuickAction> action = actionAt(help->pos())) {
            // The action's place in the list is also its tip's place; `actionAt()` took it from
            // the same list, so it is found.
            const qsizetype index = quickActions().indexOf(*action);
            QToolTip::showText(help->globalPos(), quickActionToolTips().at(index), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        // Reports the event as handled in both cases, so QWidget's own tooltip handling does not
        // run.
        return true;
    }
    return QWidget::event(event);
}
