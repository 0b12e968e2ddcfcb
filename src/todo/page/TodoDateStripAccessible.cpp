#include "todo/page/TodoDateStripAccessible.h"

#include "todo/page/TodoDateStripView.h"
#include "todo/page/TodoPageTexts.h"

#include <QAccessibleActionInterface>
#include <QPointer>

namespace {

// One day card in view.
class DayCardAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DayCardAccessible(TodoDateStripView *strip, const QDateTime &date) : m_strip(strip), m_date(date) {}

    const QDateTime &date() const { return m_date; }
    int index() const { return m_strip ? m_strip->indexOfDay(m_date) : -1; }

    bool isValid() const override { return index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return parent() ? parent()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation = QAccessible::AllRelations) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_strip ? QAccessible::queryAccessibleInterface(m_strip.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const int i = index();
        if (i < 0 || t != QAccessible::Name)
            return {};
        const Calendar &calendar = m_strip->calendar();
        const QString weekdayLine = m_strip->isToday(i) ? QStringLiteral("今天") : TodoPageText::weekday(m_date, calendar);
        return TodoDateStripAccessible::cardName(TodoPageText::shortDate(m_date, calendar), weekdayLine,
                                                 m_strip->days()[i].taskCount);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const int i = index();
        if (i < 0)
            return {};
        const QRect local = m_strip->cardRect(i).toAlignedRect();
        return QRect(m_strip->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int i = index();
        if (i < 0 || !m_strip->isVisible()) {
            s.invisible = true;
            return s;
        }
        const auto [first, last] = m_strip->visibleCards();
        s.offscreen = i < first || i > last;
        s.selectable = true;
        s.selected = m_strip->days()[i].isSelected;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            m_strip->selectCard(index());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TodoDateStripView> m_strip;
    QDateTime m_date;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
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
    return index >= first && index <= last && index >= 0 ? index - first : -1;
}

QAccessibleInterface *TodoDateStripAccessible::childAt(int x, int y) const
{
    const QPoint local = strip()->mapFromGlobal(QPoint(x, y));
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
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}
