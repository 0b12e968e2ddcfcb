#pragma once

#include "core/settings/IslandPanelModule.h"
#include "foundation/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class AnimatedValue;
class IslandSettings;
class IslandViewModel;
class ModuleCardSlot;
class ModuleDragController;
class ModuleRowView;
class QWidget;

// The home row's reordering gesture. An event filter on every card and
// its descendants watches presses without taking them, so a quick click
// still reaches the card's buttons. A press held 0.27 s (Scheduler) that
// moved at most 10 points arms the drag; the drag starts 3 points later,
// provided the island is fully expanded, the media card is not being
// scrubbed and the row holds at least two cards. While dragging the other
// cards slide aside (ease-out 0.22 s, a jump under reduce motion), the
// dragged card's slot is transparent and a floating copy follows the
// pointer, which the pressed widget holds grabbed; wheel notches are
// swallowed. A release stores the new order
// (hidden modules keep their places); a collapse, a change of the cards or
// the row going away ends the drag without storing anything.
class ModuleRowDragGesture final : public QObject {
    Q_OBJECT
public:
    ModuleRowDragGesture(ModuleRowView &row, ModuleDragController &controller, IslandSettings &settings,
                         IslandViewModel &viewModel, std::function<bool()> isScrubbing, QObject *parent = nullptr);
    ~ModuleRowDragGesture() override;

    // The long press has completed (the drag may not have begun).
    bool isArmed() const { return m_isArmed; }
    // The floating copy (for tests and screenshots); hidden without a drag.
    QWidget *preview() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Preview;

    void attach();
    void watch(QWidget *widget);
    void cancelPress();
    bool canStart() const;
    void start(const QPointF &rowPoint);
    void finish();
    void endDrag();
    void followDrag();
    void placePreview();
    QPointF rowPoint(const QPointF &globalPoint) const;

    ModuleRowView &m_row;
    ModuleDragController &m_controller;
    IslandSettings &m_settings;
    IslandViewModel &m_viewModel;
    std::function<bool()> m_isScrubbing;
    Preview *m_preview = nullptr;
    TaskSlot m_longPress;
    QPointer<QWidget> m_pressedWidget;
    // The widget holding the pointer grab during a drag.
    QPointer<QWidget> m_grabbed;
    std::optional<IslandPanelModule> m_pressedModule;
    QPointF m_pressGlobal;
    bool m_isPressing = false;
    bool m_isArmed = false;
    QList<IslandPanelModule> m_dragModules;
    QHash<IslandPanelModule, AnimatedValue *> m_offsets;
};
