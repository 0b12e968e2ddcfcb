#pragma once

#include <QWidget>

#include <functional>

#include "foundation/Scheduler.h"
#include "settingswindow/about/FeedbackMail.h"

class AboutCloseButton;
class SymbolView;
class AppButton;
class AppDiagnosticStore;
class KitTextLabel;
class Pasteboard;
class QAbstractButton;
class UrlOpener;

// The feedback sheet: the kind of feedback, the support address with a copy
// button, the environment the mail will carry, and "发送邮件", which hands a
// "mailto:" URL to the user's own mail program. The application sends and
// uploads nothing itself. When no mail program can be started the sheet
// stays open and says so; otherwise sending closes it.
class FeedbackMailSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr double copyConfirmationSeconds = 1.8;

    // `store` and `pasteboard` default to the process's own.
    FeedbackMailSheet(std::function<void()> onClose, const QString &supportEmail, AppDiagnosticStore *store = nullptr,
                      Pasteboard *pasteboard = nullptr, UrlOpener *urls = nullptr, QWidget *parent = nullptr);
    ~FeedbackMailSheet() override;

    FeedbackCategory selectedCategory() const { return m_selected; }
    void setSelectedCategory(FeedbackCategory category);
    bool didCopyEmail() const { return m_didCopyEmail; }
    QString supportEmail() const { return m_supportEmail; }

    // Copies the address and shows "已复制" until 1.8 s after the latest copy.
    void copySupportEmail();
    // The mail of the selected category as a "mailto:" URL text (nothing when
    // the address is not a plain address).
    std::optional<QString> feedbackMailURL() const;
    // Hands the mail to the mail program. False when no launcher could be
    // started: the sheet then shows why and stays open.
    bool openFeedbackMail();
    // The send button: opens the mail and closes the sheet unless that failed.
    void send();

    // The environment line of the card and the message shown after a failed
    // send (empty when none).
    QString environmentLine() const;
    QString failureMessage() const;
    QAbstractButton *categoryButton(FeedbackCategory category) const;
    AppButton *copyButton() const { return m_copyButton; }
    AppButton *sendButton() const { return m_sendButton; }
    AppButton *closeButton() const { return m_closeButton; }
    AboutCloseButton *headerCloseButton() const { return m_headerClose; }

    // For tests: the system texts are otherwise read from the machine.
    void setEnvironment(const FeedbackMail::Environment &environment, const QString &shortSystemText);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildContent();
    QWidget *buildContactCard();
    QWidget *buildFooter();
    void refreshCategories();
    void refreshCopyState();
    void refreshEnvironment();

    std::function<void()> m_onClose;
    QString m_supportEmail;
    AppDiagnosticStore &m_store;
    Pasteboard &m_pasteboard;
    UrlOpener *m_urls = nullptr; // opens the mail (null: it cannot)
    FeedbackCategory m_selected = FeedbackCategory::bug;
    bool m_didCopyEmail = false;
    TaskSlot m_copyResetTask;
    FeedbackMail::Environment m_environment;
    QString m_shortSystemText;
    QList<QAbstractButton *> m_categoryButtons;
    AboutCloseButton *m_headerClose = nullptr;
    AppButton *m_copyButton = nullptr;
    AppButton *m_sendButton = nullptr;
    AppButton *m_closeButton = nullptr;
    KitTextLabel *m_hint = nullptr;
    KitTextLabel *m_environmentLabel = nullptr;
    KitTextLabel *m_failureLine = nullptr;
    KitTextLabel *m_sendFailure = nullptr;
};
