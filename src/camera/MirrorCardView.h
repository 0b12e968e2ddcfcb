#pragma once

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <memory>

#include "camera/MirrorCameraController.h"
#include "camera/MirrorPreviewView.h"
#include "foundation/Scheduler.h"

class AnimatedValue;
class MirrorControlButton;


// The mirror card of the home row: a live picture of the default camera,
// mirrored left to right. It is off until clicked, runs the camera only while
// it is on and active (`isActive`: the island's content is ready, the island
// is active and the card lies in the visible part of the row) and records
// nothing. Every failure offers its way out (an explanation, a retry).
// Destroying the card turns the camera off.
class MirrorCardView final : public QWidget {
    Q_OBJECT
public:
    using State = MirrorCameraController::State;

    MirrorCardView(bool isActive, MirrorCameraController::Services services, QWidget *parent = nullptr);
    ~MirrorCardView() override;

    // The host passes every change; the first value came with construction.
    void setActive(bool active);
    bool isActive() const { return m_isActive; }
    bool isCameraEnabled() const { return m_isCameraEnabled; }
    MirrorCameraController &camera() { return *m_camera; }

    // What the card shows.
    static QString statusText(bool isActive, State state, bool previewReady);
    static QColor statusColor(State state, bool previewReady);
    QString statusText() const;
    QColor statusColor() const;
    // The centre text now drawn in the preview surface (empty when none).
    QString centreText() const;
    QString centreSymbol() const;
    bool showsSpinner() const;

    // Parts, for the host's accessibility and for tests.
    MirrorControlButton *offButton() const { return m_offButton; }
    MirrorControlButton *closeButton() const { return m_closeButton; }
    MirrorControlButton *actionButton() const { return m_actionButton; }
    MirrorPreviewView *preview() const { return m_preview; }
    // The state fade's length now (0.16 s, 0.08 s under reduce motion).
    double stateFadeDuration() const;
    // The drawn pieces (title, surface, the centre's texts) for the layout
    // checks of the tests.
    Q_INVOKABLE QVariantList layoutBoxes() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void activateCamera();
    void restartCamera();
    void turnOff();
    void applyWanted();
    void refresh();
    void layoutParts();
    void followSpinner();
    QRectF surfaceRect() const;
    void paintSurface(QPainter &painter, const QRectF &surface);
    void paintCentre(QPainter &painter, const QRectF &surface);
    // Where the surface's centre piece goes in the current state: the "off"
    // capsule with its label, the spinner with its text, or a message's
    // symbol and title above the action button.
    struct CentreLayout {
        QFont font;
        QRectF capsule; // off
        QRectF ring;    // spinner
        QRectF symbol;  // message
        QRectF text;
    };
    CentreLayout centreLayout(const QRectF &surface) const;

    std::unique_ptr<MirrorCameraController> m_camera;
    bool m_isActive = false;
    bool m_isCameraEnabled = false;
    bool m_reduceMotion = false;
    State m_shownState = State::idle;
    MirrorControlButton *m_offButton;
    MirrorControlButton *m_closeButton;
    MirrorControlButton *m_actionButton;
    QPointer<MirrorPreviewView> m_preview;
    AnimatedValue *m_pictureOpacity; // the preview: 1 while running
    AnimatedValue *m_contentOpacity; // the centre content fades in on each change
    TaskSlot m_spinnerFrame;
};
