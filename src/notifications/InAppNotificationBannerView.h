#pragma once

#include "notifications/InAppNotificationWindowController.h"

#include <QFont>
#include <QImage>
#include <QVariantList>
#include <QWidget>

class QPainter;

// The dark banner card of one payload, 356 × 88: a grabber, the kind's
// badge, the title and up to two lines of message. Texts are drawn as plain
// text. The whole card is drawn at `opacity`.
class InAppNotificationBannerView final : public QWidget {
    Q_OBJECT
public:
    explicit InAppNotificationBannerView(const InAppNotificationPayload &payload, QWidget *parent = nullptr);

    const InAppNotificationPayload &payload() const { return m_payload; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

    // Draws the card into `painter` at the origin (also for screenshots).
    static void paintBanner(QPainter &painter, const InAppNotificationPayload &payload, double opacity = 1);
    // One frame of the slide: the card, drawn once per device pixel ratio
    // into an image, put down at the current opacity.
    void paintFrame(QPainter &painter);
    // The card's outline (rounded rectangle of radius 25).
    static QPainterPath outline();

    // Where the pieces go: the title and each message line on its own line
    // (no line holding a lone character of a wrapped message), all inside
    // the card's padding, with the badge and the grabber.
    struct BannerTexts {
        QFont titleFont;
        QFont messageFont;
        QString titleText;
        QStringList messageLines;
        QRectF title;
        QList<QRectF> lines;
        QRectF badge;
        QRectF grabber;
        QRectF content; // inside the card's padding
    };
    static BannerTexts bannerTexts(const InAppNotificationPayload &payload);
    // The texts' rectangles for layout checks.
    Q_INVOKABLE QVariantList layoutBoxes() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InAppNotificationPayload m_payload;
    double m_opacity = 1;
    QImage m_card;
};
