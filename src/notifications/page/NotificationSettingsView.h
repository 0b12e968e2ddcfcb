#pragma once

#include "kit/settings/SettingsLayoutTier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class AppButton;
class QMessageBox;
class NotificationSettingsViewModel;
class QVBoxLayout;
class SettingsPageScaffold;
class SettingsSectionCard;
class UserDefaults;
class WeatherManualPlaceRow;
class WeatherPlaceSearch;

// The "通知" settings page: weather alerts, device status and daily care,
// each a card under its master switch, a preview banner and a reset to the
// defaults after a confirmation. Every edit goes through the model, which
// saves it and tells the alert loop. A card's rows are rebuilt only when
// which rows are present (or the page's width tier) changes; otherwise the
// rows are handed the new values, so a focused slider keeps its focus.
class NotificationSettingsView final : public QWidget {
    Q_OBJECT
public:
    // Asks before a reset (tests); true restores the defaults.
    using ResetConfirmation = std::function<bool(QWidget *parent)>;

    NotificationSettingsView(NotificationSettingsViewModel &model, UserDefaults &defaults,
                             QWidget *parent = nullptr);
    ~NotificationSettingsView() override;

    NotificationSettingsViewModel &model() const { return m_model; }
    SettingsPageScaffold *scaffold() const { return m_scaffold; }
    SettingsSectionCard *weatherCard() const { return m_cards[0]; }
    SettingsSectionCard *deviceCard() const { return m_cards[1]; }
    SettingsSectionCard *dailyCareCard() const { return m_cards[2]; }
    // The rows of a card in order (the place row included for weather).
    QList<QWidget *> rows(SettingsSectionCard *card) const;
    AppButton *previewButton() const { return m_preview; }
    AppButton *resetButton() const { return m_reset; }
    WeatherManualPlaceRow *manualPlaceRow() const { return m_placeRow; }
    // The page's width tier as its rows use it.
    SettingsLayoutTier layoutTier() const { return m_tier; }
    void setLayoutTierForTesting(SettingsLayoutTier tier);

    // Replaces the confirmation dialog (tests).
    void setResetConfirmation(ResetConfirmation confirm) { m_confirm = std::move(confirm); }
    // "恢复默认": asks, then resets all three records. The dialog is
    // window-modal and does not block: the page may go away meanwhile.
    void requestReset();
    // The dialog on screen, or null.
    QMessageBox *resetConfirmation() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Section {
        QWidget *holder = nullptr;
        QVBoxLayout *layout = nullptr;
        QString key;
        std::vector<std::function<void()>> updaters;
    };
    void refresh(int section);
    void build(int section);
    void buildWeather(Section &section);
    void buildDevice(Section &section);
    void buildDailyCare(Section &section);
    QString structureKey(int section) const;
    void updatePreviewButton();

    NotificationSettingsViewModel &m_model;
    SettingsPageScaffold *m_scaffold = nullptr;
    SettingsSectionCard *m_cards[3] = {};
    Section m_sections[3];
    AppButton *m_preview = nullptr;
    AppButton *m_reset = nullptr;
    WeatherPlaceSearch *m_placeSearch = nullptr;
    WeatherManualPlaceRow *m_placeRow = nullptr;
    SettingsLayoutTier m_tier = SettingsLayoutTier::regular;
    ResetConfirmation m_confirm;
    QPointer<QMessageBox> m_confirmation;
};
