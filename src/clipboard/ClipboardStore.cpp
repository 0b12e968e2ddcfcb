#include "clipboard/ClipboardStore.h"

#include <QGuiApplication>

#include "clipboard/ClipboardCopyBack.h"
#include "clipboard/ClipboardHistoryFiles.h"
#include "clipboard/ClipboardImagePipeline.h"
#include "clipboard/ClipboardThumbnails.h"
#include "clipboard/ClipboardWorkQueue.h"
#include "foundation/UserDefaults.h"
#include "platform/FrontApplicationSource.h"
#include "platform/SleepMonitor.h"
#include "platform/SystemClipboard.h"
#include "platform/WindowManagerObserver.h"


ClipboardStore::ClipboardStore(const QString &storageDirectory, UserDefaults &defaults, Services services,
                               QObject *parent)
    : QObject(parent),
      m_services(services),
      m_defaults(defaults),
      m_storageDirectory(storageDirectory),
      m_createdAt(QDateTime::currentDateTimeUtc()),
      m_revisionGate(std::make_shared<ClipboardRevisionGate>()),
      m_persistenceQueue(std::make_unique<ClipboardWorkQueue>("clip-persist")),
      m_imagePipeline(std::make_unique<ClipboardImagePipeline>())
{
    Q_ASSERT(m_services.clipboard);
    m_thumbnails = std::make_unique<ClipboardThumbnails>(imagesDirectory());
    m_lastActivityTime = Scheduler::instance().now();
    m_lastObservedChangeCount = m_services.clipboard->changeCount();
    m_settledChangeCount = m_lastObservedChangeCount;
    m_preferences = ClipboardPreferences::read(m_defaults);
    m_isInitializing = false;
    loadHistoryFromDisk();
    connect(m_services.clipboard, &SystemClipboard::changed, this, [this] {
        if (!m_isMonitoring || m_isSleeping)
            return;
        m_changeReportTask.set(Scheduler::instance().nextTurn(this, [this] { pollClipboardIfChanged(); }));
    });
}

ClipboardStore::~ClipboardStore()
{
    cancelCaptureReads();
    m_pollTask.cancel();
    m_changeReportTask.cancel();
    m_busyOwnerRetryTask.cancel();
    m_persistTask.cancel();
    m_thumbnails->cancelAll();
    removeLifecycleObservers();
    m_imagePipeline.reset();
    m_persistenceQueue.reset(); // runs the jobs already queued
    if (m_activeLazyData)
        m_activeLazyData->detachFromStore();
}

QString ClipboardStore::historyFilePath() const
{
    return m_storageDirectory.isEmpty() ? QString()
                                        : m_storageDirectory + QLatin1Char('/') + ClipboardHistoryFiles::historyFileName;
}

QString ClipboardStore::imagesDirectory() const
{
    return m_storageDirectory.isEmpty() ? QString()
                                        : m_storageDirectory + QLatin1Char('/') + ClipboardHistoryFiles::imagesFolderName;
}

QString ClipboardStore::representationsDirectory() const
{
    return m_storageDirectory.isEmpty()
               ? QString()
               : m_storageDirectory + QLatin1Char('/') + ClipboardHistoryFiles::representationsFolderName;
}

// ---- preferences ----

void ClipboardStore::setPreferences(const ClipboardPreferences &preferences)
{
    if (m_isInitializing) {
        m_preferences = preferences;
        return;
    }
    if (preferences == m_preferences)
        return;
    const ClipboardPreferences normalized = preferences.normalized();
    if (normalized == m_preferences)
        return;
    const ClipboardPreferences old = m_preferences;
    m_preferences = normalized;
    m_defaults.setData(ClipboardPreferences::defaultsKey, m_preferences.toJson());
    emit preferencesChanged();
    applyPreferencesChange(old, m_preferences);
}

void ClipboardStore::applyPreferencesChange(const ClipboardPreferences &from, const ClipboardPreferences &to)
{
    if (from.isEnabled != to.isEnabled) {
        if (m_preferences.isEnabled)
            start();
        else
            stop();
    }
    if (to.maxHistoryCount < from.maxHistoryCount) {
        trimToMaxCount();
        emit itemsChanged();
        schedulePersist();
    }
    if ((from.isEnabled != to.isEnabled || !(from.hotKey == to.hotKey)) && onHotKeyPreferencesChanged)
        onHotKeyPreferencesChanged(m_preferences);
}

// ---- lifecycle ----

void ClipboardStore::setMonitoring(bool monitoring)
{
    if (monitoring == m_isMonitoring)
        return;
    m_isMonitoring = monitoring;
    emit monitoringChanged(monitoring);
}

void ClipboardStore::start()
{
    if (!m_preferences.isEnabled) {
        stop();
        return;
    }
    if (m_isMonitoring)
        return;
    m_isSleeping = false;
    // The windows print ages: their formatter is made before they first show.
    ClipboardRelativeAge::prepare();
    setMonitoring(true);
    m_lastObservedChangeCount = m_services.clipboard->changeCount();
    m_settledChangeCount = m_lastObservedChangeCount;
    m_lastActivityTime = Scheduler::instance().now();
    installLifecycleObservers();
    scheduleNextAdaptivePoll();
}

void ClipboardStore::stop()
{
    setMonitoring(false);
    m_pollTask.cancel();
    m_changeReportTask.cancel();
    m_busyOwnerRetryTask.cancel();
    removeLifecycleObservers();
    cancelCaptureReads();
    m_imagePipeline->cancelAll();
}

void ClipboardStore::shutdown()
{
    stop();
    m_thumbnails->cancelAll();
    if (m_activeLazyData && m_lastOwnedChangeCount == m_services.clipboard->changeCount()) {
        QMimeData *full = m_activeLazyData->materialized();
        if (full) {
            m_activeLazyData->detachFromStore();
            m_services.clipboard->setMimeData(full);
        }
    }
    releaseOwnership();
    m_persistTask.cancel();
    if (m_hasDirtyHistory)
        enqueueHistoryWrite();
    flushDeferredAssetDeletions();
    m_persistenceQueue->waitUntilDone();
    // The last write failed (whether or not it has reported back yet): it is
    // tried once more before the process ends.
    if (const quint64 failed = m_failedRevision->load(); failed != 0 && m_revisionGate->isLatest(failed)) {
        enqueueHistoryWrite();
        m_persistenceQueue->waitUntilDone();
    }
    emit didShutDown();
}

void ClipboardStore::installLifecycleObservers()
{
    removeLifecycleObservers();
    const auto trigger = [this] {
        Scheduler::instance().nextTurn(this, [this] { handleActivityTrigger(); });
    };
    if (m_services.windowManager)
        m_observers << connect(m_services.windowManager, &WindowManagerObserver::activeApplicationChanged, this, trigger);
    if (m_services.sleepMonitor) {
        m_observers << connect(m_services.sleepMonitor, &SleepMonitor::willSleep, this, [this] {
            m_isSleeping = true;
            m_pollTask.cancel();
            m_changeReportTask.cancel();
        });
        m_observers << connect(m_services.sleepMonitor, &SleepMonitor::didWake, this, [this] {
            Scheduler::instance().nextTurn(this, [this] {
                if (!m_isMonitoring)
                    return;
                m_isSleeping = false;
                handleActivityTrigger();
            });
        });
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_observers << connect(app, &QGuiApplication::applicationStateChanged, this,
                               [trigger](Qt::ApplicationState state) {
                                   if (state == Qt::ApplicationActive)
                                       trigger();
                               });
    }
}

void ClipboardStore::removeLifecycleObservers()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
}

void ClipboardStore::handleActivityTrigger()
{
    if (!m_isMonitoring || m_isSleeping || !m_preferences.isEnabled)
        return;
    m_lastActivityTime = Scheduler::instance().now();
    pollClipboardIfChanged();
    scheduleNextAdaptivePoll();
}

double ClipboardStore::pollInterval(double idleSeconds)
{
    if (idleSeconds < 15)
        return 0.75;
    if (idleSeconds < 60)
        return 1.8;
    return 3.5;
}

void ClipboardStore::scheduleNextAdaptivePoll()
{
    m_pollTask.cancel();
    if (!m_isMonitoring || m_isSleeping || !m_preferences.isEnabled)
        return;
    // A clipboard that reports its changes needs no timer.
    if (m_services.clipboard->reportsChanges())
        return;
    const double idle = Scheduler::instance().now() - m_lastActivityTime;
    m_pollTask.set(Scheduler::instance().after(pollInterval(idle), this, [this] {
        if (!m_isMonitoring || m_isSleeping)
            return;
        pollClipboardIfChanged();
        scheduleNextAdaptivePoll();
    }));
}

void ClipboardStore::syncNow()
{
    if (!m_preferences.isEnabled)
        return;
    m_lastActivityTime = Scheduler::instance().now();
    pollClipboardIfChanged();
    if (m_isMonitoring && !m_isSleeping)
        scheduleNextAdaptivePoll();
}

void ClipboardStore::setActiveItem(const std::optional<QUuid> &id)
{
    if (id == m_activeItemId)
        return;
    m_activeItemId = id;
    emit activeItemChanged();
}

QDateTime ClipboardStore::captureTime() const
{
    return Scheduler::instance().wallClock().toUTC();
}

void ClipboardStore::waitForBackgroundWork()
{
    for (int round = 0; round < 4; ++round) {
        m_imagePipeline->waitUntilIdle();
        m_persistenceQueue->waitUntilDone();
        QCoreApplication::sendPostedEvents();
    }
}

void ClipboardStore::setImageJobHookForTesting(std::function<void()> hook)
{
    m_imagePipeline->beforeNormalizeHook = std::move(hook);
}

QPixmap ClipboardStore::fileIcon(const QString &path)
{
    return m_thumbnails->fileIcon(path);
}

std::optional<QImage> ClipboardStore::cachedThumbnail(const ClipboardItem &item, int maxPixelSize) const
{
    return m_thumbnails->cachedThumbnail(item, maxPixelSize);
}

void ClipboardStore::loadThumbnail(const ClipboardItem &item, int maxPixelSize, QObject *context,
                                   std::function<void(const std::optional<QImage> &)> completion)
{
    m_thumbnails->loadThumbnail(item, maxPixelSize, context, std::move(completion));
}
