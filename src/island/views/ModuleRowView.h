#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "core/settings/IslandPanelModule.h"
#include "island/views/ModuleRowLayout.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class IslandContentMaterialization;
class IslandSettings;
class IslandViewModel;
class ModuleCardSlot;
class QScrollArea;

// The home tab's row of module cards: one slot per switched-on module in
// the user's order, at fixed widths 8 apart, H tall, in a horizontal
// scroll area without scroll bars. While the row is wider than the view,
// the edges beyond which more cards lie fade out, and a plain mouse-wheel
// notch scrolls the row sideways, also one that comes in finer steps (a
// high-resolution wheel) and one over a card's own controls; a touchpad's
// scrolling passes to the scroll area. Which cards are in view is published
// only when it changes.
//
// Cards appear one by one with the view model's reveal counter (card i
// from count i + 2 on) and are drawn at `contentRevealProgress`. Slots keep
// their identity (the module) when the order or the set changes. Main
// thread only.
class ModuleRowView final : public QWidget {
    Q_OBJECT
public:
    // Builds the content of a module's slot (nullptr leaves it empty).
    using ContentFactory = std::function<QWidget *(ModuleCardSlot &slot)>;

    ModuleRowView(IslandSettings &settings, IslandViewModel &viewModel, ContentFactory factory,
                  QWidget *parent = nullptr);
    ~ModuleRowView() override;

    const QList<IslandPanelModule> &modules() const { return m_modules; }
    const ModuleRowLayout::Layout &layout() const { return m_layout; }
    double rowWidth() const { return m_rowWidth; }
    double rowHeight() const { return m_rowHeight; }
    bool isOverflowing() const;
    const ModuleRowLayout::Viewport &viewport() const { return m_viewport; }
    ModuleCardSlot *slot(IslandPanelModule module) const { return m_slots.value(module); }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // The horizontal scroll offset.
    int scrollOffset() const;
    void setScrollOffset(int offset);
    // Whether a module's card is revealed (the reveal counter has reached it).
    bool isCardRevealed(IslandPanelModule module) const;
    // The fade mask in use (none while nothing fades).
    bool isEdgeMaskActive() const;

    // The snapshot the media card's glow follows.
    void setPlayback(const PlaybackSnapshot &snapshot);
    // The expanded island's reveal progress (0…1).
    void setContentRevealProgress(double progress);

    // Asked before a wheel event scrolls the row: true leaves the event to a
    // card that pages with the wheel (the quick-apps card).
    void setWheelPassThrough(std::function<bool(const QPointF &globalPosition)> insideCard)
    {
        m_wheelPassThrough = std::move(insideCard);
    }

    // Re-reads the modules and sizes from the settings.
    void rebuild();
    // Puts every card back at its resting place.
    void relayoutCards() { relayout(); }
    // The card being dragged is drawn transparent (its copy floats above).
    void setDraggedModule(std::optional<IslandPanelModule> module);
    std::optional<IslandPanelModule> draggedModule() const { return m_draggedModule; }

signals:
    void viewportChanged(const ModuleRowLayout::Viewport &viewport);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void relayout();
    void measureViewport();
    void applyReveal();
    void updateMask();

    IslandSettings &m_settings;
    IslandViewModel &m_viewModel;
    std::function<bool(const QPointF &)> m_wheelPassThrough;
    ContentFactory m_factory;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_content = nullptr;
    class EdgeFade;
    EdgeFade *m_mask = nullptr;
    QList<IslandPanelModule> m_modules;
    QHash<IslandPanelModule, ModuleCardSlot *> m_slots;
    QHash<IslandPanelModule, IslandContentMaterialization *> m_reveals;
    ModuleRowLayout::Layout m_layout;
    double m_rowWidth = 0;
    double m_rowHeight = 104;
    ModuleRowLayout::Viewport m_viewport;
    PlaybackSnapshot m_playback = PlaybackSnapshot::idle();
    double m_revealProgress = 1;
    std::optional<IslandPanelModule> m_draggedModule;
    double m_wheelRemainder = 0;
};
