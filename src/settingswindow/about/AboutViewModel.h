#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <optional>

#include "core/diagnostics/AppDiagnosticError.h"

#include <QList>
#include "foundation/Scheduler.h"

class AppDiagnosticStore;
class Pasteboard;

// The about page's model: version and build of this build, the running
// system and its architecture, the last recorded failure (followed while
// the page is on screen), the diagnostics copy with its 1.8-second
// confirmation and the legal document on show. Main thread only.
class AboutViewModel final : public QObject {
    Q_OBJECT
public:
    enum class LegalInfo { privacy, license };
    static constexpr double copyConfirmationSeconds = 1.8;

    // Reads version, build and the store's last error. `store` and
    // `pasteboard` default to the process's own and must outlive the model.
    explicit AboutViewModel(AppDiagnosticStore *store = nullptr, Pasteboard *pasteboard = nullptr,
                            QObject *parent = nullptr);
    ~AboutViewModel() override;

    QString version() const { return m_version; }
    QString build() const { return m_build; }
    // The processor architecture, e.g. "x86_64".
    QString architecture() const { return m_architecture; }
    // The system's short text, e.g. "Debian GNU/Linux 12".
    QString systemVersionText() const { return m_systemVersionText; }
    // The system's full text, as the report carries it.
    QString systemFullVersionText() const { return m_systemFullVersionText; }

    std::optional<AppDiagnosticError> lastError() const { return m_lastError; }
    bool hasDiagnosticError() const { return m_lastError.has_value(); }
    QString diagnosticRowSubtitle() const { return diagnosticRowSubtitle(m_lastError); }
    // The last failure's help text, then each other area's last failure
    // ("模块：摘要" and its detail), a blank line between.
    std::optional<QString> diagnosticHelpText() const;
    // The last failure of each other area, the most recent first.
    const QList<AppDiagnosticError> &otherAreaErrors() const { return m_otherAreaErrors; }
    bool didCopyDiagnostics() const { return m_didCopyDiagnostics; }

    std::optional<LegalInfo> presentedLegalInfo() const { return m_presentedLegalInfo; }
    void setPresentedLegalInfo(std::optional<LegalInfo> info);

    // The page came on screen: reads the last error again and follows the
    // store (one subscription however often it is called).
    void startObservingDiagnostics();
    bool isObservingDiagnostics() const { return bool(m_diagnosticObserver); }
    // Copies the diagnostics report when a failure is recorded and shows the
    // confirmation until 1.8 s after the latest copy; else does nothing.
    void copyDiagnosticInformation();
    // The page left the screen: no reset pending, no subscription, no
    // confirmation.
    void cancelTasks();

    // The row's one-line summary and hover help for a record (or none).
    static QString diagnosticRowSubtitle(const std::optional<AppDiagnosticError> &error);
    static std::optional<QString> diagnosticHelpText(const std::optional<AppDiagnosticError> &error);

    // For tests: the system texts are otherwise read from the machine.
    void setSystemTexts(const QString &shortText, const QString &fullText, const QString &architecture);

signals:
    void lastErrorChanged();
    // Every read of the store's last error (changed or not).
    void lastErrorRefreshed();
    void didCopyDiagnosticsChanged(bool copied);
    void presentedLegalInfoChanged();

private:
    void refreshLastError();
    void setDidCopyDiagnostics(bool copied);

    AppDiagnosticStore &m_store;
    Pasteboard &m_pasteboard;
    std::optional<LegalInfo> m_presentedLegalInfo;
    bool m_didCopyDiagnostics = false;
    std::optional<AppDiagnosticError> m_lastError;
    QList<AppDiagnosticError> m_otherAreaErrors;
    TaskSlot m_copyFeedbackTask;
    QMetaObject::Connection m_diagnosticObserver;
    QString m_version;
    QString m_build;
    QString m_architecture;
    QString m_systemVersionText;
    QString m_systemFullVersionText;
};
