#pragma once

#include "todo/TodoTask.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include <functional>

class AppButton;
class AppSettingsToggleRow;
class AppSwitch;
class IslandSettings;
class QVBoxLayout;
class SettingsMenuPicker;
class SettingsRow;
class SettingsSectionCard;
class SettingsSegmentedRow;
class TodoCardSettingsStorage;

// Four colour chips over a stored highlight colour's raw value; a chip is
// chosen only when the stored text equals its raw value exactly.
class TodoHighlightColorPicker final : public QWidget {
    Q_OBJECT
public:
    explicit TodoHighlightColorPicker(const QString &selection, QWidget *parent = nullptr);
    void setSelection(const QString &raw);
    QString selection() const { return m_selection; }
    // The chip of each colour, in order blue, purple, orange, green.
    QList<QAbstractButton *> chips() const { return m_chips; }
    static QColor swatchColor(TodoHighlightColor color);

signals:
    void chosen(const QString &raw);

private:
    QString m_selection;
    QList<QAbstractButton *> m_chips;
};

// The to-do card settings sheet (560 × 560, window-modal): the island-wide
// to-do module switch and, while it is on, the card's twelve stored
// settings in three cards. Every control writes through at once (the
// module switch to IslandSettings, the rest through the storage) and
// follows changes made elsewhere; "完成" (or Return) only closes the sheet.
class TodoSettingsSheet final : public QDialog {
    Q_OBJECT
public:
    TodoSettingsSheet(IslandSettings &settings, TodoCardSettingsStorage *storage, QWidget *parent = nullptr);
    ~TodoSettingsSheet() override;

    // For tests: every row title in order, shown ones only.
    QStringList visibleRowTitles() const;
    AppSwitch *moduleSwitch() const { return m_moduleSwitch; }
    AppSettingsToggleRow *toggleRow(const QString &title) const;
    SettingsSegmentedRow *maxVisibleRow() const { return m_maxVisible; }
    SettingsMenuPicker *rangePicker() const { return m_range; }
    SettingsMenuPicker *sortPicker() const { return m_sort; }
    SettingsMenuPicker *dueSoonPicker() const { return m_dueSoon; }
    TodoHighlightColorPicker *colorPicker() const { return m_color; }
    AppButton *doneButton() const { return m_done; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    IslandSettings &m_settings;
    QPointer<TodoCardSettingsStorage> m_storage;
    AppSwitch *m_moduleSwitch = nullptr;
    QList<SettingsSectionCard *> m_cards;
    QList<AppSettingsToggleRow *> m_toggles;
    QList<std::function<bool()>> m_toggleReaders;
    SettingsSegmentedRow *m_maxVisible = nullptr;
    SettingsMenuPicker *m_range = nullptr;
    SettingsMenuPicker *m_sort = nullptr;
    TodoHighlightColorPicker *m_color = nullptr;
    SettingsRow *m_dueSoonRow = nullptr;
    SettingsMenuPicker *m_dueSoon = nullptr;
    AppSettingsToggleRow *m_badgeRow = nullptr;
    AppButton *m_done = nullptr;
    QList<SettingsRow *> m_allRows;
};
