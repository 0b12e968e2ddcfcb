#pragma once

#include <QAccessibleWidget>
#include <QDateTime>
#include <QHash>

class TodoDateStripView;

// The date strip for assistive technology: the painted strip offers each
// card in view as a button child, named by its spoken date and its task
// count ("3月5日 周四，3 项任务"), selected while its day is, whose press
// action selects the day as a click does.
class TodoDateStripAccessible final : public QAccessibleWidget {
public:
    explicit TodoDateStripAccessible(TodoDateStripView *strip);
    ~TodoDateStripAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    TodoDateStripView *strip() const;
    // The card of `date` (made on first use, kept while the strip lives).
    QAccessibleInterface *cardInterface(const QDateTime &date) const;

    // What a card says: "3月5日 周四，3 项任务", "3月5日 今天，没有任务".
    static QString cardName(const QString &date, const QString &weekdayLine, int taskCount);
    // Installs the factory that gives the strip this interface (once).
    static void installFactory();

private:
    mutable QHash<qint64, QAccessible::Id> m_cards;
};
