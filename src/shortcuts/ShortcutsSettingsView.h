#pragma once

#include <QList>
#include <QWidget>

#include "kit/settings/SettingsLayoutTier.h"

class AnimatedValue;
class AppButton;
class KitTextLabel;
class PillSegmentedControl;
class QBoxLayout;
class QGraphicsOpacityEffect;
class QGridLayout;
class QVBoxLayout;
class SettingsFilterField;
class SettingsPageScaffold;
class SettingsStatusBadge;
class ShortcutItemCard;
class ShortcutSettingsViewModel;
class ShortcutSlotCard;
class SymbolView;
class ShortcutsStore;
class UserDefaults;

// The "指令" settings page: the two island slots (swap, run, remove, icon)
// and the list of the user's shortcuts with the filter field, the all /
// pinned control and pin and run on each card; one status line. Pages
// narrower than the compact limit (640) stack the slots and show the list
// in one column; wider ones put the slots side by side and the list in two
// columns. Refreshes the list each time it is shown and stops the model's
// work when hidden, without rebuilding anything while hidden (the page is
// hidden as its window closes and goes away).
class ShortcutsSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsSettingsView(ShortcutsStore &store, UserDefaults *defaults = nullptr,
                                   QWidget *parent = nullptr);
    ~ShortcutsSettingsView() override;

    ShortcutSettingsViewModel &model() { return *m_model; }
    SettingsPageScaffold *scaffold() const { return m_scaffold; }
    SettingsFilterField *filterField() const { return m_search; }
    PillSegmentedControl *filterControl() const { return m_filter; }
    AppButton *swapButton() const { return m_swap; }
    SettingsStatusBadge *capacityBadge() const { return m_capacityBadge; }
    QList<ShortcutSlotCard *> slotCards() const { return m_slotCards; }
    QList<ShortcutItemCard *> itemCards() const { return m_cards; }
    // Columns of the list now (1 or 2).
    int listColumns() const { return m_columns; }
    // Whether the two slots stand side by side.
    bool slotsSideBySide() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyTier(SettingsLayoutTier tier);
    void rebuildSlots();
    void rebuildList();
    void updateStatus();
    void updateRefreshButton();

    ShortcutSettingsViewModel *m_model;
    SettingsPageScaffold *m_scaffold = nullptr;
    AppButton *m_refresh = nullptr;
    AppButton *m_swap = nullptr;
    KitTextLabel *m_capacity = nullptr;
    SettingsStatusBadge *m_capacityBadge = nullptr;
    SettingsFilterField *m_search = nullptr;
    PillSegmentedControl *m_filter = nullptr;
    QWidget *m_slots = nullptr;
    QBoxLayout *m_slotsLayout = nullptr;
    QList<ShortcutSlotCard *> m_slotCards;
    QVBoxLayout *m_listBody = nullptr;
    QWidget *m_listState = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QList<ShortcutItemCard *> m_cards;
    QList<QWidget *> m_fillers;
    int m_columns = 2;
    // The model's loading was stopped while hidden and the list not redrawn.
    bool m_stoppedWhileHidden = false;
    QWidget *m_statusRow = nullptr;
    KitTextLabel *m_status = nullptr;
    SymbolView *m_statusSymbol = nullptr;
    QGraphicsOpacityEffect *m_statusOpacity = nullptr;
    AnimatedValue *m_statusFade = nullptr;
};
