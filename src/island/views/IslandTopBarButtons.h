#pragma once

#include "foundation/Animation.h"
#include "island/geometry/IslandTopTab.h"
#include "kit/HoverTracking.h"

#include <QAbstractButton>
#include <QImage>

#include <functional>

class AnimatedValue;
class QMenu;

// The title of a top tab (its tooltip and accessible name).
QString islandTopTabTitle(IslandTopTab tab);
// The symbol of a top tab; empty for home, which shows its title.
QString islandTopTabSymbol(IslandTopTab tab, bool selected);

// What the top-bar buttons share: a plain button that tracks the pointer
// with an animated hover value and shows the pointing hand.
class IslandTopBarButton : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    explicit IslandTopBarButton(QWidget *parent = nullptr);
    ~IslandTopBarButton() override;

    // The hover value as shown, 0 … 1.
    double hoverProgress() const;

protected:
    virtual Animation hoverAnimation() const;
    void hoverChanged(bool hovering) override;

    // A soft glow of `color` behind what `draw` paints (cached per size).
    void paintGlow(QPainter &painter, const QColor &color, double radius,
                   const std::function<void(QPainter &)> &draw, const QString &cacheKey);

private:
    AnimatedValue *m_hover;
    QString m_glowKey;
    QImage m_glow;
};

// One tab of the top bar: "Tarrowin" in text for home, a symbol for the
// others; a capsule behind it while selected or hovered.
class TopTabButton final : public IslandTopBarButton {
    Q_OBJECT
public:
    TopTabButton(IslandTopTab tab, bool isSelected, QWidget *parent = nullptr);
    ~TopTabButton() override;

    IslandTopTab tab() const { return m_tab; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    double selectionProgress() const;

    QSize sizeHint() const override;
    // The capsule behind the content (24 tall in the 30-point button).
    QRectF capsuleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IslandTopTab m_tab;
    bool m_isSelected = false;
    AnimatedValue *m_selection;
};

// Pins the open island (a lock) or unpins it.
class PinButton final : public IslandTopBarButton {
    Q_OBJECT
public:
    explicit PinButton(bool isPinned, QWidget *parent = nullptr);

    bool isPinned() const { return m_isPinned; }
    void setPinned(bool pinned);

    QSize sizeHint() const override { return {28, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isPinned = false;
};

// The gear that opens the settings window; its context menu offers the
// feedback mail and quitting.
class SettingsButton final : public IslandTopBarButton {
    Q_OBJECT
public:
    explicit SettingsButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {40, 30}; }

    // The context menu: "问题反馈" (calls `onOpenFeedback`), a divider and
    // "退出 Tarrowin" (quits the application).
    QMenu *makeContextMenu(QWidget *parent);
    std::function<void()> onOpenFeedback;

protected:
    Animation hoverAnimation() const override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};
