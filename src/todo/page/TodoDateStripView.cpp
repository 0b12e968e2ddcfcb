#include "todo/page/TodoDateStripView.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "todo/page/TodoPageTexts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

struct TodoDateStripView::Fonts {
    QFont weekday = AppFonts::font(10.5, QFont::Medium);
    QFont weekdayStrong = AppFonts::font(10.5, QFont::DemiBold);
    QFont day = AppFonts::font(17, QFont::DemiBold);
    QFont count = AppFonts::font(9.5, QFont::DemiBold);
};

TodoDateStripView::TodoDateStripView(Calendar calendar, QWidget *parent)
    : QWidget(parent), m_calendar(std::move(calendar)), m_offset(new AnimatedValue(0, this))
{
    setMouseTracking(true);
    setFixedHeight(int(cardHeight));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(m_offset, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

TodoDateStripView::~TodoDateStripView() = default;

void TodoDateStripView::setDays(QList<TodoDayItem> days)
{
    m_days = std::move(days);
    m_texts.clear();
    m_texts.reserve(m_days.size());
    for (const TodoDayItem &item : std::as_const(m_days)) {
        const QDate day = m_calendar.day(item.date);
        m_texts.append({day, TodoPageText::weekday(item.date, m_calendar), QString::number(day.day())});
    }
    const std::optional<QDateTime> selected = selectedDayID();
    update();
    if (!isVisible())
        return;
    if (!m_hasScrolledOnce) {
        scrollToSelectedDay(false);
    } else if (selected != m_lastSelected) {
        m_lastSelected = selected;
        if (selected)
            scrollToSelectedDay(true);
    } else {
        // Same selection, maybe a new window: keep the offset within range.
        setOffsetTarget(std::clamp(m_offset->target(), 0.0, maximumOffset()), false);
    }
}

std::optional<QDateTime> TodoDateStripView::selectedDayID() const
{
    for (const TodoDayItem &item : m_days) {
        if (item.isSelected)
            return item.date;
    }
    return std::nullopt;
}

double TodoDateStripView::scrollOffset() const
{
    return m_offset->value();
}

double TodoDateStripView::scrollTarget() const
{
    return m_offset->target();
}

double TodoDateStripView::maximumOffset() const
{
    const double content = 2 * margin + m_days.size() * cardWidth + std::max<qsizetype>(0, m_days.size() - 1) * spacing;
    return std::max(0.0, content - width());
}

double TodoDateStripView::centredOffset(int index) const
{
    const double centre = margin + index * pitch + cardWidth / 2;
    return std::clamp(centre - width() / 2.0, 0.0, maximumOffset());
}

int TodoDateStripView::cardAt(const QPointF &point) const
{
    if (point.y() < 0 || point.y() > cardHeight)
        return -1;
    const double x = point.x() + scrollOffset() - margin;
    if (x < 0)
        return -1;
    const int index = int(x / pitch);
    if (index >= m_days.size() || x - index * pitch > cardWidth)
        return -1;
    return index;
}

void TodoDateStripView::scrollToSelectedDay(bool animated)
{
    const std::optional<QDateTime> selected = selectedDayID();
    m_lastSelected = selected;
    if (!selected || width() <= 0)
        return;
    for (int i = 0; i < m_days.size(); ++i) {
        if (m_days[i].isSelected) {
            setOffsetTarget(centredOffset(i), animated);
            m_hasScrolledOnce = true;
            return;
        }
    }
}

void TodoDateStripView::scrollTo(double offset, bool animated)
{
    setOffsetTarget(std::clamp(offset, 0.0, maximumOffset()), animated);
}

void TodoDateStripView::setOffsetTarget(double offset, bool animated)
{
    if (animated)
        m_offset->set(offset, AppMotion::standard());
    else
        m_offset->setWithoutAnimation(offset);
    update();
}

void TodoDateStripView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_hasScrolledOnce)
        scrollToSelectedDay(false);
}

void TodoDateStripView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_hasScrolledOnce)
        scrollToSelectedDay(false);
    else
        m_offset->setWithoutAnimation(std::clamp(m_offset->target(), 0.0, maximumOffset()));
}

void TodoDateStripView::wheelEvent(QWheelEvent *event)
{
    // Horizontal or vertical, pixel (touchpad) or angle (mouse) deltas.
    QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * pitch
                                                 : QPointF(event->pixelDelta());
    const double amount = std::abs(delta.x()) > std::abs(delta.y()) ? -delta.x() : -delta.y();
    if (!m_inGesture || event->phase() == Qt::ScrollBegin || event->phase() == Qt::NoScrollPhase) {
        m_gestureStart = m_offset->target();
        m_inGesture = event->phase() != Qt::NoScrollPhase;
    }
    m_wheelAccumulator += amount;
    // One gesture moves at most a page; the rest comes to rest on a card.
    const double page = std::max(pitch, std::floor(width() / pitch) * pitch);
    double wanted = std::clamp(m_gestureStart + m_wheelAccumulator, m_gestureStart - page, m_gestureStart + page);
    wanted = std::round(wanted / pitch) * pitch;
    wanted = std::clamp(wanted, 0.0, maximumOffset());
    if (event->phase() == Qt::ScrollEnd || event->phase() == Qt::NoScrollPhase) {
        m_inGesture = false;
        m_wheelAccumulator = 0;
    }
    if (wanted != m_offset->target())
        setOffsetTarget(wanted, true);
    event->accept();
}

void TodoDateStripView::mouseMoveEvent(QMouseEvent *event)
{
    const int index = cardAt(event->position());
    if (index != m_hovered) {
        m_hovered = index;
        update();
    }
}

void TodoDateStripView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered != -1) {
        m_hovered = -1;
        update();
    }
}

void TodoDateStripView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? cardAt(event->position()) : -1;
    event->accept();
}

void TodoDateStripView::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = cardAt(event->position());
    if (event->button() == Qt::LeftButton && index >= 0 && index == m_pressed && m_onSelect)
        m_onSelect(m_days[index].date);
    m_pressed = -1;
}

void TodoDateStripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintStrip(painter);
}

void TodoDateStripView::paintStrip(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double offset = scrollOffset();
    const int first = std::max(0, int(std::floor((offset - margin) / pitch)));
    const int last = std::min(int(m_days.size()) - 1, int(std::ceil((offset + width() - margin) / pitch)));
    const QDate today = m_calendar.day(Scheduler::instance().wallClock());
    const Fonts fonts;
    int painted = 0;
    for (int i = first; i <= last; ++i) {
        const QRectF rect(margin + i * pitch - offset, 0, cardWidth, cardHeight);
        paintCard(painter, fonts, i, rect, i == m_hovered, today);
        ++painted;
    }
    m_lastPainted = painted;
}

void TodoDateStripView::paintCard(QPainter &painter, const Fonts &fonts, int index, const QRectF &rect,
                                  bool hovered, const QDate &today)
{
    const TodoDayItem &item = m_days[index];
    const CardText &text = m_texts[index];
    const bool isToday = text.day == today;
    const bool selected = item.isSelected;
    const QColor orange = TodoStyle::orange().resolve(this);

    QColor fill;
    if (selected)
        fill = orange;
    else if (hovered)
        fill = AppColor::controlFillHover().resolve(this);
    else if (isToday)
        fill = withOpacity(orange, 0.10);
    else
        fill = withOpacity(AppColor::controlFill().resolve(this), 0.45);
    QColor border;
    double borderWidth = 0.6;
    if (selected)
        border = Qt::transparent;
    else if (isToday)
        border = withOpacity(orange, 0.42), borderWidth = 1;
    else
        border = withOpacity(AppColor::border().resolve(this), 0.6);

    QPainterPath shape;
    shape.addRoundedRect(rect, 10, 10);
    painter.fillPath(shape, fill);
    if (border.alpha() > 0) {
        const double half = borderWidth / 2;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), 10 - half, 10 - half);
    }

    // Weekday 10.5, day 17, marker line 11, spaced 4, centred vertically.
    const double contentHeight = 13 + 4 + 21 + 4 + 11;
    double y = rect.top() + (rect.height() - contentHeight) / 2;
    const QString weekday = isToday ? QStringLiteral("今天") : text.weekday;
    QColor weekdayColor = selected ? whiteColor(0.88) : isToday ? orange : AppColor::textTertiary().resolve(this);
    painter.setFont((isToday || selected) ? fonts.weekdayStrong : fonts.weekday);
    painter.setPen(weekdayColor);
    painter.drawText(QRectF(rect.left(), y, rect.width(), 13), Qt::AlignCenter, weekday);
    y += 13 + 4;
    painter.setFont(fonts.day);
    painter.setPen(selected ? QColor(Qt::white) : isToday ? orange : AppColor::textPrimary().resolve(this));
    painter.drawText(QRectF(rect.left(), y, rect.width(), 21), Qt::AlignCenter, text.number);
    y += 21 + 4;
    if (item.taskCount >= 1) {
        const QColor dot = selected ? whiteColor(0.92) : orange;
        const double cy = y + 5.5;
        if (item.taskCount == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(QPointF(rect.center().x(), cy), 2.25, 2.25);
        } else {
            const QFont &countFont = fonts.count;
            const QString count = QString::number(item.taskCount);
            const double textWidth = QFontMetricsF(countFont).horizontalAdvance(count);
            const double total = 4.5 + 2 + textWidth;
            const double x0 = rect.center().x() - total / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(QPointF(x0 + 2.25, cy), 2.25, 2.25);
            painter.setFont(countFont);
            painter.setPen(selected ? whiteColor(0.9) : AppColor::textSecondary().resolve(this));
            painter.drawText(QRectF(x0 + 6.5, y, textWidth + 1, 11), Qt::AlignLeft | Qt::AlignVCenter, count);
        }
    }
}
