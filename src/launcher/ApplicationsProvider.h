#pragma once

#include "launcher/ApplicationIconLoader.h"
#include "launcher/ApplicationItem.h"
#include "launcher/ApplicationScan.h"
#include "launcher/ApplicationSizes.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "foundation/Scheduler.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// The launcher model: every installed application from its desktop entry,
// kept current while a page browses it, with the user's pins, hidden
// applications, dragged order and launch history on top.
//
// Scans run on background threads with copies of what they need; their
// results are applied on the main thread only while the generation they
// started with is current. While browsing, a watcher on every application
// folder marks changed folders for a rescan (0.7 s after the last change);
// when browsing starts again, folders whose contents changed meanwhile
// (compared by fingerprint) and folders whose scan was interrupted are
// rescanned, the others' items reused with their sizes. Icons are loaded
// apart, for the cells a view shows (`iconLoader()`); while browsing, the
// icon themes' folders are watched as well, and a change there (or a new
// application) makes the icons be looked up again. The folders are read by
// `ApplicationScan` and the sizes measured by `ApplicationSizes`.
class ApplicationsProvider final : public QObject {
    Q_OBJECT
public:
    static constexpr double watcherLatency = 0.7;
    static constexpr double launchIncrement = 1.0;
    static constexpr double searchLaunchIncrement = 1.5;
    static constexpr double halfLife = 604800;
    static constexpr double minimumLaunchGap = 60;
    static constexpr int maximumUsageRecords = 256;
    static constexpr double smallestSnapshotScore = 0.05;
    static constexpr double migratedScore = 0.25;

    // `directories` overrides the XDG application folders (tests).
    explicit ApplicationsProvider(QObject *parent = nullptr);
    ApplicationsProvider(const QStringList &directories, UserDefaults &defaults, QObject *parent = nullptr);
    ~ApplicationsProvider() override;

    // --- Published state ---
    const QList<ApplicationItem> &applications() const { return m_applications; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingSizes() const { return m_isLoadingSizes; }
    const QSet<QString> &pinnedApplicationIDs() const { return m_pinned; }
    const QSet<QString> &hiddenApplicationIdentities() const { return m_hidden; }
    const std::optional<QStringList> &customApplicationOrder() const { return m_customOrder; }
    const QHash<QString, ApplicationUsage> &usageByApplicationID() const { return m_usage; }
    bool hasLoadedPreferences() const { return m_hasLoadedPreferences; }
    bool isBrowsing() const { return m_isBrowsing; }
    // The folders and files watched while browsing (none otherwise).
    QStringList watchedPaths() const;
    const QStringList &directories() const { return m_directories; }
    ApplicationIconLoader &iconLoader() { return m_iconLoader; }

    // --- Browsing ---
    // Reads the stored preferences on the first call, then starts browsing.
    // A view that shares the provider passes itself as `client`: browsing
    // then goes on until the last such client stops (a client that is not
    // browsing stopping does nothing); without a client, stopping always
    // stops.
    void load(const QObject *client = nullptr);
    void stopBrowsing(const QObject *client = nullptr);
    void refreshPendingDirectories();
    void loadSizesIfNeeded();
    // The watcher's report (also callable by tests): `changedPaths` empty
    // asks for a rescan of every folder.
    void handleDirectoryChanges(const QStringList &changedPaths);
    const QSet<QString> &pendingDirectories() const { return m_pending; }
    const QSet<QString> &scanningDirectories() const { return m_scanning; }
    int loadGeneration() const { return m_refresh.generation; }
    // The icon themes changed: icons are looked up again.
    void handleIconThemeChange();
    // The icon-theme folders watched while browsing.
    const QSet<QString> &watchedIconFolders() const { return m_iconFolders; }

    // --- Preferences ---
    void togglePin(const ApplicationItem &item);
    void setHidden(bool hidden, const ApplicationItem &item);
    void reorderApplications(int from, int to, const QList<ApplicationItem> &visibleItems);
    void clearCustomOrder();
    QList<ApplicationItem> applyingCustomOrder(const QList<ApplicationItem> &items) const;
    void recordLaunch(const ApplicationItem &item, bool fromSearch);
    QHash<QString, double> usageScores(double now) const;
    // Replaces the published list (tests, and the refresh's end).
    void setApplications(const QList<ApplicationItem> &items);

    // The four orders of the applications page: whether `a` comes before
    // `b`. `scores` is the page's snapshot for the recent order.
    bool precedes(const ApplicationItem &a, const ApplicationItem &b, ApplicationSortOption option,
                  const QHash<QString, double> &scores) const;

    // --- Stored forms ---
    static QByteArray encodeUsage(const QHash<QString, ApplicationUsage> &usage);
    static std::optional<QHash<QString, ApplicationUsage>> decodeUsage(const QByteArray &data);

signals:
    void applicationsChanged();
    void isLoadingChanged();
    void isLoadingSizesChanged();
    void pinnedApplicationIDsChanged();
    void hiddenApplicationIdentitiesChanged();
    void customApplicationOrderChanged();

private:
    // One kind of work on a background thread: its result applies only
    // while the generation it started with is current.
    struct BackgroundRun {
        int generation = 0;
        bool running = false;
        std::shared_ptr<std::atomic_bool> cancelFlag;

        // Cancels the run in progress and starts the next generation.
        std::shared_ptr<std::atomic_bool> start();
        // Cancels the run in progress; a result still on its way is dropped.
        void cancel();
        void finish();
    };

    void cancelSizes();
    void loadPreferences();
    void loadCustomOrder();
    void saveCustomOrder();
    void loadUsage();
    void saveUsage();
    void startWatching();
    void stopWatching();
    void watchIconFolders();
    void onWatchedPathChanged(const QString &path);
    void setLoading(bool loading);
    void setLoadingSizes(bool loading);
    void applyRefresh(int generation, QHash<QString, QList<ApplicationCandidate>> index,
                      QList<ApplicationItem> items, QHash<QString, QByteArray> fingerprints);
    void applySizes(int generation, bool cancelled, QHash<QString, qint64> sizes);

    UserDefaults &m_defaults;
    QStringList m_directories;

    QList<ApplicationItem> m_applications;
    bool m_isLoading = false;
    bool m_isLoadingSizes = false;
    QSet<QString> m_pinned;
    QSet<QString> m_hidden;
    std::optional<QStringList> m_customOrder;
    QHash<QString, ApplicationUsage> m_usage;
    bool m_hasLoadedPreferences = false;

    QHash<QString, QList<ApplicationCandidate>> m_indexed;
    QHash<QString, QByteArray> m_fingerprints;
    QSet<QString> m_pending;
    QSet<QString> m_scanning;
    bool m_isBrowsing = false;
    QSet<const QObject *> m_browsingClients;
    bool m_hasBrowsed = false;
    BackgroundRun m_refresh;
    BackgroundRun m_sizing;

    ApplicationIconLoader m_iconLoader;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QSet<QString> m_iconFolders;
    QByteArray m_iconFingerprint; // the icon folders when browsing stopped
    QSet<QString> m_changedPaths;
    bool m_changeNeedsFullRescan = false;
    TaskSlot m_changeDelay;
};
