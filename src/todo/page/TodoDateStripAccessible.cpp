/*
 * Presents the painted strip to assistive technology as a group whose children are the cards in
 * view, numbered from the first visible one. A card interface holds just its date and asks the
 * strip for the matching index at each query, so it stays usable across setDays while its day
 * remains and becomes invalid when the day leaves. Interfaces are created on demand by
 * cardInterface, registered with QAccessible and remembered by id in m_cards, whose registrations
 * are deleted together with the strip's own interface.
 */
#include "todo/page/TodoDateStripAccessible.h"

#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageTexts.h"

#include "kit/PaintedItemAccessible.h"

namespace {

// One day card in view.
class DayCardAccessible final : public PaintedItemAccessible {
public:
    DayCardAccessible(TodoDateStripView *strip, const QDateTime &date) : PaintedItemAccessible(strip), m_date(date) {}

    const QDateTime &date() const { return m_date; }
    int index() const { return strip() ? strip()->indexOfDay(m_date) : -1; }

    bool isValid() const override { return index() >= 0; }
    QString text(QAccessible::Text t) const override
    {
        const int i = index();
        if (i < 0 || t != QAccessible::Name)
            return {};
        const Calendar &calendar = strip()->calendar();
        const QString weekdayLine = strip()->isToday(i) ? QStringLiteral("今天") : TodoPageText::weekday(m_date, calendar);
        return TodoDateStripAccessible::cardName(TodoPageText::shortDate(m_date, calendar), weekdayLine,
                                                 strip()->days()[i].taskCount);
    }
    QRect rect() const override
    {
        const int i = index();
        if (i < 0)
            return {};
        const QRect local = strip()->cardRect(i).toAlignedRect();
        // toAlignedRect rounds outwards, so the reported box covers the whole card at a fractional
        // scroll offset: a card spanning x 57.5 to 115.5 is reported as starting at 57 with width
        // 59.
        return QRect(strip()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int i = index();
        if (i < 0 || !strip()->isVisible()) {
            s.invisible = true;
            return s;
        }
        const auto [first, last] = strip()->visibleCards();
        s.offscreen = i < first || i > last;
        s.selectable = true;
        s.selected = strip()->days()[i].isSelected;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // If the day has left the strip, index() is -1 and selectCard ignores it.
        if (name == pressAction() && strip())
            strip()->selectCard(index());
    }

private:
    TodoDateStripView *strip() const { return static_cast<TodoDateStripView *>(owner()); }

    QDateTime m_date;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Qt passes the class name from the object's meta-object, so this string has to match the
    // view's class name for the cast below to hold.
    if (className == QLatin1String("TodoDateStripView") && object && object->isWidgetType())
        return new TodoDateStripAccessible(static_cast<TodoDateStripView *>(object));
    return nullptr;
}

} // namespace

TodoDateStripAccessible::TodoDateStripAccessible(TodoDateStripView *strip)
    : QAccessibleWidget(strip, QAccessible::Grouping)
{
}

TodoDateStripAccessible::~TodoDateStripAccessible()
{
    for (QAccessible::Id id : std::as_const(m_cards))
        QAccessible::deleteAccessibleInterface(id);
}

TodoDateStripView *TodoDateStripAccessible::strip() const
{
    return static_cast<TodoDateStripView *>(widget());
}

int TodoDateStripAccessible::childCount() const
{
    const auto [first, last] = strip()->visibleCards();
    // No card in view gives last < first, as in {0, -1}, which counts as 0 children; {2, 9} counts
    // as 8.
    return std::max(0, last - first + 1);
}

QAccessibleInterface *TodoDateStripAccessible::cardInterface(const QDateTime &date) const
{
    if (strip()->indexOfDay(date) < 0)
        return nullptr;
    const qint64 key = date.toMSecsSinceEpoch();
    auto it = m_cards.constFind(key);
    if (it == m_cards.constEnd()) {
        // Forget the cards of days the strip no longer has.
        for (auto stale = m_cards.begin(); stale != m_cards.end();) {
            // This sweep runs only when a new card is about to be made. erase returns the
            // following entry, so the iterator is advanced by hand only when the entry is kept.
            if (QAccessibleInterface *card = QAccessible::accessibleInterface(stale.value()); card && card->isValid()) {
                ++stale;
            } else {
                QAccessible::deleteAccessibleInterface(stale.value());
                stale = m_cards.erase(stale);
            }
        }
        it = m_cards.insert(key, QAccessible::registerAccessibleInterface(new DayCardAccessible(strip(), date)));
    }
    return QAccessible::accessibleInterface(it.value());
}

QAccessibleInterface *TodoDateStripAccessible::child(int index) const
{
    const auto [first, last] = strip()->visibleCards();
    if (index < 0 || first + index > last)
        return nullptr;
    return cardInterface(strip()->days()[first + index].date);
}

int TodoDateStripAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *card = dynamic_cast<const DayCardAccessible *>(child);
    if (!card)
        return -1;
    const int index = strip()->indexOfDay(card->date());
    const auto [first, last] = strip()->visibleCards();
    // With cards 2 to 9 in view, day index 5 is child 3, the inverse of child(). A card scrolled
    // out of view is no longer a child and gives -1.
    return index >= first && index <= last && index >= 0 ? index - first : -1;
}

QAccessibleInterface *TodoDateStripAccessible::childAt(int x, int y) const
{
    const QPoint local = strip()->mapFromGlobal(QPoint(x, y));
    // cardAt doesn't check the strip's left and right edges, so without the rect test a point
    // beside the strip could hit a card scrolled out of view.
    const int index = strip()->rect().contains(local) ? strip()->cardAt(local) : -1;
    return index >= 0 ? cardInterface(strip()->days()[index].date) : nullptr;
}

QString TodoDateStripAccessible::cardName(const QString &date, const QString &weekdayLine, int taskCount)
{
    const QString count = taskCount > 0 ? QStringLiteral("%1 项任务").arg(taskCount) : QStringLiteral("没有任务");
    return date + QLatin1Char(' ') + weekdayLine + QStringLiteral("，") + count;
}

void TodoDateStripAccessible::installFactory()
{
    // The static initialiser runs once per process, so building several strips installs one
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}
