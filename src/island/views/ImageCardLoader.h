#pragma once

#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "kit/images/ThreadSafeImageCache.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ExpandedIslandState;
class IslandSettings;
class IslandViewModel;

// Loads the image card's picture, or runs its slideshow, while the
// expanded island is ready, live and shows the image card in the row's
// view. The source path is listed off the main thread (shuffled when it
// holds several pictures); each picture is decoded by the shared image
// cache at 320 × 320 on its own thread; a slideshow shows the next picture
// every 8 s on the Scheduler and reshuffles after each pass without
// showing the same picture twice in a row. Every result comes back queued
// and is dropped when its load was cancelled or the source changed
// meanwhile. A picture that cannot be decoded is skipped and named once in
// the diagnostics (module "图片卡片"). An empty source clears the picture at once; a source without
// pictures clears it when listed; an unusable bookmark and path keep it.
//
// Main thread only.
class ImageCardLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr double slideshowInterval = 8;
    static constexpr double previewSide = 320;
    static constexpr const char *diagnosticsModule = "图片卡片";

    // Runs a piece of work away from the main thread. `listing` for the
    // folder listing and shuffles, `decoding` for the pictures.
    struct Offload {
        std::function<void(std::function<void()>)> listing;
        std::function<void(std::function<void()>)> decoding;
        // The thread pool and the shared image cache's thread.
        static Offload system();
    };

    ImageCardLoader(ExpandedIslandState &state, IslandSettings &settings, IslandViewModel &viewModel,
                    Offload offload = Offload::system(), QObject *parent = nullptr);
    ~ImageCardLoader() override;

    // Starts, keeps or stops the load for the current source.
    void loadIfNeeded();
    // Cancels the load and forgets its path (the picture stays).
    void reset();
    // The card left the row's view: a slideshow or a running load resets.
    void leftRow();
    // A new source was chosen: the next load starts afresh under any path.
    void sourceReset();

    const std::optional<QImage> &image() const { return m_image; }
    const QString &imageIdentifier() const { return m_imageIdentifier; }
    const QString &imagePath() const { return m_imagePath; }
    bool isSlideshow() const { return m_isSlideshow; }
    bool hasTask() const { return m_task != 0; }
    // The pictures of the running task, in the order they are shown.
    const QStringList &playlist() const { return m_playlist; }

    // How a change of picture is animated: none for the first picture,
    // else ease-in-out over 0.72 s, or ease-out over 0.18 s under reduce motion.
    static Animation presentAnimation(bool hadPicture, bool reduceMotion);

signals:
    // A new picture (or none), with the animation it comes in with.
    void imageChanged(const std::optional<QImage> &image, const QString &identifier, const Animation &animation);

private:
    void start(const QString &path, const QByteArray &bookmark);
    void cancelTask();
    void listed(quint64 task, const QString &path, const QStringList &paths);
    void showCurrent(quint64 task);
    // `refusal`: why a picture that was not read was refused, when it was.
    void decoded(quint64 task, const QString &path, const QString &file, const std::optional<QImage> &image,
                 const std::optional<QString> &refusal);
    void advance(quint64 task);
    void nameUnreadable(const QString &file, const std::optional<QString> &refusal);
    void present(const QImage &image, const QString &identifier);
    void clearImage();
    bool isShowingCard() const;

    ExpandedIslandState &m_state;
    IslandSettings &m_settings;
    IslandViewModel &m_viewModel;
    Offload m_offload;

    std::optional<QImage> m_image;
    QString m_imagePath;
    QString m_imageIdentifier;
    bool m_isSlideshow = false;
    // The running task (0: none); every result carries the task it belongs to.
    quint64 m_task = 0;
    quint64 m_lastTask = 0;
    QStringList m_playlist;
    qsizetype m_index = 0;
    QString m_current;
    ImageRequestToken m_token;
    QSet<QString> m_namedUnreadable;
    TaskSlot m_sleep;
};
