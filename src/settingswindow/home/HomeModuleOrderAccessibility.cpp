/*
 * Presents the painted rows of the module order list to assistive tools as list items that can be
 * moved up and down. Once installFactory() has run, Qt asks the factory for a list's interface,
 * which makes row interfaces on demand and keeps their ids in m_rows. A row's action goes to the
 * list's step(), and the rows read the list afresh on each query.
 */
#include "settingswindow/home/HomeModuleOrderAccessibility.h"

#include "kit/PaintedItemAccessible.h"

#include "settingswindow/home/HomeModuleOrderSheet.h"
#include "settingswindow/home/HomeModuleStyle.h"

namespace {

// One row of the list.
class OrderRowAccessible final : public PaintedItemAccessible {
public:
    // A row stands for a position, not a module: after a reorder the same object describes
    // whichever module is now at `index`.
    OrderRowAccessible(HomeModuleOrderList *list, int index) : PaintedItemAccessible(list), m_index(index) {}

    // False once the list has shrunk past this row, which stays in the cache; the other methods
    // check this before they use the index.
    bool isValid() const override { return list() && m_index < list()->modules().size(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const IslandPanelModule module = list()->modules().at(m_index);
        if (t == QAccessible::Name)
            return HomeModuleStyle::title(module) + QStringLiteral("，") + HomeModuleStyle::description(module);
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = list()->rowRect(m_index).toAlignedRect();
        return QRect(list()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !list()->isVisible())
            s.invisible = true;
        return s;
    }

    QStringList actionNames() const override
    {
        return {HomeModuleOrderListAccessible::moveUpAction(), HomeModuleOrderListAccessible::moveDownAction()};
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        // The first row cannot go up nor the last down, although actionNames() lists both. With 4
        // modules, moving row 3 down fails 3 < 3 and does nothing.
        const int count = int(list()->modules().size());
        if (name == HomeModuleOrderListAccessible::moveUpAction() && m_index > 0)
            list()->step(m_index, -1);
        else if (name == HomeModuleOrderListAccessible::moveDownAction() && m_index < count - 1)
            list()->step(m_index, +1);
    }
    QString localizedActionName(const QString &name) const override { return name; }
    QString localizedActionDescription(const QString &name) const override { return name; }

private:
    HomeModuleOrderList *list() const { return static_cast<HomeModuleOrderList *>(owner()); }

    int m_index;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Qt tries the names of base classes too, so other names get null and are left to other
    // factories. The name match is what justifies the static_cast.
    if (className == QLatin1String("HomeModuleOrderList") && object && object->isWidgetType())
        return new HomeModuleOrderListAccessible(static_cast<HomeModuleOrderList *>(object));
    return nullptr;
}

} // namespace

HomeModuleOrderListAccessible::HomeModuleOrderListAccessible(HomeModuleOrderList *list)
    : QAccessibleWidget(list, QAccessible::List, QStringLiteral("调整展开卡片顺序"))
{
}

HomeModuleOrderListAccessible::~HomeModuleOrderListAccessible()
{
    // Registering a row handed it to Qt's cache, so it is deleted through its id.
    for (QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

HomeModuleOrderList *HomeModuleOrderListAccessible::list() const
{
    return static_cast<HomeModuleOrderList *>(widget());
}

int HomeModuleOrderListAccessible::childCount() const
{
    return int(list()->modules().size());
}

QAccessibleInterface *HomeModuleOrderListAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Rows are added in order so that entry i has index i: asking for child 2 first creates 0, 1
    // and 2.
    while (m_rows.size() <= index)
        m_rows.append(QAccessible::registerAccessibleInterface(new OrderRowAccessible(list(), int(m_rows.size()))));
    return QAccessible::accessibleInterface(m_rows.at(index));
}

int HomeModuleOrderListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (QAccessible::accessibleInterface(m_rows.at(i)) == child)
            return i;
    return -1;
}

QAccessibleInterface *HomeModuleOrderListAccessible::childAt(int x, int y) const
{
    const QPoint local = list()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i)
        if (list()->rowRect(i).contains(local))
            return child(i);
    return nullptr;
}

QString HomeModuleOrderListAccessible::moveUpAction()
{
    return QStringLiteral("上移");
}

QString HomeModuleOrderListAccessible::moveDownAction()
{
    return QStringLiteral("下移");
}

void HomeModuleOrderListAccessible::installFactory()
{
    // The static initialiser runs once, so repeated calls install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}
