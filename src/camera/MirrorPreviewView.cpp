/*
 * Takes frames from a video sink, keeps the latest one as an image and paints it mirrored.
 * Attaching connects to the sink, and each arriving frame replaces the stored image and asks for a
 * repaint. Painting only reads that image, so changes of opacity or corner radius redraw it
 * without touching the sink. Detaching drops both the connection and the image.
 */
#include "camera/MirrorPreviewView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

MirrorPreviewView::MirrorPreviewView(QVideoSink *sink, quint64 refreshToken, QWidget *parent) : QWidget(parent)
{
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    attach(sink, refreshToken);
}

MirrorPreviewView::~MirrorPreviewView()
{
    detach();
}

void MirrorPreviewView::attach(QVideoSink *sink, quint64 refreshToken)
{
    if (m_sink == sink && m_attachedToken == refreshToken)
        return;
    // Must come before the new values are stored, because it clears the sink and token and ends
    // the old connection.
    detach();
    m_sink = sink;
    m_attachedToken = refreshToken;
    ++m_attachCount;
    if (!sink)
        return;
    // Frames may come from the camera's thread: they are converted on the
    // main thread as they arrive, not while painting.
    m_frameConnection = connect(sink, &QVideoSink::videoFrameChanged, this,
                                [this](const QVideoFrame &frame) { frameArrived(frame); });
    // The sink may already hold a frame; showing it now avoids an empty view until the next one.
    const QVideoFrame current = sink->videoFrame();
    if (current.isValid())
        frameArrived(current);
}

void MirrorPreviewView::detach()
{
    disconnect(m_frameConnection);
    m_frameConnection = {};
    m_sink.clear();
    // With no token stored, a later attach never matches the early return, even for the same sink
    // and token.
    m_attachedToken.reset();
    if (!m_picture.isNull()) {
        m_picture = QImage();
        update();
    }
}

void MirrorPreviewView::setCornerRadius(double radius)
{
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    update();
}

void MirrorPreviewView::setPictureOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

QImage MirrorPreviewView::pictureFromFrame(const QVideoFrame &frame)
{
    return frame.toImage();
}

// The larger of the two ratios covers the target both ways. A 640 x 480 source in a 200 x 200
// target scales by 200 / 480, so 480 x 480 of it is visible, starting at x = 80, y = 0. An empty
// size gives an empty rectangle, which paintFilled skips.
QRectF MirrorPreviewView::fillSourceRect(QSizeF source, QSizeF target)
{
    if (source.isEmpty() || target.isEmpty())
        return {};
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF visible(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((source.width() - visible.width()) / 2, (source.height() - visible.height()) / 2), visible);
}

void MirrorPreviewView::paintFilled(QPainter &painter, const QImage &picture, const QRectF &target, bool mirrored)
{
    const QRectF source = fillSourceRect(picture.size(), target.size());
    if (source.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirrored) {
        // Flipped while scaling: no mirrored copy of the picture is made.
        painter.translate(target.left() + target.right(), 0);
        // Together with the shift above, x becomes left + right - x, so the target maps onto
        // itself: with edges 10 and 110, 10 lands on 110.
        painter.scale(-1, 1);
    }
    painter.drawImage(target, picture, source);
    painter.restore();
}

void MirrorPreviewView::frameArrived(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    QImage picture = pictureFromFrame(frame);
    // A frame that is invalid or cannot be converted leaves the last good picture on show.
    if (picture.isNull())
        return;
    m_picture = std::move(picture);
    update();
}

void MirrorPreviewView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    paintFilled(painter, m_picture, QRectF(rect()), true);
}
