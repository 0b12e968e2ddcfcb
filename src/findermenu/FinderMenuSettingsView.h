#pragma once

#include <QList>
#include <QMetaObject>

#include "findermenu/model/FinderMenuModels.h"
#include "kit/settings/SettingsPageScaffold.h"

class AlertPresenter;
class AppButton;
class QAbstractButton;
class FinderMenuStore;
class FinderTemplateOrderList;
class FinderTemplateTypesCard;
class SettingsMenuPicker;
class QVBoxLayout;
class SettingsSectionCard;
class SettingsStatusBadge;
class StableButtonTitle;

// The settings page of the file-manager right-click menu: a thin view over
// the store. It shows whether the menu module is active (badge and guide
// card), the menu's switches with the terminal picker and the file
// manager's restart, the new-file types and their order, and the
// authorised folders. Every change goes to the store at once.
class FinderMenuSettingsView final : public SettingsPageScaffold {
    Q_OBJECT
public:
    // `alerts` shows the install guide.
    FinderMenuSettingsView(FinderMenuStore &store, AlertPresenter &alerts, QWidget *parent = nullptr);
    ~FinderMenuSettingsView() override;

    // The picker's title of a terminal ("系统终端", "Warp", …).
    static QString terminalDisplayName(FinderTerminalApp app);

    FinderMenuStore &store() const { return m_store; }
    const QList<FinderTerminalApp> &installedTerminals() const { return m_installedTerminals; }
    // Replaces how installed terminals are found (tests).
    void setTerminalSource(std::function<QList<FinderTerminalApp>()> source);

    SettingsStatusBadge *statusBadge() const { return m_badge; }
    QWidget *noticeBanner() const { return m_notice; }
    SettingsSectionCard *guideCard() const { return m_guideCard; }
    SettingsSectionCard *menuCard() const { return m_menuCard; }
    FinderTemplateTypesCard *typesCard() const { return m_typesCard; }
    SettingsSectionCard *orderCard() const { return m_orderCard; }
    FinderTemplateOrderList *orderList() const { return m_orderList; }
    QAbstractButton *orderResetButton() const { return m_orderReset; }
    SettingsSectionCard *foldersCard() const { return m_foldersCard; }
    SettingsMenuPicker *terminalPicker() const { return m_terminalPicker; }
    AppButton *restartButton() const { return m_restartButton; }
    QWidget *restartSpinner() const { return m_spinner; }
    // The opacity a card is drawn at (1, or 0.45 while it does not apply).
    static double cardOpacity(const QWidget *card);

    // What the page does when it appears and when the application becomes
    // active.
    void onAppear();
    void onApplicationActive();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildNotice();
    void rebuildGuide();
    void rebuildMenuCard();
    void rebuildOrderCard();
    void rebuildFolders();
    void refreshStatus();
    void refreshRestart();
    void reloadTerminals();
    void showInstallGuide();
    void setPreferences(const std::function<void(FinderMenuPreferences &)> &edit);

    FinderMenuStore &m_store;
    AlertPresenter &m_alerts;
    std::function<QList<FinderTerminalApp>()> m_terminalSource;
    QList<FinderTerminalApp> m_installedTerminals;
    QWidget *m_badgeHolder = nullptr;
    SettingsStatusBadge *m_badge = nullptr;
    QVBoxLayout *m_noticeHolder = nullptr;
    QVBoxLayout *m_guideHolder = nullptr;
    QVBoxLayout *m_menuHolder = nullptr;
    QVBoxLayout *m_foldersHolder = nullptr;
    QWidget *m_notice = nullptr;
    SettingsSectionCard *m_guideCard = nullptr;
    SettingsSectionCard *m_menuCard = nullptr;
    FinderTemplateTypesCard *m_typesCard = nullptr;
    SettingsSectionCard *m_orderCard = nullptr;
    QWidget *m_orderEmpty = nullptr;
    QWidget *m_orderHeader = nullptr;
    QAbstractButton *m_orderReset = nullptr;
    FinderTemplateOrderList *m_orderList = nullptr;
    SettingsSectionCard *m_foldersCard = nullptr;
    SettingsMenuPicker *m_terminalPicker = nullptr;
    AppButton *m_restartButton = nullptr;
    QWidget *m_spinner = nullptr;
    QMetaObject::Connection m_activation;
};
