#include "core/diagnostics/AppDiagnosticStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"

namespace {

const QString uncaughtExceptionModule = QStringLiteral("系统异常");

// Guards the installation of the terminate handler (separate from every
// store's own lock).
QMutex g_handlerLock;
bool g_didInstallExceptionHandler = false;
// Read by the terminate handler without a lock.
std::atomic<std::terminate_handler> g_previousTerminateHandler{nullptr};

QString demangled(const char *mangled)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && readable ? readable : mangled);
    std::free(readable);
    return name;
}

bool isRuntimeFrame(const char *symbol)
{
    return std::strstr(symbol, "libstdc++") || std::strstr(symbol, "libc++abi") || std::strstr(symbol, "libgcc_s")
        || std::strstr(symbol, "libasan") || std::strstr(symbol, "libubsan");
}

// The first four frames of the failing code: the call stack below the
// handler's frames and the C++ runtime's terminate and throw frames. The
// handler is found by the address it returns to (`handlerReturnAddress`, in
// the runtime's frame that called it), so builds that add or fold frames
// (sanitizers, inlining) cut at the same place.
[[gnu::noinline]] QStringList failingCallStack(void *handlerReturnAddress)
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    QStringList stack;
    if (count <= 0)
        return stack;
    char **symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return stack;
    int first = 0;
    while (first < count && frames[first] != handlerReturnAddress)
        ++first;
    if (first == count)
        first = std::min(3, count); // this function, the recorder and the handler
    while (first < count && isRuntimeFrame(symbols[first]))
        ++first;
    for (int i = first; i < count && stack.size() < 4; ++i)
        stack.append(QString::fromLocal8Bit(symbols[i]));
    std::free(symbols);
    return stack;
}

// Records what std::terminate was called for: the active exception's type,
// its what() text and the failing code's call stack.
[[gnu::noinline]] void recordActiveException(void *handlerReturnAddress)
{
    QString name;
    std::optional<QString> reason;
    if (std::exception_ptr active = std::current_exception()) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        name = type ? demangled(type->name()) : QStringLiteral("unknown exception");
        try {
            std::rethrow_exception(active);
        } catch (const std::exception &exception) {
            reason = QString::fromUtf8(exception.what());
        } catch (...) {
        }
    } else {
        name = QStringLiteral("std::terminate");
        reason = QStringLiteral("terminate called without an active exception");
    }
    AppDiagnosticStore::shared().recordUncaughtException(name, reason, failingCallStack(handlerReturnAddress));
}

[[noreturn, gnu::noinline]] void terminateHandler()
{
    // A failure while recording must not loop back into the recording.
    static std::atomic<bool> entered{false};
    if (!entered.exchange(true)) {
        try {
            recordActiveException(__builtin_return_address(0));
        } catch (...) {
        }
    }
    if (std::terminate_handler previous = g_previousTerminateHandler.load())
        previous();
    std::abort();
}

// Puts `error` first as its area's last failure.
void keepAreaError(QList<AppDiagnosticError> &areas, const AppDiagnosticError &error)
{
    areas.removeIf([&error](const AppDiagnosticError &kept) { return kept.module == error.module; });
    areas.prepend(error);
    while (areas.size() > AppDiagnosticStore::maximumAreas)
        areas.removeLast();
}

// A JSON array of the stored objects (one that cannot be encoded is kept in
// memory only).
QByteArray encodedAreaErrors(const QList<AppDiagnosticError> &areas)
{
    QByteArray json("[");
    for (const AppDiagnosticError &error : areas) {
        const std::optional<QByteArray> bytes = error.encoded();
        if (!bytes)
            continue;
        if (json.size() > 1)
            json.append(',');
        json.append(*bytes);
    }
    return json.append(']');
}

// The entries that decode, one per area, in their order.
QList<AppDiagnosticError> decodedAreaErrors(const QByteArray &data)
{
    QList<AppDiagnosticError> areas;
    const QJsonArray array = QJsonDocument::fromJson(data).array();
    for (qsizetype i = array.size() - 1; i >= 0; --i) {
        if (!array.at(i).isObject())
            continue;
        const QByteArray object = QJsonDocument(array.at(i).toObject()).toJson(QJsonDocument::Compact);
        if (const std::optional<AppDiagnosticError> error = AppDiagnosticError::decoded(object))
            keepAreaError(areas, *error);
    }
    return areas;
}

} // namespace

AppDiagnosticStore::AppDiagnosticStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    if (const auto data = m_defaults.dataValue(QString::fromLatin1(lastErrorKey)))
        m_storedLastError = AppDiagnosticError::decoded(*data);
    if (const auto data = m_defaults.dataValue(QString::fromLatin1(areaErrorsKey)))
        m_areaErrors = decodedAreaErrors(*data);
    // The last failure is its area's last one, whatever the list says (a
    // crash recorded it alone, or an older version wrote no list).
    if (m_storedLastError)
        keepAreaError(m_areaErrors, *m_storedLastError);
    // A settings file that could not be read was set aside when the
    // defaults loaded: the user learns where it was kept.
    const QString damagedBackup = m_defaults.damagedFileBackupPath();
    if (!damagedBackup.isEmpty()) {
        record(QStringLiteral("设置"),
               QStringLiteral("设置文件无法读取，已保留为 ") + QFileInfo(damagedBackup).fileName()
                   + QStringLiteral("，已改用默认设置"),
               std::optional<QString>(damagedBackup), Scheduler::instance().wallClock());
    }
    // Settings that cannot be saved are a failure like any other. Recording
    // writes the settings again, which fails quietly: the defaults announce
    // only the first failure of a run.
    connect(&m_defaults, &UserDefaults::persistenceFailed, this, [this](const QString &message) {
        record(QStringLiteral("设置"), QStringLiteral("保存设置失败"), std::optional<QString>(message),
               Scheduler::instance().wallClock());
    });
}

AppDiagnosticStore::~AppDiagnosticStore() = default;

AppDiagnosticStore &AppDiagnosticStore::shared()
{
    static AppDiagnosticStore *const instance = [] {
        auto *store = new AppDiagnosticStore(UserDefaults::standard());
        // Created on whatever thread asked first; it announces changes on
        // the main thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            store->moveToThread(app->thread());
        return store;
    }();
    return *instance;
}

QString AppDiagnosticStore::normalizedText(const QString &text, int maxLength)
{
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String(" "));
    unified.replace(QLatin1Char('\n'), QLatin1Char(' '));
    unified.replace(QLatin1Char('\r'), QLatin1Char(' '));

    // Runs of whitespace become one space; leading and trailing ones go.
    QString joined;
    joined.reserve(unified.size());
    bool pendingSpace = false;
    for (const QChar c : std::as_const(unified)) {
        if (c.isSpace()) {
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace)
            joined.append(QLatin1Char(' '));
        pendingSpace = false;
        joined.append(c);
    }

    // Count user-perceived characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, joined);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == maxLength - 1)
            cut = finder.position();
        if (count > maxLength)
            return joined.left(cut < 0 ? 0 : cut) + QStringLiteral("…");
    }
    return joined;
}

bool AppDiagnosticStore::isCancellationError(const SystemError &error)
{
    return error.isCancellation();
}

std::optional<AppDiagnosticError> AppDiagnosticStore::makeError(const QString &module, const QString &summary,
                                                                const std::optional<QString> &detail,
                                                                const QDateTime &timestamp)
{
    AppDiagnosticError error;
    error.module = normalizedText(module, moduleMaxLength);
    error.summary = normalizedText(summary, summaryMaxLength);
    if (error.module.isEmpty() || error.summary.isEmpty())
        return std::nullopt;
    if (detail) {
        QString normalized = normalizedText(*detail, detailMaxLength);
        if (!normalized.isEmpty())
            error.detail = std::move(normalized);
    }
    error.timestamp = timestamp;
    return error;
}

void AppDiagnosticStore::record(const QString &module, const QString &summary,
                                const std::optional<QString> &detail, const QDateTime &timestamp)
{
    if (auto error = makeError(module, summary, detail, timestamp))
        store(*error);
}

void AppDiagnosticStore::record(const QString &module, const QString &summary, const SystemError &error,
                                const QDateTime &timestamp)
{
    if (isCancellationError(error))
        return;
    const QString detail = error.domain + QStringLiteral(" (") + QString::number(error.code)
        + QStringLiteral("): ") + error.localizedDescription.trimmed();
    record(module, summary, std::optional<QString>(detail), timestamp);
}

bool AppDiagnosticStore::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

void AppDiagnosticStore::store(const AppDiagnosticError &error)
{
    const QString key = QString::fromLatin1(lastErrorKey);
    const QString areasKey = QString::fromLatin1(areaErrorsKey);
    bool persisted = false;
    {
        // The value and its stored bytes change together, so a flush at any
        // moment (quitting right after a record on a worker thread) writes
        // the latest record and concurrent records cannot interleave.
        QMutexLocker locker(&m_lock);
        m_storedLastError = error;
        keepAreaError(m_areaErrors, error);
        if (const auto bytes = error.encoded()) {
            m_defaults.storeDataWithoutAnnouncing(key, *bytes);
            persisted = true;
        }
        m_defaults.storeDataWithoutAnnouncing(areasKey, encodedAreaErrors(m_areaErrors));
    }
    // Announced outside the lock: observers of the user defaults may read
    // the store. A value that cannot be encoded stays in memory only.
    if (persisted)
        m_defaults.announceStoredChange(key);
    m_defaults.announceStoredChange(areasKey);
    notifyChanged();
}

void AppDiagnosticStore::notifyChanged()
{
    if (onOwnThread()) {
        Q_EMIT didChange();
        return;
    }
    QMetaObject::invokeMethod(this, [this]() { Q_EMIT didChange(); }, Qt::QueuedConnection);
}

std::optional<AppDiagnosticError> AppDiagnosticStore::lastError() const
{
    QMutexLocker locker(&m_lock);
    return m_storedLastError;
}

QList<AppDiagnosticError> AppDiagnosticStore::areaErrors() const
{
    QMutexLocker locker(&m_lock);
    return m_areaErrors;
}

std::optional<QStringList> AppDiagnosticStore::reportErrorLines() const
{
    std::optional<AppDiagnosticError> last;
    QList<AppDiagnosticError> areas;
    {
        QMutexLocker locker(&m_lock);
        last = m_storedLastError;
        areas = m_areaErrors;
    }
    if (!last)
        return std::nullopt;
    const auto errorLines = [](const AppDiagnosticError &error) {
        QStringList lines{
            QStringLiteral("- 时间：") + fullTimestampText(error.timestamp),
            QStringLiteral("- 模块：") + error.module,
            QStringLiteral("- 摘要：") + error.summary,
        };
        if (error.detail && !error.detail->isEmpty())
            lines.append(QStringLiteral("- 详情：") + *error.detail);
        return lines;
    };
    QStringList lines{QStringLiteral("最近一次异常记录：")};
    lines.append(errorLines(*last));
    bool first = true;
    for (const AppDiagnosticError &area : std::as_const(areas)) {
        if (area.module == last->module)
            continue;
        lines.append(QString());
        if (first)
            lines.append(QStringLiteral("其他模块的最近异常："));
        first = false;
        lines.append(errorLines(area));
    }
    return lines;
}

std::optional<QString> AppDiagnosticStore::formattedDiagnosticReport(const QString &version, const QString &build,
                                                                     const QString &architecture,
                                                                     const QString &osVersion) const
{
    const std::optional<QStringList> errorLines = reportErrorLines();
    if (!errorLines)
        return std::nullopt;
    QStringList lines{
        QStringLiteral("Tarrowin: ") + version + QStringLiteral(" (") + build + QStringLiteral(")"),
        QStringLiteral("系统: ") + osVersion,
        QStringLiteral("Architecture: ") + architecture,
        QString(),
    };
    lines.append(*errorLines);
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> AppDiagnosticStore::formattedFeedbackMailErrorSection() const
{
    const std::optional<QStringList> errorLines = reportErrorLines();
    if (!errorLines)
        return std::nullopt;
    return errorLines->join(QLatin1Char('\n'));
}

QString AppDiagnosticStore::fullTimestampText(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + zone;
}

QString AppDiagnosticStore::shortTimestampText(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    const QDate today = Scheduler::instance().wallClock().toLocalTime().date();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    return chinese.toString(local, local.date() == today ? QStringLiteral("HH:mm:ss") : QStringLiteral("MM-dd HH:mm"));
}

void AppDiagnosticStore::installUncaughtExceptionHandler()
{
    QMutexLocker locker(&g_handlerLock);
    if (g_didInstallExceptionHandler)
        return;
    g_didInstallExceptionHandler = true;
    g_previousTerminateHandler.store(std::set_terminate(terminateHandler));
}

void AppDiagnosticStore::recordUncaughtException(const QString &name, const std::optional<QString> &reason,
                                                 const QStringList &callStackSymbols)
{
    QStringList parts;
    if (!name.isEmpty())
        parts.append(name);
    if (reason && !reason->isEmpty())
        parts.append(*reason);
    const QString stack = callStackSymbols.mid(0, 4).join(QStringLiteral(" | "));
    if (!stack.isEmpty())
        parts.append(stack);
    const QString detail = parts.join(QStringLiteral(" — "));

    const auto error = makeError(uncaughtExceptionModule, QStringLiteral("未捕获异常：") + name,
                                 std::optional<QString>(detail), Scheduler::instance().wallClock());
    if (!error)
        return;
    // The failing thread may hold either lock: try, never wait. The record
    // reaches the disk even when the in-memory value cannot be replaced.
    if (m_lock.tryLock()) {
        m_storedLastError = *error;
        keepAreaError(m_areaErrors, *error);
        m_lock.unlock();
    }
    if (const auto bytes = error->encoded()) {
        m_defaults.setDataFromCrashHandler(QString::fromLatin1(lastErrorKey), *bytes);
        m_defaults.flushFromCrashHandler();
    }
    notifyChanged();
}
