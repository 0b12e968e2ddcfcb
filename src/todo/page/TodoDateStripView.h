#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoTask.h"

#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;

// The to-do page's strip of day cards: one painted row (no widget per
// card) that draws only the cards in view. A card shows the weekday (or
// "今天"), the day of the month and a marker of the day's task count; a
// click selects that day through `onSelect`. The strip scrolls
// horizontally with the wheel (vertical wheels too), comes to rest on a
// card, moves at most a page per gesture, and centres the selected card
// whenever the selection changes (a jump the first time it is shown, the
// standard spring afterwards).
class TodoDateStripView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cardWidth = 58;
    static constexpr double cardHeight = 66;
    static constexpr double spacing = 6;
    static constexpr double margin = 4;
    static constexpr double pitch = cardWidth + spacing;

    explicit TodoDateStripView(Calendar calendar = Calendar::current(), QWidget *parent = nullptr);
    ~TodoDateStripView() override;

    void setDays(QList<TodoDayItem> days);
    const QList<TodoDayItem> &days() const { return m_days; }
    void setOnSelect(std::function<void(const QDateTime &)> onSelect) { m_onSelect = std::move(onSelect); }

    // The date of the first selected day.
    std::optional<QDateTime> selectedDayID() const;
    double scrollOffset() const;
    double scrollTarget() const;
    // The offset that centres card `index`, within the scroll range.
    double centredOffset(int index) const;
    double maximumOffset() const;
    int cardAt(const QPointF &point) const;
    // Scrolls to `offset` (clamped), with the standard spring when animated.
    void scrollTo(double offset, bool animated);
    int hoveredIndex() const { return m_hovered; }
    // Cards drawn by the last paint.
    int lastPaintedCardCount() const { return m_lastPainted; }
    // Paints the strip into `painter` (what paintEvent does).
    void paintStrip(QPainter &painter);

    QSize sizeHint() const override { return {600, int(cardHeight)}; }
    QSize minimumSizeHint() const override { return {120, int(cardHeight)}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollToSelectedDay(bool animated);
    void setOffsetTarget(double offset, bool animated);
    struct CardText {
        QDate day;
        QString weekday; // "周四"
        QString number;  // "5"
    };
    struct Fonts;
    void paintCard(QPainter &painter, const Fonts &fonts, int index, const QRectF &rect, bool hovered,
                   const QDate &today);

    Calendar m_calendar;
    QList<TodoDayItem> m_days;
    // Made with the days (not per frame): each card's day and texts.
    QList<CardText> m_texts;
    std::function<void(const QDateTime &)> m_onSelect;
    AnimatedValue *m_offset = nullptr;
    std::optional<QDateTime> m_lastSelected;
    bool m_hasScrolledOnce = false;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_lastPainted = 0;
    double m_wheelAccumulator = 0;
    double m_gestureStart = 0;
    bool m_inGesture = false;
};
