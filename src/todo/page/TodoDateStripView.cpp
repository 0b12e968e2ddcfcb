/*
 * Lays out, paints and scrolls a row of fixed-size day cards from a list of days and one
 * horizontal offset. setDays replaces the days together with their prepared texts, announces the
 * change and then adjusts the offset. Card geometry, hit testing and the visible range are
 * computed from the current offset, so they agree while it animates. Painting walks the visible
 * range and normally takes each card's picture from a cache, drawing it on a miss. Clicks and
 * assistive presses go through selectCard, which just reports the date: the selection shown
 * changes when the owner calls setDays.
 */
#include "todo/page/TodoDateStripView.h"

#include <QVariantMap>

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/Theme.h"
#include "todo/page/TodoDateStripAccessible.h"
#include "todo/page/TodoPageTexts.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Defined here, so the header can hold it through a unique_ptr to an incomplete type; the
// destructor is therefore defaulted in this file as well.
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
    TodoDateStripAccessible::installFactory();
    connect(m_offset, &AnimatedValue::changed, this, [this] {
        update();
        // Assistive technology hears when other cards come into view.
        if (!QAccessible::isActive())
            return;
        // The offset can change many times while the same cards stay in view; comparing with the
        // last announced range keeps those steps silent.
        const std::pair<int, int> visible = visibleCards();
        if (visible == m_announcedCards)
            return;
        m_announcedCards = visible;
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    });
}

TodoDateStripView::~TodoDateStripView() = default;

void TodoDateStripView::setDays(QList<TodoDayItem> days)
{
    // Read before m_days is replaced, since the old selection can't be recovered afterwards and
    // notifyAccessibility needs it.
    const std::optional<QDateTime> previousSelection = selectedDayID();
    m_days = std::move(days);
    m_texts.clear();
    m_texts.reserve(m_days.size());
    // m_texts must match m_days entry for entry, because painting and layoutBoxes index both lists
    // with the same number.
    for (const TodoDayItem &item : std::as_const(m_days)) {
        const QDate day = m_calendar.day(item.date);
        m_texts.append({day, TodoPageText::weekday(item.date, m_calendar), QString::number(day.day())});
    }
    const std::optional<QDateTime> selected = selectedDayID();
    update();
    notifyAccessibility(previousSelection);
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
    // With 14 days the content is 8 + 812 + 78 = 898 wide, so a 600 wide strip can scroll by 298.
    // The inner max keeps the spacing term at zero for an empty list.
    const double content = 2 * margin + m_days.size() * cardWidth + std::max<qsizetype>(0, m_days.size() - 1) * spacing;
    return std::max(0.0, content - width());
}

double TodoDateStripView::centredOffset(int index) const
{
    // For 14 days in a 600 wide strip, card 7 has its centre at 4 + 448 + 29 = 481 and gets offset
    // 181; card 0 would need -267 and is clamped to 0.
    const double centre = margin + index * pitch + cardWidth / 2;
    return std::clamp(centre - width() / 2.0, 0.0, maximumOffset());
}

int TodoDateStripView::cardAt(const QPointF &point) const
{
    if (point.y() < 0 || point.y() > cardHeight)
        return -1;
    const double x = point.x() + scrollOffset() - margin;
    // Tested before the division, because int() truncates towards zero and would turn a point in
    // the left margin into card 0.
    if (x < 0)
        return -1;
    const int index = int(x / pitch);
    // The remainder tells card from gap: at offset 0, a point at x 70 leaves 66, which is 2 into
    // card 1, while x 65 leaves 61, past card 0's width of 58, and hits nothing.
    if (index >= m_days.size() || x - index * pitch > cardWidth)
        return -1;
    return index;
}

QRectF TodoDateStripView::cardRect(int index) const
{
    return QRectF(margin + index * pitch - scrollOffset(), 0, cardWidth, cardHeight);
}

std::pair<int, int> TodoDateStripView::visibleCards() const
{
    const double offset = scrollOffset();
    // At offset 100 and width 600 with 14 days, the bounds come out as 1 and 11. Card 1 spans -32
    // to 26 and stays, card 11 starts at 608 and is dropped below, giving {1, 10}.
    const int first = std::max(0, int(std::floor((offset - margin) / pitch)));
    const int last = std::min(int(m_days.size()) - 1, int(std::ceil((offset + width() - margin) / pitch)));
    // The rounded bounds may include a card just outside: keep those that
    // reach into the view.
    int from = first;
    while (from <= last && cardRect(from).right() <= 0)
        ++from;
    int to = last;
    while (to >= from && cardRect(to).left() >= width())
        --to;
    return {from, to};
}

int TodoDateStripView::indexOfDay(const QDateTime &date) const
{
    if (m_days.isEmpty())
        return -1;
    // The days are consecutive: try the day's place first.
    const qsizetype guess = m_texts.first().day.daysTo(m_calendar.day(date));
    // The guess counts only if the stored date is exactly equal. Otherwise the scan below decides,
    // so a gap in the days or another time on the same day costs a scan, not a wrong index.
    if (guess >= 0 && guess < m_days.size() && m_days[guess].date == date)
        return int(guess);
    for (int i = 0; i < m_days.size(); ++i) {
        if (m_days[i].date == date)
            return i;
    }
    return -1;
}

bool TodoDateStripView::isToday(int index) const
{
    return index >= 0 && index < m_texts.size()
        && m_texts[index].day == m_calendar.day(Scheduler::instance().wallClock());
}

void TodoDateStripView::selectCard(int index)
{
    if (index >= 0 && index < m_days.size() && m_onSelect)
        m_onSelect(m_days[index].date);
}

void TodoDateStripView::notifyAccessibility(const std::optional<QDateTime> &previousSelection)
{
    if (!QAccessible::isActive())
        return;
    // Recorded here as well, so the offset handler doesn't announce this same range again.
    m_announcedCards = visibleCards();
    QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
    QAccessible::updateAccessibility(&changed);
    const std::optional<QDateTime> selected = selectedDayID();
    if (selected == previousSelection)
        return;
    auto *strip = dynamic_cast<TodoDateStripAccessible *>(QAccessible::queryAccessibleInterface(this));
    QAccessible::State states;
    // The flag names the state that changed, not its new value, so the same event serves both the
    // card that lost the selection and the one that gained it.
    states.selected = true;
    for (const std::optional<QDateTime> &date : {previousSelection, selected}) {
        if (QAccessibleInterface *card = date && strip ? strip->cardInterface(*date) : nullptr) {
            QAccessibleStateChangeEvent event(card, states);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TodoDateStripView::scrollToSelectedDay(bool animated)
{
    const std::optional<QDateTime> selected = selectedDayID();
    m_lastSelected = selected;
    // Leaving here keeps m_hasScrolledOnce false on a first attempt, so the next show, resize or
    // setDays while visible tries again with a jump.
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

// Doesn't clamp: callers pass an offset already between 0 and maximumOffset().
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
    // Once scrolled, a resize just refits the range: 898 of content allows 298 at width 600 but
    // 198 at width 700. Using the target rather than the current value also settles a running
    // scroll where it was heading.
    if (!m_hasScrolledOnce)
        scrollToSelectedDay(false);
    else
        m_offset->setWithoutAnimation(std::clamp(m_offset->target(), 0.0, maximumOffset()));
}

void TodoDateStripView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The pictures are made again when the page shows.
    m_cards.clear();
}

void TodoDateStripView::wheelEvent(QWheelEvent *event)
{
    // Horizontal or vertical, pixel (touchpad) or angle (mouse) deltas.
    QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * pitch
                                                 : QPointF(event->pixelDelta());
    // The stronger axis wins. The sign is turned because a wheel moved down reports a negative
    // delta, which has to raise the offset.
    const double amount = std::abs(delta.x()) > std::abs(delta.y()) ? -delta.x() : -delta.y();
    // An event without a phase is a gesture of its own. It starts from the target rather than the
    // moving value, so quick mouse notches add up during the animation.
    if (!m_inGesture || event->phase() == Qt::ScrollBegin || event->phase() == Qt::NoScrollPhase) {
        m_gestureStart = m_offset->target();
        m_inGesture = event->phase() != Qt::NoScrollPhase;
    }
    m_wheelAccumulator += amount;
    // One gesture moves at most a page; the rest comes to rest on a card.
    const double page = std::max(pitch, std::floor(width() / pitch) * pitch);
    // A 600 wide strip fits 9 whole pitches, so its page is 576 and the gesture stays within that
    // distance of where it began.
    double wanted = std::clamp(m_gestureStart + m_wheelAccumulator, m_gestureStart - page, m_gestureStart + page);
    // Multiples of the pitch put a card at the left margin: start 181 plus one notch of 64 is 245,
    // rounded to 4 pitches, 256.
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
    if (event->button() == Qt::LeftButton && index >= 0 && index == m_pressed)
        selectCard(index);
    m_pressed = -1;
}

QVariantList TodoDateStripView::layoutBoxes() const
{
    QVariantList boxes;
    if (m_days.isEmpty())
        return boxes;
    const Fonts fonts;
    const QDate today = m_calendar.day(Scheduler::instance().wallClock());
    const QRectF strip(rect());
    const auto [first, last] = visibleCards();
    for (int i = first; i <= last; ++i) {
        const QRectF card = cardRect(i) & strip;
        if (card.isEmpty())
            continue;
        const QString name = QStringLiteral("card ") + m_texts[i].number;
        boxes << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("rect"), card},
                             {QStringLiteral("input"), true}};
        if (card.width() < cardWidth - 0.5)
            continue; // cut by the strip's edge: its texts are cut with it
        const bool isToday = m_texts[i].day == today;
        const double contentHeight = 13 + 4 + 21 + 4 + 11;
        // These offsets repeat paintCard's layout and have to change with it: 53 of content in a
        // height of 66 starts at 6.5, and the day follows 13 + 4 = 17 below that.
        const double y = card.top() + (card.height() - contentHeight) / 2;
        boxes << QVariantMap{{QStringLiteral("name"), QString(name + QStringLiteral(" weekday"))},
                             {QStringLiteral("rect"), QRectF(card.left(), y, card.width(), 13)},
                             {QStringLiteral("parent"), name},
                             {QStringLiteral("text"), isToday ? QStringLiteral("今天") : m_texts[i].weekday},
                             {QStringLiteral("font"), (isToday || m_days[i].isSelected) ? fonts.weekdayStrong
                                                                                          : fonts.weekday}};
        boxes << QVariantMap{{QStringLiteral("name"), QString(name + QStringLiteral(" day"))},
                             {QStringLiteral("rect"), QRectF(card.left(), y + 17, card.width(), 21)},
                             {QStringLiteral("parent"), name},
                             {QStringLiteral("text"), m_texts[i].number},
                             {QStringLiteral("font"), fonts.day}};
    }
    return boxes;
}

void TodoDateStripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintStrip(painter);
}

void TodoDateStripView::paintStrip(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [first, last] = visibleCards();
    const QDate today = m_calendar.day(Scheduler::instance().wallClock());
    const ColorScheme scheme = KitStyle::of(this).colorScheme;
    // Pictures are blitted 1:1, each on a whole device pixel, while the
    // painter only moves and scales evenly; they are made at that scale
    // (the device ratio when painting the window, the target's when
    // rendering into an image).
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    // Rotation, shear, mirroring or uneven scaling fails this test, and the cards are then painted
    // directly instead of from pictures.
    const bool blit = device.type() <= QTransform::TxScale && ratio > 0 && qFuzzyCompare(device.m22(), ratio);
    int painted = 0;
    for (int i = first; i <= last; ++i) {
        const QRectF rect = cardRect(i);
        const bool hovered = i == m_hovered;
        const bool isToday = m_texts[i].day == today;
        if (blit) {
            const QPointF at = device.map(rect.topLeft());
            // At ratio 1.5, a left edge of 57.5 maps to 86.25 and snaps to 86; dividing the -0.25
            // by the ratio turns it back into a logical shift.
            const QPointF snapped(std::round(at.x()), std::round(at.y()));
            painter.drawPixmap(rect.topLeft() + (snapped - at) / ratio, cardPixmap(i, hovered, isToday, scheme, ratio));
        } else {
            paintCard(painter, fonts(), i, rect, hovered, isToday, scheme);
        }
        ++painted;
    }
    m_lastPainted = painted;
}

const TodoDateStripView::Fonts &TodoDateStripView::fonts()
{
    if (!m_fonts)
        m_fonts = std::make_unique<Fonts>();
    return *m_fonts;
}

const QPixmap &TodoDateStripView::cardPixmap(int index, bool hovered, bool isToday, ColorScheme scheme, qreal ratio)
{
    const TodoDayItem &item = m_days[index];
    // Each flag has its own bit, so a selected today is 3 and a hovered card in dark is 12.
    // Whatever else comes to affect paintCard has to enter the key too, or an old picture would be
    // reused.
    const int look = (item.isSelected ? 1 : 0) | (isToday ? 2 : 0) | (hovered ? 4 : 0)
        | (scheme == ColorScheme::dark ? 8 : 0);
    const CardKey key {m_texts[index].day, item.taskCount, look, ratio};
    if (const QPixmap *cached = m_cards.object(key))
        return *cached;
    auto *picture = new QPixmap(QSize(int(std::ceil(cardWidth * ratio)), int(std::ceil(cardHeight * ratio))));
    picture->setDevicePixelRatio(ratio);
    picture->fill(Qt::transparent);
    QPainter painter(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, fonts(), index, QRectF(0, 0, cardWidth, cardHeight), hovered, isToday, scheme);
    painter.end();
    ++m_cardsRendered;
    // The cache takes ownership and, at the default cost of 1 per picture, discards the least
    // recently used beyond 32. The returned reference is therefore good only until a later insert
    // or clear.
    m_cards.insert(key, picture);
    return *m_cards.object(key);
}

void TodoDateStripView::paintCard(QPainter &painter, const Fonts &fonts, int index, const QRectF &rect,
                                  bool hovered, bool isToday, ColorScheme scheme) const
{
    const TodoDayItem &item = m_days[index];
    const CardText &text = m_texts[index];
    const bool selected = item.isSelected;
    const QColor orange = TodoStyle::orange().resolve(scheme);

    // The first match wins, so a selected card shows no hover, and hovering hides today's tint but
    // not its border below.
    QColor fill;
    if (selected)
        fill = orange;
    else if (hovered)
        fill = AppColor::controlFillHover().resolve(scheme);
    else if (isToday)
        fill = withOpacity(orange, 0.10);
    else
        fill = withOpacity(AppColor::controlFill().resolve(scheme), 0.45);
    QColor border;
    double borderWidth = 0.6;
    if (selected)
        border = Qt::transparent;
    else if (isToday)
        border = withOpacity(orange, 0.42), borderWidth = 1;
    else
        border = withOpacity(AppColor::border().resolve(scheme), 0.6);

    QPainterPath shape;
    shape.addRoundedRect(rect, 10, 10);
    painter.fillPath(shape, fill);
    if (border.alpha() > 0) {
        const double half = borderWidth / 2;
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        // The outline is centred on its path, so it is inset by half its width to stay inside the
        // card: width 1 gives an inset of 0.5 and a radius of 9.5.
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), 10 - half, 10 - half);
    }

    // Weekday 10.5, day 17, marker line 11, spaced 4, centred vertically.
    const double contentHeight = 13 + 4 + 21 + 4 + 11;
    double y = rect.top() + (rect.height() - contentHeight) / 2;
    const QString weekday = isToday ? QStringLiteral("今天") : text.weekday;
    QColor weekdayColor = selected ? whiteColor(0.88) : isToday ? orange : AppColor::textTertiary().resolve(scheme);
    painter.setFont((isToday || selected) ? fonts.weekdayStrong : fonts.weekday);
    painter.setPen(weekdayColor);
    painter.drawText(QRectF(rect.left(), y, rect.width(), 13), Qt::AlignCenter, weekday);
    y += 13 + 4;
    painter.setFont(fonts.day);
    painter.setPen(selected ? QColor(Qt::white) : isToday ? orange : AppColor::textPrimary().resolve(scheme));
    painter.drawText(QRectF(rect.left(), y, rect.width(), 21), Qt::AlignCenter, text.number);
    y += 21 + 4;
    // A count of 0 leaves the marker line empty but still reserved, so the weekday and day stay in
    // place.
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
            // The dot, gap and number are centred as one group: a number 6 wide makes 12.5 in
            // total, so around centre 29 the dot starts at 22.75 and the text at 29.25.
            const double x0 = rect.center().x() - total / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(QPointF(x0 + 2.25, cy), 2.25, 2.25);
            painter.setFont(countFont);
            painter.setPen(selected ? whiteColor(0.9) : AppColor::textSecondary().resolve(scheme));
            painter.drawText(QRectF(x0 + 6.5, y, textWidth + 1, 11), Qt::AlignLeft | Qt::AlignVCenter, count);
        }
    }
}
