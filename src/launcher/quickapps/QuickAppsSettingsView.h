#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class AppButton;
class ApplicationsProvider;
class IslandSettings;
class QuickAppsPickerCard;
class QuickAppsSettingsModel;
class QuickAppsShelfCard;
class QuickAppsStore;
class SettingsPageScaffold;

// The settings window's "应用" page: the island shelf card (how full it is,
// pages, drag reordering, the column count) and the application picker.
// The picker lists the applications of the island's provider (or of one of
// its own): it browses while the page is shown and stops (and any drag
// ends) when the page goes away; the island's applications tab browsing
// the same provider meanwhile keeps it browsing.
class QuickAppsSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `provider` null: a provider of its own over the desktop's application
    // folders.
    explicit QuickAppsSettingsView(IslandSettings &settings, QuickAppsStore &store,
                                   ApplicationsProvider *provider = nullptr, QWidget *parent = nullptr);
    ~QuickAppsSettingsView() override;

    QuickAppsSettingsModel &model() const { return *m_model; }
    ApplicationsProvider &provider() const { return *m_provider; }
    SettingsPageScaffold *scaffold() const { return m_scaffold; }
    AppButton *clearButton() const { return m_clearButton; }
    QuickAppsShelfCard *shelfCard() const { return m_shelf; }
    QuickAppsPickerCard *pickerCard() const { return m_picker; }

    // "清空已选": asks before removing every quick app.
    void requestClear();
    QMessageBox *clearConfirmation() const { return m_confirmation; }
    static QString clearMessage(int storedCount);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    QuickAppsStore &m_store;
    ApplicationsProvider *m_provider = nullptr;
    QuickAppsSettingsModel *m_model = nullptr;
    SettingsPageScaffold *m_scaffold = nullptr;
    AppButton *m_clearButton = nullptr;
    QuickAppsShelfCard *m_shelf = nullptr;
    QuickAppsPickerCard *m_picker = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
