#pragma once

#include "core/playback/PlaybackSnapshot.h"

#include <QAbstractButton>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <optional>

#include "nowplaying/ArtworkDownload.h"

// Turns a track's artwork source into a small picture without blocking the
// main thread. Files and image bytes go through the shared
// PlaybackArtworkImageCache (decoded once, by key); a web address is
// downloaded (http or https, 2xx, at most 5 MiB) and decoded off the main
// thread, never cached. Only the load of the current key is applied; a
// newer source cancels an older load.
class AsyncPlaybackArtworkImage final : public QObject {
    Q_OBJECT
public:
    explicit AsyncPlaybackArtworkImage(QObject *parent = nullptr);
    ~AsyncPlaybackArtworkImage() override;

    void setSource(const std::optional<PlaybackArtworkSource> &source);
    const std::optional<PlaybackArtworkSource> &source() const { return m_source; }
    // The loaded picture, else what the cache holds for the current key.
    QImage image() const;
    QString loadedKey() const { return m_loadedKey; }
    bool isLoading() const { return m_isLoading; }
    // The view went away: the running load is cancelled.
    void cancel();

signals:
    void imageChanged();

private:
    void loadImageIfNeeded();
    void loadRemote(const QUrl &url);

    std::optional<PlaybackArtworkSource> m_source;
    QImage m_image;
    QString m_loadedKey;
    QUrl m_loadedRemote;
    quint64 m_generation = 0;
    bool m_isLoading = false;
    QPointer<ArtworkDownload> m_download;
};

// The media card's artwork tile: a rounded square with the artwork (or a
// placeholder note), a faint outline and the player's badge overhanging its
// bottom-right corner by 5 points. A click toggles playback.
class MusicArtworkCover final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double badgeOverhang = 5;

    explicit MusicArtworkCover(QWidget *parent = nullptr);

    void setPlayback(const PlaybackSnapshot &snapshot);
    // The tile's side; the widget is larger by the badge's overhang.
    void setSide(double side);
    double side() const { return m_side; }
    AsyncPlaybackArtworkImage &artwork() const { return *m_artwork; }

    static double cornerRadius(double side) { return std::max(0.18 * side, 14.0); }
    static double badgeSide(double side) { return std::max(0.25 * side, 22.0); }
    // Draws the placeholder gradient and note into `rect`.
    static void paintPlaceholder(QPainter &painter, const QRectF &rect, bool isLive);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCover(QPainter &painter, const QImage &image, double dpr) const;

    // What the last drawing was made from: a repaint with the same inputs
    // (a frame of the card's text or bar) reuses it.
    struct DrawnFrom {
        qint64 image = 0;
        QString appName;
        QString playerDesktopEntry;
        QString playerName;
        bool isLive = false;
        double side = 0;
        double dpr = 0;
        QSize size;
        bool operator==(const DrawnFrom &) const = default;
    };
    QImage m_drawn;
    DrawnFrom m_drawnFrom;

    AsyncPlaybackArtworkImage *m_artwork;
    QString m_appName;
    QString m_playerDesktopEntry; // the badge's entry when the player named one
    QString m_playerName;         // the player's own name, for its badge
    PlaybackState m_state = PlaybackState::idle;
    bool m_isLive = false;
    double m_side = 98;
};
