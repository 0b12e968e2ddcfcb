#pragma once

#include "kit/AppButton.h"

#include <QList>
#include <QString>

class ClickedControlKeyboard;
class QMenu;

// A settings menu picker: a button showing the chosen entry's title and
// "chevron.up.chevron.down", opening a menu of every entry with a check
// mark on the chosen one. The value belongs to the caller: `setCurrent()`
// shows it (a value that matches no entry shows no title and checks
// nothing); a choice by the user is reported by `chosen()` and nothing is
// written otherwise.
class SettingsMenuPicker final : public AppButton {
    Q_OBJECT
public:
    struct Entry {
        QString value;
        QString title;
    };

    SettingsMenuPicker(QList<Entry> entries, const QString &current, double width, QWidget *parent = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    // New entries (titles in another language); the current value stays.
    void setEntries(QList<Entry> entries);
    QString current() const { return m_current; }
    void setCurrent(const QString &value);
    // The entry shown as chosen, or -1.
    int currentIndex() const;
    // The menu as it opens (built afresh, owned by the caller).
    QMenu *buildMenu(QWidget *parent = nullptr);
    // A user's choice, as if picked from the menu.
    void choose(int index);

    QSize sizeHint() const override;

signals:
    void chosen(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openMenu();

    QList<Entry> m_entries;
    QString m_current;
    double m_width;
    ClickedControlKeyboard *m_keyboard;
};
