#pragma once

#include "foundation/Animation.h"
#include "island/model/IslandCompactCapsule.h"
#include "island/model/IslandFileDropSequence.h"
#include "island/model/IslandHoverPinRules.h"
#include "island/model/IslandRelay.h"
#include "island/model/IslandModelTypes.h"
#include "island/model/MotionTask.h"
#include "nowplaying/PlaybackServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class IslandSettings;
class LyricsProvider;
class PlaybackProvider;

// The island's observable state machine: presentation, hover and
// opening-motion phases, the shell's growth, the content reveal, the
// selected tab, the pin, the compact capsule, the file-drop chooser, pending
// alerts and authorisation requests, and the to-do list of the island's card.
// It owns the island's one PlaybackProvider and one LyricsProvider.
//
// Its parts by concern, each owned here: the hover preview, the pin and the
// delayed collapse (`hoverPin()`), the file-drop chooser (`fileDrop()`), the
// compact capsule (`capsule()`) and what the window controller and the views
// hand to each other (`relay()`).
//
// Published state: every member listed in `Property` has a getter and a
// `<member>Changed()` signal, here or on the part that holds it, and the
// general `propertyChanged()` signal here.
// Every assignment is announced (equal values included) and records how it
// was made: `lastAnimation(property)` is `Animation::none()` for a change
// without animation, else the spring or curve the views should animate with.
// Changes made together in one step are announced together once the step has
// applied all of them, so an observer always sees a consistent state.
// The opening keyframes are not an Animation: the views play them when
// `openingAnimationTrigger` (or `fileDropOpeningAnimationTrigger`) changes
// while `usesOpeningKeyframes` (`usesFileDropOpeningKeyframes`) is true.
//
// Every timed step runs on the Scheduler, holds the view model weakly and,
// after each wait, does nothing unless the view model still exists, its task
// was not cancelled, the presentation generation is still the one it started
// with and the phase is the one it expects.
//
// Main thread only.
class IslandViewModel : public QObject {
    Q_OBJECT
public:
    // The published members, in declaration order.
    enum class Property {
        presentationPhase,
        hoverPhase,
        selectedTopTab,
        isPinned,
        contentRevealProgress,
        secondaryContentRevealProgress,
        visibleCardCount,
        compactContentRevealProgress,
        shellAnimationState,
        compactCapsuleSize,
        compactContentMode,
        notchGeometry,
        compactCapsuleScaleX,
        compactCapsuleScaleY,
        openingMotionPhase,
        openingAnimationTrigger,
        openingKeyframeStartState,
        usesOpeningKeyframes,
        shouldMountExpandedContent,
        isExpandedRuntimeActive,
        tabTransitionCanvasSize,
        isFileDropChooserVisible,
        fileDropHoverTarget,
        fileDropPreviewName,
        fileDropShellSize,
        fileDropShellMorphProgress,
        fileDropOpeningSourceSize,
        fileDropOpeningSourceMorphProgress,
        fileDropShellCanvasSize,
        fileDropOpeningAnimationTrigger,
        usesFileDropOpeningKeyframes,
        fileDropContentOpacity,
        fileDropVisibleItemCount,
        fileDropSourceShellOpacity,
        fileDropRestorationTarget,
        fileDataRefreshToken,
        reduceMotionEnabled,
        expandedContentOverflowHeight,
        externalInteractiveFrame,
        pendingAlertRequest,
        pendingFileAuthorizationRequest,
        todoTasks,
    };
    Q_ENUM(Property)
    static constexpr int propertyCount = int(Property::todoTasks) + 1;

    // `settings` must outlive the view model. With `enablesLiveServices`
    // the playback provider follows `media`'s players and bridge and the
    // lyrics provider the bridge's queue (both required then, and must
    // outlive the view model); without (the settings preview) the playback
    // provider never monitors players and the lyrics provider does no
    // network and no storage. Reduce motion follows the desktop's
    // accessibility preferences.
    IslandViewModel(IslandSettings &settings, bool enablesLiveServices, PlaybackServices media = {},
                    QObject *parent = nullptr);
    ~IslandViewModel() override;

    // ---- published state -------------------------------------------------
    IslandPresentationPhase presentationPhase() const { return m_presentationPhase; }
    IslandTopTab selectedTopTab() const { return m_selectedTopTab; }
    double contentRevealProgress() const { return m_contentRevealProgress; }
    double secondaryContentRevealProgress() const { return m_secondaryContentRevealProgress; }
    int visibleCardCount() const { return m_visibleCardCount; }
    double compactContentRevealProgress() const { return m_compactContentRevealProgress; }
    IslandShellAnimationState shellAnimationState() const { return m_shellAnimationState; }
    IslandOpeningMotionPhase openingMotionPhase() const { return m_openingMotionPhase; }
    int openingAnimationTrigger() const { return m_openingAnimationTrigger; }
    IslandShellAnimationState openingKeyframeStartState() const { return m_openingKeyframeStartState; }
    bool usesOpeningKeyframes() const { return m_usesOpeningKeyframes; }
    bool shouldMountExpandedContent() const { return m_shouldMountExpandedContent; }
    bool isExpandedRuntimeActive() const { return m_isExpandedRuntimeActive; }
    std::optional<QSizeF> tabTransitionCanvasSize() const { return m_tabTransitionCanvasSize; }
    bool reduceMotionEnabled() const { return m_reduceMotionEnabled; }
    double expandedContentOverflowHeight() const { return m_expandedContentOverflowHeight; }

    // How the last assignment of `property` was made (none = without animation).
    Animation lastAnimation(Property property) const { return m_lastAnimation[std::size_t(property)]; }

    // ---- other members -----------------------------------------------------
    PlaybackProvider &playbackProvider() const { return *m_playbackProvider; }
    LyricsProvider &lyricsProvider() const { return *m_lyricsProvider; }
    bool enablesLiveServices() const { return m_enablesLiveServices; }
    IslandSettings &settings() const { return m_settings; }
    int presentationGeneration() const { return m_presentationGeneration; }

    // The hover preview, the pin and the delayed collapse (their published
    // members are announced as the view model's own).
    IslandHoverPinRules &hoverPin() const { return *m_hoverPin; }
    // The file-drop chooser's sequence (its published members are announced
    // as the view model's own).
    IslandFileDropSequence &fileDrop() const { return *m_fileDrop; }

    // The compact capsule's notch geometry, content mode and size.
    IslandCompactCapsule &capsule() const { return *m_capsule; }
    // Requests to the window controller, the floating panel's frame, the
    // to-do list and the shelf's refresh token.
    IslandRelay &relay() const { return *m_relay; }

    // How many items of the open island are revealed when it is fully shown:
    // 2 on any tab but home; on home max(visible modules, 1) + 1.
    int expandedVisualItemCount() const;

    // ---- writers of published state (no animation) ---------------------------
    // The island views mirror the desktop's reduce-motion setting here too.
    void setReduceMotionEnabled(bool enabled);

    // ---- small operations ------------------------------------------------------
    // max(ceil(height), 0), published only when it moves by more than 0.5.
    void setExpandedContentOverflowHeight(double height);
    // The island was switched off: everything collapsed at once, every
    // running sequence left inert, the providers stopped and cleared.
    void resetForIslandDisabled();

    // ---- opening, collapse, tabs -----------------------------------------------
    void expand();
    void toggleExpandedByClick();
    void collapse();
    void selectTopTab(IslandTopTab tab);

signals:
    // Every published assignment, after the step that made it.
    void propertyChanged(IslandViewModel::Property property);

    void presentationPhaseChanged();
    void selectedTopTabChanged();
    void contentRevealProgressChanged();
    void secondaryContentRevealProgressChanged();
    void visibleCardCountChanged();
    void compactContentRevealProgressChanged();
    void shellAnimationStateChanged();
    void openingMotionPhaseChanged();
    void openingAnimationTriggerChanged();
    void openingKeyframeStartStateChanged();
    void usesOpeningKeyframesChanged();
    void shouldMountExpandedContentChanged();
    void isExpandedRuntimeActiveChanged();
    void tabTransitionCanvasSizeChanged();
    void reduceMotionEnabledChanged();
    void expandedContentOverflowHeightChanged();

private:
    // What the parts ask of the view model (IslandModelParts.h), answered here.
    class PartHost;

    // -- publishing
    template <typename T>
    void assign(T &field, std::type_identity_t<T> value, Property property);
    // Records how `property` was just assigned and announces it.
    void noteAssigned(Property property);
    void withAnimation(const Animation &animation, const std::function<void()> &changes);
    void withoutAnimation(const std::function<void()> &changes) { withAnimation(Animation::none(), changes); }
    void announce(Property property);
    void flushAnnouncements();

    // -- sequences
    int cancelPresentationTask();
    bool isCurrent(const MotionTask &task, int generation) const;
    // The view model still exists, the task is current and the phase is `phase`.
    static bool isStill(const QPointer<IslandViewModel> &self, const MotionTask &task, int generation,
                        IslandPresentationPhase phase);
    // The prologue of every timed sequence: holds a new task in `slot`
    // (cancelling the one it held) and runs `body` on a later turn with the
    // view model, held weakly, and the task.
    using MotionBody = std::function<void(QPointer<IslandViewModel> self, MotionTask *task)>;
    void startMotion(MotionTaskSlot &slot, MotionBody body);
    void playHaptic();

    void beginShellExpansion(bool isReversing, bool startingFromHoverPreview);
    IslandShellAnimationState hoverPreviewOpeningState() const;
    void loadExpandedContent(MotionTask *task, int generation, std::function<void(bool)> answer);
    void finishExpandedPresentation(int generation);
    void reverseContentReveal();
    void scheduleExpandedRuntimeActivation(int generation);
    void deactivateExpandedRuntime();
    void revealCompactContentNearCollapseEnd(MotionTask *t, double shellDuration,
                                             int generation, std::function<void()> then);
    void applyCollapsedState();
    // The island stands open at once, without motion (pinned while opening).
    void presentOpenAtOnce();
    // Neither the file-drop chooser, a closing already under way nor the pin
    // keeps a collapse from starting.
    bool canCollapse() const;
    // The open island's shell and content set up to load again, the way the
    // file-drop chooser hands back to it.
    void assignOpeningFromChooser();

    QSizeF contentSize(IslandTopTab tab) const;

    // -- published state
    IslandPresentationPhase m_presentationPhase = IslandPresentationPhase::collapsed;
    IslandTopTab m_selectedTopTab = IslandTopTab::home;
    double m_contentRevealProgress = 0;
    double m_secondaryContentRevealProgress = 0;
    int m_visibleCardCount = 0;
    double m_compactContentRevealProgress = 1;
    IslandShellAnimationState m_shellAnimationState;
    IslandOpeningMotionPhase m_openingMotionPhase = IslandOpeningMotionPhase::collapsed;
    int m_openingAnimationTrigger = 0;
    IslandShellAnimationState m_openingKeyframeStartState;
    bool m_usesOpeningKeyframes = false;
    bool m_shouldMountExpandedContent = false;
    bool m_isExpandedRuntimeActive = false;
    std::optional<QSizeF> m_tabTransitionCanvasSize;
    bool m_reduceMotionEnabled = false;
    double m_expandedContentOverflowHeight = 0;

    std::array<Animation, propertyCount> m_lastAnimation{};

    // -- announcing
    Animation m_currentAnimation;
    int m_transactionDepth = 0;
    std::vector<Property> m_pendingAnnouncements;
    std::array<bool, propertyCount> m_isAnnouncementPending{};

    // -- other members
    IslandSettings &m_settings;
    bool m_enablesLiveServices = false;
    std::unique_ptr<PlaybackProvider> m_playbackProvider;
    std::unique_ptr<LyricsProvider> m_lyricsProvider;

    MotionTaskSlot m_presentationTask;
    MotionTaskSlot m_runtimeActivationTask;
    MotionTaskSlot m_tabCanvasTask;
    int m_presentationGeneration = 0;

    // -- parts (made after the host they reach the view model through)
    std::unique_ptr<PartHost> m_partHost;
    std::unique_ptr<IslandHoverPinRules> m_hoverPin;
    std::unique_ptr<IslandFileDropSequence> m_fileDrop;
    std::unique_ptr<IslandRelay> m_relay;
    std::unique_ptr<IslandCompactCapsule> m_capsule;
};
