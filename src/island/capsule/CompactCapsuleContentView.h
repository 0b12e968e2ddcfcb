#pragma once

#include "core/settings/SettingsEnums.h"
#include "island/capsule/CapsuleSidePainter.h"
#include "island/capsule/CapsuleSideStatus.h"
#include "island/capsule/CompactCapsuleLyricState.h"
#include "island/capsule/CompactPromptMarqueeText.h"
#include "island/capsule/ForegroundPromptMaterialization.h"
#include "island/views/ForegroundAppProvider.h"
#include "core/playback/PlaybackSnapshot.h"
#include "core/playback/PlaybackTimeAnchor.h"
#include "island/geometry/NotchGeometry.h"
#include "lyrics/LyricTimingEstimator.h"
#include "island/model/IslandModelTypes.h"
#include "island/views/CompactMusicPresentation.h"

#include <QPointer>
#include <QVariantList>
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
// In `status` mode while a foreground-application prompt is shown it draws
// the prompt instead of the side icons: beside the camera the left zone
// shows the application's icon (or the caption "内存") and the right zone its
// name (scrolling when it does not fit) or its memory use; on the floating
// pill one row holds both. The prompt materialises with its reveal
// progress. The lyric lines are drawn by their own views over this one: in
// `lyrics` mode this view draws nothing.
class CompactLyricsPillView;
class SyncedCompactLyricText;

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
    // The prompt shown (present also sets it shown), how it reads and how far
    // it has faded in.
    void setForegroundPrompt(const std::optional<ForegroundAppPrompt> &prompt);
    const std::optional<ForegroundAppPrompt> &foregroundPrompt() const { return m_foregroundPrompt; }
    void setForegroundPromptDisplayMode(ForegroundAppPromptDisplayMode mode);
    ForegroundAppPromptDisplayMode foregroundPromptDisplayMode() const { return m_promptDisplayMode; }
    void setForegroundPromptRevealProgress(double progress);
    double foregroundPromptRevealProgress() const { return m_promptRevealProgress; }
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }
    // The scrolling application name of the prompt.
    const CompactPromptMarqueeText &promptMarquee() const { return *m_promptMarquee; }

    // Side of the application icon in the floating pill of height `height`:
    // min(max(height − 8, 12), 18).
    static double pillPromptIconSide(double height);

    // Where the prompt's pieces are drawn, in the capsule frame's coordinates.
    struct PromptDrawing {
        bool present = false;
        bool sideZones = false;
        QRectF leftZone;  // beside the camera
        QRectF rightZone;
        QRectF icon;      // the icon or its "app.fill" stand-in (both modes of the left zone / pill name row)
        double symbolPointSize = 0; // "app.fill" size when the prompt has no icon
        QRectF nameRect;  // the marquee's room (applicationName mode)
        QRectF captionRect; // "内存" (memoryUsage mode)
        QRectF valueRect;   // the memory text (memoryUsage mode)
    };
    PromptDrawing promptDrawing() const;
    // The lyric lines and the track they belong to. In `lyrics` mode they
    // are shown beside the camera (two revealed lines) or in the floating
    // lyrics pill; the playback anchor follows the track's position, state
    // and names.
    void setLyricState(const CompactCapsuleLyricState &state);
    const CompactCapsuleLyricState &lyricState() const { return m_lyricState; }
    const PlaybackTimeAnchor &playbackAnchor() const { return m_playbackAnchor; }
    const CompactLyricsPillView *lyricsPill() const { return m_lyricsPill; }
    const SyncedCompactLyricText *leftLyric() const { return m_leftLyric; }
    const SyncedCompactLyricText *rightLyric() const { return m_rightLyric; }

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
    // The drawn pieces in the widget's coordinates (the capsule frame, the
    // zones, the side texts and symbols, the prompt's pieces) for the layout
    // checks of the tests.
    Q_INVOKABLE QVariantList layoutBoxes() const;
    // What hovering the side icons explains (empty: nothing), while they are shown.
    QString sideToolTip() const;
    // Where the capsule frame lies in the widget.
    QRectF capsuleFrame() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateActivity();
    void updatePromptMarquee();
    void paintPrompt(QPainter &painter, const PromptDrawing &d);
    void updateLyricViews();

    CompactCapsuleLyricState m_lyricState;
    CompactMusicPresentationCache m_lyricPresentation;
    PlaybackTimeAnchor m_playbackAnchor;
    CompactLyricsPillView *m_lyricsPill = nullptr;
    SyncedCompactLyricText *m_leftLyric = nullptr;
    SyncedCompactLyricText *m_rightLyric = nullptr;

    QPointer<CapsuleSideStatus> m_status;
    QMetaObject::Connection m_statusConnection;
    CompactCapsuleContentMode m_mode = CompactCapsuleContentMode::camera;
    NotchGeometry m_geometry;
    double m_statusContentScale = 1;
    double m_contentOpacity = 1;
    bool m_foregroundPromptShown = false;
    std::optional<ForegroundAppPrompt> m_foregroundPrompt;
    ForegroundAppPromptDisplayMode m_promptDisplayMode = ForegroundAppPromptDisplayMode::applicationName;
    double m_promptRevealProgress = 0;
    bool m_reduceMotion = false;
    quint64 m_promptGeneration = 0;
    CompactPromptMarqueeText *m_promptMarquee = nullptr;
    ForegroundPromptMaterialization m_materializeLeft;
    ForegroundPromptMaterialization m_materializeRight;
};
