#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/Theme.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"

class ActivitySpinner;
class AppButton;
class AppSwitch;

// The colours of the badge and the item card, by state and appearance.
namespace ShortcutItemLook {
// The plain (not emphasised) badge: the preset colour at 20 % / 13 % with a
// 0.6 border at 34 % / 22 % (dark / light).
QColor plainBadgeFill(ShortcutIconPreset preset, ColorScheme scheme);
QColor plainBadgeBorder(ShortcutIconPreset preset, ColorScheme scheme);
inline double badgeCornerRadius(double size) { return size * 0.26; }

QColor cardFill(bool pinned, bool hovering, ColorScheme scheme);
QColor cardBorder(bool pinned, bool hovering, ColorScheme scheme);
inline double cardBorderWidth(bool pinned) { return pinned ? 0.75 : 0.55; }
inline double cardOpacity(bool pinned, bool canPin) { return !pinned && !canPin ? 0.72 : 1.0; }
// "槽位 N" when pinned; "席位已满" when it cannot be pinned; else the detail
// text, or "快捷指令" when that is empty.
QString statusText(const ShortcutItem &shortcut, std::optional<int> slotNumber, bool canPin);
} // namespace ShortcutItemLook

// The popover of the icon badge: the eight presets in two rows of four
// under a title; choosing one (the shown one too) reports it and closes.
class ShortcutIconPicker final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutIconPicker(ShortcutIconPreset selected, QWidget *parent = nullptr);
    ShortcutIconPreset selected() const { return m_selected; }
    // Opens below `anchor`, centred on it.
    void showBelow(QWidget *anchor);
    // The eight cells in order (row by row).
    QList<QAbstractButton *> cells() const { return m_cells; }

Q_SIGNALS:
    void chosen(ShortcutIconPreset preset);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShortcutIconPreset m_selected;
    QList<QAbstractButton *> m_cells;
};

// A square badge showing a shortcut's icon preset: the full-colour tile
// when emphasised, else the symbol on a light tint of the preset colour.
// A click opens the picker below it; the chosen preset goes to `onSelect`.
class ShortcutIconBadgeButton final : public QAbstractButton {
    Q_OBJECT
public:
    using SelectHandler = std::function<void(ShortcutIconPreset)>;
    ShortcutIconBadgeButton(ShortcutIconPreset preset, bool isEmphasized, double size, SelectHandler onSelect,
                            QWidget *parent = nullptr);
    ~ShortcutIconBadgeButton() override;

    ShortcutIconPreset preset() const { return m_preset; }
    bool isEmphasized() const { return m_emphasized; }
    // The open picker, or nullptr.
    ShortcutIconPicker *picker() const { return m_picker; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Drawn at this opacity (a card that cannot be pinned is dimmed).
    void setDrawnOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void togglePicker();

    ShortcutIconPreset m_preset;
    bool m_emphasized;
    double m_size;
    double m_drawnOpacity = 1.0;
    SelectHandler m_onSelect;
    QPointer<ShortcutIconPicker> m_picker;
};

// One shortcut of the settings list: badge, name and status line, run
// button and pin switch on a card whose fill and border tell pinned from
// unpinned and follow the pointer. It shows what it is given and reports
// the user's actions through the callbacks; the caller rebuilds it.
// Its hit area is its continuous rounded shape (radius 10): the pointer
// hovers it only inside the shape, where the card takes presses; a press
// outside a corner reaches what lies below.
class ShortcutItemCard final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(ShortcutIconPreset)> onSelectIcon;
        std::function<void(bool)> onSetPinned;
        std::function<void()> onRun;
    };
    ShortcutItemCard(const ShortcutItem &shortcut, ShortcutIconPreset iconPreset, std::optional<int> slotNumber,
                     bool isRunning, bool canPin, Callbacks callbacks, QWidget *parent = nullptr);

    const ShortcutItem &shortcut() const { return m_shortcut; }
    bool isPinned() const { return m_slotNumber.has_value(); }
    bool isHovering() const { return m_hovering; }
    QString statusText() const;
    // Whether `pos` (the card's coordinates) lies on the card's shape.
    bool hitTest(const QPointF &pos) const;
    ShortcutIconBadgeButton *badge() const { return m_badge; }
    AppButton *runButton() const { return m_run; }
    AppSwitch *pinSwitch() const { return m_pin; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setHovering(bool hovering);

    ShortcutItem m_shortcut;
    std::optional<int> m_slotNumber;
    bool m_canPin;
    bool m_hovering = false;
    Callbacks m_callbacks;
    ShortcutIconBadgeButton *m_badge = nullptr;
    AppButton *m_run = nullptr;
    AppSwitch *m_pin = nullptr;
    ActivitySpinner *m_spinner = nullptr;
    QColor m_spinnerColor;
};
