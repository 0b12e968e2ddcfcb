#pragma once

#include "island/capsule/CapsuleSidePainter.h"
#include "island/capsule/CapsuleSideStatus.h"
#include "island/geometry/NotchGeometry.h"
#include "island/model/IslandModelTypes.h"

#include <QPointer>
#include <QWidget>

// What the collapsed capsule holds, painted: nothing around the bare camera
// (the idle dot on a floating pill), or the two side-status icons. On a
// screen whose notch leaves a camera zone the icons sit in the zones left and
// right of the camera; otherwise they run across the floating pill with a
// divider between them, and the idle dot stands in when neither side shows.
//
// The content is laid out in the capsule's frame (`totalWidth` × `height` of
// the notch geometry) centred in the widget, which the island's shell sizes
// to the capsule. The widget takes no pointer events. It keeps its side
// status active only while it is visible and shows the side icons, so clock
// texts are refreshed only then (one view per side status).
//
// The lyric lines and the foreground-application prompt are drawn by their
// own views over this one: in `lyrics` mode, and in `status` mode while a
// prompt is shown, this view draws nothing.
class CompactCapsuleContentView final : public QWidget {
    Q_OBJECT
public:
    // `status` (not owned) supplies the side contents; it may be set later.
    explicit CompactCapsuleContentView(CapsuleSideStatus *status = nullptr, QWidget *parent = nullptr);

    void setSideStatus(CapsuleSideStatus *status);
    CapsuleSideStatus *sideStatus() const { return m_status; }

    void setMode(CompactCapsuleContentMode mode);
    CompactCapsuleContentMode mode() const { return m_mode; }
    void setNotchGeometry(const NotchGeometry &geometry);
    const NotchGeometry &notchGeometry() const { return m_geometry; }
    // Scale of the status contents about their centres (the island uses 1).
    void setStatusContentScale(double scale);
    double statusContentScale() const { return m_statusContentScale; }
    // Whether the foreground-application prompt takes the side icons' place.
    void setForegroundPromptShown(bool shown);
    bool isForegroundPromptShown() const { return m_foregroundPromptShown; }
    // The capsule's reveal: 0 hides the content, 1 shows it fully.
    void setContentOpacity(double opacity);
    double contentOpacity() const { return m_contentOpacity; }

    // The elements painted for the current inputs, in the capsule frame's
    // coordinates (x from the frame's left edge), before the status scale.
    struct Drawing {
        CapsuleSideLayout left;  // beside the camera: the left zone; on the pill: the whole row
        CapsuleSideLayout right; // beside the camera: the right zone; else empty
        QRectF leftZone;         // the zones' frames (beside the camera only)
        QRectF rightZone;
    };
    Drawing drawing() const;
    // Where the capsule frame lies in the widget.
    QRectF capsuleFrame() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateActivity();

    QPointer<CapsuleSideStatus> m_status;
    QMetaObject::Connection m_statusConnection;
    CompactCapsuleContentMode m_mode = CompactCapsuleContentMode::camera;
    NotchGeometry m_geometry;
    double m_statusContentScale = 1;
    double m_contentOpacity = 1;
    bool m_foregroundPromptShown = false;
};
