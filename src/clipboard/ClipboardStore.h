#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "clipboard/ClipboardModels.h"
#include "foundation/FailedWriteRetry.h"
#include "foundation/Scheduler.h"

#include <QImage>
#include <QPixmap>

class ClipboardImagePipeline;
class ClipboardThumbnails;
class ClipboardLazyMimeData;
class ClipboardRevisionGate;
class ClipboardWorkQueue;
class FrontApplicationSource;
class SleepMonitor;
class SystemClipboard;
class UserDefaults;
class WindowManagerObserver;
struct ClipboardCaptureRead;
struct ClipboardPreparedImage;

// The result of writing a record back to the clipboard; `message` (a short
// user-facing text) is present exactly when it failed.
struct ClipboardCopyResult {
    bool success = false;
    std::optional<QString> message;
};

// The result of toggling a record's pin.
struct ClipboardPinToggleResult {
    bool success = false;
    bool isPinned = false;
    std::optional<QString> message;
};

// The one clipboard history: every copy on the general clipboard becomes a
// record (text with its RTF and HTML forms, image, or file list), private
// and concealed copies are skipped, equal content is de-duplicated by
// hash, 10 to 50 records are kept with pinned records first, the history
// is kept on disk and any record can be written back.
//
// Views (popup, island page, settings page) read `items()`,
// `activeClipboardItemID()`, `preferences()` and `filteredItems()`, call
// `syncNow()` when shown, and change the history only through the
// operations below; they follow `itemsChanged()`, `activeItemChanged()` and
// `preferencesChanged()`.
//
// Main thread only. History writes and file deletions run on the
// "clip-persist" worker thread, image normalisation on "clip-image".
class ClipboardStore : public QObject {
    Q_OBJECT
public:
    // Services the store watches (not owned; they must outlive the store).
    // Any of the three after the clipboard may be null.
    struct Services {
        SystemClipboard *clipboard = nullptr;
        FrontApplicationSource *frontApplications = nullptr;
        WindowManagerObserver *windowManager = nullptr;
        SleepMonitor *sleepMonitor = nullptr;
        // Reads the history file when the store loads it; unset, the store
        // reads the file itself. Nothing answered: the file cannot be read.
        std::function<std::optional<QByteArray>(const QString &path)> readHistory = {};
    };

    // `storageDirectory`: the history's folder (the application's is
    // ClipboardHistoryFiles::defaultStorageDirectory(),
    // $XDG_DATA_HOME/com.personal.Tarrowin/ClipboardHistory); empty keeps the
    // history in memory only. Reads the preferences and the history at once.
    ClipboardStore(const QString &storageDirectory, UserDefaults &defaults, Services services,
                   QObject *parent = nullptr);
    ~ClipboardStore() override;

    // ---- state ----
    // Pinned records first, then newest first.
    const QList<ClipboardItem> &items() const { return m_items; }
    // The record whose content is on the clipboard.
    std::optional<QUuid> activeClipboardItemID() const { return m_activeItemId; }
    const ClipboardPreferences &preferences() const { return m_preferences; }
    // Normalises, saves and applies (start/stop, trim, hot-key callback).
    void setPreferences(const ClipboardPreferences &preferences);
    bool isMonitoring() const { return m_isMonitoring; }
    bool isSleeping() const { return m_isSleeping; }

    // Called with the current preferences whenever the switch or the hot
    // key changes.
    std::function<void(const ClipboardPreferences &)> onHotKeyPreferencesChanged;

    // ---- lifecycle ----
    // Starts monitoring when enabled (what is on the clipboard now is not
    // recorded); otherwise stops.
    void start();
    void stop();
    // At quit: stops, leaves full data on the clipboard when it still holds
    // the store's lazy write, and waits until the history file is written.
    void shutdown();
    // Marks activity and looks at the clipboard now (views call it when shown).
    void syncNow();
    // Records the clipboard's content when its change count moved.
    void pollClipboardIfChanged();

    // ---- history ----
    qint64 pinnedCount() const;
    // The records of `mode` whose texts, paths, source, size, badges or
    // kind keywords contain the trimmed `query` (case-insensitive).
    QList<ClipboardItem> filteredItems(ClipboardFilterMode mode, const QString &query) const;
    // The same filter over any list of records.
    static QList<ClipboardItem> filter(const QList<ClipboardItem> &items, ClipboardFilterMode mode,
                                       const QString &query);
    void deleteItem(const QUuid &id);
    void clearUnpinned();
    void clearAll();
    ClipboardPinToggleResult togglePin(const QUuid &id);

    // ---- copy back ----
    // Writes the record in all of its formats (rich text and images are
    // read from their files only when pasted).
    ClipboardCopyResult copyToClipboard(const ClipboardItem &item);
    // Writes the record's text (a file record's paths, one per line).
    ClipboardCopyResult copyPlainTextToClipboard(const ClipboardItem &item);

    // ---- thumbnails and file icons ----
    // The icon of a file (generic when gone), 32 × 32.
    QPixmap fileIcon(const QString &path);
    // Cache lookup of an image record's thumbnail at `maxPixelSize`.
    std::optional<QImage> cachedThumbnail(const ClipboardItem &item, int maxPixelSize) const;
    // The thumbnail decoded off the main thread (one decode per key while
    // loading); `completion` runs on the main thread unless `context` is gone.
    void loadThumbnail(const ClipboardItem &item, int maxPixelSize, QObject *context,
                       std::function<void(const std::optional<QImage> &)> completion);
    ClipboardThumbnails &thumbnails() { return *m_thumbnails; }

    // ---- capture (also used by tests and benchmarks) ----
    // `textIsCut`: the clipboard offered more than `text` (the record says so).
    // `characterCount`: the user-perceived characters of `text`, counted
    // already (away from the main thread); counted here when not given.
    void recordText(const QString &text, const QByteArray &rtf, const QByteArray &html,
                    const std::optional<QString> &sourceAppName, const std::optional<QString> &sourceIdentifier,
                    const QDateTime &createdAt, bool textIsCut = false,
                    std::optional<qsizetype> characterCount = std::nullopt);
    // `folders`: how many of `paths` are folders, when the caller looked
    // (else they are looked at away from the main thread).
    void recordFiles(const QStringList &paths, const std::optional<QString> &sourceAppName,
                     const std::optional<QString> &sourceIdentifier, const QDateTime &createdAt,
                     std::optional<qsizetype> folders = std::nullopt);
    void upsertItem(ClipboardItem item);

    // ---- storage ----
    QString storageDirectory() const { return m_storageDirectory; }
    QString historyFilePath() const;
    QString imagesDirectory() const;
    QString representationsDirectory() const;
    // Whether the history file may be written this run (false when a file
    // that could not be read could not be kept aside either).
    bool canWriteHistory() const { return !m_storageDirectory.isEmpty() && !m_historyWritesBlocked; }

    // Fallback poll interval after `idleSeconds` without activity, for a
    // clipboard that does not report its changes.
    static double pollInterval(double idleSeconds);
    // The history is written `persistDelay` after the last change, and at
    // least every `maximumPersistInterval` while changes keep coming.
    static constexpr double persistDelay = 0.22;
    static constexpr double maximumPersistInterval = 1.0;
    // A write that failed (a full disk) is tried again on its own
    // (FailedWriteRetry: within a second of the disk having room for it),
    // with every change, and at quit, until it succeeds.
    static constexpr int maxImagePixelDimension = 2560;
    // A copy whose owner kept busy serving another client is read again
    // after 1, 2, 4 … up to 30 s, at most `busyOwnerRetries` times, while
    // it is still the copy on the clipboard.
    static constexpr double busyOwnerFirstWait = 1.0;
    static constexpr double busyOwnerLongestWait = 30.0;
    static constexpr int busyOwnerRetries = 12;

    // ---- for tests ----
    bool hasPollTimer() const { return m_pollTask.isPending(); }
    // Whether the store is done with the clipboard's latest change: read
    // and recorded or skipped (images go on in the background), or its own
    // write. False while that change's read is under way or waits to be
    // asked again.
    bool hasSettledLatestChange() const;
    // Blocks until the background queues ran everything queued so far and
    // delivers their results.
    void waitForBackgroundWork();
    // Replaces how the history file is read (null restores the default).
    // Runs on the image worker before each normalisation.
    void setImageJobHookForTesting(std::function<void()> hook);

signals:
    void itemsChanged();
    void activeItemChanged();
    void preferencesChanged();
    void monitoringChanged(bool monitoring);
    void didShutDown();
    // The history file (or a copied picture's file) could not be written
    // (the old file is kept as it was, the records are kept in memory and
    // written later); said once, until a write succeeds again.
    void historyWriteFailed(const QString &message);

private:
    friend class ClipboardLazyMimeData;

    // lifecycle
    void installLifecycleObservers();
    void removeLifecycleObservers();
    void handleActivityTrigger();
    void scheduleNextAdaptivePoll();
    void setMonitoring(bool monitoring);
    void applyPreferencesChange(const ClipboardPreferences &from, const ClipboardPreferences &to);

    // capture
    // What the poll saw of a copy, for the record made once it was read.
    struct CapturedCopy {
        qint64 changeCount = 0;
        std::optional<QString> sourceName;
        std::optional<QString> sourceIdentifier;
        std::optional<QString> frontIdentifier; // the application in front when it was copied
        QDateTime createdAt;
    };
    // Reads the copy away from the main thread and records what it found;
    // `retries`: the reads of this copy before, whose owner kept busy.
    void readCopy(const CapturedCopy &copy, int retries);
    void askBusyOwnerAgain(const CapturedCopy &copy, int retries);
    void recordCapture(const CapturedCopy &copy, const ClipboardCaptureRead &found);
    // `changeCount`: the clipboard's change the picture was copied in.
    void enqueueImageCapture(const QByteArray &data, const std::optional<QString> &sourceAppName,
                             const std::optional<QString> &sourceIdentifier, const QDateTime &createdAt,
                             qint64 changeCount);
    void commitPreparedImage(const ClipboardPreparedImage &prepared, qint64 changeCount);
    // When a record already holds `contentHash`: gives it the new time and
    // the source (where known), makes it the active one when `makeActive`,
    // and returns true.
    bool refreshDuplicate(const QString &contentHash, const QDateTime &createdAt,
                          const std::optional<QString> &sourceAppName, const std::optional<QString> &sourceIdentifier,
                          bool makeActive);
    // upsertItem(), the record made the active one only when `makeActive`.
    void insertItem(ClipboardItem item, bool makeActive);
    void setActiveItem(const std::optional<QUuid> &id);
    QDateTime captureTime() const;

    // history
    void sortItems();
    void enforcePinnedQuota();
    void trimToMaxCount();
    void loadHistoryFromDisk();
    // Looks, on the persistence queue, at which paths of file records not
    // yet looked at are folders.
    void countFolders();
    void countLoadedTexts();
    // Keeps the history file aside and tells the user where (stderr and the
    // diagnostics store); `recordsKept`: the file's good records were read.
    bool keepDamagedHistoryAside(bool recordsKept);
    void schedulePersist();
    // `onlyWithRoom`: a retry, which writes nothing while the disk lacks the
    // room for it.
    void enqueueHistoryWrite(bool onlyWithRoom = false);
    void pruneOrphanAssets();
    void removeStaleTemporariesOnce();
    QStringList assetPaths(const ClipboardItem &item) const;
    QSet<QString> pathsReferencedByItems() const;
    void removeAssets(const ClipboardItem &item);
    void flushDeferredAssetDeletions();
    void deleteOnPersistenceQueue(const QStringList &paths);

    // copy back
    void registerOwnership(const QUuid &itemId, ClipboardLazyMimeData *lazyData);
    void releaseOwnership();

    Services m_services;
    UserDefaults &m_defaults;
    QString m_storageDirectory;
    QDateTime m_createdAt;

    QList<ClipboardItem> m_items;
    std::optional<QUuid> m_activeItemId;
    ClipboardPreferences m_preferences;
    bool m_isInitializing = true;

    bool m_isMonitoring = false;
    bool m_isSleeping = false;
    TaskSlot m_pollTask;
    TaskSlot m_changeReportTask;
    TaskSlot m_busyOwnerRetryTask;
    // The clipboard's tickets of the copies' reads under way (the newest
    // last); cancelled when the store stops.
    QList<quint64> m_captureReads;
    void cancelCaptureReads();
    qint64 m_lastObservedChangeCount = 0;
    // The last change the store is done with (hasSettledLatestChange()).
    qint64 m_settledChangeCount = 0;
    std::optional<qint64> m_lastOwnedChangeCount;
    double m_lastActivityTime = 0;
    QList<QMetaObject::Connection> m_observers;

    QPointer<ClipboardLazyMimeData> m_activeLazyData;
    quint64 m_lazyDataToken = 0;
    QSet<QString> m_protectedAssetPaths;
    QSet<QString> m_deferredAssetDeletions;

    std::shared_ptr<ClipboardRevisionGate> m_revisionGate;
    std::unique_ptr<ClipboardWorkQueue> m_persistenceQueue;
    std::unique_ptr<ClipboardImagePipeline> m_imagePipeline;
    std::unique_ptr<ClipboardThumbnails> m_thumbnails;
    TaskSlot m_persistTask;
    bool m_hasDirtyHistory = false;
    double m_firstUnwrittenChange = 0; // Scheduler::now() of the oldest unwritten change
    bool m_historyWritesBlocked = false;
    bool m_staleTemporariesRemoved = false;
    bool m_historyWriteFailing = false;
    FailedWriteRetry m_historyRetry;
    // The size of the history file last encoded; set on the persistence queue.
    std::shared_ptr<std::atomic<qint64>> m_historyFileSize = std::make_shared<std::atomic<qint64>>(0);
    // Pictures whose files could not be written yet, by file name; written
    // with the history.
    QHash<QString, QByteArray> m_unwrittenImages;
    // The revision of the last write that failed (0: none); set on the
    // persistence queue, read at quit.
    std::shared_ptr<std::atomic<quint64>> m_failedRevision = std::make_shared<std::atomic<quint64>>(0);
    void historyWriteFinished(quint64 revision, int error, const QString &file, const QStringList &writtenImages);
};
