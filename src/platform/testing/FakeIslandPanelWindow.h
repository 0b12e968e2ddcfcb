/*
 * Keeps the state of an island panel in memory and shows no window for it. Setters store what the
 * getters return, while public counters and fields let a test see which calls came and whether
 * they changed something. What a window system would decide, such as mapping, the active space,
 * compositing and the screen, is set by the test through public fields.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/IslandPanelWindow.h"

// An island panel that only records what it was asked to do.
class FakeIslandPanelWindow final : public IslandPanelWindow {
    Q_OBJECT
public:
    using IslandPanelWindow::IslandPanelWindow;

    void setContentWidget(QWidget *content) override { m_content = content; }
    QWidget *contentWidget() const override { return m_content; }
    // Whole logical pixels as Qt would keep them.
    QRect frame() const override { return m_frame.toRect(); }
    // The frame as it was set, fractions included; an x of 10.4 stays 10.4 here while frame()
    // gives 10.
    QRectF exactFrame() const override { return m_frame; }
    void setFrame(const QRectF &frame, bool display) override
    {
        // Counts changes, not calls: setting the same frame twice adds one. lastDisplay is updated
        // either way.
        if (frame != m_frame)
            ++frameChanges;
        m_frame = frame;
        lastDisplay = display;
    }
    int level() const override { return m_level; }
    void setLevel(int level) override { m_level = level; }
    quint32 collectionBehavior() const override { return m_behavior; }
    void setCollectionBehavior(quint32 bits) override
    {
        if (bits != m_behavior)
            ++behaviorChanges;
        m_behavior = bits;
    }
    void setInputShape(const QPainterPath &shape) override { m_input = shape; }
    QPainterPath inputShape() const override { return m_input; }
    void setOutlineShape(const QPainterPath &shape) override { outline = shape; }
    void orderFront() override
    {
        m_visible = true;
        // Showing the panel brings it to the active space, so a test that wants it elsewhere must
        // clear the flag after this call.
        onActiveSpace = true;
        ++orderFrontCount;
    }
    void orderOut() override
    {
        m_visible = false;
        // Counts every call, even when the panel is already hidden.
        ++orderOutCount;
    }
    bool isVisible() const override { return m_visible; }
    // Differs from isVisible() when mappedByServer is false: the panel was asked to show but is
    // not on the screen.
    bool isShownOnScreen() const override { return m_visible && mappedByServer; }
    // Only counted; visibility stays as it was.
    void showAgain() override { ++showAgainCount; }
    bool isOnActiveSpace() const override { return m_visible && onActiveSpace; }
    void setAcceptsKeyboard(bool accepts) override { m_keyboard = accepts; }
    bool acceptsKeyboard() const override { return m_keyboard; }
    QScreen *screen() const override { return screenValue; }
    bool isCompositing() const override { return compositing; }

    int orderFrontCount = 0;
    int showAgainCount = 0;
    // Whether the display server maps the window once it is shown.
    bool mappedByServer = true;
    int orderOutCount = 0;
    int frameChanges = 0;
    int behaviorChanges = 0;
    bool lastDisplay = false;
    bool onActiveSpace = true;
    bool compositing = true;
    QScreen *screenValue = nullptr;
    QPainterPath outline;

private:
    // Not owned here. The pointer turns null when the widget is deleted elsewhere, so
    // contentWidget() does not dangle.
    QPointer<QWidget> m_content;
    QRectF m_frame;
    int m_level = WindowLevel::normal;
    quint32 m_behavior = 0;
    QPainterPath m_input;
    bool m_visible = false;
    bool m_keyboard = false;
};
