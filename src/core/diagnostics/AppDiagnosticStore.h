#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/diagnostics/AppDiagnosticError.h"
#include "core/diagnostics/SystemError.h"

class UserDefaults;

// The process-wide sink for failures worth showing to the user later. Keeps
// the most recent one, persisted under "diagnostics.lastError", and the last
// one of each area (module), persisted under "diagnostics.areaErrors", so a
// failure of one area (the settings that cannot be saved on a full disk)
// never hides another's (the clipboard's on the same disk). Announces every
// stored record with `didChange()`, always on the thread the store lives on
// (the main thread). Every operation may be called from any thread. Formats
// the diagnostics report and the feedback-mail section.
class AppDiagnosticStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *lastErrorKey = "diagnostics.lastError";
    static constexpr const char *areaErrorsKey = "diagnostics.areaErrors";
    // The areas kept; the one whose failure is oldest goes first.
    static constexpr int maximumAreas = 16;
    static constexpr int moduleMaxLength = 40;
    static constexpr int summaryMaxLength = 180;
    static constexpr int detailMaxLength = 500;

    // Loads the persisted error from `defaults` (kept by reference; it must
    // outlive the store). Data that does not decode is ignored and left alone.
    // A failed write of `defaults` is recorded under "设置" / "保存设置失败".
    explicit AppDiagnosticStore(UserDefaults &defaults, QObject *parent = nullptr);
    ~AppDiagnosticStore() override;

    // The one store over UserDefaults::standard(), created on first use and
    // living on the application's main thread.
    static AppDiagnosticStore &shared();

    // Records a failure. Module and summary that are empty after
    // normalisation make this a no-op; an empty detail counts as none.
    // Callers pass the current time (Scheduler::instance().wallClock()).
    void record(const QString &module, const QString &summary, const std::optional<QString> &detail,
                const QDateTime &timestamp);
    // Records a failure from an error value; the detail is
    // "<domain> (<code>): <description>". Cancellations are ignored.
    void record(const QString &module, const QString &summary, const SystemError &error,
                const QDateTime &timestamp);

    std::optional<AppDiagnosticError> lastError() const;
    // The last failure of each area, the most recent first (lastError()
    // first of all).
    QList<AppDiagnosticError> areaErrors() const;

    // Eight or nine lines (nine with a detail) for the last failure, then,
    // when other areas failed before it, a blank line, "其他模块的最近异常："
    // and each of their last failures in the same lines, most recent first,
    // a blank line between; nothing while no error is stored. `osVersion`
    // is the running system's name and version.
    std::optional<QString> formattedDiagnosticReport(const QString &version, const QString &build,
                                                     const QString &architecture,
                                                     const QString &osVersion) const;
    // The report from "最近一次异常记录：" on; nothing while no error is
    // stored.
    std::optional<QString> formattedFeedbackMailErrorSection() const;

    // "yyyy-MM-dd HH:mm:ss +hhmm" in the local time zone.
    static QString fullTimestampText(const QDateTime &date);
    // "HH:mm:ss" when `date` lies in today (local time, by the scheduler's
    // wall clock), else "MM-dd HH:mm".
    static QString shortTimestampText(const QDateTime &date);

    // Installs the process's terminate handler once (std::set_terminate): it
    // records the active exception on `shared()` under "系统异常", writes the
    // user defaults synchronously and then hands over to the handler that
    // was installed before.
    static void installUncaughtExceptionHandler();

    // What the terminate handler records: summary "未捕获异常：<name>" and the
    // detail of name, reason and the first four call-stack symbols. Never
    // waits for a lock, and writes the user defaults to disk before it
    // returns. Safe on any thread.
    void recordUncaughtException(const QString &name, const std::optional<QString> &reason,
                                 const QStringList &callStackSymbols);

Q_SIGNALS:
    void didChange();

private:
    friend struct AppDiagnosticStoreTestAccess;

    static QString normalizedText(const QString &text, int maxLength);
    static bool isCancellationError(const SystemError &error);
    static std::optional<AppDiagnosticError> makeError(const QString &module, const QString &summary,
                                                       const std::optional<QString> &detail,
                                                       const QDateTime &timestamp);
    bool onOwnThread() const;
    void store(const AppDiagnosticError &error);
    void notifyChanged();
    std::optional<QStringList> reportErrorLines() const;

    mutable QMutex m_lock;
    UserDefaults &m_defaults;
    std::optional<AppDiagnosticError> m_storedLastError;
    QList<AppDiagnosticError> m_areaErrors; // most recent first, one per module
};
