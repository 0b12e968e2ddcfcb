/*
 * Feeds an island view model with sample music and tasks instead of live services, and keeps its
 * capsule sizes, notch and wallpaper in step with the settings and the desktop. Changes of the
 * lyrics width go through syncCompactGeometry(), while a change of the capsule's size updates only
 * the notch. The wallpaper comes from the process-wide cache, at once if it is already decoded and
 * otherwise through one pending task per session. Cancelling that task only makes this session
 * ignore the answer; the shared load goes on for others.
 */
#include "settingswindow/preview/HomeIslandPreviewSession.h"

#include "core/settings/IslandSettings.h"
#include "foundation/Calendar.h"
#include "nowplaying/PlaybackProvider.h"
#include "settingswindow/preview/DesktopWallpaperPreviewCache.h"
#include "settingswindow/preview/PreviewGeometry.h"
#include "todo/TodoTask.h"

#include <QPointer>
#include <QUuid>

HomeIslandPreviewSession::HomeIslandPreviewSession(IslandSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings),
      m_viewModel(std::make_unique<IslandViewModel>(settings, /*enablesLiveServices=*/false))
{
    m_viewModel->playbackProvider().setPreviewSnapshot(samplePlayingSnapshot());
    m_viewModel->relay().setTodoTasks(makeSampleTodoTasks(Scheduler::instance().wallClock()));

    // The picture already known shows at once.
    std::optional<QImage> known;
    if (const std::optional<DesktopPictureKey> url = DesktopWallpaperPreviewCache::currentDesktopURL())
        known = DesktopWallpaperPreviewCache::cachedImage(*url);
    setDesktopWallpaper(known);

    // Runs before the size signal is connected, which is why syncCompactGeometry() updates the
    // notch itself.
    syncCompactGeometry();
    loadDesktopWallpaperIfNeeded();

    // The island views switch the compact mode; the notch follows the size.
    m_sizeConnection = connect(&m_viewModel->capsule(), &IslandCompactCapsule::compactCapsuleSizeChanged, this,
                               [this] { updateNotchGeometry(m_viewModel->capsule().compactCapsuleSize()); });
    // The width setting settles (limits applied) before the sizes are taken again.
    m_widthConnection = connect(&m_settings.music(), &MusicSettings::capsuleLyricsWidthChanged, this, [this] {
        m_widthSync.set(Scheduler::instance().nextTurn(this, [this] { syncCompactGeometry(); }));
    });
}

HomeIslandPreviewSession::~HomeIslandPreviewSession()
{
    if (m_wallpaperTask)
        m_wallpaperTask->cancelled = true;
    m_wallpaperTask.reset();
    // The lambdas use `m_viewModel`, which is destroyed before QObject's destructor would drop the
    // connections, so they are cut here by hand.
    disconnect(m_sizeConnection);
    disconnect(m_widthConnection);
    m_widthSync.cancel();
    m_viewModel->playbackProvider().stop();
}

void HomeIslandPreviewSession::setSimulatesNotch(bool simulatesNotch)
{
    if (m_simulatesNotch == simulatesNotch)
        return;
    // Only the flag changes here; the capsule sizes and the notch take it up at the next
    // syncCompactGeometry() or, for the notch, the next size change.
    m_simulatesNotch = simulatesNotch;
    emit simulatesNotchChanged(simulatesNotch);
}

const PlaybackSnapshot &HomeIslandPreviewSession::samplePlayingSnapshot()
{
    static const PlaybackSnapshot snapshot = [] {
        PlaybackSnapshot s;
        s.appName = QStringLiteral("音乐");
        s.state = PlaybackState::playing;
        s.title = QStringLiteral("晚风与海");
        s.artist = QStringLiteral("示例歌手");
        s.album = QStringLiteral("夏日样本");
        // Built from the two fields above, giving "示例歌手 - 夏日样本"; it does not follow later changes
        // to them.
        s.detail = s.artist + QStringLiteral(" - ") + s.album;
        s.duration = 269;
        s.elapsed = 84;
        s.isLive = true;
        return s;
    }();
    return snapshot;
}

// Everything is dated from `now`: at 18:20 both tasks belong to that day, were created at 18:20
// and have due times, 10:00 and 15:30, that are already past. Each call makes new ids, so tasks of
// two calls never match by id.
QList<std::shared_ptr<const TodoTask>> HomeIslandPreviewSession::makeSampleTodoTasks(const QDateTime &now)
{
    const Calendar calendar = Calendar::current();
    const QDateTime today = calendar.startOfDay(now);
    const QDate day = calendar.day(now);
    auto make = [&](const QString &title, QTime due, bool alarm, TodoCategory category, TodoPriority priority) {
        auto task = std::make_shared<TodoTask>();
        task->id = QUuid::createUuid();
        task->title = title;
        task->date = today;
        task->dueTime = calendar.dateTime(day, due);
        task->hasAlarm = alarm;
        task->category = category;
        task->priority = priority;
        task->createdAt = now;
        return std::shared_ptr<const TodoTask>(std::move(task));
    };
    return {make(QStringLiteral("整理产品迭代评审纪要"), QTime(10, 0, 0), true, TodoCategory::work,
                 TodoPriority::important),
            make(QStringLiteral("验收深色模式细节与动效"), QTime(15, 30, 0), false, TodoCategory::study,
                 TodoPriority::normal)};
}

void HomeIslandPreviewSession::syncCompactGeometry()
{
    const PreviewGeometry::CapsuleSizes sizes =
        PreviewGeometry::capsuleSizes(m_simulatesNotch, m_settings.music().capsuleLyricsWidth());
    // All three sizes are stored before the current mode's size is applied, so the mode does not
    // pick up an old one.
    m_viewModel->capsule().setCompactCameraCapsuleSize(sizes.camera);
    m_viewModel->capsule().setCompactStatusCapsuleSize(sizes.status);
    m_viewModel->capsule().setCompactLyricsCapsuleSize(sizes.lyrics);
    m_viewModel->capsule().applyCompactCapsuleSizeForCurrentMode();
    // Called directly because the notch also depends on `m_simulatesNotch`, which can change while
    // the capsule size stays the same.
    updateNotchGeometry(m_viewModel->capsule().compactCapsuleSize());
}

void HomeIslandPreviewSession::updateNotchGeometry(QSizeF size)
{
    m_viewModel->capsule().updateNotchGeometry(PreviewGeometry::notchGeometry(m_simulatesNotch, size));
}

void HomeIslandPreviewSession::loadDesktopWallpaperIfNeeded()
{
    if (m_wallpaperTask)
        return;
    const std::optional<DesktopPictureKey> url = DesktopWallpaperPreviewCache::currentDesktopURL();
    std::shared_ptr<WallpaperLoad> load;
    if (url) {
        const std::optional<QImage> cached = DesktopWallpaperPreviewCache::cachedImage(*url);
        // Copies of a QImage share a cacheKey() until one is modified, so equal keys mean the
        // cached picture is already shown and no task is needed.
        if (cached && m_desktopWallpaper && m_desktopWallpaper->cacheKey() == cached->cacheKey())
            return;
        load = DesktopWallpaperPreviewCache::loadTask(*url);
    } else {
        // Nothing located yet: locate, then load what was found.
        load = DesktopWallpaperPreviewCache::loadCurrentTask();
    }
    auto task = std::make_shared<WallpaperTask>();
    task->load = load;
    // Stored before the callback is registered: it is the lasting owner of the task, and a
    // callback that came at once would need to find it here to clear it.
    m_wallpaperTask = task;
    QPointer<HomeIslandPreviewSession> self(this);
    // The load holds this callback and the task holds the load: the
    // callback holds the task weakly.
    load->onFinished(nullptr, [self, weakTask = std::weak_ptr<WallpaperTask>(task)](std::optional<QImage> image) {
        // Locking fails once the session has dropped the task. While it succeeds, the local
        // pointer keeps the task alive through the reset below.
        const std::shared_ptr<WallpaperTask> task = weakTask.lock();
        if (!task || task->cancelled || !self)
            return;
        // A failed or superseded load leaves the picture shown so far in place.
        if (image)
            self->setDesktopWallpaper(std::move(image));
        // Frees the slot after a failure too, so the next loadDesktopWallpaperIfNeeded() can try
        // again.
        if (self->m_wallpaperTask == task)
            self->m_wallpaperTask.reset();
    });
}

void HomeIslandPreviewSession::cleanup()
{
    // The flag stops a callback that has the task locked, and the reset lets a later call start a
    // new one. Unlike the destructor, this keeps the connections and the shown picture, so the
    // session can be used again.
    if (m_wallpaperTask)
        m_wallpaperTask->cancelled = true;
    m_wallpaperTask.reset();
    // togglePin() flips the state, so it is called only when pinned; otherwise it would pin the
    // island.
    if (m_viewModel->hoverPin().isPinned())
        m_viewModel->hoverPin().togglePin();
    m_viewModel->collapse();
    m_viewModel->playbackProvider().stop();
}

void HomeIslandPreviewSession::setDesktopWallpaper(std::optional<QImage> image)
{
    // None clears the picture. The signal is sent on each call, even when the picture is the same,
    // so callers that want to avoid a repaint must compare first.
    m_desktopWallpaper = std::move(image);
    emit desktopWallpaperChanged();
}
