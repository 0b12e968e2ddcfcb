#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "foundation/Scheduler.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"
#include "shortcuts/ShortcutRunRecords.h"
#include "shortcuts/ShortcutsCommandRunner.h"

class AppDiagnosticStore;
class UserDefaults;

// A listing's outcome: the records in the tool's order, or the text to show.
struct ShortcutListResult {
    std::optional<QList<ShortcutItem>> items;
    QString errorMessage;
    bool cancelled = false;
    bool ok() const { return items.has_value(); }
};

// The two island slots (stored under "settings.shortcuts"), the shortcuts
// that are running and the current failure notice. Lists and runs
// shortcuts through the shortcuts tool. The application keeps one, shared
// by the island's card and the settings page. Main thread only.
class ShortcutsStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *storageKey = "settings.shortcuts";
    static constexpr double holdTime = 0.5;
    // How long a notice shows, unless a newer one replaces it first.
    static constexpr double noticeLifetime = 3.6;
    static constexpr double listingTimeout = 8;

    ShortcutsStore(UserDefaults &defaults, std::shared_ptr<ShortcutsCommandRunner> runner,
                   AppDiagnosticStore *diagnostics = nullptr, QObject *parent = nullptr);
    ~ShortcutsStore() override;

    // $XDG_CONFIG_HOME/com.personal.Tarrowin/shortcuts
    static QString shortcutsFolder();

    const QList<std::optional<ShortcutItem>> &islandSlots() const { return m_slots; }
    const QSet<QUuid> &runningShortcutIDs() const { return m_running; }
    const std::optional<ShortcutNotice> &notice() const { return m_notice; }
    ShortcutsCommandRunner &runner() { return *m_runner; }
    // Posted when the icon choices of these shortcuts were saved.
    ShortcutIconPresetCenter &iconPresetChanges() { return m_iconPresetChanges; }

    // Starts the shortcut unless it is running or in its hold time. A run
    // lasts as long as the shortcut does (a script may keep an editor or a
    // browser open for hours): only `stop` ends it.
    void run(const ShortcutItem &item);
    // Stops a running shortcut (its process group is ended); no failure
    // notice.
    void stop(const QUuid &id);
    // For quitting: the running shortcuts, and what they started, are left
    // running; their relays read their outputs on (a shortcut the user
    // stopped still ends). See `ShortcutsCommandRunner::handOver`.
    void handOverRuns();
    // At the start: takes up the runs an earlier instance left running (a
    // quit, a crash, `kill -9`), as recorded in `ShortcutRunRecords`. They
    // show as running and stop as this instance's runs do (their group
    // asked, then forced after `ShortcutsCommandRunner::terminationGrace`);
    // their end is noticed (a pidfd) and held as any run's, without a
    // notice: how they ended is not known here. The records are read off
    // the main thread; `adoptedRuns` is emitted once they are in. A run
    // asked for meanwhile waits for them, so a run left running is never
    // started a second time.
    void adoptRunsLeftRunning();
    // The shortcut's tool is running (not only held after its end) and no
    // stop was asked for.
    bool isStoppable(const QUuid &id) const
    {
        return (m_runs.contains(id) || m_adopted.contains(id)) && !m_stopping.contains(id);
    }
    // Lists the shortcuts (8 s limit). A failure other than a cancellation
    // is recorded in the diagnostics and the system log.
    std::shared_ptr<ShortcutsCommandRun> fetchAvailableShortcuts(QObject *context,
                                                                 std::function<void(ShortcutListResult)> completion);
    // Renamed slots take the listed record (one save); returns the pinned
    // shortcuts the listing lacks.
    QList<ShortcutItem> reconcileSlots(const QList<ShortcutItem> &listing);
    void setSlot(const std::optional<ShortcutItem> &item, int index);

Q_SIGNALS:
    void slotsChanged();
    void runningShortcutIDsChanged();
    void noticeChanged();
    // A run failed; `message` is the notice it shows.
    void runFailed(const QUuid &id, const QString &message);
    // The runs an earlier instance left running are taken up (`ids`, maybe
    // none).
    void adoptedRuns(const QList<QUuid> &ids);

private:
    void load();
    void save();
    void showNotice(const QString &message);
    void reportRunFailure(const QUuid &id, const QString &name, const ProcessResult &result);
    void record(const QString &summary, const QString &detail);
    struct AdoptedRun;
    void adopt(const RecordedRun &run);
    void adoptedRunEnded(const QUuid &id);
    void lookForAdoptedEnd(const QUuid &id);
    void stopAdopted(const QUuid &id);

    UserDefaults &m_defaults;
    std::shared_ptr<ShortcutsCommandRunner> m_runner;
    AppDiagnosticStore *m_diagnostics;
    QList<std::optional<ShortcutItem>> m_slots{std::nullopt, std::nullopt};
    QSet<QUuid> m_running;
    QHash<QUuid, std::shared_ptr<ShortcutsCommandRun>> m_runs;
    QSet<QUuid> m_stopping;
    // Runs an earlier instance left running.
    QHash<QUuid, std::shared_ptr<AdoptedRun>> m_adopted;
    // While the records are read: the runs asked for meanwhile.
    bool m_readingRecords = false;
    QList<ShortcutItem> m_runsAfterRecords;
    std::optional<ShortcutNotice> m_notice;
    TaskSlot m_noticeDismissal;
    // A stored value that did not read and could not be copied aside when
    // it was loaded: copied aside before the first save, or never replaced.
    std::optional<QByteArray> m_unreadableStoredValue;
    ShortcutIconPresetCenter m_iconPresetChanges;
};
