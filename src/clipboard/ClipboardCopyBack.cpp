// Writing records back to the clipboard.

#include "clipboard/ClipboardCopyBack.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "clipboard/ClipboardMimeTypes.h"
#include "clipboard/ClipboardStore.h"
#include "foundation/SafeDataFile.h"
#include "platform/SystemClipboard.h"
#include "foundation/WorkThreads.h"

namespace {

// A record's stored file: a regular file only, never blocking.
QByteArray readFile(const QString &path)
{
    // A failed or refused read becomes an empty array, which the callers treat as no data.
    SafeDataFile::ReadResult read = SafeDataFile::read(path, SafeDataFile::maximumPictureFileSize);
    return read.isRead() ? std::move(read.bytes) : QByteArray();
}

QByteArray tiffFromPng(const QByteArray &png)
{
    QImage image;
    if (png.isEmpty() || !image.loadFromData(png, "PNG"))
        return {};
    // A 1-bit or palette picture is read as a Mono or Indexed8 image, which
    // the TIFF writer stores as grey levels without its colours: it is
    // written in direct colour (straight alpha, as the PNG keeps it).
    const QImage::Format format = image.format();
    // Transparency in a palette's colour table counts as an alpha channel, so such a picture
    // becomes ARGB32 and an opaque one RGB32.
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "TIFF"))
        return {};
    return tiff;
}

// Guards the hook, which is set by one thread and copied by encoding jobs on others.
std::mutex tiffHookMutex;
std::function<void()> tiffHook;

const QString writeRefused = QStringLiteral("写入系统剪贴板失败，请稍后重试。");

ClipboardCopyResult failure(const QString &message)
{
    return {false, message};
}

} // namespace

// ---- lazy data ----

// The TIFF of a picture written back: encoded on the thread pool once a
// paste asks for the picture, kept by the encoding job as long as it runs
// (the data may be dropped meanwhile).
struct ClipboardLazyMimeData::TiffAhead {
    // Guards all the fields below, which the encoding job shares with the threads that use the
    // data.
    std::mutex mutex;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    bool dropped = false; // the data is gone: a job not yet begun encodes nothing
    QByteArray bytes;

    // Blocks until the job sets `done`, so `startTiff` must have been called before. An empty
    // result means that the encoding failed or was skipped.
    QByteArray wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
        return bytes;
    }
};

// Reads nothing yet, only keeps the path. `m_tiff` is set for pictures alone, and the other
// methods test it before locking where the data may be rich text.
ClipboardLazyMimeData *ClipboardLazyMimeData::image(const QString &pngPath)
{
    auto *data = new ClipboardLazyMimeData;
    data->m_isImage = true;
    data->m_pngPath = pngPath;
    data->m_tiff = std::make_shared<TiffAhead>();
    return data;
}

void ClipboardLazyMimeData::startTiff() const
{
    {
        const std::lock_guard lock(m_tiff->mutex);
        if (m_tiff->started)
            return;
        // Test and set share one lock, so repeated or simultaneous requests queue a single job.
        m_tiff->started = true;
    }
    // The job holds the shared state and its own copy of the path, not `this`, so it can finish
    // after the data is deleted.
    WorkThreads::pool().start([tiff = m_tiff, pngPath = m_pngPath] {
        std::function<void()> hook;
        {
            const std::lock_guard lock(tiffHookMutex);
            hook = tiffHook;
        }
        // Runs on the copy with no lock held: a hook that blocks does not hold up a thread that
        // sets another.
        if (hook)
            hook();
        bool dropped = false;
        {
            const std::lock_guard lock(tiff->mutex);
            // Looked at once, before the encoding: data dropped later than this does not interrupt
            // the job.
            dropped = tiff->dropped;
        }
        // Reading and encoding happen outside the lock, so the destructor and the state queries do
        // not wait for them.
        QByteArray bytes = dropped ? QByteArray() : tiffFromPng(readFile(pngPath));
        {
            const std::lock_guard lock(tiff->mutex);
            tiff->bytes = std::move(bytes);
            // Set even when the bytes are empty: otherwise `wait` would never return after a
            // failed encoding.
            tiff->done = true;
        }
        tiff->finished.notify_all();
    });
}

bool ClipboardLazyMimeData::isTiffStarted() const
{
    if (!m_tiff)
        return false;
    const std::lock_guard lock(m_tiff->mutex);
    return m_tiff->started;
}

// True once the job has ended, whether or not it produced bytes.
bool ClipboardLazyMimeData::isTiffReady() const
{
    if (!m_tiff)
        return false;
    const std::lock_guard lock(m_tiff->mutex);
    return m_tiff->done;
}

void ClipboardLazyMimeData::setTiffEncodeHookForTesting(std::function<void()> hook)
{
    const std::lock_guard lock(tiffHookMutex);
    tiffHook = std::move(hook);
}

ClipboardLazyMimeData *ClipboardLazyMimeData::richText(const std::optional<QString> &plainText,
                                                       const std::optional<QString> &rtfPath,
                                                       const std::optional<QString> &htmlPath)
{
    auto *data = new ClipboardLazyMimeData;
    data->m_plainText = plainText;
    data->m_rtfPath = rtfPath;
    data->m_htmlPath = htmlPath;
    return data;
}

ClipboardLazyMimeData::~ClipboardLazyMimeData()
{
    // Dropped while encoding (another copy within a moment of this one):
    // the job ends on its own, nobody waits for it.
    if (m_tiff) {
        const std::lock_guard lock(m_tiff->mutex);
        m_tiff->dropped = true;
    }
    // Cleared before the call, so the callback runs at most once. It runs inside the destructor,
    // before the `QPointer`s to this object become null.
    if (onFinished)
        std::exchange(onFinished, nullptr)();
}

QStringList ClipboardLazyMimeData::formats() const
{
    using namespace ClipboardMimeTypes;
    // Both types are offered without opening the file; a failed read or encoding shows only when
    // the data is asked for.
    if (m_isImage)
        return {png, tiff};
    QStringList types;
    // The same file is offered under two names. Richer forms come before plain text, for readers
    // that take the first type they know.
    if (m_rtfPath)
        types << rtf << applicationRtf;
    if (m_htmlPath)
        types << ClipboardMimeTypes::html;
    if (m_plainText && !m_plainText->isEmpty())
        types << plainText;
    return types;
}

bool ClipboardLazyMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QStringList ClipboardLazyMimeData::referencedFiles() const
{
    // `registerOwnership` protects these paths while this data is the active one.
    if (m_isImage)
        return {m_pngPath};
    QStringList files;
    if (m_rtfPath)
        files << *m_rtfPath;
    if (m_htmlPath)
        files << *m_htmlPath;
    return files;
}

QByteArray ClipboardLazyMimeData::bytesFor(const QString &mimeType) const
{
    using namespace ClipboardMimeTypes;
    if (m_isImage) {
        // A paste is under way: the TIFF is encoded away from the main
        // thread, which waits for it only when the TIFF itself is asked.
        startTiff();
        // The PNG is read on the calling thread and does not wait for the TIFF job started above.
        if (mimeType == png)
            return readFile(m_pngPath);
        if (mimeType == tiff)
            return m_tiff->wait();
        return {};
    }
    if ((mimeType == rtf || mimeType == applicationRtf) && m_rtfPath)
        return readFile(*m_rtfPath);
    if (mimeType == ClipboardMimeTypes::html && m_htmlPath)
        return readFile(*m_htmlPath);
    if (mimeType == plainText && m_plainText)
        return m_plainText->toUtf8();
    return {};
}

QVariant ClipboardLazyMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    // Turning away types not offered here also keeps such a request from starting the TIFF
    // encoding.
    if (!hasFormat(mimeType))
        return {};
    // A request for a string gets the text itself, without a conversion to UTF-8 and back.
    if (!m_isImage && mimeType == ClipboardMimeTypes::plainText && m_plainText && type.id() == QMetaType::QString)
        return *m_plainText;
    const QByteArray bytes = bytesFor(mimeType);
    // Unreadable data gives an invalid `QVariant` rather than an empty array.
    if (bytes.isEmpty())
        return {};
    return bytes;
}

// Makes a copy that no longer needs the record's files, by reading every offered type now. The
// caller owns the result; null means that nothing could be read.
QMimeData *ClipboardLazyMimeData::materialized() const
{
    auto *full = new QMimeData;
    bool any = false;
    if (m_isImage) {
        const QByteArray pngBytes = readFile(m_pngPath);
        // The PNG is required, since the TIFF is made from the same file. A TIFF that fails is
        // merely left out below.
        if (pngBytes.isEmpty()) {
            delete full;
            return nullptr;
        }
        full->setData(ClipboardMimeTypes::png, pngBytes);
        startTiff();
        // Waits on the calling thread, for a job begun by an earlier paste as well as for a new
        // one.
        const QByteArray tiffBytes = m_tiff->wait();
        if (!tiffBytes.isEmpty())
            full->setData(ClipboardMimeTypes::tiff, tiffBytes);
        return full;
    }
    for (const QString &type : formats()) {
        if (type == ClipboardMimeTypes::plainText) {
            // `formats` lists plain text only when it is present and not empty, so the optional
            // holds a value here.
            full->setText(*m_plainText);
            any = true;
            continue;
        }
        const QByteArray bytes = bytesFor(type);
        if (!bytes.isEmpty()) {
            full->setData(type, bytes);
            any = true;
        }
    }
    if (!any) {
        delete full;
        return nullptr;
    }
    return full;
}

// ---- store operations ----

ClipboardCopyResult ClipboardStore::copyToClipboard(const ClipboardItem &item)
{
    SystemClipboard &clipboard = *m_services.clipboard;
    switch (item.kind) {
    case ClipboardItemKind::image: {
        if (!item.imageFileName)
            return failure(QStringLiteral("图片记录缺少缓存文件，无法复制。"));
        const QString path = imagesDirectory() + QLatin1Char('/') + *item.imageFileName;
        // Checked before the clipboard is touched, so a refused copy leaves its present contents
        // alone.
        if (m_storageDirectory.isEmpty() || !QFileInfo::exists(path))
            return failure(QStringLiteral("图片缓存文件已缺失，无法复制到剪贴板。"));
        ClipboardLazyMimeData *data = ClipboardLazyMimeData::image(path);
        // The clipboard may delete the data during the call. A null guard then counts as a
        // failure, and no dead pointer reaches `registerOwnership`.
        QPointer<ClipboardLazyMimeData> guard(data);
        if (!clipboard.setMimeData(data) || !guard)
            return failure(writeRefused);
        registerOwnership(item.id, data);
        return {true, std::nullopt};
    }
    case ClipboardItemKind::file: {
        if (!item.filePaths || item.filePaths->isEmpty())
            return failure(QStringLiteral("该记录未包含有效的文件路径。"));
        QList<QUrl> urls;
        QByteArray gnome = QByteArrayLiteral("copy");
        for (const QString &path : *item.filePaths) {
            const QUrl url = QUrl::fromLocalFile(path);
            urls.append(url);
            gnome += '\n' + url.toEncoded();
        }
        auto *data = new QMimeData;
        data->setUrls(urls);
        data->setData(ClipboardMimeTypes::gnomeCopiedFiles, gnome);
        if (!clipboard.setMimeData(data))
            return failure(writeRefused);
        // Paths and URLs are held in memory, so there is no lazy data to follow and no file to
        // protect.
        registerOwnership(item.id, nullptr);
        return {true, std::nullopt};
    }
    case ClipboardItemKind::text: {
        // Gives a path only when the record names a file and that file exists. A lost
        // representation is thus skipped, and the copy goes on with what is left.
        const auto existing = [this](const std::optional<QString> &name) -> std::optional<QString> {
            if (!name || m_storageDirectory.isEmpty())
                return std::nullopt;
            const QString path = representationsDirectory() + QLatin1Char('/') + *name;
            return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
        };
        const std::optional<QString> rtfPath = existing(item.rtfFileName);
        const std::optional<QString> htmlPath = existing(item.htmlFileName);
        if (!rtfPath && !htmlPath) {
            if (!item.textContent)
                return failure(QStringLiteral("这条文本记录的内容为空，无法复制。"));
            auto *data = new QMimeData;
            data->setText(*item.textContent);
            if (!clipboard.setMimeData(data))
                return failure(writeRefused);
            registerOwnership(item.id, nullptr);
            return {true, std::nullopt};
        }
        // The text may be missing here: one stored representation is enough for the copy.
        ClipboardLazyMimeData *data = ClipboardLazyMimeData::richText(item.textContent, rtfPath, htmlPath);
        QPointer<ClipboardLazyMimeData> guard(data);
        if (!clipboard.setMimeData(data) || !guard)
            return failure(writeRefused);
        registerOwnership(item.id, data);
        return {true, std::nullopt};
    }
    }
    return failure(writeRefused);
}

ClipboardCopyResult ClipboardStore::copyPlainTextToClipboard(const ClipboardItem &item)
{
    std::optional<QString> text;
    if (item.kind == ClipboardItemKind::text)
        text = item.textContent;
    else if (item.kind == ClipboardItemKind::file && item.filePaths && !item.filePaths->isEmpty())
        text = item.filePaths->join(QLatin1Char('\n'));
    // An empty string is refused like a missing one, and picture records end here too. Two file
    // paths `/a` and `/b` become two lines of text.
    if (!text || text->isEmpty())
        return failure(QStringLiteral("该记录没有可复制的纯文本内容。"));
    auto *data = new QMimeData;
    data->setText(*text);
    if (!m_services.clipboard->setMimeData(data))
        return failure(writeRefused);
    registerOwnership(item.id, nullptr);
    return {true, std::nullopt};
}

// Call it only after the clipboard accepted the data: the change count read below must be the one
// that follows this write.
void ClipboardStore::registerOwnership(const QUuid &itemId, ClipboardLazyMimeData *lazyData)
{
    if (m_activeLazyData)
        m_activeLazyData->detachFromStore();
    if (lazyData) {
        // Each registration takes a new number. If one copy has 5 and the next 6, a late finish of
        // the first still carries 5 and cannot release the second.
        const quint64 token = ++m_lazyDataToken;
        QPointer<ClipboardStore> store(this);
        // Called from the data's destructor, so the work is queued: by the time it runs,
        // `m_activeLazyData` has become null if that data was the active one. The guarded store
        // pointer covers a store that has gone meanwhile.
        lazyData->onFinished = [store, token] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [store, token] {
                    if (store && store->m_lazyDataToken == token && store->m_activeLazyData.isNull())
                        store->releaseOwnership();
                },
                Qt::QueuedConnection);
        };
        m_activeLazyData = lazyData;
        const QStringList files = lazyData->referencedFiles();
        // Replaces the earlier set, so the previous record's files lose their protection.
        m_protectedAssetPaths = QSet<QString>(files.cbegin(), files.cend());
    } else {
        m_activeLazyData = nullptr;
        // Makes any finish still queued from earlier lazy data out of date.
        ++m_lazyDataToken;
        m_protectedAssetPaths.clear();
    }
    // Must follow the change of the protected paths: files just released may go now, while those
    // of the new record have to stay.
    flushDeferredAssetDeletions();
    const qint64 count = m_services.clipboard->changeCount();
    // This write's own count is entered as both observed and settled. It is recorded as owned only
    // with lazy data, whose bytes still depend on the record's files.
    m_lastObservedChangeCount = count;
    m_settledChangeCount = count;
    m_lastOwnedChangeCount = lazyData ? std::optional<qint64>(count) : std::nullopt;
    setActiveItem(itemId);
}

// Ends the hold on lazy data but leaves the active item and the observed counts as they are. The
// new token outdates callbacks still queued, and the paths are cleared before the flush so that it
// no longer finds them protected.
void ClipboardStore::releaseOwnership()
{
    if (m_activeLazyData)
        m_activeLazyData->detachFromStore();
    m_activeLazyData = nullptr;
    ++m_lazyDataToken;
    m_lastOwnedChangeCount.reset();
    m_protectedAssetPaths.clear();
    flushDeferredAssetDeletions();
}
