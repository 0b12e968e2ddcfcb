/*
 * Carries a drag preview to its location and draws the sort icon. A changed location is signalled
 * to the preview widget, which moves its content there; a resize places the content again. The
 * icon shares no state with the preview.
 */
#include "kit/grid/GridDragHelpers.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include "kit/AppFonts.h"

void GridDragPreviewPosition::setLocation(const QPointF &location)
{
    if (location == m_location)
        return;
    m_location = location;
    emit locationChanged(location);
}

GridPositionedDragPreview::GridPositionedDragPreview(GridDragPreviewPosition *position, QWidget *content,
                                                     QWidget *parent)
    : QWidget(parent), m_position(position), m_content(content)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The content gets its preferred size once, here; place only moves it.
        m_content->resize(m_content->sizeHint());
    }
    if (m_position)
        connect(m_position, &GridDragPreviewPosition::locationChanged, this, [this] { place(); });
    // The position may already hold a location, for which no signal will come.
    place();
}

void GridPositionedDragPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void GridPositionedDragPreview::place()
{
    // Both are QPointers, which turn null when their object is deleted, so either may be gone by
    // now.
    if (!m_content || !m_position)
        return;
    // The location is in the parent's space; this view may sit anywhere in it.
    const QPointF centre = m_position->location() - QPointF(pos());
    const QSizeF size = m_content->size();
    // A content of 60 by 40 centred on (100, 80) goes to (70, 60).
    m_content->move(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2).toPoint());
}

namespace SortNameIcon {

const QIcon &image()
{
    // Built on the first call, which needs a running QGuiApplication because pixmaps do.
    static const QIcon icon = [] {
        QIcon result;
        for (const double ratio : {1.0, 2.0}) {
            // At ratio 2 the pixmap has 36 by 32 pixels, but its device pixel ratio keeps the
            // painter's coordinates at 18 by 16, so the same text position serves both sizes.
            QPixmap pixmap(int(width * ratio), int(height * ratio));
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::TextAntialiasing);
            const QFont font = AppFonts::font(12, QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QString text = QStringLiteral("Aa");
            const QFontMetricsF metrics(font);
            const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
            const QPointF origin(width / 2 - textSize.width() / 2, height / 2 - textSize.height() / 2);
            painter.drawText(QRectF(origin, textSize), Qt::AlignLeft | Qt::AlignTop, text);
            // The painter has to let go of the pixmap before the icon takes it.
            painter.end();
            result.addPixmap(pixmap);
        }
        result.setIsMask(true);
        return result;
    }();
    return icon;
}

} // namespace SortNameIcon
