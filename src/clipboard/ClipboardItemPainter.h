#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include "clipboard/ClipboardModels.h"

class ClipboardStore;
class QPainter;

// The drawn pieces of one clipboard record that the popup's card and the
// island page's card share: the image preview, the file preview, the
// metadata badges and the bar of quick actions. Each host keeps its own
// geometry and colours and passes them in; the drawing is written once.
namespace ClipboardItemPainter {

// The thumbnail fitted into `inner` (at most `maxHeight` high; larger than
// its pixels only with `enlarge`), centred, its corners rounded by `radius`.
void paintThumbnail(QPainter &painter, const QImage &image, const QRectF &inner, double maxHeight, bool enlarge,
                    double radius);
// A 14-point symbol and a label, centred together in `rect` (the image
// preview while there is no thumbnail).
void paintPlaceholder(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &symbolColor,
                      const QFont &font, const QColor &textColor, const QString &label);

// The first file's icon in `box` (from `store`; null draws the fallback), or
// the fallback symbol when the record names no file.
struct FallbackSymbol {
    QString name;
    double pointSize;
    QColor color;
};
void paintFileIcon(QPainter &painter, ClipboardStore *store, const ClipboardItem &item, const QRectF &box,
                   const FallbackSymbol &fallback);

// The file's name and, below it, its folder.
struct FileLines {
    QFont titleFont;
    QFont detailFont;
    QColor titleColor;
    QColor detailColor;
    double gap; // between the two lines
};
double fileLinesHeight(const ClipboardItem &item, const FileLines &look);
void paintFileLines(QPainter &painter, const ClipboardItem &item, const FileLines &look, double left, double top,
                    double width);

// A badge whose text is centred: `height` high, `padding` wider than its
// text, a capsule when `radius` is negative.
struct Badge {
    QFont font;
    double height;
    double padding;
    double radius;
    QColor fill;
    QColor text;
};
QRectF badgeRect(const Badge &look, const QString &text, double left, double centerY);
void paintBadge(QPainter &painter, const Badge &look, const QRectF &rect, const QString &text);
// The record's format badges from `x` (text records only), each 5 after the
// last, while they end before `limit`; returns where the next piece starts.
double paintFormatBadges(QPainter &painter, const ClipboardItem &item, const Badge &look, double x, double centerY,
                         double limit);
// The small symbol of the record's kind.
QString kindSymbol(const ClipboardItem &item);
// `text` right-aligned against `right`; returns its width.
double paintTrailingText(QPainter &painter, const QRectF &row, double right, const QString &text, const QFont &font,
                         const QColor &color);

// The quick actions' bar: shadow, fill and border, then each button's fill
// and symbol.
struct ActionBar {
    QColor shadow;
    QColor fill;
    QColor border;
    QColor buttonFill;
    double symbolSize;
};
struct ActionButton {
    QRectF rect;
    QString symbol;
    QColor color;
};
void paintActionBar(QPainter &painter, const ActionBar &look, const QRectF &bar, const QList<ActionButton> &buttons);

} // namespace ClipboardItemPainter
