#pragma once

#include <QAccessibleWidget>

class HomeModuleOrderList;

// The order list's rows for assistive technology: the painted list is a
// list of row elements, each labelled by its module's title and description
// and offering the actions "上移" and "下移" (which do nothing where the row
// cannot move that way).
class HomeModuleOrderListAccessible final : public QAccessibleWidget {
public:
    explicit HomeModuleOrderListAccessible(HomeModuleOrderList *list);
    ~HomeModuleOrderListAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    HomeModuleOrderList *list() const;

    // The action names.
    static QString moveUpAction();
    static QString moveDownAction();
    // Installs the factory that gives the list this interface (once).
    static void installFactory();

private:
    mutable QList<QAccessible::Id> m_rows;
};
