#pragma once

#include "todo/TodoTask.h"
#include "todo/TodoTitles.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AnimatedValue;
class ClickedControlKeyboard;
class QLabel;
class ClickedControlKeyboard;
class QMenu;

// One choice of a menu picker: what is stored and what is shown.
struct TodoPickerOption {
    QString raw;
    QString title;
};

template <typename E>
QList<TodoPickerOption> todoRawOptions()
{
    QList<TodoPickerOption> options;
    for (E value : todoAllCases<E>())
        options.append({todoRawValue(value), todoDisplayTitle(value)});
    return options;
}

// The face of a menu picker: the chosen title and "chevron.up.chevron.down"
// on a small rounded background; a click opens a menu of every option with a
// check mark after the chosen one.
class TodoMenuPickerButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { settings, settingsNoShrink, inline_ };
    explicit TodoMenuPickerButton(Look look, QWidget *parent = nullptr);

    // The menu's items: titles and which one carries the check mark (-1 none).
    void setEntries(const QStringList &titles, int checkedIndex);
    void setFaceText(const QString &text);
    QString faceText() const { return text(); }
    QStringList entries() const { return m_titles; }
    int checkedIndex() const { return m_checked; }
    // The menu as it opens (built afresh; owned by the caller).
    QMenu *buildMenu(QWidget *parent = nullptr);

    // The inline face is 70 wide at least where there is room, and as
    // narrow as its title and chevron in a row too narrow for that.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openMenu();

    Look m_look;
    QStringList m_titles;
    int m_checked = -1;
    ClickedControlKeyboard *m_keyboard;
};

// "title  [choice ⌃⌄]" over an enumeration stored as its raw text. A stored
// text that names no option is shown verbatim with no check mark.
class TodoRawPicker final : public QWidget {
    Q_OBJECT
public:
    TodoRawPicker(const QString &title, const QList<TodoPickerOption> &options, const QString &selection,
                  std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);
    void setSelection(const QString &selection);
    QString selection() const { return m_selection; }
    static QString selectedTitle(const QList<TodoPickerOption> &options, const QString &selection);
    TodoMenuPickerButton *face() const { return m_face; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<TodoPickerOption> m_options;
    QString m_selection;
    QLabel *m_title = nullptr;
    TodoMenuPickerButton *m_face = nullptr;
};

// "即将到期  [15 分钟 ⌃⌄]" over a number of minutes.
class TodoDueSoonPicker final : public QWidget {
    Q_OBJECT
public:
    TodoDueSoonPicker(int selection, const QList<int> &values, std::function<void(int)> onSelect,
                      QWidget *parent = nullptr);
    void setSelection(int minutes);
    int selection() const { return m_selection; }
    TodoMenuPickerButton *face() const { return m_face; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<int> m_values;
    int m_selection = 0;
    QLabel *m_title = nullptr;
    TodoMenuPickerButton *m_face = nullptr;
};

// "title [choice ⌃⌄]" centred, for the create page's category and priority.
class TodoInlinePicker final : public QWidget {
    Q_OBJECT
public:
    TodoInlinePicker(const QString &title, const QStringList &titles, int selectedIndex,
                     std::function<void(int)> onSelect, QWidget *parent = nullptr);
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_index; }
    TodoMenuPickerButton *face() const { return m_face; }

private:
    QStringList m_titles;
    int m_index = 0;
    TodoMenuPickerButton *m_face = nullptr;
};

// The accent switch: a 38 × 20 capsule whose knob slides in 0.14 s.
class TodoAccentSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TodoAccentSwitch(const QColor &accent, QWidget *parent = nullptr);
    ~TodoAccentSwitch() override;
    // A value from the store: no animation.
    void setOnWithoutAnimation(bool on);
    const AnimatedValue &knob() const { return *m_knob; }
    void setAccentColor(const QColor &accent);
    QSize sizeHint() const override { return {38, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QColor m_accent;
    AnimatedValue *m_knob = nullptr;
    bool m_silent = false;
};

// A switch row: the title, then the switch at the trailing end.
class TodoSettingsToggle final : public QWidget {
    Q_OBJECT
public:
    TodoSettingsToggle(const QString &title, bool isOn, const QColor &accent, std::function<void(bool)> onToggle,
                       QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const;
    QString title() const;
    TodoAccentSwitch *switchButton() const { return m_switch; }
    void setAccentColor(const QColor &accent);

private:
    QLabel *m_label = nullptr;
    TodoAccentSwitch *m_switch = nullptr;
};

// "最大显示数量：N" with a minus and a plus button; the value stays within
// `minimum` … `maximum`.
class TodoCountStepper final : public QWidget {
    Q_OBJECT
public:
    TodoCountStepper(const QString &prefix, int value, int minimum, int maximum, std::function<void(int)> onChange,
                     QWidget *parent = nullptr);
    void setValue(int value);
    int value() const { return m_value; }
    QString labelText() const;
    QAbstractButton *decrementButton() const { return m_minus; }
    QAbstractButton *incrementButton() const { return m_plus; }

private:
    void step(int delta);
    void refresh();

    QString m_prefix;
    int m_value;
    int m_minimum;
    int m_maximum;
    std::function<void(int)> m_onChange;
    QLabel *m_label = nullptr;
    QAbstractButton *m_minus = nullptr;
    QAbstractButton *m_plus = nullptr;
};
