#include "settingswindow/home/HomeModuleOrderAccessibility.h"

#include <QAccessibleActionInterface>
#include <QPointer>

#include "settingswindow/home/HomeModuleOrderSheet.h"
#include "settingswindow/home/HomeModuleStyle.h"

namespace {

// One row of the list.
class OrderRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    OrderRowAccessible(HomeModuleOrderList *list, int index) : m_list(list), m_index(index) {}

    bool isValid() const override { return m_list && m_index < m_list->modules().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return parent() ? parent()->window() : nullptr; }
    QVector<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation = QAccessible::AllRelations) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const IslandPanelModule module = m_list->modules().at(m_index);
        if (t == QAccessible::Name)
            return HomeModuleStyle::title(module) + QStringLiteral("，") + HomeModuleStyle::description(module);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_list->rowRect(m_index).toAlignedRect();
        return QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || !m_list->isVisible())
            s.invisible = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return {HomeModuleOrderListAccessible::moveUpAction(), HomeModuleOrderListAccessible::moveDownAction()};
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        const int count = int(m_list->modules().size());
        if (name == HomeModuleOrderListAccessible::moveUpAction() && m_index > 0)
            m_list->step(m_index, -1);
        else if (name == HomeModuleOrderListAccessible::moveDownAction() && m_index < count - 1)
            m_list->step(m_index, +1);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    QString localizedActionName(const QString &name) const override { return name; }
    QString localizedActionDescription(const QString &name) const override { return name; }

private:
    QPointer<HomeModuleOrderList> m_list;
    int m_index;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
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
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}
