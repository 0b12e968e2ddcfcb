#pragma once

#include "foundation/Scheduler.h"
#include "todo/panel/TodoCardRecords.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;

// The card's strip of days: three days side by side, scrolled by wheel,
// touchpad or drag through the card's date options and always coming to
// rest on a whole day. When the selection changes the strip springs
// (0.18 s) so that the day before the selected one is the first in view.
// A tap on a day reports it; the card decides whether the selection moves.
class TodoDateSelectorView final : public QWidget {
    Q_OBJECT
public:
    // Quiet time after the last wheel step before the strip snaps.
    static constexpr double wheelSettleDelay = 0.12;

    explicit TodoDateSelectorView(QWidget *parent = nullptr);

    // The options and the selection. The first call places the strip at the
    // selection's window without motion; a later change of `selectedDate`
    // moves it there with the spring.
    void setDates(const QList<TodoDateOption> &dates, const QDateTime &selectedDate);
    void setSizeClass(bool isCompact, bool isNarrow);
    void setAccentColor(const QColor &accent);
    std::function<void(const QDateTime &)> onSelect;

    const QList<TodoDateOption> &dates() const { return m_dates; }
    // The date of the day at the leading edge once the strip rests (nothing
    // when no day is selected and the strip was never scrolled).
    std::optional<QDateTime> scrollPosition() const;
    // The strip's offset in days (fractional while it moves).
    double offset() const;
    double dayWidth() const;
    double spacing() const;
    // The day under a point of the strip, or nothing.
    std::optional<int> indexAt(const QPointF &point) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void moveTo(double offset);
    void snap();
    double clampedOffset(double offset) const;

    QList<TodoDateOption> m_dates;
    QDateTime m_selectedDate;
    bool m_hasDates = false;
    bool m_isCompact = false;
    bool m_isNarrow = false;
    QColor m_accent;
    AnimatedValue *m_offset = nullptr;
    std::optional<double> m_restingOffset; // nothing: no position
    TaskSlot m_settle;
    std::optional<QPointF> m_pressPoint;
    double m_pressOffset = 0;
    bool m_dragging = false;
};
