#pragma once

// What the parts of an IslandViewModel ask of it, and nothing more: each part
// holds the interface below that it needs, the view model answers them all.
// Shared by the source files of the view model and of its parts; nothing
// else includes it.

#include "foundation/Animation.h"
#include "island/model/IslandViewModel.h"

#include <functional>
#include <type_traits>
#include <utility>

class IslandSettings;

// Publishing: a part's published members are the view model's like any
// other (announced with the view model's other changes of the same step,
// with its `propertyChanged()` and `lastAnimation()`).
class IslandModelPublisher {
public:
    using Property = IslandViewModel::Property;

    virtual ~IslandModelPublisher() = default;

    // Assigns one of the part's published members and announces it with the
    // view model's current step.
    template <typename T>
    void assign(T &field, std::type_identity_t<T> value, Property property)
    {
        field = std::move(value);
        assigned(property);
    }
    // Runs `changes` as one step, announced together once all are applied,
    // made with `animation`.
    virtual void withAnimation(const Animation &animation, const std::function<void()> &changes) = 0;
    void withoutAnimation(const std::function<void()> &changes) { withAnimation(Animation::none(), changes); }

protected:
    virtual void assigned(Property property) = 0;
};

// What the hover preview, the pin and the delayed collapse read and start.
class IslandHoverPinHost : public virtual IslandModelPublisher {
public:
    virtual IslandSettings &settings() const = 0;
    virtual IslandPresentationPhase presentationPhase() const = 0;
    // The shell grows into the open island (from the hover preview's swell).
    virtual void beginShellExpansionFromHoverPreview() = 0;
    virtual void playHaptic() = 0;
    // The island stands open at once, without motion.
    virtual void presentOpenAtOnce() = 0;
    // Neither the file-drop chooser, a closing already under way nor the pin
    // keeps a collapse from starting.
    virtual bool canCollapse() const = 0;
    virtual void collapse() = 0;
    virtual bool isFileDropChooserVisible() const = 0;
    virtual void dismissFileDropChooser() = 0;
};

// What the file-drop chooser's sequence reads of the island and asks it to do.
class IslandFileDropHost : public virtual IslandModelPublisher {
public:
    // ---- reading -------------------------------------------------------------------
    virtual IslandSettings &settings() const = 0;
    virtual bool reduceMotionEnabled() const = 0;
    // The open island's content is loading or shown.
    virtual bool isContentShowing() const = 0;
    // The open island's shell: the tab switch's canvas, else the selected tab's size.
    virtual QSizeF openIslandSize() const = 0;
    // The capsule as drawn: its size times the hover preview's swell.
    virtual QSizeF capsuleShownSize() const = 0;
    virtual QSizeF capsuleSize() const = 0;
    virtual QSizeF contentSize(IslandTopTab tab) const = 0;
    virtual bool isExpandedContentMounted() const = 0;
    virtual bool isPinned() const = 0;

    // ---- the island's sequences ------------------------------------------------
    // Cancels the island's running sequence; the new presentation generation.
    virtual int cancelPresentationTask() = 0;
    // The task is not cancelled and `generation` is still the current one.
    virtual bool isCurrent(const MotionTask &task, int generation) const = 0;
    // The open island stops: its runtime deactivated, its overflow height
    // 0 (and a tab switch under way ended, with `alsoTabSwitch`). Cancels the
    // running sequence; the new presentation generation.
    virtual int suspendOpenIsland(bool alsoTabSwitch) = 0;
    // A drag over the island: no delayed collapse, no hover preview going
    // on to open it.
    virtual void stopHoverRulesForDrag() = 0;
    virtual void cancelScheduledCollapse() = 0;
    virtual void playHaptic() = 0;
    // Loads the open island's content after the chooser handed back to it;
    // the presentation finishes when it loaded while `generation` is current,
    // then `end` runs (also when it did not load).
    virtual void revealOpenIsland(MotionTask *task, int generation, std::function<void()> end) = 0;

    // ---- the island's state, inside the current step ---------------------------
    // The island stands open behind the chooser (keeping the open island's
    // content mounted with `keepContent`).
    virtual void assignShownBehindChooser(bool keepContent) = 0;
    // The island stands open again behind a chooser that grows back.
    virtual void assignResumedBehindChooser() = 0;
    virtual void assignExpandedContentUnmounted() = 0;
    virtual void assignSelectedTab(IslandTopTab tab) = 0;
    // The capsule, everything closed.
    virtual void applyCollapsedState() = 0;
    // The open island's shell and content set up to load again.
    virtual void assignOpeningFromChooser() = 0;
};
