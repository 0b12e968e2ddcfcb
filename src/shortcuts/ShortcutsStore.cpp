#include "shortcuts/ShortcutsStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

#include <syslog.h>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/diagnostics/DamagedStoredValue.h"
#include "foundation/AppIdentity.h"
#include "foundation/UserDefaults.h"
#include "shortcuts/ShortcutIconPreset.h"

namespace {
const char *moduleName = "快捷指令";

QString trimmed(const QString &text) { return text.trimmed(); }
} // namespace

ShortcutsStore::ShortcutsStore(UserDefaults &defaults, std::shared_ptr<ShortcutsCommandRunner> runner,
                               AppDiagnosticStore *diagnostics, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_runner(std::move(runner))
    , m_diagnostics(diagnostics)
{
    load();
}

ShortcutsStore::~ShortcutsStore() = default;

void ShortcutsStore::handOverRuns() { m_runner->handOver(); }

QString ShortcutsStore::shortcutsFolder()
{
    return QDir(AppIdentity::configDirectory()).filePath(QStringLiteral("shortcuts"));
}

void ShortcutsStore::load()
{
    const QString key = QString::fromLatin1(storageKey);
    if (!m_defaults.contains(key))
        return;
    const auto data = m_defaults.dataValue(key);
    auto decoded = data ? ShortcutSlotsCoding::decode(*data) : std::nullopt;
    if (!decoded) {
        // The slots start empty; the user learns why and where the stored
        // value was kept. Without a copy it is never written over.
        const QByteArray bytes = data ? *data : QJsonDocument::fromVariant(m_defaults.object(key)).toJson();
        if (DamagedStoredValue::keepAside(m_diagnostics ? *m_diagnostics : AppDiagnosticStore::shared(),
                                          QString::fromUtf8(moduleName), QStringLiteral("shortcuts"), bytes,
                                          QStringLiteral("已存的灵动岛席位"), QStringLiteral("两个席位从空开始"))
                .isEmpty())
            m_unreadableStoredValue = bytes;
        return;
    }
    while (decoded->size() < 2)
        decoded->append(std::nullopt);
    m_slots = decoded->mid(0, 2);
}

void ShortcutsStore::save()
{
    if (m_unreadableStoredValue) {
        if (ShortcutsDamagedCopy::keepAside(QStringLiteral("shortcuts"), *m_unreadableStoredValue).isEmpty()) {
            // Without a copy the unreadable value is never written over.
            showNotice(ShortcutsDamagedCopy::notSavedSummary() + QStringLiteral("。")
                       + ShortcutsDamagedCopy::notSavedDetail());
            record(ShortcutsDamagedCopy::notSavedSummary(), ShortcutsDamagedCopy::notSavedDetail());
            return;
        }
        m_unreadableStoredValue.reset();
    }
    m_defaults.setData(QString::fromLatin1(storageKey), ShortcutSlotsCoding::encode(m_slots));
}

void ShortcutsStore::setSlot(const std::optional<ShortcutItem> &item, int index)
{
    Q_ASSERT(index >= 0 && index < 2);
    if (index < 0 || index >= 2)
        return;
    m_slots[index] = item;
    save();
    Q_EMIT slotsChanged();
}

QList<ShortcutItem> ShortcutsStore::reconcileSlots(const QList<ShortcutItem> &listing)
{
    QList<ShortcutItem> missing;
    bool changed = false;
    for (auto &slot : m_slots) {
        if (!slot)
            continue;
        auto found = std::find_if(listing.cbegin(), listing.cend(),
                                  [&](const ShortcutItem &a) { return a.id == slot->id; });
        if (found == listing.cend()) {
            missing.append(*slot);
        } else if (found->name != slot->name) {
            slot = *found;
            changed = true;
        }
    }
    if (changed) {
        save();
        Q_EMIT slotsChanged();
    }
    return missing;
}

void ShortcutsStore::record(const QString &summary, const QString &detail)
{
    AppDiagnosticStore &store = m_diagnostics ? *m_diagnostics : AppDiagnosticStore::shared();
    store.record(QString::fromUtf8(moduleName), summary, detail, Scheduler::instance().wallClock());
}

void ShortcutsStore::run(const ShortcutItem &item)
{
    if (m_running.contains(item.id))
        return;
    m_running.insert(item.id);
    const QUuid id = item.id;
    const QString name = item.name;
    QPointer<ShortcutsStore> self(this);
    // Only a validated identifier reaches the tool. No time-out: the user
    // may work for hours in what the shortcut opened.
    m_runs.insert(id, m_runner->run({QStringLiteral("run"), ShortcutText::canonical(id)}, std::nullopt, this,
                                    [self, id, name](const ProcessResult &result) {
                                        if (!self)
                                            return;
                                        self->m_runs.remove(id);
                                        const bool stopped = self->m_stopping.remove(id);
                                        // Held, no longer stoppable.
                                        Q_EMIT self->runningShortcutIDsChanged();
                                        if (result.status != 0 && !stopped)
                                            self->reportRunFailure(id, name, result);
                                        Scheduler::instance().after(holdTime, self, [self, id] {
                                            if (self && self->m_running.remove(id))
                                                Q_EMIT self->runningShortcutIDsChanged();
                                        });
                                    }));
    Q_EMIT runningShortcutIDsChanged();
}

void ShortcutsStore::stop(const QUuid &id)
{
    const auto run = m_runs.constFind(id);
    if (run == m_runs.cend() || m_stopping.contains(id))
        return;
    m_stopping.insert(id);
    (*run)->cancel();
    Q_EMIT runningShortcutIDsChanged();
}

void ShortcutsStore::reportRunFailure(const QUuid &id, const QString &name, const ProcessResult &result)
{
    QString detail = trimmed(result.errorOutput);
    // Silent failures: 126 and 127 are what a program that cannot be
    // executed or found exits with; any other status is the shortcut's own.
    if (detail.isEmpty() && result.status > 0 && result.status != 126 && result.status != 127)
        detail = QStringLiteral("快捷指令运行失败（退出码 %1）。").arg(result.status);
    if (detail.isEmpty())
        detail = QStringLiteral("请确认该快捷指令仍存在并允许被执行。");
    const QString message = QStringLiteral("“") + name + QStringLiteral("”执行失败。") + detail;
    showNotice(message);
    record(QStringLiteral("执行“") + name + QStringLiteral("”失败"), detail);
    syslog(LOG_WARNING, "ShortcutsStore: failed to run shortcut '%s': %s", name.toUtf8().constData(),
           detail.toUtf8().constData());
    Q_EMIT runFailed(id, message);
}

void ShortcutsStore::showNotice(const QString &message)
{
    m_noticeDismissal.cancel();
    m_notice = ShortcutNotice{QUuid::createUuid(), message};
    Q_EMIT noticeChanged();
    m_noticeDismissal.set(Scheduler::instance().after(noticeLifetime, this, [this] {
        m_notice.reset();
        Q_EMIT noticeChanged();
    }));
}

std::shared_ptr<ShortcutsCommandRun>
ShortcutsStore::fetchAvailableShortcuts(QObject *context, std::function<void(ShortcutListResult)> completion)
{
    QPointer<ShortcutsStore> self(this);
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    return m_runner->run(
        {QStringLiteral("list"), QStringLiteral("--show-identifiers")}, listingTimeout, this,
        [self, guard, hadContext, completion = std::move(completion)](const ProcessResult &result) {
            ShortcutListResult outcome;
            if (result.status == 0) {
                outcome.items = ShortcutListing::parse(result.output);
            } else {
                outcome.errorMessage = trimmed(result.errorOutput);
                if (outcome.errorMessage.isEmpty())
                    outcome.errorMessage = QStringLiteral("无法读取快捷指令列表。");
                outcome.cancelled = result.status == -1
                                    && result.errorOutput == processInterruptionText(ProcessInterruption::cancelled);
                // A listing cancelled by its caller is no failure worth
                // keeping: it would replace a real one in the diagnostics.
                if (!outcome.cancelled && self) {
                    self->record(QStringLiteral("读取快捷指令文件夹失败"), outcome.errorMessage);
                    syslog(LOG_WARNING, "ShortcutsStore: failed to list shortcuts: %s",
                           outcome.errorMessage.toUtf8().constData());
                }
            }
            if (hadContext && !guard)
                return;
            if (completion)
                completion(outcome);
        });
}
