#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "findermenu/FinderAuthorizedFolder.h"
#include "findermenu/model/FinderMenuActionRequest.h"
#include "findermenu/model/FinderMenuModels.h"
#include "foundation/Scheduler.h"

class AlertPresenter;
class FinderFileOperations;
class PresentedAlert;
class QDBusMessage;
class UserDefaults;

// The notice the file-manager menu page shows after an action.
struct FinderActionNotice {
    QUuid id;
    QString message;
    bool isError = false;

    friend bool operator==(const FinderActionNotice &, const FinderActionNotice &) = default;
};

// What the store uses of the system; tests replace parts of it.
struct FinderMenuStoreEnvironment {
    // The bus the messages with the file manager's menu module travel on.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Whether the system has the menu module enabled: the module is in
    // Nautilus's extension folder and nautilus is installed.
    std::function<bool()> isExtensionEnabledInSystem;
    // Makes new files and answers the readable and writable tests.
    FinderFileOperations *fileOperations = nullptr;
    // Shows a new file selected in the file manager.
    std::function<void(const QString &path)> revealFile;
    // Starts a program detached in a working directory (never a shell).
    std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                       QString *error)>
        startDetached;
    // Asks for a folder (title, message, confirm button, start folder);
    // nothing when cancelled.
    std::function<std::optional<QString>(const QString &title, const QString &message, const QString &prompt,
                                         const QString &startDirectory)>
        chooseFolder;

    // Draws the menu's item icons into the icon theme the file manager
    // reads, before each broadcast of the preferences.
    std::function<void(const FinderMenuPreferences &preferences)> installMenuIcons;

    // Shows the failure alerts (null: none are shown).
    AlertPresenter *alerts = nullptr;

    static FinderMenuStoreEnvironment system();
};

// The application's file-manager menu store: the menu's preferences and the
// authorised folders (kept in the user defaults), the link with the menu
// module over the session bus, the requests it hands over, the notices the
// settings page shows and the file manager's restart. Main thread only.
class FinderMenuStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char *preferencesKey = "settings.finderMenu.preferences.v1";
    static constexpr const char *bookmarksKey = "settings.finderMenu.authorizedFolders.v1";
    static constexpr const char *diagnosticsModule = "文件管理器右键";
    static constexpr qsizetype maxTrackedRequestIDs = 64;
    static constexpr double noticeDuration = 4.5;
    static constexpr double pingTimeout = 0.45;
    static constexpr double relaunchDelay = 0.45;
    static constexpr double resendDelay = 0.40;
    // The longest a restart waits for the file manager to quit and come back.
    static constexpr double restartTimeout = 10;
    // The file manager's name on the session bus while it runs.
    static constexpr const char *fileManagerBusName = "org.gnome.Nautilus";
    // Its application's object path on the bus.
    static constexpr const char *fileManagerObjectPath = "/org/gnome/Nautilus";
    static constexpr const char *notAuthorizedMessage = "当前目录未在「目录访问授权」中启用，请先在设置中添加该目录。";
    // Requests from outside (the bus, the URLs) of one kind admitted per
    // second; the rest are dropped and counted in the diagnostics.
    static constexpr int maxRequestsPerSecond = 5;
    static constexpr double requestWindow = 1.0;
    // Configuration requests come in bursts (every module that loads asks):
    // the first is answered at once; those that come after an answer share
    // one more, sent once they have stopped for `syncQuietPeriod` seconds,
    // or `syncLongestWait` seconds after the previous answer at the latest.
    // Every answer goes to every module, so each request is answered.
    static constexpr double syncQuietPeriod = 0.25;
    static constexpr double syncLongestWait = 1.0;

    static FinderMenuStore &shared();
    explicit FinderMenuStore(UserDefaults &defaults, FinderMenuStoreEnvironment environment = FinderMenuStoreEnvironment::system(),
                             QObject *parent = nullptr);
    ~FinderMenuStore() override;

    // Published state.
    const FinderMenuPreferences &preferences() const { return m_preferences; }
    // Stores the value; an effective change is saved and sent to the menu.
    void setPreferences(const FinderMenuPreferences &preferences);
    const QList<FinderAuthorizedFolder> &authorizedFolders() const { return m_authorizedFolders; }
    bool isExtensionEnabledInSystem() const { return m_isExtensionEnabledInSystem; }
    bool isRestartingFinder() const { return m_isRestartingFinder; }
    const std::optional<FinderActionNotice> &lastNotice() const { return m_lastNotice; }
    bool isObserving() const { return m_isObserving; }
    // What the store uses of the system; tests replace parts of it.
    FinderMenuStoreEnvironment &environment() { return m_env; }

    // Listens to the menu module (once), checks its status and sends it the
    // preferences.
    void start();
    // Cancels the pending work and stops listening.
    void stop();
    // Sends the preferences, with the authorised folders' paths, to the menu.
    void broadcastPreferencesToExtension();

    // Extension status and restart.
    void refreshExtensionStatus();
    void markExtensionAliveFromIPC();
    void restartFinder();

    // Authorised folders.
    bool promptToAuthorizeFolder(const std::optional<QString> &initialDirectory, const QString &title,
                                 const std::optional<QString> &reason, const QString &promptButtonTitle);
    bool authorizeFolder(const QString &path);
    void removeAuthorizedFolder(const QUuid &id);
    // The authorised folders covering the request, deepest first per lookup
    // candidate, each once.
    QList<FinderAuthorizedFolder> matchingAuthorizedFolders(const FinderMenuActionRequest &request) const;

    // Actions. Ignored when the menu or the request's own action is off, or
    // the identifier was handled among the last 64.
    void handleIncomingActionRequest(const FinderMenuActionRequest &request);
    bool markRequestHandledIfNew(const QString &requestID);
    // Whether a request of `kind` from outside may go on: at most
    // `maxRequestsPerSecond` of a kind per window of `requestWindow` seconds
    // (the Scheduler's clock). A dropped one is counted; at the end of its
    // window the count goes to the diagnostics.
    bool admitOutsideRequest(FinderMenuActionRequest::Kind kind);
    // Requests of `kind` dropped since the store was made.
    int droppedRequestCount(FinderMenuActionRequest::Kind kind) const;

    // Template list editing.
    void setDescriptor(const FinderFileTypeDescriptor &descriptor, bool enabled);
    // The error text for the input field, or nothing on success.
    std::optional<QString> addCustomExtension(const QString &input);
    void removeCustomExtension(const QString &extension);
    void moveEnabledDescriptor(const QString &id, int by);
    void moveEnabledDescriptor(const QString &fromID, const QString &toID);
    void saveEnabledDescriptorOrder(const QStringList &ids);
    void resetTemplateOrder();

signals:
    void preferencesChanged();
    void authorizedFoldersChanged();
    void extensionEnabledChanged(bool enabled);
    void restartingFinderChanged(bool restarting);
    void lastNoticeChanged();
    void observingChanged(bool observing);
    // A request passed every check and is carried out in `directory` (the
    // target with every link resolved).
    void actionAccepted(const FinderMenuActionRequest &request, const QString &directory);
    // A new file was made (after its reveal and notice).
    void fileCreated(const QString &path);

private slots:
    void onExtensionAlive(const QDBusMessage &message);
    void onConfigSyncRequest(const QDBusMessage &message);
    void onActionRequest(const QDBusMessage &message);

private:
    void savePreferences();
    void saveAuthorizedFolders();
    void showNotice(const QString &message, bool isError);
    void setExtensionEnabled(bool enabled);
    void setRestarting(bool restarting);
    void sendSignal(const char *member, const QString &payload);
    // Ends the running restart's work (its quit command, watcher, timers).
    void endRestart();
    void failRestart(const QString &detail);

    enum class Readiness { writable, readable };
    // The first covering folder whose target is ready, as the canonical
    // target; else the not-authorised notice and nothing.
    std::optional<QString> readyTarget(const FinderMenuActionRequest &request, Readiness readiness);
    void executeNewFileAction(const FinderMenuActionRequest &request, const FinderFileTypeDescriptor &descriptor);
    void executeOpenTerminalAction(const FinderMenuActionRequest &request);
    void showFailureAlert(const QString &title, const QString &text);
    void reportDroppedRequests(FinderMenuActionRequest::Kind kind);
    // Sends the answer the configuration requests wait for, or ends the
    // burst when none came since the last one.
    void answerSyncRequests();
    void scheduleSyncCheck(double delay);

    UserDefaults &m_defaults;
    FinderMenuStoreEnvironment m_env;
    FinderMenuPreferences m_preferences;
    QList<FinderAuthorizedFolder> m_authorizedFolders;
    bool m_isExtensionEnabledInSystem = false;
    bool m_isRestartingFinder = false;
    std::optional<FinderActionNotice> m_lastNotice;
    bool m_isInitializing = true;
    bool m_isObserving = false;
    QStringList m_handledRequestIDs;
    // One failure alert at a time: later failures join it as a count.
    struct FailureAlert {
        bool isShown = false;
        QString title;
        QString text;
        int laterFailures = 0;
        std::shared_ptr<PresentedAlert> handle;
    };
    FailureAlert m_failureAlert;
    quint64 m_failureAlertGeneration = 0;
    // Per kind (new file, terminal): the window's start and what it admitted
    // and dropped.
    struct RequestWindow {
        double start = -1;
        int admitted = 0;
        int dropped = 0;
        int droppedTotal = 0;
        TaskSlot reportTask;
    };
    RequestWindow m_requestWindows[2];
    // The configuration requests of the current burst.
    struct SyncBurst {
        // A request came after the last broadcast.
        bool pending = false;
        // Work queued for the next turn: the sign of life, and the answer
        // when no burst runs.
        bool turnQueued = false;
        double lastRequest = 0;
        double lastBroadcast = 0;
        // Pending while a burst lasts: its next check.
        TaskSlot check;
    };
    SyncBurst m_sync;
    TaskSlot m_noticeDismissTask;
    TaskSlot m_restartTask;
    TaskSlot m_restartDeadline;
    // Owns the running restart's bus watcher and quit command.
    QObject *m_restartRun = nullptr;
    TaskSlot m_pingTimeoutTask;
    quint64 m_pingGeneration = 0;
    quint64 m_restartGeneration = 0;
};
