#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"

class ActivitySpinner;
class AppButton;
class ShortcutIconBadgeButton;

// One of the two island slots on the shortcuts page (58 high at least,
// padded 12 × 10, filling its width).
//
// Filled: the emphasised badge (28, its picker chooses the icon), "槽位 N"
// over the name, and the run (a spinner while it runs) and remove buttons,
// on a continuous rounded rectangle (radius 10) of the pinned fill with a
// 0.7 border. Empty: a 28-point "plus" tile, "槽位 N" over
// "从下方开启快捷指令加入", inside a dashed border (4 on, 3 off).
class ShortcutSlotCard final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(ShortcutIconPreset)> onSelectIcon;
        std::function<void()> onRun;
        std::function<void()> onRemove;
    };

    // An empty slot.
    explicit ShortcutSlotCard(int slotIndex, QWidget *parent = nullptr);
    // A filled slot.
    ShortcutSlotCard(int slotIndex, const ShortcutItem &shortcut, ShortcutIconPreset preset, bool isRunning,
                     Callbacks callbacks, QWidget *parent = nullptr);

    int slotIndex() const { return m_slotIndex; }
    bool isFilled() const { return m_shortcut.has_value(); }
    const std::optional<ShortcutItem> &shortcut() const { return m_shortcut; }
    // Null in an empty slot.
    ShortcutIconBadgeButton *badge() const { return m_badge; }
    AppButton *runButton() const { return m_run; }
    AppButton *removeButton() const { return m_remove; }
    bool showsSpinner() const { return m_spinner != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_slotIndex;
    std::optional<ShortcutItem> m_shortcut;
    Callbacks m_callbacks;
    ShortcutIconBadgeButton *m_badge = nullptr;
    AppButton *m_run = nullptr;
    AppButton *m_remove = nullptr;
    ActivitySpinner *m_spinner = nullptr;
    QColor m_spinnerColor;
};
