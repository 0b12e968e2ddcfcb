#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QRegion>

#include <xcb/xcb.h>

#include "foundation/Scheduler.h"
#include "platform/IslandPanelWindow.h"

#include <optional>

// The island panel on X11: a managed top-level window with EWMH hints
// (notification type, above, sticky, skip task bar and pager, every desktop),
// input and - without a compositor - bounding shapes through the Shape
// extension. On another Qt platform it is a plain frameless window.
class X11IslandPanelWindow final : public IslandPanelWindow, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11IslandPanelWindow(QObject *parent = nullptr);
    ~X11IslandPanelWindow() override;

    void setContentWidget(QWidget *content) override;
    QWidget *contentWidget() const override;
    QRect frame() const override;
    QRectF exactFrame() const override;
    void setFrame(const QRectF &frame, bool display) override;
    int level() const override { return m_level; }
    void setLevel(int level) override;
    quint32 collectionBehavior() const override { return m_collectionBehavior; }
    void setCollectionBehavior(quint32 bits) override;
    void setInputShape(const QPainterPath &shape) override;
    QPainterPath inputShape() const override;
    void setOutlineShape(const QPainterPath &shape) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    bool isShownOnScreen() const override;
    void showAgain() override;
    bool isOnActiveSpace() const override;
    void setAcceptsKeyboard(bool accepts) override;
    void setBypassesWindowManager(bool bypasses) override;
    bool acceptsKeyboard() const override { return m_acceptsKeyboard; }
    QScreen *screen() const override;
    bool isCompositing() const override { return m_compositing; }

    // The top-level widget (for tests and for parenting dialogs).
    QWidget *surface() const { return m_surface; }
    // The native window id (0 off X11).
    quintptr nativeId() const;

    // The window-local `path` in native pixels (`scale` per logical pixel)
    // as the pixel region the X Shape extension gets.
    static QRegion nativeRegion(const QPainterPath &path, qreal scale);
    // The global logical `frame` in device pixels on a screen whose top left
    // is `screenOrigin` (Qt keeps it in device pixels) and which has `scale`
    // device pixels per logical pixel: the origin taken to the nearest device
    // pixel (halves away from zero), the size up to whole device pixels.
    static QRect deviceGeometry(const QRectF &frame, QPoint screenOrigin, qreal scale);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // Writes the hints as properties while the window is unmapped (read by
    // the window manager when it maps the window), else asks the window
    // manager to change them.
    void applyWindowManagerHints();
    void writeWindowManagerHints(bool asProperties);
    void applyInputShape();
    void applyBoundingShape();
    void flushSoon();
    void refreshCompositing();
    Qt::WindowFlags surfaceFlags() const;
    // The window's geometry in device pixels as Qt last set or heard it.
    QRect deviceFrame() const;
    // Sends the frame placed in device pixels (at a scale other than 1) to
    // the server with size hints of its own.
    void applyDeviceFrame();
    // Sends the window to `device` (root coordinates, device pixels).
    void configureNative(const QRect &device);
    // Whether the window's size hints ask for sizes in steps of more than
    // one device pixel (Qt's at a scale other than 1).
    bool hasWholePixelSizeSteps() const;

    QWidget *m_surface = nullptr;
    QPointer<QWidget> m_content;
    int m_level = WindowLevel::islandPanel;
    quint32 m_collectionBehavior = PanelCollection::overFullScreen;
    std::optional<QPainterPath> m_inputShape;
    std::optional<QPainterPath> m_outlineShape;
    // The frame in device pixels while the screen's scale is not 1.
    std::optional<QRect> m_deviceFrame;
    // Size hints written by this window whose PropertyNotify has not come yet.
    int m_ownSizeHintWrites = 0;
    // The shapes as last sent, in device pixels.
    std::optional<QRegion> m_sentInputShape;
    TaskSlot m_flushTask;
    std::optional<std::pair<bool, QRegion>> m_sentBoundingShape;
    bool m_acceptsKeyboard = false;
    quint32 m_previousActiveWindow = 0;
    // Activation requests sent by this process when the panel took the keyboard.
    quint64 m_activationRequestsAtCapture = 0;
    bool m_compositing = false;
    bool m_x11 = false;
    quint8 m_xfixesFirstEvent = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_compositorSelection = 0;
    xcb_atom_t m_windowManagerSelection = 0;
    xcb_atom_t m_supportingWindowManager = 0;
};
