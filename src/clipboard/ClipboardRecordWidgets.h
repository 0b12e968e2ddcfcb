#pragma once

#include <QHash>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <utility>

// The widgets a clipboard list shows, one per record, kept by record across
// refreshes. A refresh takes the widget of each record still listed (or
// makes one) and places it again, in the list's order; `finish` then lets
// the widgets of the records no longer listed go.
template <class Widget>
class ClipboardRecordWidgets final {
public:
    // The widget the record had before this refresh, or null.
    Widget *take(const QUuid &id) { return m_widgets.take(id); }
    void place(const QUuid &id, Widget *widget)
    {
        m_placed.insert(id, widget);
        m_placedOrder.append(id);
    }
    // A widget made between two refreshes (a list that builds its widgets
    // as they come into view): kept like a placed one, outside `order()`.
    void add(const QUuid &id, Widget *widget) { m_widgets.insert(id, widget); }
    // Ends the refresh: a widget not placed again leaves `layout` (when
    // given), hides, and is deleted later (it may be running its own click
    // handler right now). Returns whether the records' order changed.
    // Hiding the widget under the pointer hands the pointer to another one
    // at once, whose hover may start the next refresh from inside this one:
    // the new state is in place before anything hides.
    bool finish(QLayout *layout = nullptr)
    {
        const QHash<QUuid, QPointer<Widget>> gone = std::exchange(m_widgets, std::exchange(m_placed, {}));
        const bool reordered = m_placedOrder != m_order;
        m_order = std::exchange(m_placedOrder, {});
        for (const QPointer<Widget> &widget : gone) {
            if (!widget)
                continue;
            if (layout)
                layout->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
        return reordered;
    }

    // The records in the list's order.
    const QList<QUuid> &order() const { return m_order; }
    Widget *value(const QUuid &id) const { return m_widgets.value(id); }
    // The widgets in the list's order.
    QList<Widget *> inOrder() const
    {
        QList<Widget *> widgets;
        for (const QUuid &id : m_order)
            if (Widget *widget = m_widgets.value(id))
                widgets.append(widget);
        return widgets;
    }

private:
    QHash<QUuid, QPointer<Widget>> m_widgets;
    QList<QUuid> m_order;
    QHash<QUuid, QPointer<Widget>> m_placed;
    QList<QUuid> m_placedOrder;
};
