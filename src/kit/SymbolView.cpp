/*
 * Holds the symbol's look as plain state: setters store a value and schedule a repaint, and
 * paintEvent() hands the drawing to SymbolRegistry. The colour is resolved at each paint.
 */
#include "kit/SymbolView.h"

#include <QPainter>

#include <cmath>

#include "kit/SymbolRegistry.h"

SymbolView::SymbolView(const QString &symbol, double pointSize, const DynamicColor &color, QWidget *parent)
    : SymbolView(symbol, pointSize, color, boxFor(pointSize), parent)
{
}

SymbolView::SymbolView(const QString &symbol, double pointSize, const DynamicColor &color, QSize box, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_pointSize(pointSize), m_color(color), m_box(box)
{
    setFixedSize(box);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SymbolView::boxFor(double pointSize)
{
    // Rounded up before the margin is added, so a fractional size still fits: 16 gives 18, and
    // 16.5 gives 17 + 2 = 19.
    const int side = int(std::ceil(pointSize)) + 2;
    return {side, side};
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const DynamicColor &color)
{
    m_color = color;
    update();
}

void SymbolView::setSymbolOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void SymbolView::setFixedBox(bool fixed)
{
    if (fixed) {
        setFixedSize(m_box);
        return;
    }
    // A fixed size is a minimum and a maximum that are equal, so both are lifted; m_box stays as
    // the size hint and for fixing the box again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    updateGeometry();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_opacity < 1)
        painter.setOpacity(m_opacity);
    // Centred in the current rectangle, so stretching the widget moves the symbol but doesn't
    // enlarge it.
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(m_pointSize, QRectF(rect()).center()), m_symbol,
                          m_color.resolve(this));
}
