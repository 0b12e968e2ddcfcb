#include "clipboard/ClipboardItemPainter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "clipboard/ClipboardStore.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

namespace ClipboardItemPainter {

void paintThumbnail(QPainter &painter, const QImage &image, const QRectF &inner, double maxHeight, bool enlarge,
                    double radius)
{
    const QSizeF size = image.size();
    double scale = std::min(inner.width() / size.width(), std::min(inner.height(), maxHeight) / size.height());
    if (!enlarge)
        scale = std::min(scale, 1.0);
    const QSizeF drawn = size * scale;
    const QRectF target(inner.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    painter.save();
    painter.setClipPath(Painting::continuousRoundedRect(target, radius));
    painter.drawImage(target, image);
    painter.restore();
}

void paintPlaceholder(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &symbolColor,
                      const QFont &font, const QColor &textColor, const QString &label)
{
    const double labelWidth = QFontMetricsF(font).horizontalAdvance(label);
    const double x = rect.center().x() - (14 + 6 + labelWidth) / 2;
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(14, QPointF(x + 7, rect.center().y())), symbol,
                          symbolColor);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(QRectF(x + 20, rect.top(), labelWidth + 1, rect.height()), Qt::AlignVCenter, label);
}

void paintFileIcon(QPainter &painter, ClipboardStore *store, const ClipboardItem &item, const QRectF &box,
                   const FallbackSymbol &fallback)
{
    if (store && item.filePaths && !item.filePaths->isEmpty()) {
        const QPixmap pixmap = store->fileIcon(item.filePaths->first());
        painter.drawPixmap(box, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
        return;
    }
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(fallback.pointSize, box.center()), fallback.name,
                          fallback.color);
}

double fileLinesHeight(const ClipboardItem &item, const FileLines &look)
{
    const double detail = item.fileParentDirectoryText() ? look.gap + QFontMetricsF(look.detailFont).height() : 0;
    return QFontMetricsF(look.titleFont).height() + detail;
}

void paintFileLines(QPainter &painter, const ClipboardItem &item, const FileLines &look, double left, double top,
                    double width)
{
    const std::optional<QString> parent = item.fileParentDirectoryText();
    const double titleHeight = QFontMetricsF(look.titleFont).height();
    // Elided a pixel short of the line: the last glyph's ink may pass its
    // advance, and the line ends where the text is clipped.
    const double textWidth = std::max(0.0, width - 1);
    painter.setFont(look.titleFont);
    painter.setPen(look.titleColor);
    painter.drawText(QRectF(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(look.titleFont).elidedText(item.fileSummaryText(), Qt::ElideRight, textWidth));
    if (!parent)
        return;
    const double detailHeight = look.gap + QFontMetricsF(look.detailFont).height();
    painter.setFont(look.detailFont);
    painter.setPen(look.detailColor);
    painter.drawText(QRectF(left, top + (titleHeight + look.gap), width, detailHeight - look.gap),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(look.detailFont).elidedText(*parent, Qt::ElideMiddle, textWidth));
}

QRectF badgeRect(const Badge &look, const QString &text, double left, double centerY)
{
    return QRectF(left, centerY - look.height / 2, QFontMetricsF(look.font).horizontalAdvance(text) + look.padding,
                  look.height);
}

void paintBadge(QPainter &painter, const Badge &look, const QRectF &rect, const QString &text)
{
    painter.fillPath(look.radius < 0 ? Painting::capsule(rect) : Painting::continuousRoundedRect(rect, look.radius),
                     look.fill);
    painter.setFont(look.font);
    painter.setPen(look.text);
    painter.drawText(rect, Qt::AlignCenter, text);
}

double paintFormatBadges(QPainter &painter, const ClipboardItem &item, const Badge &look, double x, double centerY,
                         double limit)
{
    if (item.kind != ClipboardItemKind::text)
        return x;
    for (const QString &text : item.formatBadges()) {
        const QRectF badge = badgeRect(look, text, x, centerY);
        if (badge.right() > limit)
            break;
        paintBadge(painter, look, badge, text);
        x = badge.right() + 5;
    }
    return x;
}

QString kindSymbol(const ClipboardItem &item)
{
    return item.kind == ClipboardItemKind::text    ? QStringLiteral("text.alignleft")
           : item.kind == ClipboardItemKind::image ? QStringLiteral("photo")
                                                   : QStringLiteral("folder");
}

double paintTrailingText(QPainter &painter, const QRectF &row, double right, const QString &text, const QFont &font,
                         const QColor &color)
{
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(right - width - 1, row.top(), width + 1, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                     text);
    return width;
}

void paintActionBar(QPainter &painter, const ActionBar &look, const QRectF &bar, const QList<ActionButton> &buttons)
{
    Painting::drawShadow(painter, bar, 8, Painting::Shadow{look.shadow, 5, QPointF(0, 2)});
    painter.fillPath(Painting::continuousRoundedRect(bar, 8), look.fill);
    Painting::strokeInside(painter, bar, 8, look.border, 0.6);
    for (const ActionButton &button : buttons) {
        painter.fillPath(Painting::continuousRoundedRect(button.rect, 5.5), look.buttonFill);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(look.symbolSize, button.rect.center()),
                              button.symbol, button.color);
    }
}

} // namespace ClipboardItemPainter
