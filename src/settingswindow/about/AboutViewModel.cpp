/*
 * Keeps the about page's values as a snapshot and signals when they change. The constructor reads
 * the store, the build facts and the system texts; startObservingDiagnostics reads the errors
 * again and connects the store's didChange to refreshLastError, and cancelTasks ends this. The
 * copy path asks the store for a fresh report, puts it on the pasteboard and raises a flag that a
 * timed task lowers again.
 */
#include "settingswindow/about/AboutViewModel.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/BuildFacts.h"
#include "platform/Pasteboard.h"
#include "platform/SystemInfo.h"

namespace {
// The last failure of each area but the last one's.
QList<AppDiagnosticError> otherAreas(const AppDiagnosticStore &store, const std::optional<AppDiagnosticError> &last)
{
    // With no last failure nothing is filtered out; the order of the store's list is kept either
    // way.
    QList<AppDiagnosticError> others = store.areaErrors();
    if (last)
        others.removeIf([&last](const AppDiagnosticError &error) { return error.module == last->module; });
    return others;
}
} // namespace

// Initialisers read earlier members, so the declaration order in the class matters: m_store, then
// m_lastError, then m_otherAreaErrors.
AboutViewModel::AboutViewModel(AppDiagnosticStore *store, Pasteboard *pasteboard, QObject *parent)
    : QObject(parent), m_store(store ? *store : AppDiagnosticStore::shared()),
      m_pasteboard(pasteboard ? *pasteboard : Pasteboard::general()), m_lastError(m_store.lastError()),
      m_otherAreaErrors(otherAreas(m_store, m_lastError)),
      m_version(BuildFacts::version()), m_build(BuildFacts::buildNumber()),
      m_architecture(SystemInfo::architectureText()),
      m_systemVersionText(SystemInfo::shortOperatingSystemVersionText()),
      m_systemFullVersionText(SystemInfo::operatingSystemVersionText())
{
}

AboutViewModel::~AboutViewModel()
{
    m_copyFeedbackTask.cancel();
    disconnect(m_diagnosticObserver);
}

void AboutViewModel::setSystemTexts(const QString &shortText, const QString &fullText, const QString &architecture)
{
    m_systemVersionText = shortText;
    m_systemFullVersionText = fullText;
    m_architecture = architecture;
}

void AboutViewModel::setPresentedLegalInfo(std::optional<LegalInfo> info)
{
    if (m_presentedLegalInfo == info)
        return;
    m_presentedLegalInfo = info;
    emit presentedLegalInfoChanged();
}

QString AboutViewModel::diagnosticRowSubtitle(const std::optional<AppDiagnosticError> &error)
{
    if (!error)
        return QStringLiteral("当前暂无异常记录，出现报错后可一键复制用于排查");
    return QStringLiteral("最近异常（") + AppDiagnosticStore::shortTimestampText(error->timestamp)
        + QStringLiteral(" · ") + error->module + QStringLiteral("）：") + error->summary;
}

std::optional<QString> AboutViewModel::diagnosticHelpText(const std::optional<AppDiagnosticError> &error)
{
    if (!error)
        return std::nullopt;
    if (error->detail && !error->detail->isEmpty())
        return error->summary + QLatin1Char('\n') + *error->detail;
    return error->summary;
}

std::optional<QString> AboutViewModel::diagnosticHelpText() const
{
    // Without a last failure the result is empty even if other areas have entries, since their
    // text is appended to an existing one.
    std::optional<QString> text = diagnosticHelpText(m_lastError);
    if (!text)
        return text;
    for (const AppDiagnosticError &error : m_otherAreaErrors) {
        *text += QStringLiteral("\n\n") + error.module + QStringLiteral("：") + error.summary;
        if (error.detail && !error.detail->isEmpty())
            *text += QLatin1Char('\n') + *error.detail;
    }
    return text;
}


void AboutViewModel::refreshLastError()
{
    const std::optional<AppDiagnosticError> error = m_store.lastError();
    const QList<AppDiagnosticError> others = otherAreas(m_store, error);
    // Compared before the members are overwritten; both are then stored before either signal, so a
    // slot reads a matching pair.
    const bool changed = error != m_lastError || others != m_otherAreaErrors;
    m_lastError = error;
    m_otherAreaErrors = others;
    if (changed)
        emit lastErrorChanged();
    emit lastErrorRefreshed();
}

void AboutViewModel::startObservingDiagnostics()
{
    // Runs even when already subscribed, and catches up on changes made while there was no
    // subscription.
    refreshLastError();
    if (m_diagnosticObserver)
        return;
    m_diagnosticObserver = connect(&m_store, &AppDiagnosticStore::didChange, this,
                                   &AboutViewModel::refreshLastError);
}

void AboutViewModel::copyDiagnosticInformation()
{
    const std::optional<QString> report =
        m_store.formattedDiagnosticReport(m_version, m_build, m_architecture, m_systemFullVersionText);
    if (!report)
        return;
    m_pasteboard.setText(*report);
    // Drops the reset of an earlier copy, which would end the new confirmation too early: copies
    // at 0 s and 1 s keep it up until 2.8 s. The second one finds the flag already set and emits
    // nothing.
    m_copyFeedbackTask.cancel();
    setDidCopyDiagnostics(true);
    m_copyFeedbackTask.set(Scheduler::instance().after(copyConfirmationSeconds, this, [this] {
        setDidCopyDiagnostics(false);
    }));
}

void AboutViewModel::cancelTasks()
{
    m_copyFeedbackTask.cancel();
    disconnect(m_diagnosticObserver);
    m_diagnosticObserver = {};
    // The cancelled task can no longer lower the flag, so it is lowered here.
    setDidCopyDiagnostics(false);
}

void AboutViewModel::setDidCopyDiagnostics(bool copied)
{
    if (m_didCopyDiagnostics == copied)
        return;
    m_didCopyDiagnostics = copied;
    emit didCopyDiagnosticsChanged(copied);
}
