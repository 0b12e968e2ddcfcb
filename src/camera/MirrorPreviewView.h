#pragma once

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;
class QVideoFrame;
class QVideoSink;

// Shows a camera's latest picture mirrored left to right and filling the
// view (aspect fill: what overflows is cropped), clipped to rounded corners.
// It attaches to the sink again only when the sink or the refresh token
// changes, so an ordinary update keeps the picture, while every new start of
// the camera (a new token) begins afresh. Each frame is converted once, when
// it arrives, never while painting.
class MirrorPreviewView final : public QWidget {
    Q_OBJECT
public:
    MirrorPreviewView(QVideoSink *sink, quint64 refreshToken, QWidget *parent = nullptr);
    ~MirrorPreviewView() override;

    void attach(QVideoSink *sink, quint64 refreshToken);
    // Forgets the sink and the picture.
    void detach();

    void setCornerRadius(double radius);
    // 0 … 1; the card fades the picture in and out.
    void setPictureOpacity(double opacity);

    std::optional<quint64> attachedRefreshToken() const { return m_attachedToken; }
    int attachCount() const { return m_attachCount; }
    // The converted picture now shown, as the camera sees it (null before a
    // frame); it is painted mirrored.
    const QImage &picture() const { return m_picture; }

    // Converts a frame into a picture (once per frame, as it arrives).
    static QImage pictureFromFrame(const QVideoFrame &frame);
    // The part of a `source`-sized picture that fills `target` (aspect fill).
    static QRectF fillSourceRect(QSizeF source, QSizeF target);
    // Paints `picture` filling `target` on `painter`, flipped left to right
    // when `mirrored`.
    static void paintFilled(QPainter &painter, const QImage &picture, const QRectF &target, bool mirrored);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frameArrived(const QVideoFrame &frame);

    QPointer<QVideoSink> m_sink;
    std::optional<quint64> m_attachedToken;
    QMetaObject::Connection m_frameConnection;
    QImage m_picture;
    double m_cornerRadius = 0;
    double m_opacity = 1;
    int m_attachCount = 0;
};
