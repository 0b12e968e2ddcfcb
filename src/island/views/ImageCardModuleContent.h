#pragma once

#include "foundation/Animation.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <optional>

class AnimatedValue;

// The image card's content: the picture as a tilted photo lying on a
// second tilted card, centred in the slot. The photo's side is 77 % of the
// slot's shorter side. Below the picture lies the built-in default picture,
// so without a picture (or while the first one loads) the default shows.
// A new picture dissolves in over the old one (fading in from a blur of 9
// and 101.8 % while the old one fades out to a blur of 3 and 99.2 %), the
// old one lying whole beneath both until the new one is in; under
// reduce motion pictures only fade, and hovering changes nothing. Hovering
// turns both cards a little further apart and lifts the photo by 3 %.
class ImageCardModuleContent final : public QWidget {
    Q_OBJECT
public:
    explicit ImageCardModuleContent(QWidget *parent = nullptr);
    ~ImageCardModuleContent() override;

    // The artwork's figures for a content size and hover state.
    struct Artwork {
        double side = 1;
        double cornerRadius = 12;
        double backAngle = 5.5;
        double photoAngle = -8;
        double photoScale = 1;
        QPointF backOffset;
        QPointF photoOffset;
    };
    // `hover` is the hover progress, 0…1 (ignored under reduce motion).
    static Artwork artwork(QSizeF contentSize, double hover, bool reduceMotion);

    // One dissolving layer's look at dissolve progress p (0…1).
    struct Layer {
        double opacity = 1;
        double blurRadius = 0;
        double scale = 1;
    };
    static Layer appearing(double progress, bool reduceMotion);
    static Layer disappearing(double progress, bool reduceMotion);

    // The built-in picture shown below every other ("ImageCardDefault").
    static const QImage &defaultPicture();

    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }

    // Shows `image` (none: only the default picture), as `identifier`.
    void setImage(const std::optional<QImage> &image, const QString &identifier, const Animation &animation);
    const std::optional<QImage> &image() const { return m_image; }
    const QString &identifier() const { return m_identifier; }
    // The dissolve of the last change (1 when settled).
    double dissolveProgress() const;
    bool isDissolving() const;

    bool isHovered() const { return m_isHovered; }
    double hoverProgress() const;
    // The photo's square before it is turned, in the widget.
    QRectF artworkRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setHovered(bool hovered);
    void paintArtwork(QPainter &painter, double ratio);
    void paintPicture(QPainter &painter, const QRectF &square, const QImage &image, const Layer &layer,
                      double ratio);
    QImage filled(const QImage &image, qint64 key, QSize pixels);

    bool m_reduceMotion = false;
    bool m_isHovered = false;
    AnimatedValue *m_hover;
    AnimatedValue *m_dissolve;
    std::optional<QImage> m_image;
    QString m_identifier;
    std::optional<QImage> m_previous;
    QString m_previousIdentifier;
    // Pictures scaled to fill the photo, by key and pixel size.
    struct Filled {
        qint64 key = 0;
        QSize pixels;
        QImage image;
    };
    Filled m_filled[3];
    // The whole artwork at rest, and what it was drawn for.
    struct Resting {
        QSize size;
        double ratio = 0;
        double hover = 0;
        bool reduceMotion = false;
        qint64 image = 0;
        bool operator==(const Resting &) const = default;
    };
    QImage m_resting;
    Resting m_restingKey;
    QImage m_shadow;
    double m_shadowSide = 0;
    double m_shadowRatio = 0;
};
