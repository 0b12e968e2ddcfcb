#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>

#include "clipboard/ClipboardRecordWidgets.h"
#include "kit/AppearanceWatch.h"

class AccessibilityBusStatus;
class AnimatedValue;
class AppButton;
class AppSettingsToggleRow;
class AutoPasteService;
class ClipboardHistoryRow;
class ClipboardHotKeyManager;
class ClipboardHotKeyRecorderView;
class ClipboardSettingsPageState;
class ClipboardStore;
class EmptyStateView;
class KitTextLabel;
class PillSegmentedControl;
class QLineEdit;
class QMessageBox;
class QVBoxLayout;
class SettingsPageScaffold;
class SettingsRow;
class SettingsSliderRow;
class SettingsStatusBadge;

// The capacity summary of the history card: "已保存 N / M", the four quiet
// counts and the usage bar (warning colour from 90 %), whose fill springs
// when the number of records changes.
class ClipboardCapacitySummary final : public QWidget {
    Q_OBJECT
public:
    explicit ClipboardCapacitySummary(QWidget *parent = nullptr);
    void setCounts(qsizetype count, qint64 maximum, qsizetype text, qsizetype image, qsizetype file, qsizetype pinned);
    QString summaryText() const;
    bool usesWarningColor() const;
    double drawnRatio() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qsizetype m_count = -1;
    qint64 m_maximum = 50;
    qsizetype m_counts[4] = {0, 0, 0, 0};
    AnimatedValue *m_ratio;
};

// The settings window's clipboard page: the header with "呼出浮窗" and
// "清空历史", the options card (switch, hot key, capacity, privacy,
// automatic paste and what it needs) and the history card (capacity
// summary, search, filter pills, error banner, the rows or an empty state).
class ClipboardSettingsView final : public QWidget {
    Q_OBJECT
public:
    // Over the application's store, hot-key manager, assistive-technology
    // switch and automatic pasting (not owned).
    ClipboardSettingsView(ClipboardStore &store, ClipboardHotKeyManager &manager,
                          AccessibilityBusStatus &accessibilityBus, AutoPasteService &autoPaste,
                          QWidget *parent = nullptr);
    ~ClipboardSettingsView() override;

    // The "呼出浮窗" button's action (none when unset).
    std::function<void()> onOpenPopup;

    ClipboardSettingsPageState &state() const { return *m_state; }
    SettingsPageScaffold *scaffold() const { return m_scaffold; }
    AppButton *popupButton() const { return m_popupButton; }
    AppButton *clearButton() const { return m_clearButton; }
    AppSettingsToggleRow *enabledRow() const { return m_enabledRow; }
    SettingsRow *hotKeyRow() const { return m_hotKeyRow; }
    ClipboardHotKeyRecorderView *recorder() const { return m_recorder; }
    SettingsSliderRow *capacityRow() const { return m_capacityRow; }
    AppSettingsToggleRow *privacyRow() const { return m_privacyRow; }
    AppSettingsToggleRow *autoPasteRow() const { return m_autoPasteRow; }
    // Null while automatic paste is off.
    SettingsRow *accessibilityRow() const { return m_accessibilityRow; }
    SettingsStatusBadge *accessibilityBadge() const { return m_accessibilityBadge; }
    AppButton *accessibilityButton() const { return m_accessibilityButton; }
    ClipboardCapacitySummary *capacitySummary() const { return m_summary; }
    QLineEdit *searchField() const { return m_search; }
    PillSegmentedControl *filterPills() const { return m_pills; }
    QWidget *errorBanner() const { return m_banner; }
    QString errorText() const;
    QList<ClipboardHistoryRow *> rows() const;
    EmptyStateView *emptyState() const { return m_empty; }
    bool showsFilteredEmptyState() const { return m_emptyIsFiltered; }

    // The clear alert as it would open now (title, message, buttons); the
    // caller owns it.
    QMessageBox *makeClearAlert(QWidget *parent);
    // Opens it window-modal.
    void presentClearAlert();

protected:

private:
    void build();
    QWidget *buildOptionsCard();
    QWidget *buildHistoryCard();
    void refresh();
    void refreshOptions();
    void refreshList();
    void rebuildAccessibilityRow();

    ClipboardStore &m_store;
    ClipboardHotKeyManager &m_manager;
    ClipboardSettingsPageState *m_state;
    SettingsPageScaffold *m_scaffold = nullptr;
    AppButton *m_popupButton = nullptr;
    AppButton *m_clearButton = nullptr;
    QVBoxLayout *m_optionsLayout = nullptr;
    AppSettingsToggleRow *m_enabledRow = nullptr;
    SettingsRow *m_hotKeyRow = nullptr;
    ClipboardHotKeyRecorderView *m_recorder = nullptr;
    SettingsSliderRow *m_capacityRow = nullptr;
    AppSettingsToggleRow *m_privacyRow = nullptr;
    AppSettingsToggleRow *m_autoPasteRow = nullptr;
    SettingsRow *m_accessibilityRow = nullptr;
    SettingsStatusBadge *m_accessibilityBadge = nullptr;
    AppButton *m_accessibilityButton = nullptr;
    int m_accessibilityRowState = -1;
    ClipboardCapacitySummary *m_summary = nullptr;
    QLineEdit *m_search = nullptr;
    PillSegmentedControl *m_pills = nullptr;
    QWidget *m_banner = nullptr;
    KitTextLabel *m_bannerText = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    ClipboardRecordWidgets<ClipboardHistoryRow> m_rows;
    EmptyStateView *m_empty = nullptr;
    bool m_emptyIsFiltered = false;
    // Last: it goes before what its callbacks use.
    AppearanceWatch m_appearance;
};
