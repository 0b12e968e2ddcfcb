#pragma once

#include <QWidget>

class AppButton;
class KitTextLabel;
class QLineEdit;
class QVBoxLayout;
class ShortcutSettingsViewModel;
class ShortcutsStore;
class UserDefaults;

// The "指令" settings page: the two island slots (swap, run, remove) and
// the list of the user's shortcuts with search, the all / pinned filter and
// pin and run buttons; one status line. Refreshes the list each time it is
// shown and stops the model's work when hidden.
class ShortcutsSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsSettingsView(ShortcutsStore *store = nullptr, UserDefaults *defaults = nullptr,
                                   QWidget *parent = nullptr);
    ~ShortcutsSettingsView() override;

    ShortcutSettingsViewModel &model() { return *m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildSlots();
    void rebuildList();
    void updateStatus();
    void updateRefreshButton();

    ShortcutSettingsViewModel *m_model;
    AppButton *m_refresh = nullptr;
    AppButton *m_swap = nullptr;
    AppButton *m_filterAll = nullptr;
    AppButton *m_filterPinned = nullptr;
    KitTextLabel *m_capacity = nullptr;
    KitTextLabel *m_status = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_slots = nullptr;
    QWidget *m_list = nullptr;
};
