/*
 * Builds icons that choose their colour at drawing time. Both factory functions wrap an icon
 * engine that holds the menu and either a symbol name or a shape. Painting asks the engine for a
 * pixmap at device resolution, which takes its ink from the menu's current palette according to
 * the item's mode. Nothing is cached here, so a palette change shows at the next drawing.
 */
#include "kit/MenuSymbolIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "kit/SymbolRegistry.h"

namespace {

class MenuInkIconEngine final : public QIconEngine {
public:
    MenuInkIconEngine(const QWidget *menu, const QString &symbol, const QIcon &shape)
        : m_menu(menu), m_symbol(symbol), m_shape(shape)
    {
    }

    QIconEngine *clone() const override { return new MenuInkIconEngine(m_menu, m_symbol, m_shape); }

    bool isNull() override { return m_symbol.isEmpty() && m_shape.isNull(); }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        const QColor ink = inkFor(mode);
        // Without a shape the symbol is drawn as a centred square: a 20 by 16 request puts a
        // 16-pixel symbol at x = 2.
        if (m_shape.isNull()) {
            const int side = std::min(size.width(), size.height());
            QPixmap result(size);
            result.fill(Qt::transparent);
            QPainter p(&result);
            p.drawPixmap((size.width() - side) / 2, (size.height() - side) / 2,
                         SymbolRegistry::pixmap(m_symbol, side, ink, 1.0));
            return result;
        }
        QPixmap result = m_shape.pixmap(size, 1.0);
        QPainter p(&result);
        // SourceIn keeps the alpha already in the pixmap and replaces its colour with the ink, so
        // the shape's own colours are lost.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(result.rect(), ink);
        return result;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const double ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // A 16-point rect at ratio 2 gets a 32-pixel pixmap; marking it with the ratio makes it
        // cover 16 points again.
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

private:
    // The colour the menu gives an item's text in `mode`.
    QColor inkFor(QIcon::Mode mode) const
    {
        const QPalette palette = m_menu ? m_menu->palette() : QApplication::palette("QMenu");
        switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::Text);
        case QIcon::Active:
        case QIcon::Selected:
            return palette.color(QPalette::HighlightedText);
        case QIcon::Normal:
            break;
        }
        return palette.color(QPalette::Text);
    }

    // Icons can outlive the menu. The pointer then turns null and `inkFor` falls back to the
    // application's palette for QMenu.
    QPointer<const QWidget> m_menu;
    QString m_symbol;
    QIcon m_shape;
};

} // namespace

namespace MenuSymbolIcon {

QIcon symbol(const QWidget &menu, const QString &name)
{
    return QIcon(new MenuInkIconEngine(&menu, name, QIcon()));
}

QIcon tinted(const QWidget &menu, const QIcon &shape)
{
    return QIcon(new MenuInkIconEngine(&menu, QString(), shape));
}

} // namespace MenuSymbolIcon
