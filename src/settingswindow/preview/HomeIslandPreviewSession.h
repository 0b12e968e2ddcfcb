#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "foundation/Scheduler.h"
#include "island/model/IslandViewModel.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <optional>

class IslandSettings;
class WallpaperLoad;
struct TodoTask;

// The settings window's live island: a second island view model over the
// application's own settings (so every change shows at once) that starts no
// live service, plays a sample track and holds two sample to-dos. It keeps
// the compact capsule's sizes and the simulated notch in step with the
// preview's screen shape and the capsule-lyrics width, and fetches the
// desktop picture for the preview's simulated screen.
//
// One per preview card, created when the card is first shown. Main thread only.
class HomeIslandPreviewSession final : public QObject {
    Q_OBJECT
public:
    explicit HomeIslandPreviewSession(IslandSettings &settings, QObject *parent = nullptr);
    ~HomeIslandPreviewSession() override;

    IslandViewModel &viewModel() const { return *m_viewModel; }
    IslandSettings &settings() const { return m_settings; }

    // ---- published -------------------------------------------------------------
    // The desktop picture behind the preview; none at first.
    const std::optional<QImage> &desktopWallpaper() const { return m_desktopWallpaper; }
    // A screen with a camera notch (true) or a plain one with a floating pill.
    bool simulatesNotch() const { return m_simulatesNotch; }
    void setSimulatesNotch(bool simulatesNotch);

    // ---- samples ---------------------------------------------------------------------
    static const PlaybackSnapshot &samplePlayingSnapshot();
    // Two to-dos due today at 10:00 and 15:30 (new ids each call).
    static QList<std::shared_ptr<const TodoTask>> makeSampleTodoTasks(const QDateTime &now);

    // ---- operations ------------------------------------------------------------------
    // The three capsule sizes and the notch for the screen shape and width setting.
    void syncCompactGeometry();
    void updateNotchGeometry(QSizeF size);
    // Fetches the desktop picture unless it is shown already or on its way.
    void loadDesktopWallpaperIfNeeded();
    // Returns the preview island to rest when the preview leaves the screen.
    void cleanup();

    bool isLoadingWallpaper() const { return bool(m_wallpaperTask); }

signals:
    void desktopWallpaperChanged();
    void simulatesNotchChanged(bool simulatesNotch);

private:
    struct WallpaperTask {
        std::shared_ptr<WallpaperLoad> load;
        bool cancelled = false;
    };
    void setDesktopWallpaper(std::optional<QImage> image);

    IslandSettings &m_settings;
    std::unique_ptr<IslandViewModel> m_viewModel;
    std::optional<QImage> m_desktopWallpaper;
    bool m_simulatesNotch = true;
    std::shared_ptr<WallpaperTask> m_wallpaperTask;
    TaskSlot m_widthSync;
    QMetaObject::Connection m_sizeConnection;
    QMetaObject::Connection m_widthConnection;
};
