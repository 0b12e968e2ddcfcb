#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/settings/FileDataLocation.h"
#include "foundation/Scheduler.h"
#include "kit/images/ThreadSafeImageCache.h"
#include "shelf/FileCategory.h"
#include "shelf/FileImportResult.h"
#include "shelf/StagingFileItem.h"

class AppDiagnosticStore;
class FileDataAccess;
class QCollatorSortKey;
class ShelfFolderWatch;
class Trash;
class UserDefaults;

// Where the shelf model reads and writes; empty members mean the
// process-wide ones, except `trash` (not owned): without it nothing can be
// moved to the Trash.
struct FileDataProviderServices {
    UserDefaults *defaults = nullptr;
    AppDiagnosticStore *diagnostics = nullptr;
    Trash *trash = nullptr;
    ThreadSafeImageCache *images = nullptr;
};

// The file shelf's model behind the island's files page. It shows one
// directory at a time inside the authorised shelf root: the directory is
// listed off the main thread (results apply only while their load is still
// the current one), artwork is loaded lazily through the shared image cache,
// and the page walks into sub-folders and back along `pathSegments`.
//
// The visible list (`filteredFiles`) is the listing without the entries the
// user removed from the list, narrowed by the search text and category, in
// the directory's custom order or by the chosen sort. Custom orders
// ("FileDataCustomOrder") and removed entries ("FileDataRemovedFilePaths")
// are kept in the user defaults across launches.
//
// Files move to the desktop's Trash (restorable from the file manager) and
// into sub-folders without ever overwriting. While `observesDirectory` is
// set, changes made by other applications reload the shown folder after a
// quiet spell. Main thread only. Folders are listed by `ShelfListing`;
// dropped items are copied in by `ShelfImport`.
class FileDataProvider final : public QObject {
    Q_OBJECT
public:
    static constexpr const char *removedFilePathsKey = "FileDataRemovedFilePaths";
    // Which file each removed path named (path -> identity): a new file
    // under a removed path is listed.
    static constexpr const char *removedFileIdentitiesKey = "FileDataRemovedFileIdentities";
    static constexpr const char *customOrderKey = "FileDataCustomOrder";
    // Seconds without further changes before a watched folder reloads.
    static constexpr double reloadQuietInterval = 0.3;
    static constexpr double iconPoints = 48;
    static constexpr double thumbnailPoints = 56;

    using Services = FileDataProviderServices;

    explicit FileDataProvider(const Services &services = Services(), QObject *parent = nullptr);
    ~FileDataProvider() override;

    // ---- state -------------------------------------------------------------------
    const QList<StagingFileItem> &files() const { return m_files; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool needsAuthorization() const { return m_needsAuthorization; }
    QUrl currentDirectory() const { return StagingFileItem::urlForNativePath(m_currentDirectoryBytes); }
    // The shown directory's cleaned path (U+FFFD where a name is not UTF-8).
    QString currentDirectoryPath() const { return m_currentDirectory; }
    // Its bytes, as the file system spells them.
    const QByteArray &currentDirectoryNativePath() const { return m_currentDirectoryBytes; }
    const FileDataLocation &location() const { return m_location; }
    const std::optional<QString> &resolvedRoot() const { return m_resolvedRoot; }
    bool hasDirectoryAccess() const { return bool(m_directoryAccess); }
    // The opened shelf folder while one is open (held by drags and previews).
    std::shared_ptr<FileDataAccess> directoryAccess() const { return m_directoryAccess; }
    quint64 loadGeneration() const { return m_loadGeneration; }

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    FileCategory category() const { return m_category; }
    void setCategory(FileCategory category);
    FileSortOption sortOption() const { return m_sortOption; }
    // Chooses a sort and drops the current directory's custom order (even
    // when the sort was already chosen).
    void setSortOption(FileSortOption option);
    bool showsRemovedFiles() const { return m_showsRemovedFiles; }
    void setShowsRemovedFiles(bool shows);
    const QSet<QString> &removedFileIDs() const { return m_removedFileIDs; }
    const QHash<QString, QStringList> &customFileOrder() const { return m_customFileOrder; }

    // ---- the visible list ------------------------------------------------------------
    const QList<StagingFileItem> &filteredFiles() const { return m_filteredFiles; }
    const QStringList &filteredFileIDs() const { return m_filteredFileIDs; }
    std::optional<int> filteredIndex(const QString &id) const;
    // Removes an entry from the list (the file stays on disk) or restores it.
    void setRemovedFromList(bool removed, const QString &fileID);
    void clearManualOrder();

    // ---- loading and navigation --------------------------------------------------------
    // Switches to another location (no load: the caller loads next).
    void useLocation(const FileDataLocation &location);
    void load();
    void cancelLoading();
    // Opens a folder inside the root; anything else is ignored. The URL may
    // carry a name that is not UTF-8 percent-encoded (the item's `url`).
    void goToDirectory(const QUrl &url);
    // The breadcrumb below the root (empty at the root).
    QList<FilePathSegment> pathSegments() const;
    // The root used for navigation: the resolved root, else the location's.
    QString navigationRoot() const;
    // Loads the entry's icon (and thumbnail when previewable) unless loaded
    // already; the token cancels it.
    ImageRequestToken loadArtwork(const StagingFileItem &item);
    // While set (the page shows the folder), changes in the shown folder,
    // or in the contents of the files it lists, reload it after
    // `reloadQuietInterval` seconds without further changes;
    // the folder itself deleted, or moved or deleted by way of its parent,
    // reloads it at once (the page then shows why it cannot be read).
    // The watch is started off the main thread once a listing arrived, and
    // only when the folder watched changes.
    void setObservesDirectory(bool observes);
    bool observesDirectory() const { return m_observesDirectory; }
    // Whether the shown folder's watch is in place.
    bool watchesDirectory() const;

    // ---- changing files ------------------------------------------------------------------
    // Moves the entry to the desktop's Trash; `done` runs on the main thread.
    // `held`: the folder's access a caller kept from when the user chose the
    // file (the files page asked first and went meanwhile); used when the
    // provider has let its own go.
    void trashFile(const StagingFileItem &item, std::function<void(FileOperationResult)> done,
                   std::shared_ptr<FileDataAccess> held = {});
    // Moves the entry into a listed folder under a free name; `done` runs on
    // the main thread.
    void moveFile(const StagingFileItem &item, const StagingFileItem &folder,
                  std::function<void(FileOperationResult)> done);
    static bool canMove(const StagingFileItem &item, const StagingFileItem &folder);

signals:
    void filesChanged();
    void isLoadingChanged();
    void loadErrorChanged();
    void needsAuthorizationChanged();
    void currentDirectoryChanged();
    void searchTextChanged();
    void categoryChanged();
    void sortOptionChanged();
    void showsRemovedFilesChanged();
    void removedFileIDsChanged();
    void customFileOrderChanged();
    void filteredFilesChanged();
    void watchesDirectoryChanged();

private:
    struct LoadResult;
    class Batch {
    public:
        explicit Batch(FileDataProvider &provider) : m_provider(provider) { ++m_provider.m_batchUpdateDepth; }
        ~Batch() { m_provider.endBatch(); }

    private:
        FileDataProvider &m_provider;
    };

    void endBatch();
    void requestRebuild();
    void rebuildFilteredFiles();
    void setFiles(QList<StagingFileItem> files);
    void setIsLoading(bool loading);
    void setLoadError(const std::optional<QString> &error);
    void setNeedsAuthorization(bool needs);
    void setCurrentDirectory(const QByteArray &nativePath);
    void setRemovedFileIDs(QSet<QString> ids);
    void storeRemovedFileIDs();
    // After a listing: a removed path that now holds another file is
    // listed again; a removed path without a recorded file gets the one
    // listed there.
    void forgetRemovedEntriesOfReplacedFiles();
    void releaseAccess();
    void applyLoad(quint64 generation, const LoadResult &result);
    // The thumbnailer's picture of a video as its artwork's thumbnail.
    static void loadVideoPicture(QPointer<FileDataProvider> guard, const QString &id, const QString &path,
                                 quint64 generation, const ImageRequestToken &token);
    void loadCustomOrder();
    void saveCustomOrder();
    void applyCustomOrderIfNeeded();
    void updateWatch();
    void scheduleWatchReload();
    const QCollatorSortKey &nameSortKey(const StagingFileItem &item);
    UserDefaults &defaults() const;
    AppDiagnosticStore &diagnostics() const;
    ThreadSafeImageCache &images() const;

    Services m_services;
    QList<StagingFileItem> m_files;
    QHash<QString, int> m_fileIndexByID;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    bool m_needsAuthorization = false;
    QString m_currentDirectory;        // for ids, orders and texts
    QByteArray m_currentDirectoryBytes; // for the file system
    QString m_searchText;
    FileCategory m_category = FileCategory::all;
    FileSortOption m_sortOption = FileSortOption::date;
    bool m_showsRemovedFiles = false;
    QSet<QString> m_removedFileIDs;
    QHash<QString, QByteArray> m_removedFileIdentities;

    FileDataLocation m_location;
    std::shared_ptr<FileDataAccess> m_directoryAccess;
    std::optional<QString> m_resolvedRoot;
    QList<StagingFileItem> m_filteredFiles;
    QStringList m_filteredFileIDs;
    QHash<QString, int> m_filteredFileIndexByID;
    QHash<QString, QStringList> m_customFileOrder;
    bool m_hasLoadedCustomOrder = false;
    bool m_customOrderBlocked = false; // an unreadable stored order could not be kept aside
    std::shared_ptr<std::atomic_bool> m_loadCancel;
    quint64 m_loadGeneration = 0;
    int m_batchUpdateDepth = 0;
    bool m_needsFilteredFilesRebuildAfterBatch = false;
    // Collation keys of the listed names, made once per listing.
    std::unique_ptr<QHash<QString, QCollatorSortKey>> m_nameKeys;

    bool m_observesDirectory = false;
    ShelfFolderWatch *m_watch = nullptr;
    TaskSlot m_watchReload;
    // Checks off the main thread whether the shown folder is still there.
    void checkShownDirectoryStillThere();
    quint64 m_presenceCheckGeneration = 0;
};
