/*
 * Shows a frameless popup under an anchor widget, drawn as one rounded shape with an arrow. The
 * owner fills the layout, sets the width, which also fits the height, and then calls
 * `showBelow()`; if the content changes while it is shown, `relayout()` measures and places it
 * again. Placement decides the arrow's position, and painting and the window mask both build their
 * shape from it.
 */
#include "todo/reminderpanel/ReminderChipPopover.h"

#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "platform/PopupWindowSupport.h"
#include "todo/reminderpanel/ReminderPanelControls.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

using namespace ReminderPanelLook;

namespace {
// `box` must start at y = 0, since the arrow's tip is drawn there. With the tip at x = 100, the
// arrow's base runs from 91 to 109 at y = 8.5, half a unit inside the body, so the union is one
// outline with no line across the base.
QPainterPath outline(const QRectF &box, double arrowX)
{
    const double top = ReminderChipPopover::arrowHeight;
    QPainterPath body =
        Painting::continuousRoundedRect(QRectF(box.left(), top, box.width(), box.height() - top),
                                        ReminderChipPopover::cornerRadius);
    QPainterPath arrow;
    const double half = ReminderChipPopover::arrowWidth / 2;
    arrow.moveTo(arrowX - half, top + 0.5);
    arrow.lineTo(arrowX, 0);
    arrow.lineTo(arrowX + half, top + 0.5);
    arrow.closeSubpath();
    return body.united(arrow);
}
} // namespace

ReminderChipPopover::ReminderChipPopover(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("ReminderChipPopover"));
    // On X11 without a compositor a window cannot be translucent, so `place()` cuts the shape out
    // with a mask instead.
    m_translucent = PopupWindowSupport::hasCompositor() || QGuiApplication::platformName() != QLatin1String("xcb");
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    m_layout->setSpacing(10);
    applyDarkScheme(this);
}

void ReminderChipPopover::setContentWidth(double width, double margins)
{
    // The top margin also makes room for the arrow: margins of 14 give 22 at the top.
    m_layout->setContentsMargins(int(margins), int(margins + arrowHeight), int(margins), int(margins));
    m_width = int(width);
    fitToContent();
}

// Placed before it is shown, so it does not appear at an old position first. The anchor is not
// owned and is used again by `relayout()`.
void ReminderChipPopover::showBelow(QWidget *anchor)
{
    m_anchor = anchor;
    place();
    show();
    raise();
    activateWindow();
}

void ReminderChipPopover::relayout()
{
    if (isVisible())
        place();
}

void ReminderChipPopover::fitToContent()
{
    // Forces a fresh layout pass, so that rows just added or removed count in the height read
    // below.
    m_layout->invalidate();
    m_layout->activate();
    const int height = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(m_width)
                                                     : m_layout->totalSizeHint().height();
    setFixedSize(m_width, height);
}

void ReminderChipPopover::place()
{
    fitToContent();
    if (!m_anchor)
        return;
    const QPoint anchorBottom = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
    QPoint origin(anchorBottom.x() - width() / 2, anchorBottom.y() + 2);
    if (const QScreen *screen = m_anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps 4 px to the sides of the screen; the `max` keeps the upper bound from falling
        // below the lower one on a narrow screen, which `std::clamp` does not allow. On an area of
        // x 0 to 999, a popover 200 wide under an anchor centred at 960 moves from 860 to 795.
        origin.setX(std::clamp(origin.x(), area.left() + 4, std::max(area.left() + 4, area.right() - width() - 4)));
    }
    // Worked out after the shift, so the tip still points at the anchor: 960 - 795 = 165 in that
    // example. The limits, 21 and 179 at this width, keep the arrow off the rounded corners.
    m_arrowX = std::clamp(double(anchorBottom.x() - origin.x()), cornerRadius + arrowWidth / 2,
                          width() - cornerRadius - arrowWidth / 2);
    move(origin);
    // The mask depends on both size and arrow position, so it is rebuilt on each placement.
    if (!m_translucent) {
        QBitmap mask(size());
        mask.fill(Qt::color0);
        QPainter painter(&mask);
        painter.fillPath(outline(rect(), m_arrowX), Qt::color1);
        painter.end();
        setMask(mask);
    }
    update();
}

void ReminderChipPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline(rect(), m_arrowX);
    // Opaque, as the panel is: the window behind never reads through.
    painter.fillPath(path, AppColor::popoverDark());
    painter.strokePath(path, QPen(whiteColor(0.08), 0.8));
}

// `closed()` comes last, because a listener may clear its state and schedule this popover's
// deletion in response.
void ReminderChipPopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit closed();
}
