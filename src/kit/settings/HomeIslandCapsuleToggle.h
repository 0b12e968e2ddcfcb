#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "kit/AppColor.h"
#include "kit/HoverTracking.h"

class AppSwitch;

// The island's master on/off control: a small tinted capsule stating
// whether the island is on ("灵动岛已开启", check symbol, positive colour) or
// off ("灵动岛已关闭", power symbol, warning colour), ending in a small
// switch. Clicking the status text or flipping the switch flips the state
// once and reports it through `toggled()`; a change from elsewhere is shown
// with `setOn()`.
class HomeIslandCapsuleToggle final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    static constexpr double capsuleHeight = 28;
    static constexpr double switchScale = 0.82;

    explicit HomeIslandCapsuleToggle(bool isEnabled, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);

    QAbstractButton *statusButton() const { return m_status; }
    // The switch that holds the state (drawn scaled by `switchView()`).
    AppSwitch *toggle() const { return m_switch; }
    QWidget *switchView() const { return m_switchView; }

    // What the control shows for a state.
    static QString statusText(bool on);
    static QString statusSymbol(bool on);
    static QString toolTipText(bool on);
    static QString accessibleText(bool on);
    static const DynamicColor &stateColor(bool on);
    // Fill opacity of the capsule (12 % on, 13 % off; × 1.35 while hovered)
    // and border opacity (34 % hovered, 20 % otherwise).
    static double fillOpacity(bool on, bool hovering);
    static double borderOpacity(bool hovering);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void toggled(bool isOn);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void placeSwitch();

    bool m_on = true;
    QAbstractButton *m_status = nullptr;
    QWidget *m_switchSlot = nullptr;
    QWidget *m_switchView = nullptr;
    AppSwitch *m_switch = nullptr;
};
