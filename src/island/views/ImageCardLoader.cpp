/*
 * Loads the image card's picture, or runs its slideshow, with listing and decoding handed to the
 * two Offload runners. loadIfNeeded starts a task that lists the files, decodes one and presents
 * it; with several files it then sleeps, advances and reshuffles after the last. Results return
 * through the application's event queue carrying their task number, and are dropped when m_task
 * has moved on. m_imagePath records which configured path the present picture belongs to; clearing
 * it forces the next load to start over.
 */
#include "island/views/ImageCardLoader.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/filedata/UserFileReads.h"
#include "core/image/PictureFile.h"
#include "core/settings/IslandPanelModule.h"
#include "core/settings/IslandSettings.h"
#include "island/model/IslandViewModel.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/ImageCardSourceAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

ImageCardLoader::Offload ImageCardLoader::Offload::system()
{
    Offload offload;
    offload.listing = [](std::function<void()> work) {
        UserFileReads::run([work = std::move(work)](const UserFileReads::Ticket &) { work(); },
                           UserFileReads::Urgency::awaited);
    };
    offload.decoding = [](std::function<void()> work) { ThreadSafeImageCache::shared().perform(std::move(work)); };
    return offload;
}

ImageCardLoader::ImageCardLoader(ExpandedIslandState &state, IslandSettings &settings, IslandViewModel &viewModel,
                                 Offload offload, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_settings(settings)
    , m_viewModel(viewModel)
    , m_offload(std::move(offload))
{
    connect(&state, &ExpandedIslandState::imageCardLoadRequested, this, &ImageCardLoader::loadIfNeeded);
    connect(&state, &ExpandedIslandState::imageCardResetRequested, this, &ImageCardLoader::reset);
    connect(&state, &ExpandedIslandState::imageCardLeftRow, this, &ImageCardLoader::leftRow);
    connect(&state, &ExpandedIslandState::imageCardSourceReset, this, &ImageCardLoader::sourceReset);
}

ImageCardLoader::~ImageCardLoader()
{
    cancelTask();
}

Animation ImageCardLoader::presentAnimation(bool hadPicture, bool reduceMotion)
{
    // The first picture has nothing to blend from, so it appears at once.
    if (!hadPicture)
        return Animation::none();
    return reduceMotion ? Animation::easeOut(0.18) : Animation::easeInOut(0.72);
}

bool ImageCardLoader::isShowingCard() const
{
    return m_state.isContentReady() && m_state.runtimeIsActive()
        && m_state.visibleModules().contains(IslandPanelModule::imageCard);
}

void ImageCardLoader::loadIfNeeded()
{
    if (!isShowingCard())
        return;
    const QString path = m_settings.home().imageCardPath().trimmed();
    // The identifier is cleared before clearImage, because that signal carries it along.
    if (path.isEmpty()) {
        cancelTask();
        m_imagePath.clear();
        m_imageIdentifier.clear();
        m_isSlideshow = false;
        clearImage();
        return;
    }
    // A single picture on screen needs no work, nor does a slideshow whose task still runs. A
    // slideshow without a task, or a path with no picture yet, starts again.
    if (path == m_imagePath && m_image && (!m_isSlideshow || hasTask()))
        return;
    cancelTask();
    m_imagePath = path;
    start(path, m_settings.home().imageCardBookmarkData());
}

void ImageCardLoader::reset()
{
    // The picture itself stays; with the path forgotten, the next load replaces it.
    cancelTask();
    m_imagePath.clear();
}

void ImageCardLoader::leftRow()
{
    // A finished single picture is kept with its path, so it need not be decoded again when the
    // card comes back into the row.
    if (!m_isSlideshow && !hasTask())
        return;
    reset();
}

void ImageCardLoader::sourceReset()
{
    m_imagePath.clear();
}

void ImageCardLoader::cancelTask()
{
    // Zero means no task, so results still on their way no longer match.
    m_task = 0;
    m_token.cancel();
    // A cancelled token would stop the next decode as well, so a new one takes its place.
    m_token = ImageRequestToken();
    m_sleep.cancel();
    m_playlist.clear();
    m_index = 0;
    m_current.clear();
}

void ImageCardLoader::start(const QString &path, const QByteArray &bookmark)
{
    const std::optional<QString> source = ImageCardSourceAccess::resolvePath(path, bookmark);
    if (!source)
        return; // nothing to load: the card keeps what it shows
    // Numbers only go up: if task 3 is cancelled and task 4 starts, a late listing for 3 cannot
    // pass as 4.
    const quint64 task = ++m_lastTask;
    m_task = task;
    // The work may outlive the loader. The result is therefore posted to the application object,
    // and the guard is tested only once it arrives there.
    QPointer<ImageCardLoader> guard(this);
    const QString folder = *source;
    m_offload.listing([guard, task, path, folder] {
        const QStringList paths = ImageCardSourceAccess::shuffled(ImageCardSourceAccess::imagePaths(folder));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, task, path, paths] {
            if (guard)
                guard->listed(task, path, paths);
        }, Qt::QueuedConnection);
    });
}

void ImageCardLoader::listed(quint64 task, const QString &path, const QStringList &paths)
{
    // The path is compared too, because sourceReset clears it without changing the task number.
    if (task != m_task || path != m_imagePath)
        return;
    if (paths.isEmpty()) {
        m_isSlideshow = false;
        m_task = 0;
        clearImage();
        return;
    }
    m_isSlideshow = paths.size() != 1;
    m_playlist = paths;
    m_index = 0;
    m_current.clear();
    showCurrent(task);
}

void ImageCardLoader::showCurrent(quint64 task)
{
    const QString file = m_playlist.value(m_index);
    const QString path = m_imagePath;
    // Copied, since cancelTask replaces m_token while the work may still hold the old one.
    const ImageRequestToken token = m_token;
    QPointer<ImageCardLoader> guard(this);
    m_offload.decoding([guard, task, path, file, token] {
        std::optional<QImage> image;
        if (!token.isCancelled())
            image = ThreadSafeImageCache::shared().preview(file, QSizeF(previewSide, previewSide), token);
        // A cancelled decode reports nothing, so its absent image is not taken for an unreadable
        // file.
        if (token.isCancelled())
            return;
        // A picture refused for its size says so in the diagnostics.
        const std::optional<QString> refusal = image ? std::nullopt : PictureFile::sizeRefusal(file);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, task, path, file, image, refusal] {
            if (guard)
                guard->decoded(task, path, file, image, refusal);
        }, Qt::QueuedConnection);
    });
}

void ImageCardLoader::decoded(quint64 task, const QString &path, const QString &file, const std::optional<QImage> &image,
                              const std::optional<QString> &refusal)
{
    if (task != m_task)
        return;
    // A picture that cannot be read is skipped, and named in the
    // diagnostics (once: a slideshow meets it again on every pass).
    if (!image)
        nameUnreadable(file, refusal);
    // The setting may have changed during the decode; a picture of the former path is not shown.
    if (image && path == m_imagePath && m_settings.home().imageCardPath().trimmed() == path) {
        present(*image, QDir::cleanPath(file));
        m_current = file;
    }
    // A single picture ends its task here, and no timer is set.
    if (m_playlist.size() == 1) {
        m_task = 0;
        m_playlist.clear();
        return;
    }
    // Counted from the end of the decode. An unreadable picture also waits the full interval
    // before the next.
    m_sleep.set(Scheduler::instance().after(slideshowInterval, this, [this, task] { advance(task); }));
}

void ImageCardLoader::nameUnreadable(const QString &file, const std::optional<QString> &refusal)
{
    // Cleaned first, so that "a//b.png" and "a/b.png" count as one file.
    const QString cleaned = QDir::cleanPath(file);
    if (m_namedUnreadable.contains(cleaned))
        return;
    m_namedUnreadable.insert(cleaned);
    AppDiagnosticStore::shared().record(QString::fromUtf8(diagnosticsModule),
                                        QStringLiteral("无法读取图片“%1”").arg(QFileInfo(cleaned).fileName()),
                                        refusal ? *refusal + QStringLiteral("：") + cleaned : cleaned,
                                        Scheduler::instance().wallClock());
}

void ImageCardLoader::advance(quint64 task)
{
    if (task != m_task)
        return;
    ++m_index;
    // With three pictures the index runs 0, 1, 2; reaching 3 ends the pass.
    if (m_index < m_playlist.size()) {
        showCurrent(task);
        return;
    }
    // A new pass in a fresh order that does not start with the picture on screen.
    QPointer<ImageCardLoader> guard(this);
    // The work gets copies, since the members can change while it runs.
    const QStringList playlist = m_playlist;
    const QString current = m_current;
    m_offload.listing([guard, task, playlist, current] {
        const QStringList next = ImageCardSourceAccess::nextPass(playlist, current);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, task, next] {
            // The task may have been cancelled while the new order was made; its playlist must not
            // overwrite a newer one.
            if (!guard || task != guard->m_task)
                return;
            guard->m_playlist = next;
            guard->m_index = 0;
            guard->showCurrent(task);
        }, Qt::QueuedConnection);
    });
}

void ImageCardLoader::present(const QImage &image, const QString &identifier)
{
    // Must come before m_image is assigned, or the first picture would count as a replacement and
    // animate.
    const Animation animation = presentAnimation(m_image.has_value(), m_viewModel.reduceMotionEnabled());
    m_image = image;
    m_imageIdentifier = identifier;
    emit imageChanged(m_image, m_imageIdentifier, animation);
}

void ImageCardLoader::clearImage()
{
    // Nothing on screen means nothing to announce, so repeated clears send no signal.
    if (!m_image)
        return;
    m_image.reset();
    emit imageChanged(m_image, m_imageIdentifier, Animation::none());
}
