#pragma once

#include "foundation/Calendar.h"
#include "todo/TodoTask.h"

#include <QCache>
#include <QPixmap>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <optional>

class AnimatedValue;
enum class ColorScheme;

// The to-do page's strip of day cards: one painted row (no widget per
// card) that draws only the cards in view. A card shows the weekday (or
// "今天"), the day of the month and a marker of the day's task count; a
// click selects that day through `onSelect`. The strip scrolls
// horizontally with the wheel (vertical wheels too), comes to rest on a
// card, moves at most a page per gesture, and centres the selected card
// whenever the selection changes (a jump the first time it is shown, the
// standard spring afterwards).
//
// Each card is drawn once per look (day, count, selected, today, hovered,
// colour scheme, device ratio) into a pixmap kept for the cards near the
// view, so a scrolling frame only blits them. Assistive technology sees
// each card in view as a button (see TodoDateStripAccessible).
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
    const Calendar &calendar() const { return m_calendar; }
    void setOnSelect(std::function<void(const QDateTime &)> onSelect) { m_onSelect = std::move(onSelect); }

    // The date of the first selected day.
    std::optional<QDateTime> selectedDayID() const;
    double scrollOffset() const;
    double scrollTarget() const;
    // The offset that centres card `index`, within the scroll range.
    double centredOffset(int index) const;
    double maximumOffset() const;
    int cardAt(const QPointF &point) const;
    // Card `index` in the strip's coordinates at the current offset.
    QRectF cardRect(int index) const;
    // The cards at least partly in view: first and last index (last < first
    // when none).
    std::pair<int, int> visibleCards() const;
    // The index of the card of `date`, or -1.
    int indexOfDay(const QDateTime &date) const;
    bool isToday(int index) const;
    // What a click on card `index` does: hands its date to `onSelect`.
    void selectCard(int index);
    // Scrolls to `offset` (clamped), with the standard spring when animated.
    void scrollTo(double offset, bool animated);
    int hoveredIndex() const { return m_hovered; }
    // Cards drawn by the last paint.
    int lastPaintedCardCount() const { return m_lastPainted; }
    // Paints the strip into `painter` (what paintEvent does).
    void paintStrip(QPainter &painter);
    // Card pictures drawn since the strip was made (cache misses).
    int cardsRendered() const { return m_cardsRendered; }

    // The cards in view, each a piece that takes clicks, with the weekday
    // and day drawn on it, for layout checks (a card half scrolled out of
    // the strip counts only with its part in view).
    Q_INVOKABLE QVariantList layoutBoxes() const;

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
    void hideEvent(QHideEvent *event) override;

private:
    void scrollToSelectedDay(bool animated);
    void setOffsetTarget(double offset, bool animated);
    struct CardText {
        QDate day;
        QString weekday; // "周四"
        QString number;  // "5"
    };
    struct Fonts;
    void paintCard(QPainter &painter, const Fonts &fonts, int index, const QRectF &rect, bool hovered, bool isToday,
                   ColorScheme scheme) const;
    // Made on first use.
    const Fonts &fonts();
    const QPixmap &cardPixmap(int index, bool hovered, bool isToday, ColorScheme scheme, qreal ratio);
    void notifyAccessibility(const std::optional<QDateTime> &previousSelection);
    struct CardKey {
        QDate day;
        int taskCount = 0;
        int look = 0; // selected, today, hovered, dark
        qreal ratio = 1;
        bool operator==(const CardKey &) const = default;
        friend size_t qHash(const CardKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.day, key.taskCount, key.look, key.ratio);
        }
    };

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
    int m_cardsRendered = 0;
    std::pair<int, int> m_announcedCards {0, -1};
    std::unique_ptr<Fonts> m_fonts;
    // The pictures of the cards near the view (about two views' worth).
    QCache<CardKey, QPixmap> m_cards {32};
    double m_wheelAccumulator = 0;
    double m_gestureStart = 0;
    bool m_inGesture = false;
};
