// The shelf model's state, loading, listing, artwork and navigation.
#include "kit/AppColor.h"
#include "shelf/FileDataProvider.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/FileDataAccess.h"
#include "core/filedata/UserFileReads.h"
#include "foundation/ChangeNotification.h"
#include "foundation/UserDefaults.h"
#include "kit/SymbolRegistry.h"
#include "platform/Trash.h"
#include "shelf/FileCategory.h"
#include "shelf/FreedesktopThumbnails.h"
#include "shelf/ShelfCopy.h"
#include "shelf/ShelfFolderWatch.h"
#include "shelf/ShelfListing.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

// The answer of one listing, filled on the reading thread and handed to applyLoad(). On success
// access, target and items count. Otherwise authorizationRequired or unreachableFolder selects the
// page's reaction, and with neither set the description is shown as a plain read error.
struct FileDataProvider::LoadResult {
    std::shared_ptr<FileDataAccess> access;
    QByteArray target;
    QList<StagingFileItem> items;
    bool succeeded = false;
    bool authorizationRequired = false;
    // The folder the user chose (its path) could not be reached.
    std::optional<QString> unreachableFolder;
    QString errorDescription;
    SystemError error;
};

namespace {
QString cleaned(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// Compares whole path components: for the root /home/u/Shelf the prefix is "/home/u/Shelf/", so
// /home/u/Shelf2 stays outside. The root "/" already ends with a slash and gets no second one.
bool isInsideOrEqual(const QByteArray &path, const QByteArray &root)
{
    return path == root || path.startsWith(root.endsWith('/') ? root : root + '/');
}

QByteArray cleanedNative(const QByteArray &path)
{
    // Empty stays empty, which goToDirectory() relies on to ignore a URL without a usable path.
    return path.isEmpty() ? QByteArray() : ShelfCopy::cleanNativePath(path);
}

// Whether the user chose this folder himself (not the default one).
bool isChosenFolder(const FileDataLocation &location)
{
    // Both sides are cleaned, so a trailing slash does not make the default folder look like a
    // chosen one.
    return location.bookmark
           && cleaned(location.url.toLocalFile()) != cleaned(FileDataLocation::defaultLocation().url.toLocalFile());
}

// Why a folder cannot be reached, for the page.
QString unreachableReason(int error)
{
    // Errors are grouped by what the user can check: the disk, the connection or the path itself.
    // Others, such as EACCES, get the general text.
    switch (error) {
    case ENOENT:
        return QStringLiteral("文件夹不存在，或它所在的磁盘未连接。");
    case ENOTCONN:
    case ESTALE:
    case ENODEV:
    case ENXIO:
    case EIO:
        return QStringLiteral("它所在的磁盘或网络位置未连接。");
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ECONNREFUSED:
    case ECONNRESET:
        return QStringLiteral("它所在的网络位置没有应答。");
    case ENOTDIR:
        return QStringLiteral("它不是文件夹。");
    default:
        return ShelfCopy::describeError(error);
    }
}

QImage placeholderImage(const QString &symbol)
{
    // Drawn in real pixels: with a scale of 2, 48 points make 96 pixels. The device pixel ratio is
    // set after painting, because a painter would otherwise scale the rectangle a second time. An
    // unknown symbol leaves the image transparent.
    const int pixels = int(FileDataProvider::iconPoints * ThreadSafeImageCache::scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (SymbolRegistry::contains(symbol)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolRegistry::paint(painter, QRectF(0, 0, pixels, pixels), symbol, AppColor::tileSymbol());
    }
    image.setDevicePixelRatio(ThreadSafeImageCache::scale);
    return image;
}

} // namespace

// Starts at the default location and reads the removed entries, but lists nothing; that waits for
// load(). The byte path is made from m_currentDirectory, so that member has to stay declared
// before it, and m_services has to be set before defaults() is used.
FileDataProvider::FileDataProvider(const Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_currentDirectory(cleaned(FileDataLocation::defaultLocation().url.toLocalFile()))
    , m_currentDirectoryBytes(QFile::encodeName(m_currentDirectory))
    , m_location(FileDataLocation::defaultLocation())
{
    if (std::optional<QStringList> stored = defaults().stringArrayValue(QString::fromLatin1(removedFilePathsKey)))
        m_removedFileIDs = QSet<QString>(stored->cbegin(), stored->cend());
    // Identities are taken over just for paths still in the removed set; leftovers in the stored
    // map are dropped.
    if (std::optional<QVariantMap> stored = defaults().dictionaryValue(QString::fromLatin1(removedFileIdentitiesKey)))
        for (auto it = stored->cbegin(); it != stored->cend(); ++it)
            if (m_removedFileIDs.contains(it.key()))
                m_removedFileIdentities.insert(it.key(), it.value().toString().toLatin1());
}

// Asks a running listing to stop but does not wait for it. A result already posted finds its
// QPointer null and is ignored.
FileDataProvider::~FileDataProvider()
{
    if (m_loadCancel)
        m_loadCancel->store(true);
}

UserDefaults &FileDataProvider::defaults() const
{
    return m_services.defaults ? *m_services.defaults : UserDefaults::standard();
}

AppDiagnosticStore &FileDataProvider::diagnostics() const
{
    return m_services.diagnostics ? *m_services.diagnostics : AppDiagnosticStore::shared();
}

ThreadSafeImageCache &FileDataProvider::images() const
{
    return m_services.images ? *m_services.images : ThreadSafeImageCache::shared();
}

// ---- batches and setters ------------------------------------------------------------

void FileDataProvider::endBatch()
{
    // Only the outermost batch goes on: with two nested ones the depth falls from 2 to 1, then to
    // 0, and the rebuild runs at 0.
    if (--m_batchUpdateDepth > 0)
        return;
    m_batchUpdateDepth = 0;
    if (m_needsFilteredFilesRebuildAfterBatch) {
        // Cleared before the rebuild, so a batch opened by a listener during it can ask for
        // another one.
        m_needsFilteredFilesRebuildAfterBatch = false;
        rebuildFilteredFiles();
    }
}

void FileDataProvider::requestRebuild()
{
    // Inside a batch several requests become one rebuild, which then sees the final state and not
    // a half-changed one.
    if (m_batchUpdateDepth > 0) {
        m_needsFilteredFilesRebuildAfterBatch = true;
        return;
    }
    rebuildFilteredFiles();
}

// Replaces the listing and its index together. Collation keys outlive a listing up to a limit:
// with 100 entries, up to 1224 keys are kept before they are dropped.
void FileDataProvider::setFiles(QList<StagingFileItem> files)
{
    m_files = std::move(files);
    // Names never change for an id, so collation keys stay valid; only
    // entries long gone are dropped.
    if (m_nameKeys && m_nameKeys->size() > 2 * m_files.size() + 1024)
        m_nameKeys.reset();
    // Rebuilt before the signal, so listeners and artwork callbacks that look up an id never get a
    // position in the old list.
    m_fileIndexByID.clear();
    m_fileIndexByID.reserve(m_files.size());
    for (int i = 0; i < m_files.size(); ++i)
        m_fileIndexByID.insert(m_files[i].id, i);
    emit filesChanged();
    requestRebuild();
}

void FileDataProvider::setIsLoading(bool loading)
{
    assignAndNotify(this, m_isLoading, loading, &FileDataProvider::isLoadingChanged);
}

void FileDataProvider::setLoadError(const std::optional<QString> &error)
{
    assignAndNotify(this, m_loadError, error, &FileDataProvider::loadErrorChanged);
}

void FileDataProvider::setNeedsAuthorization(bool needs)
{
    assignAndNotify(this, m_needsAuthorization, needs, &FileDataProvider::needsAuthorizationChanged);
}

void FileDataProvider::setCurrentDirectory(const QByteArray &nativePath)
{
    // By the bytes: two names that are not UTF-8 may read the same.
    const QByteArray bytes = cleanedNative(nativePath);
    if (bytes == m_currentDirectoryBytes)
        return;
    // Both spellings change before the signal, so listeners never see the text of one folder with
    // the bytes of another.
    m_currentDirectoryBytes = bytes;
    m_currentDirectory = QFile::decodeName(bytes);
    emit currentDirectoryChanged();
    requestRebuild();
    updateWatch();
}

void FileDataProvider::setSearchText(const QString &text)
{
    if (assignAndNotify(this, m_searchText, text, &FileDataProvider::searchTextChanged))
        requestRebuild();
}

void FileDataProvider::setCategory(FileCategory category)
{
    if (assignAndNotify(this, m_category, category, &FileDataProvider::categoryChanged))
        requestRebuild();
}

void FileDataProvider::setShowsRemovedFiles(bool shows)
{
    if (assignAndNotify(this, m_showsRemovedFiles, shows, &FileDataProvider::showsRemovedFilesChanged))
        requestRebuild();
}

void FileDataProvider::releaseAccess()
{
    // Drops the provider's own share. Drags, previews and artwork jobs holding the pointer keep
    // the folder open until they end. Without access, updateWatch() stops the watch.
    m_directoryAccess.reset();
    updateWatch();
}

// ---- loading ----------------------------------------------------------------------------

QString FileDataProvider::navigationRoot() const
{
    // The opened root may differ from the location's path, so it takes over after the first
    // successful load.
    return cleaned(m_resolvedRoot ? *m_resolvedRoot : m_location.url.toLocalFile());
}

void FileDataProvider::useLocation(const FileDataLocation &location)
{
    if (location == m_location)
        return;
    // Comes before the new location is stored: it raises the generation, so a late result for the
    // old folder cannot land in the new one, and it lets go of the old access.
    cancelLoading();
    // Directory, files and search text change below, with one rebuild at the end.
    Batch batch(*this);
    m_location = location;
    // Otherwise navigationRoot() would go on answering the old location's root.
    m_resolvedRoot.reset();
    setCurrentDirectory(QFile::encodeName(location.url.toLocalFile()));
    setFiles({});
    setLoadError(std::nullopt);
    setNeedsAuthorization(false);
    setSearchText(QString());
}

void FileDataProvider::cancelLoading()
{
    // The flag stops a listing still at work; the raised generation below also covers one whose
    // result is already on its way.
    if (m_loadCancel)
        m_loadCancel->store(true);
    m_loadCancel.reset();
    ++m_loadGeneration;
    setIsLoading(false);
    releaseAccess();
}

// Lists the current folder on a reading thread and returns before the result is there. A newer
// call replaces a running one. The reading thread must not touch the provider, so whatever it
// needs is copied here first, and its answer comes back through applyLoad(). The old entries stay
// listed until then.
void FileDataProvider::load()
{
    if (!m_hasLoadedCustomOrder)
        loadCustomOrder();
    if (m_loadCancel)
        m_loadCancel->store(true);
    m_loadCancel.reset();
    // This number travels with the request; applyLoad() drops a result whose number is no longer
    // the current one.
    const quint64 generation = ++m_loadGeneration;

    // Without authorisation there is nothing to read, so the state is settled here and no listing
    // starts.
    if (!m_location.hasAuthorization()) {
        Batch batch(*this);
        releaseAccess();
        m_resolvedRoot.reset();
        setFiles({});
        setLoadError(std::nullopt);
        setNeedsAuthorization(true);
        setIsLoading(false);
        return;
    }

    setIsLoading(true);
    setLoadError(std::nullopt);
    setNeedsAuthorization(false);
    const QString root = navigationRoot();
    const QByteArray directory = m_currentDirectoryBytes;
    const FileDataLocation location = m_location;
    // Access already open is reused, so walking through sub-folders does not open the shelf folder
    // again.
    const std::shared_ptr<FileDataAccess> access = m_directoryAccess;
    const QImage folderPlaceholder = placeholderImage(QStringLiteral("folder.fill"));
    const QImage filePlaceholder = placeholderImage(QStringLiteral("doc.fill"));
    const QDateTime now = Scheduler::instance().wallClock();
    // Shared with the reading thread, so the flag stays valid there even after the provider is
    // destroyed.
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_loadCancel = cancel;
    QPointer<FileDataProvider> guard(this);
    QThread *mainThread = thread();

    // The folder may lie on a slow disk: listed as a user file read.
    UserFileReads::run([=](const UserFileReads::Ticket &) {
        auto result = std::make_shared<LoadResult>();
        std::shared_ptr<FileDataAccess> opened = access;
        FileDataError openError;
        if (!opened)
            opened = FileDataAccess::open(location, &openError);
        const bool authorizationRequired = !opened && openError.kind == FileDataLocationError::authorizationRequired;
        // For a chosen folder this failure may just mean that it is absent now. It is then
        // reported as unreachable, with the reason, and the page is not made to ask for a folder
        // again.
        if (authorizationRequired && isChosenFolder(location)) {
            // A folder the user chose that is not there now (a share
            // offline, a disk not mounted): it stays his choice.
            const QByteArray chosen = *location.bookmark;
            struct stat st {};
            // The checks go from existence to type to permission and stop at the first failure.
            // Listing a folder needs read permission, reaching its entries needs search
            // permission. errno is read straight after the failing call, before another call can
            // change it.
            int error = 0;
            if (::stat(chosen.constData(), &st) != 0)
                error = errno;
            else if (!S_ISDIR(st.st_mode))
                error = ENOTDIR;
            else if (::access(chosen.constData(), R_OK | X_OK) != 0)
                error = errno;
            result->unreachableFolder = QFile::decodeName(chosen);
            // No error here means that the folder answers by now although opening it failed a
            // moment ago. The user is told to try again, and EACCES is recorded so that the
            // diagnostic does not carry 0.
            result->errorDescription = error ? unreachableReason(error) : QStringLiteral("请稍后重试。");
            result->error = SystemError{QStringLiteral("NSPOSIXErrorDomain"), error ? error : EACCES,
                                        result->errorDescription};
        } else if (!opened) {
            result->authorizationRequired = authorizationRequired;
            result->errorDescription = openError.localizedDescription();
            result->error = SystemError{QStringLiteral("FileDataLocationError"),
                                        openError.kind ? qint64(*openError.kind) : 0, result->errorDescription};
        } else {
            const QString openedRoot = cleaned(opened->root);
            const QByteArray rootBytes = QFile::encodeName(openedRoot);
            // The requested folder counts only while the opened root is the one navigation went
            // by. With /home/u/Shelf as both, /home/u/Shelf/a is listed; if /mnt/Shelf was opened
            // instead, the listing starts at /mnt/Shelf.
            const QByteArray target = (root == openedRoot && directory != rootBytes) ? directory : rootBytes;
            // Checked against the root really opened, before the folder is scanned.
            if (!FileDataAccess::contains(QFile::decodeName(target), opened->root)) {
                result->errorDescription = FileDataError::text(FileDataLocationError::outsideSelectedFolder);
                result->error = SystemError{QStringLiteral("FileDataLocationError"),
                                            qint64(FileDataLocationError::outsideSelectedFolder),
                                            result->errorDescription};
            } else if (!QDir().mkpath(opened->root)) {
                // Reached when the root is missing and cannot be made; mkpath() also succeeds for
                // a folder that exists.
                result->errorDescription = QStringLiteral("无法创建文件夹“%1”。").arg(opened->root);
                result->error = SystemError{QStringLiteral("NSCocoaErrorDomain"), 513, result->errorDescription};
            } else {
                ShelfListing::ScanResult scan = ShelfListing::scanDirectory(
                    target, folderPlaceholder, filePlaceholder, now, cancel.get(), mainThread);
                if (scan.errorDescription) {
                    result->errorDescription = *scan.errorDescription;
                    result->error = SystemError{QStringLiteral("NSPOSIXErrorDomain"), scan.errorCode,
                                                *scan.errorDescription};
                } else {
                    result->succeeded = true;
                    // Handed over with a good listing only, so a failed one never replaces the
                    // access the provider holds.
                    result->access = opened;
                    result->target = target;
                    result->items = std::move(scan.items);
                }
            }
        }
        if (cancel->load())
            return;
        // Posted to the application: the provider may be gone by now, and is
        // looked at only on its own thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, generation, result] {
            if (guard)
                guard->applyLoad(generation, *result);
        }, Qt::QueuedConnection);
    }, UserFileReads::Urgency::awaited);
}

void FileDataProvider::applyLoad(quint64 generation, const LoadResult &result)
{
    // A newer load or cancelLoading() has raised the number since; this result belongs to a state
    // that is gone.
    if (generation != m_loadGeneration)
        return;
    // Taken before signals go out, because a listener might change the current directory and the
    // error text has to name the folder that failed.
    const QString directory = m_currentDirectory;
    {
        // Access, directory, files and order are set as one change, so the visible list is rebuilt
        // once, when this block ends.
        Batch batch(*this);
        if (result.succeeded) {
            // Set before the directory, because setCurrentDirectory() updates the watch and that
            // needs open access.
            m_directoryAccess = result.access;
            m_resolvedRoot = cleaned(result.access->root);
            setCurrentDirectory(result.target);
            setFiles(result.items);
            // Needs the new files in place, and comes before the rebuild so that a new file under
            // a removed path shows at once.
            forgetRemovedEntriesOfReplacedFiles();
            setNeedsAuthorization(false);
            applyCustomOrderIfNeeded();
        } else if (result.authorizationRequired) {
            setFiles({});
            releaseAccess();
            setNeedsAuthorization(true);
            setLoadError(std::nullopt);
        } else if (result.unreachableFolder) {
            setFiles({});
            releaseAccess();
            setNeedsAuthorization(false);
            setLoadError(QStringLiteral("无法访问所选文件夹“") + *result.unreachableFolder + QStringLiteral("”：")
                         + result.errorDescription);
            diagnostics().record(QStringLiteral("文件"), QStringLiteral("读取文件夹失败"), result.error,
                                 Scheduler::instance().wallClock());
        } else {
            // Access and resolved root are kept here, unlike in the two branches above, so the
            // user can still walk back to another folder within the root.
            setFiles({});
            setNeedsAuthorization(false);
            // The path "/" has no file name, so the whole path is shown for it.
            const QString name = QFileInfo(directory).fileName().isEmpty() ? directory : QFileInfo(directory).fileName();
            setLoadError(QStringLiteral("无法读取“") + name + QStringLiteral("”：") + result.errorDescription);
            diagnostics().record(QStringLiteral("文件"), QStringLiteral("读取文件夹失败"), result.error,
                                 Scheduler::instance().wallClock());
        }
        // Ends loading while the batch is still open: loadArtwork() refuses requests during a
        // load, and the rebuild that follows may lead views to ask for pictures.
        setIsLoading(false);
        m_loadCancel.reset();
    }
    // Needed although setCurrentDirectory() does this too: that one returns early for an unchanged
    // folder, and then a first load would open access without starting the watch.
    updateWatch();
}

// ---- artwork ------------------------------------------------------------------------------

ImageRequestToken FileDataProvider::loadArtwork(const StagingFileItem &item)
{
    ImageRequestToken token;
    // Nothing is started while a listing is under way, since its result would replace the entries;
    // the caller still gets a token.
    if (m_isLoading || !m_directoryAccess || (item.artwork && item.artwork->isLoaded()))
        return token;
    const quint64 generation = m_loadGeneration;
    // Held by the job so that the shelf folder stays open while its files are read, even if the
    // provider lets go.
    const std::shared_ptr<FileDataAccess> access = m_directoryAccess;
    const QString path = item.id;
    // A name that is not UTF-8 reaches the file only by its bytes.
    const QByteArray nativePath = item.nativePath;
    // A filled nativePath marks a name that plain text cannot spell; such an entry is read by its
    // bytes and carries its encoded URL along.
    const QByteArray uri = item.nativePath.isEmpty() ? QByteArray() : item.url.toEncoded();
    const QString id = item.id;
    const QString type = item.typeIdentifier;
    const bool previewable = item.isPreviewable;
    // By its path: a name that is not UTF-8 keeps its icon.
    const bool video = !item.isDirectory && item.nativePath.isEmpty()
                       && FileCategories::category(item.typeIdentifier, false) == FileCategory::video;
    QPointer<FileDataProvider> guard(this);
    // A plain pointer goes into the job, so a cache passed in the services has to outlive the jobs
    // it was given.
    ThreadSafeImageCache *cache = &images();
    // A picture that comes after the icon (a PDF's page, drawn by its
    // renderer while the reading thread goes on), on the main thread.
    const ThreadSafeImageCache::Later later = [guard, token, generation, id](const QImage &picture) {
        if (!guard || token.isCancelled() || guard->m_loadGeneration != generation)
            return;
        // Looked up again by id, because positions may have changed since the request.
        const auto found = guard->m_fileIndexByID.constFind(id);
        if (found == guard->m_fileIndexByID.cend())
            return;
        const StagingFileItem &listed = guard->m_files[found.value()];
        // Unloaded meanwhile (scrolled away): a later load finds it cached.
        if (listed.artwork && listed.artwork->isLoaded())
            listed.artwork->setLoaded(listed.artwork->icon(), picture);
    };
    cache->perform([=] {
        if (token.isCancelled())
            return;
        QImage icon = nativePath.isEmpty() ? cache->icon(path, QSizeF(iconPoints, iconPoints), token)
                                           : cache->icon(nativePath, QSizeF(iconPoints, iconPoints), token);
        std::optional<QImage> thumbnail;
        // Without a preview the thumbnail stays unset, and the icon is posted alone.
        if (!token.isCancelled() && previewable)
            thumbnail = nativePath.isEmpty()
                            ? cache->thumbnail(path, type, QSizeF(thumbnailPoints, thumbnailPoints), token, later)
                            : cache->thumbnail(nativePath, uri, type, QSizeF(thumbnailPoints, thumbnailPoints), token,
                                               later);
        // This mention is what makes the [=] lambda capture the access. Without it the job would
        // hold no share of the opened folder.
        Q_UNUSED(access);
        if (token.isCancelled())
            return;
        // Posted to the application: the provider may be gone by now, and is
        // looked at only on its own thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [=] {
            if (!guard || token.isCancelled() || guard->m_loadGeneration != generation)
                return;
            const auto found = guard->m_fileIndexByID.constFind(id);
            if (found == guard->m_fileIndexByID.cend())
                return;
            const StagingFileItem &listed = guard->m_files[found.value()];
            // Unlike the later pictures, this step does not ask whether the artwork is loaded: it
            // is the one that first fills it.
            if (listed.artwork)
                listed.artwork->setLoaded(icon, thumbnail);
        }, Qt::QueuedConnection);
        // A video shows the picture its preview shows (the system's
        // thumbnailer's), made after the icon was posted, so it lands after.
        if (video && !token.isCancelled())
            loadVideoPicture(guard, id, path, generation, token);
    }, token);
    return token;
}

// Static, with a guarded pointer, because it is called on a cache thread where the provider must
// not be touched. It replaces the thumbnail and keeps the icon.
void FileDataProvider::loadVideoPicture(QPointer<FileDataProvider> guard, const QString &id, const QString &path,
                                        quint64 generation, const ImageRequestToken &token)
{
    // A thumbnailer may run for seconds: as a read of its own.
    UserFileReads::run([=](const UserFileReads::Ticket &) {
        if (token.isCancelled())
            return;
        const std::optional<QImage> frame = FreedesktopThumbnails::thumbnail(path);
        if (!frame || frame->isNull() || token.isCancelled())
            return;
        const double scale = ThreadSafeImageCache::scale;
        // Fits the frame into the thumbnail square without distorting it: at a scale of 2 the
        // square is 112 pixels wide, and a 1920 by 1080 frame becomes 112 by 63.
        QImage picture = frame->scaled(QSize(int(thumbnailPoints * scale), int(thumbnailPoints * scale)),
                                       Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(scale);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [=] {
            if (!guard || token.isCancelled() || guard->m_loadGeneration != generation)
                return;
            const auto found = guard->m_fileIndexByID.constFind(id);
            if (found == guard->m_fileIndexByID.cend())
                return;
            const StagingFileItem &listed = guard->m_files[found.value()];
            // Unloaded meanwhile (scrolled away): a later load brings it again.
            if (listed.artwork && listed.artwork->isLoaded())
                listed.artwork->setLoaded(listed.artwork->icon(), picture);
        }, Qt::QueuedConnection);
    });
}

// ---- navigation ----------------------------------------------------------------------------

void FileDataProvider::goToDirectory(const QUrl &url)
{
    // By the URL's bytes: a folder whose name is not UTF-8 is reached too.
    const QByteArray target = cleanedNative(StagingFileItem::nativePathOf(url));
    const QByteArray root = QFile::encodeName(navigationRoot());
    // The root itself is allowed, so the breadcrumb can lead back to it. An empty target or root
    // counts as outside.
    if (target.isEmpty() || root.isEmpty() || !isInsideOrEqual(target, root))
        return;
    // The folder already shown is not read again, but a request during a load starts that load
    // anew.
    if (target == m_currentDirectoryBytes && !m_isLoading)
        return;
    {
        // Closed before load(), so the new directory and the cleared search are settled when the
        // listing starts.
        Batch batch(*this);
        setCurrentDirectory(target);
        setSearchText(QString());
    }
    load();
}

QList<FilePathSegment> FileDataProvider::pathSegments() const
{
    const QByteArray root = QFile::encodeName(navigationRoot());
    const QByteArray &current = m_currentDirectoryBytes;
    if (current == root || !isInsideOrEqual(current, root))
        return {};
    // With root /home/u/Shelf and current /home/u/Shelf/a/b the rest is "/a/b", which splits into
    // "", "a" and "b". The empty piece is skipped, and the path grows to /home/u/Shelf/a and then
    // /home/u/Shelf/a/b. Splitting bytes keeps names that are not UTF-8 reachable.
    const QList<QByteArray> pieces = current.mid(root.size()).split('/');
    QList<FilePathSegment> segments;
    QByteArray path = root;
    for (const QByteArray &piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (!path.endsWith('/'))
            path += '/';
        path += piece;
        segments.append({QFile::decodeName(piece), StagingFileItem::urlForNativePath(path)});
    }
    return segments;
}

// ---- watching the shown folder ---------------------------------------------------------------

void FileDataProvider::setObservesDirectory(bool observes)
{
    if (m_observesDirectory == observes)
        return;
    m_observesDirectory = observes;
    // A reload still waiting for its quiet spell would otherwise run after the page stopped
    // observing.
    if (!observes)
        m_watchReload.cancel();
    updateWatch();
}

void FileDataProvider::updateWatch()
{
    // The folder only: its watch hears writes into its files too. Started
    // off the main thread (a look-up on the folder's disk); the same folder
    // asked again is left as it is.
    const QByteArray wanted = m_observesDirectory && m_directoryAccess ? m_currentDirectoryBytes : QByteArray();
    // The watch object is made when first needed. Once it exists it is kept, and an empty path
    // tells it to stop.
    if (!m_watch && wanted.isEmpty())
        return;
    if (!m_watch) {
        // The signals are connected here, together with the object, so later folder changes do not
        // connect them twice.
        m_watch = new ShelfFolderWatch(this);
        connect(m_watch, &ShelfFolderWatch::contentsChanged, this, &FileDataProvider::scheduleWatchReload);
        connect(m_watch, &ShelfFolderWatch::folderGone, this, [this] {
            // The folder itself was deleted: the watch is gone with it.
            m_watchReload.cancel();
            if (m_observesDirectory)
                load();
        });
        // Moved, or changed in the folder it lies in: it may have been moved
        // or deleted from there (a watch on the folder never hears of that).
        connect(m_watch, &ShelfFolderWatch::placeMayHaveChanged, this,
                &FileDataProvider::checkShownDirectoryStillThere);
        connect(m_watch, &ShelfFolderWatch::watchingChanged, this, &FileDataProvider::watchesDirectoryChanged);
    }
    m_watch->watch(wanted);
}

bool FileDataProvider::watchesDirectory() const
{
    return m_watch && m_watch->isWatching();
}

void FileDataProvider::checkShownDirectoryStillThere()
{
    // Without observing there is nobody to tell, and loading would be wasted work.
    if (!m_observesDirectory || m_currentDirectory.isEmpty())
        return;
    // Counted apart from the loads, so that of several checks under way just the newest may act.
    const quint64 generation = ++m_presenceCheckGeneration;
    const QByteArray folder = m_currentDirectoryBytes;
    QPointer<FileDataProvider> guard(this);
    UserFileReads::run([guard, generation, folder](const UserFileReads::Ticket &) {
        struct stat st {};
        const bool there = ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        // A folder still in place needs no reload; an answer is posted only when it is gone or no
        // longer a folder.
        if (there)
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, generation, folder] {
            if (!guard || generation != guard->m_presenceCheckGeneration || !guard->m_observesDirectory
                || guard->m_currentDirectoryBytes != folder)
                return; // another folder by now, or a newer check asked
            // The load below makes a waiting reload pointless.
            guard->m_watchReload.cancel();
            guard->load();
        }, Qt::QueuedConnection);
    });
}

void FileDataProvider::scheduleWatchReload()
{
    if (!m_observesDirectory)
        return;
    // Each change replaces the waiting reload and starts the interval again: changes at 0.0, 0.2
    // and 0.4 seconds lead to one reload at about 0.7, so a long copy does not list the folder
    // over and over.
    m_watchReload.set(Scheduler::instance().after(reloadQuietInterval, this, [this] { load(); }));
}
