#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/settings/IslandPanelModule.h"

class AnimatedValue;
class AppButton;
class QScrollArea;
class QStackedLayout;
class ReorderDragState;

// The rows of the order sheet, painted as one list: a handle, the module's
// badge, title and description, and the two arrows. A row is dragged after
// the pointer has moved 4 points; the other rows make room and the move is
// handed over once the row has settled.
class HomeModuleOrderList final : public QWidget {
    Q_OBJECT
public:
    HomeModuleOrderList(double rowHeight, double rowSpacing, QWidget *parent = nullptr);

    static constexpr double horizontalPadding = 18;
    static constexpr double verticalPadding = 14;
    static constexpr double dragThreshold = 4;

    void setModules(const QList<IslandPanelModule> &modules);
    const QList<IslandPanelModule> &modules() const { return m_modules; }
    ReorderDragState &drag() const { return *m_drag; }
    double pitch() const { return m_rowHeight + m_rowSpacing; }
    // The row's rectangle at rest.
    QRectF rowRect(int index) const;
    QRectF upArrowRect(int index) const;
    QRectF downArrowRect(int index) const;
    std::optional<int> hoveredRow() const { return m_hovered; }
    // Where the row is drawn now, relative to its place at rest: the rows
    // that make room spring there (0.36 s), the dragged row follows the
    // pointer and glides into its place on release (0.26 s); at once with
    // reduce motion and when a move lands.
    double drawnOffset(int index) const;
    // 0…1: how far the dragged row is lifted (scale 1.016 and shadow at 1).
    double liftProgress() const;

    // A module was moved (source module, module at the target place).
    std::function<void(IslandPanelModule, IslandPanelModule)> onMove;
    std::function<void(IslandPanelModule, int)> onStep;

    // An arrow or accessibility step: flushes a pending settle first.
    void step(int index, int delta);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<int> rowAt(QPointF point) const;
    void paintRow(QPainter &painter, int index, QRectF box, bool lifted, double lift) const;
    void syncMotion();

    double m_rowHeight;
    double m_rowSpacing;
    QList<IslandPanelModule> m_modules;
    ReorderDragState *m_drag;
    QList<AnimatedValue *> m_offsets;
    AnimatedValue *m_lift;
    std::optional<int> m_hovered;
    std::optional<int> m_pressedRow;
    std::optional<IslandPanelModule> m_dragModule;
    QPointF m_pressGlobal;
    bool m_dragStarted = false;
};

// The window-modal sheet in which the user orders the cards that are on.
// "完成", Escape and closing call `onClose` (the dialog closes); hiding the
// sheet hands a settling move over first.
class HomeModuleOrderSheet final : public QDialog {
    Q_OBJECT
public:
    HomeModuleOrderSheet(const QList<IslandPanelModule> &modules,
                         std::function<void(IslandPanelModule, IslandPanelModule)> onMoveModule,
                         std::function<void(IslandPanelModule, int)> onStepModule, double rowHeight = 52,
                         double rowSpacing = 6, QWidget *parent = nullptr);

    static constexpr int sheetWidth = 440;
    // min(max(n × pitch + 148, 280), 520).
    static int sheetHeight(int rowCount, double pitch);

    void setOrderedModules(const QList<IslandPanelModule> &modules);
    HomeModuleOrderList *list() const { return m_list; }
    AppButton *doneButton() const { return m_done; }
    bool showsEmptyState() const;
    void flushPendingSettle();

protected:
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    HomeModuleOrderList *m_list;
    QScrollArea *m_scroll;
    QWidget *m_empty;
    AppButton *m_done;
    double m_pitch;
};
