#pragma once

#include "todo/panel/TodoPanelChrome.h"

#include <QColor>
#include <QPointer>

#include <functional>

class TodoAccentSwitch;
class TodoCardSettingsStorage;
class TodoCountStepper;
class TodoDueSoonPicker;
class TodoPanelButton;
class TodoRawPicker;
class TodoSettingsToggle;

// The panel's "卡片设置" page: the to-do card's twelve settings in five
// sections, each control writing through the storage at once, and
// "打开完整设置", which closes the panel and then opens the settings window.
// The page follows the storage, so edits made elsewhere show at once.
class TodoCardSettingsView final : public TodoGlassPage {
    Q_OBJECT
public:
    TodoCardSettingsView(TodoCardSettingsStorage *storage, const QColor &accent, std::function<void()> onClose,
                         std::function<void()> onOpenFullSettings, QWidget *parent = nullptr);

    // The switch rows by title, for tests.
    TodoSettingsToggle *toggle(const QString &title) const;
    TodoRawPicker *defaultRangePicker() const { return m_range; }
    TodoRawPicker *sortModePicker() const { return m_sort; }
    TodoRawPicker *highlightColorPicker() const { return m_color; }
    TodoDueSoonPicker *dueSoonPicker() const { return m_dueSoon; }
    TodoCountStepper *maxVisibleStepper() const { return m_stepper; }
    TodoPanelButton *openFullSettingsButton() const { return m_openFull; }
    TodoPanelHeader *header() const { return m_header; }

private:
    void refresh();

    QPointer<TodoCardSettingsStorage> m_storage;
    TodoPanelHeader *m_header = nullptr;
    QList<TodoSettingsToggle *> m_toggles;
    QList<std::function<bool()>> m_toggleReaders;
    TodoCountStepper *m_stepper = nullptr;
    TodoRawPicker *m_range = nullptr;
    TodoRawPicker *m_sort = nullptr;
    TodoRawPicker *m_color = nullptr;
    TodoDueSoonPicker *m_dueSoon = nullptr;
    TodoPanelButton *m_openFull = nullptr;
};
