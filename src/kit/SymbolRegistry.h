#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The one table of symbols the interface draws, by name (for example
// "gearshape.fill"). Each name maps to a monochrome vector icon compiled into
// the binary; it is drawn tinted with the requested colour at any size and
// device pixel ratio. A name that is not in the table, or whose icon is
// missing, draws a neutral placeholder and is remembered in
// `unknownNamesRequested()`, so gaps are visible.
//
// A symbol "at point size s" fills an s × s box (see `boxForPointSize`).
namespace SymbolRegistry {

// Every name in the table, sorted.
QStringList names();
// True when `name` is in the table and its icon can be drawn.
bool contains(const QString &name);
// The icon that draws `name` (file name without extension), or empty.
QString iconFor(const QString &name);

// The box a symbol of point size `pointSize` fills, centred on `center`.
QRectF boxForPointSize(double pointSize, const QPointF &center);

// The symbol drawn into `box` (proportions kept, centred), tinted `color`, at the
// painter's device pixel ratio.
void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);
// The symbol as a pixmap of `logicalSize` × `logicalSize` at `devicePixelRatio`.
QPixmap pixmap(const QString &name, double logicalSize, const QColor &color, double devicePixelRatio = 1.0);

// The drawn shapes are cached by name and pixel size, whatever the colour (a
// fading symbol adds no entry); the cost is the entries' heap bytes.
struct CacheUsage {
    int entries = 0;
    qint64 bytes = 0;
};
CacheUsage cacheUsage();
void clearCache();
// Heap bytes of an entry besides its pixels and its key's characters: the
// image's private data, the image, the key's header and the cache's node
// (with its share of the table), with the allocator's headers (measured
// in live blocks, without the allocator's cache of freed ones).
inline constexpr qsizetype entryOverheadBytes = 336;

// Names asked for that have no icon, in order of first request.
QStringList unknownNamesRequested();

} // namespace SymbolRegistry
