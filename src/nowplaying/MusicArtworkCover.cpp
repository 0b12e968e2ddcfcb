/*
 * Loads the artwork of a playback source without blocking the interface and paints it as a square
 * button with the player's badge on one corner. A new snapshot passes its source to the loader,
 * which takes the picture from a shared cache, reads it in the background or downloads it, and
 * then signals the cover to repaint. Both ways of loading share one generation number, by which
 * late results are recognised and dropped. The finished drawing is kept as an image and made anew
 * when something it was drawn from changes.
 */
#include "nowplaying/MusicArtworkCover.h"

#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "nowplaying/ArtworkDownload.h"
#include "nowplaying/MusicPlayers.h"
#include "nowplaying/PlaybackArtworkImageCache.h"
#include "core/filedata/UserFileReads.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>

#include <cmath>

// ---- loader ----------------------------------------------------------------------

AsyncPlaybackArtworkImage::AsyncPlaybackArtworkImage(QObject *parent) : QObject(parent) {}

AsyncPlaybackArtworkImage::~AsyncPlaybackArtworkImage()
{
    // Stops a running download. A background read goes on to its end, but finds `self` empty and
    // drops its result.
    cancel();
}

QImage AsyncPlaybackArtworkImage::image() const
{
    if (!m_image.isNull())
        return m_image;
    // Lets the cover show a picture that is already in the shared cache while this object holds
    // none of its own.
    return PlaybackArtworkImageCache::shared().find(PlaybackArtworkImageCache::cacheKey(m_source));
}

void AsyncPlaybackArtworkImage::setSource(const std::optional<PlaybackArtworkSource> &source)
{
    // The same source is skipped while it loads or once its picture is there. After a failed load
    // neither holds, so setting it again makes a new attempt.
    if (m_source == source && (m_isLoading || !m_image.isNull()))
        return;
    m_source = source;
    loadImageIfNeeded();
}

void AsyncPlaybackArtworkImage::cancel()
{
    // Outdates the callbacks of earlier loads, which compare their own number with this one. The
    // picture shown so far is left in place.
    ++m_generation;
    m_isLoading = false;
    if (m_download) {
        m_download->cancel();
        m_download->deleteLater();
    }
}

void AsyncPlaybackArtworkImage::loadImageIfNeeded()
{
    if (m_source && m_source->kind == PlaybackArtworkSource::Kind::remote) {
        loadRemote(m_source->url);
        return;
    }
    // At most one of the remembered URL and the remembered key is set. Without this, going back to
    // the earlier URL would take the local picture for its own and skip the download.
    m_loadedRemote = QUrl();
    const QString key = PlaybackArtworkImageCache::cacheKey(m_source);
    // There is nothing to load for this source, so the old picture goes; the signal is sent only
    // if there was one.
    if (key.isEmpty()) {
        cancel();
        m_loadedKey.clear();
        if (!m_image.isNull()) {
            m_image = QImage();
            emit imageChanged();
        }
        return;
    }
    if (key == m_loadedKey && !m_image.isNull())
        return;
    cancel();
    m_loadedKey = key;
    // A hit is announced before setSource() returns, without a trip through the event loop.
    if (QImage hit = PlaybackArtworkImageCache::shared().find(key); !hit.isNull()) {
        m_image = hit;
        emit imageChanged();
        return;
    }
    const quint64 generation = ++m_generation;
    // Unlike a remote load, this keeps the previous picture until the read is done, so the cover
    // does not flash its placeholder in between.
    m_isLoading = true;
    // The object may be destroyed while the read runs, so the worker holds a guarded pointer and a
    // copy of the source instead of `this`.
    QPointer<AsyncPlaybackArtworkImage> self(this);
    const std::optional<PlaybackArtworkSource> source = m_source;
    // A player's artwork may be a file on a slow disk.
    UserFileReads::run([self, generation, source](const UserFileReads::Ticket &) {
        QImage image = PlaybackArtworkImageCache::shared().load(source);
        // The result goes through the application object, which does not depend on this loader
        // being alive; `self` is looked at only there, not on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, image = std::move(image)] {
                if (!self || self->m_generation != generation)
                    return; // a newer load or a cancel came first
                self->m_isLoading = false;
                self->m_image = image;
                emit self->imageChanged();
            },
            Qt::QueuedConnection);
    });
}

void AsyncPlaybackArtworkImage::loadRemote(const QUrl &url)
{
    // A URL whose download failed is remembered but has no picture, so it passes this test and is
    // tried again.
    if (url == m_loadedRemote && (m_isLoading || !m_image.isNull()))
        return;
    cancel();
    m_loadedKey.clear();
    m_loadedRemote = url;
    // The old picture is removed at once, since it belongs to another source and a download can
    // take long.
    if (!m_image.isNull()) {
        m_image = QImage();
        emit imageChanged();
    }
    // If this load gets 5 and another source follows, the number moves past 5. The late callback
    // then returns early and leaves `m_isLoading` alone, which by now belongs to the newer load.
    const quint64 generation = ++m_generation;
    m_isLoading = true;
    m_download = new ArtworkDownload(url, ArtworkDownload::imageLimit, [this, generation](std::optional<QByteArray> body) {
        if (m_generation != generation)
            return;
        if (!body) {
            m_isLoading = false;
            return;
        }
        decodeArtworkOffMainThread(*body, PlaybackArtworkImageCache::maximumPixelSize, this,
                                   [this, generation](QImage image) {
                                       // Checked a second time because the source may also have
                                       // changed while the picture was being decoded.
                                       if (m_generation != generation)
                                           return;
                                       m_isLoading = false;
                                       m_image = image;
                                       emit imageChanged();
                                   });
    }, this);
}

// ---- cover -----------------------------------------------------------------------

MusicArtworkCover::MusicArtworkCover(QWidget *parent)
    : QAbstractButton(parent)
    , m_artwork(new AsyncPlaybackArtworkImage(this))
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("播放"));
    HandCursor::install(this);
    connect(m_artwork, &AsyncPlaybackArtworkImage::imageChanged, this, qOverload<>(&QWidget::update));
}

void MusicArtworkCover::setPlayback(const PlaybackSnapshot &snapshot)
{
    m_artwork->setSource(snapshot.artworkSource);
    // Compared before the members are overwritten. The artwork is not part of it, because the
    // loader asks for a repaint itself when its picture changes.
    const bool changed = m_appName != snapshot.appName || m_playerDesktopEntry != snapshot.playerDesktopEntry
        || m_playerName != snapshot.playerName || m_state != snapshot.state || m_isLive != snapshot.isLive;
    m_appName = snapshot.appName;
    m_playerDesktopEntry = snapshot.playerDesktopEntry;
    m_playerName = snapshot.playerName;
    m_state = snapshot.state;
    m_isLive = snapshot.isLive;
    setToolTip(m_state == PlaybackState::playing ? QStringLiteral("暂停播放") : QStringLiteral("播放"));
    if (changed)
        update();
}

void MusicArtworkCover::setSide(double side)
{
    // A side of at least 1 keeps the tile from becoming empty. The widget is larger than the tile
    // by the part of the badge that sticks out, rounded up to whole points.
    m_side = std::max(side, 1.0);
    const int extent = int(std::ceil(m_side + badgeOverhang));
    resize(extent, extent);
    update();
}

QSize MusicArtworkCover::sizeHint() const
{
    const int extent = int(std::ceil(m_side + badgeOverhang));
    return {extent, extent};
}

void MusicArtworkCover::paintPlaceholder(QPainter &painter, const QRectF &rect, bool isLive)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, whiteColor(isLive ? 0.16f : 0.08f));
    gradient.setColorAt(1, whiteColor(isLive ? 0.06f : 0.035f));
    painter.fillRect(rect, gradient);
    // The symbol follows the shorter side: a tile of 50 points gets a note of 14.
    const double s = std::min(rect.width(), rect.height());
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(0.28 * s, rect.center()), QStringLiteral("music.note"),
                          whiteColor(isLive ? 0.72f : 0.34f));
}

void MusicArtworkCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Device pixels per point as this painter draws (the screen's ratio, or
    // the target's when the card is rendered into an image).
    const double scale = std::abs(painter.deviceTransform().m11());
    // A scale of 0 would give an image without pixels, so the widget's own ratio steps in.
    const double dpr = scale > 0 ? scale : devicePixelRatioF();
    const QImage image = m_artwork->image();
    // Holds what the drawing depends on. The image's cache key changes with its content, so no
    // pixels are compared. The playing state is not part of it: it alters the tooltip, not the
    // picture.
    const DrawnFrom from{image.cacheKey(), m_appName, m_playerDesktopEntry, m_playerName, m_isLive, m_side, dpr, size()};
    if (m_drawn.isNull() || !(from == m_drawnFrom)) {
        // Clipping and smoothly scaling the artwork is the card's costliest
        // drawing: done once per change, at the screen's pixel size.
        m_drawn = QImage(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                         QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that paintCover() works in points: 100 points at a
        // ratio of 2 are 200 pixels, still addressed as 0 to 100.
        m_drawn.setDevicePixelRatio(dpr);
        // A new QImage starts with undefined pixels, and the area around the tile and the badge is
        // not painted over.
        m_drawn.fill(Qt::transparent);
        QPainter cover(&m_drawn);
        paintCover(cover, image, dpr);
        m_drawnFrom = from;
    }
    painter.drawImage(QPointF(0, 0), m_drawn);
}

void MusicArtworkCover::paintCover(QPainter &painter, const QImage &image, double dpr) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(0, 0, m_side, m_side);
    const double radius = cornerRadius(m_side);
    const QPainterPath shape = Painting::continuousRoundedRect(tile, radius);
    painter.fillPath(shape, whiteColor(m_isLive ? 0.1f : 0.055f));

    // The clip is limited to the picture. It has to be lifted before the outline, whose outer half
    // lies outside the shape, and before the badge, which reaches beyond the tile.
    painter.save();
    painter.setClipPath(shape);
    if (image.isNull()) {
        paintPlaceholder(painter, tile, m_isLive);
    } else {
        // Scaled to fill, centred.
        const QSizeF filled = QSizeF(image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        // A 300 x 200 picture on a tile of 60 becomes 90 x 60 and starts at x = -15, so the clip
        // cuts 15 points from the left and the right.
        painter.drawImage(QRectF(tile.center().x() - filled.width() / 2, tile.center().y() - filled.height() / 2,
                                 filled.width(), filled.height()),
                          image);
    }
    painter.restore();
    painter.setPen(QPen(whiteColor(0.07), 0.7));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // The player's badge over the bottom-right corner.
    const double b = badgeSide(m_side);
    // The badge ends at `m_side + badgeOverhang`, which is the widget's extent before rounding up,
    // so it is not cut off.
    const QRectF badge(m_side - b + badgeOverhang, m_side - b + badgeOverhang, b, b);
    const double badgeRadius = 0.24 * b;
    Painting::drawShadow(painter, badge.translated(0, 1), badgeRadius,
                         Painting::Shadow{blackColor(0.18), 2, QPointF()});
    const QPainterPath badgeShape = Painting::continuousRoundedRect(badge, badgeRadius);
    // The icon is requested in device pixels to stay sharp: a badge of 20 points at a ratio of 2
    // asks for 40.
    const QImage icon =
        MusicPlayers::playerBadgeIcon(m_appName, m_playerDesktopEntry, m_playerName, int(std::ceil(b * dpr)));
    painter.save();
    painter.setClipPath(badgeShape);
    // Without an icon for the player, a red tile with a white note takes its place.
    if (icon.isNull()) {
        painter.fillPath(badgeShape, QColor::fromRgbF(0.96f, 0.10f, 0.18f));
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(0.46 * b, badge.center()),
                              QStringLiteral("music.note"), Qt::white);
    } else {
        const QSizeF filled = QSizeF(icon.size()).scaled(badge.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(badge.center().x() - filled.width() / 2, badge.center().y() - filled.height() / 2,
                                 filled.width(), filled.height()),
                          icon);
    }
    painter.restore();
    painter.setPen(QPen(whiteColor(0.18), 0.6));
    // Relies on the empty brush set for the tile's outline, which restore() brings back; a filled
    // one would cover the icon.
    painter.drawPath(badgeShape);
}
