#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AboutLegalDocumentView;
class AboutNavigationRow;
class SymbolView;
class AboutViewModel;
class AppButton;
class AppUpdateController;
class InAppNotificationWindowController;
class KitTextLabel;
class UrlOpener;
class StableButtonTitle;

// The settings window's about page: who the application is, what it runs
// on, the update check, the diagnostics copy, the feedback mail and the two
// legal documents (shown as a sheet while the model names one). Follows the
// diagnostics store while shown; leaving the page cancels the copy
// confirmation and the subscription.
class AboutView final : public QWidget {
    Q_OBJECT
public:
    // `model` (owned; a new one when null), `updater` (not owned; the
    // shared one when null). `onFeedback` presents the feedback sheet.
    // `urls` opens the legal pages' links; `banners` (not owned) shows why
    // one did not open (null: nothing is shown).
    explicit AboutView(std::function<void()> onFeedback, AboutViewModel *model = nullptr,
                       AppUpdateController *updater = nullptr, UrlOpener *urls = nullptr,
                       InAppNotificationWindowController *banners = nullptr, QWidget *parent = nullptr);
    ~AboutView() override;

    AboutViewModel &model() const { return *m_model; }
    AppButton *updateButton() const { return m_updateButton; }
    AboutNavigationRow *diagnosticsRow() const { return m_diagnosticsRow; }
    AboutNavigationRow *feedbackRow() const { return m_feedbackRow; }
    AboutNavigationRow *privacyRow() const { return m_privacyRow; }
    AboutNavigationRow *licenseRow() const { return m_licenseRow; }
    // The diagnostics row's trailing texts: "暂无异常", or the copy control.
    QString diagnosticsTrailingText() const;
    AboutLegalDocumentView *legalSheet() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeroHeader();
    QWidget *buildSystemInfoSection();
    QWidget *buildSupportSection();
    QWidget *buildLegalSection();
    QWidget *buildFooter();
    void refreshDiagnostics();
    void refreshCopyState();
    void updateLegalSheet();

    AboutViewModel *m_model = nullptr;
    AppUpdateController *m_updater = nullptr;
    UrlOpener *m_urls = nullptr;
    InAppNotificationWindowController *m_banners = nullptr;
    std::function<void()> m_onFeedback;
    AppButton *m_updateButton = nullptr;
    AboutNavigationRow *m_diagnosticsRow = nullptr;
    AboutNavigationRow *m_feedbackRow = nullptr;
    AboutNavigationRow *m_privacyRow = nullptr;
    AboutNavigationRow *m_licenseRow = nullptr;
    QPointer<QWidget> m_copyControl;
    SymbolView *m_copyCheck = nullptr;
    StableButtonTitle *m_copyTitle = nullptr;
    KitTextLabel *m_noErrorLabel = nullptr;
    QPointer<AboutLegalDocumentView> m_legalSheet;
};
