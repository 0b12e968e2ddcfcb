/*
 * Keeps the menu's preferences and authorised folders in memory, loads them from the user
 * defaults, and exchanges one-string D-Bus signals with the menu module. A changed preference is
 * saved, then broadcast together with the folder paths. Incoming signals are checked in their
 * slots and acted on in a later Scheduler turn; action requests must also pass a per-kind rate
 * limit, and configuration requests are merged into shared answers. start() connects the slots
 * before its first broadcast, and stop() cancels timers before it disconnects. Intervals are
 * measured on the Scheduler's clock.
 */
#include "findermenu/FinderMenuStore.h"

#include <QDBusMessage>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <memory>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "findermenu/FinderFileTemplateBuilder.h"
#include "findermenu/FinderMenuIconFactory.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "findermenu/model/FinderNativePath.h"
#include "foundation/UserDefaults.h"
#include "platform/AlertPresenter.h"
#include "platform/DetachedProcess.h"
#include "platform/FileManagerReveal.h"
#include "shelf/FileDataLocationAuthorizer.h"

namespace {

const char *const moduleFileName = "libtarrowin-nautilus.so";

// Blocks in a modal dialog, whose event loop keeps running other work of the application, so the
// caller's state may have changed on return. Cancelling, a missing chooser and an empty selection
// all give nothing. The path is returned by value and outlives the dialog.
std::optional<QString> chooseFolderWithDialog(const QString &title, const QString &message, const QString &prompt,
                                              const QString &startDirectory)
{
    FileDataLocationAuthorizer::PanelSettings settings;
    settings.title = title;
    settings.message = message;
    settings.prompt = prompt;
    settings.canCreateDirectories = false;
    settings.initialDirectory = startDirectory;
    std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(settings, true));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const auto *chooser =
        dialog->findChild<QFileDialog *>(QLatin1String(FileDataLocationAuthorizer::chooserObjectName));
    if (!chooser || chooser->selectedFiles().isEmpty())
        return std::nullopt;
    return chooser->selectedFiles().first();
}

} // namespace

FinderMenuStoreEnvironment FinderMenuStoreEnvironment::system()
{
    // The bus keeps its default, the session bus, and `alerts` stays null: until a presenter is
    // set through environment(), showFailureAlert() shows nothing.
    FinderMenuStoreEnvironment env;
    env.isExtensionEnabledInSystem = [] {
        // The folder macro is joined to "/" by literal concatenation, so it must be defined as a
        // string literal at build time.
        const QString module = QStringLiteral(TARROWIN_NAUTILUS_EXTENSION_DIR "/") + QLatin1String(moduleFileName);
        return QFileInfo::exists(module) && !QStandardPaths::findExecutable(QStringLiteral("nautilus")).isEmpty();
    };
    env.fileOperations = &FinderFileOperations::system();
    env.revealFile = [](const QString &path) {
        // A name that is not valid UTF-8 would not survive as ordinary text, so such a path goes
        // to the file manager as its native bytes.
        if (FinderNativePath::hasRawBytes(path))
            FileManagerReveal::showNativeItem(FinderNativePath::toNative(path));
        else
            FileManagerReveal::showItem(path);
    };
    // An absolute program path is used as given; a bare name is looked up in PATH, and a failed
    // lookup returns false before anything starts. `error` may be null.
    env.startDetached = [](const QString &program, const QStringList &arguments, const QString &workingDirectory,
                           QString *error) {
        // The folder by its bytes: its name need not be UTF-8.
        const QString path = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            if (error)
                *error = QStringLiteral("找不到程序“") + program + QStringLiteral("”");
            return false;
        }
        return DetachedProcess::start(path, arguments, FinderNativePath::toNative(workingDirectory), error);
    };
    env.chooseFolder = chooseFolderWithDialog;
    env.installMenuIcons = [](const FinderMenuPreferences &preferences) {
        FinderMenuIconFactory::installIcons(preferences, FinderMenuIconFactory::userHicolorDirectory());
    };
    return env;
}

FinderMenuStore &FinderMenuStore::shared()
{
    // Made on first use and never deleted, so the destructor, and the stop() in it, does not run
    // for this instance.
    static FinderMenuStore *store = new FinderMenuStore(UserDefaults::standard());
    return *store;
}

FinderMenuStore::FinderMenuStore(UserDefaults &defaults, FinderMenuStoreEnvironment environment, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_env(std::move(environment))
{
    if (!m_env.fileOperations)
        m_env.fileOperations = &FinderFileOperations::system();
    // Missing or unreadable data leaves the default preferences in place. The members are assigned
    // directly, so loading emits no signal and writes nothing back.
    if (const std::optional<QByteArray> data = defaults.dataValue(QLatin1String(preferencesKey))) {
        if (const std::optional<FinderMenuPreferences> stored = FinderMenuPreferences::fromJson(*data))
            m_preferences = *stored;
    }
    if (const std::optional<QByteArray> data = defaults.dataValue(QLatin1String(bookmarksKey))) {
        if (const auto folders = FinderAuthorizedFolder::listFromJson(*data))
            m_authorizedFolders = *folders;
    }
    m_isInitializing = false;
    refreshExtensionStatus();
}

FinderMenuStore::~FinderMenuStore()
{
    stop();
}

// An equal value does nothing, which also ends loops between a view and the store. The member is
// replaced before the signal, so listeners read the new value. Saving and broadcasting use the
// member, not the argument: if a listener sets another value meanwhile, the newest one is what
// gets saved and sent last.
void FinderMenuStore::setPreferences(const FinderMenuPreferences &preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    emit preferencesChanged();
    if (m_isInitializing)
        return;
    savePreferences();
    broadcastPreferencesToExtension();
}

void FinderMenuStore::savePreferences()
{
    m_defaults.setData(QLatin1String(preferencesKey), m_preferences.toJson());
}

// Only writes the list; the menu learns of changed folders through
// broadcastPreferencesToExtension().
void FinderMenuStore::saveAuthorizedFolders()
{
    m_defaults.setData(QLatin1String(bookmarksKey), FinderAuthorizedFolder::listToJson(m_authorizedFolders));
}

// A D-Bus signal has no reply, and the result of the send is not used: a module that is not
// listening at that moment misses it and has to ask for the configuration later.
void FinderMenuStore::sendSignal(const char *member, const QString &payload)
{
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(FinderMenuIPC::objectPath),
                                                     QLatin1String(FinderMenuIPC::interfaceName),
                                                     QLatin1String(member));
    signal << payload;
    m_env.bus.send(signal);
}

void FinderMenuStore::broadcastPreferencesToExtension()
{
    // The folder paths go into a copy, so they are not added to the stored preferences. Clearing
    // first keeps an old list in the preferences from being sent along with the current one.
    FinderMenuPreferences copy = m_preferences;
    copy.authorizedFolderPaths.clear();
    for (const FinderAuthorizedFolder &folder : std::as_const(m_authorizedFolders))
        copy.authorizedFolderPaths.append(folder.path);
    // Icons are installed before the signal goes out, so they are in place when a module rebuilds
    // its menu from the new configuration.
    if (m_env.installMenuIcons)
        m_env.installMenuIcons(copy);
    sendSignal(FinderMenuIPC::configDidChange, FinderMenuIPC::encodePayload(copy.toJson()));
    // Every module hears it: the requests so far are answered.
    m_sync.pending = false;
    m_sync.lastBroadcast = Scheduler::instance().now();
}

// A repeated call does not connect again, but it does refresh the status and broadcast again.
void FinderMenuStore::start()
{
    if (!m_isObserving) {
        const QString path = QLatin1String(FinderMenuIPC::objectPath);
        const QString interface = QLatin1String(FinderMenuIPC::interfaceName);
        // The empty service name accepts any sender; path, interface and member select the signal.
        // The SLOT text is matched at run time, so renaming a slot or changing its parameter
        // breaks the link without a compile error.
        m_env.bus.connect(QString(), path, interface, QLatin1String(FinderMenuIPC::extensionAlive), this,
                          SLOT(onExtensionAlive(QDBusMessage)));
        m_env.bus.connect(QString(), path, interface, QLatin1String(FinderMenuIPC::configSyncRequest), this,
                          SLOT(onConfigSyncRequest(QDBusMessage)));
        m_env.bus.connect(QString(), path, interface, QLatin1String(FinderMenuIPC::actionRequest), this,
                          SLOT(onActionRequest(QDBusMessage)));
        m_isObserving = true;
        emit observingChanged(true);
    }
    refreshExtensionStatus();
    // Modules that are already loaded get the current preferences without asking. The slots are
    // connected by now, so an answer is not missed.
    broadcastPreferencesToExtension();
}

// May be called repeatedly and before start(): the pending work is cancelled either way, and only
// the disconnecting is skipped when nothing is connected.
void FinderMenuStore::stop()
{
    m_noticeDismissTask.cancel();
    endRestart();
    m_pingTimeoutTask.cancel();
    m_sync.check.cancel();
    m_sync.pending = false;
    if (m_isRestartingFinder) {
        // A restart waiting for its process or a timer ends here.
        ++m_restartGeneration;
        setRestarting(false);
    }
    if (!m_isObserving)
        return;
    const QString path = QLatin1String(FinderMenuIPC::objectPath);
    const QString interface = QLatin1String(FinderMenuIPC::interfaceName);
    m_env.bus.disconnect(QString(), path, interface, QLatin1String(FinderMenuIPC::configSyncRequest), this,
                         SLOT(onConfigSyncRequest(QDBusMessage)));
    m_env.bus.disconnect(QString(), path, interface, QLatin1String(FinderMenuIPC::actionRequest), this,
                         SLOT(onActionRequest(QDBusMessage)));
    m_env.bus.disconnect(QString(), path, interface, QLatin1String(FinderMenuIPC::extensionAlive), this,
                         SLOT(onExtensionAlive(QDBusMessage)));
    m_isObserving = false;
    emit observingChanged(false);
}

namespace {
// Every message carries exactly one string; anything else is ignored.
std::optional<QString> singleString(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The size test keeps first() off an empty list. The exact type test matters because
    // toString() would also convert a number.
    if (arguments.size() != 1 || arguments.first().metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return arguments.first().toString();
}
} // namespace

// The string's content is ignored; a well-formed message is itself the sign of life.
void FinderMenuStore::onExtensionAlive(const QDBusMessage &message)
{
    if (!singleString(message))
        return;
    Scheduler::instance().nextTurn(this, [this] { markExtensionAliveFromIPC(); });
}

void FinderMenuStore::onConfigSyncRequest(const QDBusMessage &message)
{
    if (!singleString(message))
        return;
    // Recorded for each request, even when a turn is already queued, so the quiet period counts
    // from the latest one.
    m_sync.pending = true;
    m_sync.lastRequest = Scheduler::instance().now();
    // One piece of work per turn however many requests came in it.
    if (m_sync.turnQueued)
        return;
    m_sync.turnQueued = true;
    Scheduler::instance().nextTurn(this, [this] {
        m_sync.turnQueued = false;
        // stop() may have run since the turn was queued. The flag is lowered before this test, so
        // requests after a new start() can queue again.
        if (!m_isObserving)
            return;
        markExtensionAliveFromIPC();
        // The first request of a burst: answered at once.
        if (!m_sync.check.isPending() && m_sync.pending) {
            // Skipped while a check is pending, since answerSyncRequests() then replies, and when
            // another broadcast has already answered the request.
            broadcastPreferencesToExtension();
            scheduleSyncCheck(syncQuietPeriod);
        }
    });
}

// The slot also marks a running burst: onConfigSyncRequest() answers at once only while no check
// is pending.
void FinderMenuStore::scheduleSyncCheck(double delay)
{
    m_sync.check.set(Scheduler::instance().after(delay, this, [this] { answerSyncRequests(); }));
}

// Example: requests at 0, 0.1 and 0.2 s. The first is answered at 0 and a check set for 0.25.
// There the quiet time is just 0.05, so the next check comes 0.20 later, at 0.45, and answers the
// other two. The check at 0.70 finds nothing pending and ends the burst.
void FinderMenuStore::answerSyncRequests()
{
    if (!m_sync.pending)
        return; // quiet since the last answer: the burst is over
    const double now = Scheduler::instance().now();
    const double quietFor = now - m_sync.lastRequest;
    const double sinceAnswer = now - m_sync.lastBroadcast;
    // (A millisecond's slack: a clock's rounding never re-arms for nothing.)
    constexpr double slack = 0.001;
    if (quietFor >= syncQuietPeriod - slack || sinceAnswer >= syncLongestWait - slack) {
        broadcastPreferencesToExtension();
        scheduleSyncCheck(syncQuietPeriod);
        return;
    }
    // Wakes at whichever limit comes first. Both differences exceed the slack here, so the delay
    // is positive.
    scheduleSyncCheck(std::min(syncQuietPeriod - quietFor, syncLongestWait - sinceAnswer));
}

// Malformed payloads are discarded before the rate limit and do not use up its allowance.
void FinderMenuStore::onActionRequest(const QDBusMessage &message)
{
    const std::optional<QString> payload = singleString(message);
    if (!payload)
        return;
    const std::optional<FinderMenuActionRequest> request = FinderMenuIPC::decodePayload(*payload);
    if (!request)
        return;
    // A burst is cut here, before any work is queued for it.
    if (!admitOutsideRequest(request->kind))
        return;
    Scheduler::instance().nextTurn(this, [this, request = *request] {
        markExtensionAliveFromIPC();
        handleIncomingActionRequest(request);
    });
}

void FinderMenuStore::showNotice(const QString &message, bool isError)
{
    // The old timer must go first, or it would clear the new notice early: with notices at 0 and 3
    // s, the second stays until 7.5 s. The fresh identifier makes a repeated text count as a new
    // notice.
    m_noticeDismissTask.cancel();
    m_lastNotice = FinderActionNotice{QUuid::createUuid(), message, isError};
    emit lastNoticeChanged();
    m_noticeDismissTask.set(Scheduler::instance().after(noticeDuration, this, [this] {
        m_lastNotice.reset();
        emit lastNoticeChanged();
    }));
}

namespace {
AlertContent finderFailureAlertContent(const QString &title, const QString &text, int laterFailures)
{
    AlertContent alert;
    alert.messageText = title;
    alert.informativeText = text;
    if (laterFailures > 0)
        alert.informativeText += QStringLiteral("\n\n另有 %1 个请求失败。").arg(laterFailures);
    alert.buttonTitle = QStringLiteral("知道了");
    alert.style = AlertContent::Style::warning;
    return alert;
}
} // namespace

void FinderMenuStore::showFailureAlert(const QString &title, const QString &text)
{
    // While the alert is up, a failure only adds to its count: no second
    // alert, and none runs inside another.
    if (m_failureAlert.isShown) {
        // Counted even without a handle, which is the case while present() is still running.
        ++m_failureAlert.laterFailures;
        if (m_failureAlert.handle)
            m_failureAlert.handle->setContent(
                finderFailureAlertContent(m_failureAlert.title, m_failureAlert.text, m_failureAlert.laterFailures));
        return;
    }
    if (!m_env.alerts)
        return;
    // Generation and state are set before present(), because a failure or the closing callback may
    // arrive during that call. The callback resets the state only for its own generation, so a
    // late one cannot clear a newer alert.
    const quint64 generation = ++m_failureAlertGeneration;
    m_failureAlert = FailureAlert{true, title, text, 0, nullptr};
    QPointer<FinderMenuStore> self(this);
    std::shared_ptr<PresentedAlert> handle =
        m_env.alerts->present(finderFailureAlertContent(title, text, 0), [self, generation] {
            if (self && self->m_failureAlertGeneration == generation)
                self->m_failureAlert = FailureAlert{};
        });
    // If the alert was closed, or replaced by a newer one, inside present(), its handle is not
    // kept.
    if (m_failureAlert.isShown && m_failureAlertGeneration == generation)
        m_failureAlert.handle = std::move(handle);
}

// A window opens with the first request after the previous one has run out. Example: it opens at
// 10.0 and admits five; a sixth at 10.3 is dropped and sets the report for 0.7 s later; a request
// at 11.0 opens a new window.
bool FinderMenuStore::admitOutsideRequest(FinderMenuActionRequest::Kind kind)
{
    RequestWindow &window = m_requestWindows[kind == FinderMenuActionRequest::Kind::newFile ? 0 : 1];
    const double now = Scheduler::instance().now();
    // (A clock behind the window's start is a new clock: a new window.)
    if (window.start < 0 || now < window.start || now - window.start >= requestWindow) {
        // The new window can open before the report's timer has run; reporting here keeps the two
        // windows' counts apart.
        if (window.dropped > 0)
            reportDroppedRequests(kind);
        window.start = now;
        window.admitted = 0;
    }
    if (window.admitted < maxRequestsPerSecond) {
        ++window.admitted;
        return true;
    }
    // Only the window's first drop sets the timer; later ones just raise the count it will report.
    if (window.dropped++ == 0) {
        window.reportTask.set(Scheduler::instance().after(window.start + requestWindow - now, this,
                                                          [this, kind] { reportDroppedRequests(kind); }));
    }
    ++window.droppedTotal;
    return false;
}

int FinderMenuStore::droppedRequestCount(FinderMenuActionRequest::Kind kind) const
{
    return m_requestWindows[kind == FinderMenuActionRequest::Kind::newFile ? 0 : 1].droppedTotal;
}

// Reached from the timer or from the next window's first request. Whichever comes first cancels
// the timer and zeroes the count, so the same drops are not recorded twice. `droppedTotal` is left
// alone for droppedRequestCount().
void FinderMenuStore::reportDroppedRequests(FinderMenuActionRequest::Kind kind)
{
    RequestWindow &window = m_requestWindows[kind == FinderMenuActionRequest::Kind::newFile ? 0 : 1];
    window.reportTask.cancel();
    if (window.dropped == 0)
        return;
    const QString name =
        kind == FinderMenuActionRequest::Kind::newFile ? QStringLiteral("新建文件") : QStringLiteral("在终端中打开");
    AppDiagnosticStore::shared().record(
        QString::fromUtf8(diagnosticsModule), QStringLiteral("请求过于频繁"),
        QStringLiteral("1 秒内的“%1”请求超过 %2 个，已忽略 %3 个。").arg(name).arg(maxRequestsPerSecond).arg(window.dropped),
        Scheduler::instance().wallClock());
    window.dropped = 0;
}

// Signals only a real change, after the member is set, so repeated status checks do not make
// listeners refresh.
void FinderMenuStore::setExtensionEnabled(bool enabled)
{
    if (m_isExtensionEnabledInSystem == enabled)
        return;
    m_isExtensionEnabledInSystem = enabled;
    emit extensionEnabledChanged(enabled);
}

void FinderMenuStore::setRestarting(bool restarting)
{
    if (m_isRestartingFinder == restarting)
        return;
    m_isRestartingFinder = restarting;
    emit restartingFinderChanged(restarting);
}
