#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "foundation/Scheduler.h"

class AnimatedValue;
class IslandPanelWindow;
class InAppNotificationBannerView;

// The nine kinds of banner; each has its accent colour and symbol.
enum class InAppNotificationKind { weather, battery, performance, storage, network, water, movement, sleep, general };

QColor inAppNotificationAccent(InAppNotificationKind kind);
QString inAppNotificationSymbol(InAppNotificationKind kind);

struct InAppNotificationPayload {
    QString title;   // first line (plain text)
    QString message; // up to two more lines (plain text)
    InAppNotificationKind kind = InAppNotificationKind::general;
    QDateTime createdAt; // the moment the caller built it

    // Between 1 s in the future and 30 s in the past of `now`.
    bool isFresh(const QDateTime &now) const;
};

// The application's banner presenter (the application makes one): a first-in-first-out queue shown
// one banner at a time in a single panel that never takes focus and lets
// every click through, centred 28 pt below the top of the available area of
// the screen under the pointer. A banner slides down 10 pt while it fades in
// (0.3 s, ease-out), holds until 4.2 s after it began, then rises and fades
// out (0.2 s, ease-in); the next one follows. Payloads older than 30 s at
// their turn are dropped. Main thread only.
class InAppNotificationWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int bannerWidth = 356;
    static constexpr int bannerHeight = 88;
    static constexpr double slideInDuration = 0.3;
    static constexpr double holdDuration = 4.2;
    static constexpr double slideOutDuration = 0.2;
    static constexpr int riseDistance = 10;
    static constexpr int topMargin = 28;

    using PanelFactory = std::function<std::unique_ptr<IslandPanelWindow>()>;
    // Where the pointer is, and the screens (available areas, Qt
    // coordinates) with the index of the primary one.
    struct ScreenLayout {
        QPoint pointer;
        QList<QRect> screenFrames;
        QList<QRect> availableFrames;
        int primaryIndex = 0;
    };
    using ScreenLayoutSource = std::function<ScreenLayout()>;

    // `panels` defaults to the platform's panel, `screens` to Qt's screens
    // and cursor.
    explicit InAppNotificationWindowController(PanelFactory panels = {}, ScreenLayoutSource screens = {},
                                               QObject *parent = nullptr);
    ~InAppNotificationWindowController() override;

    // Queues a banner; a stale payload is dropped (answers false).
    bool show(const InAppNotificationPayload &payload);
    // Empties the queue and hides the banner on screen at once.
    void discardPendingNotifications();

    std::optional<InAppNotificationPayload> currentNotification() const { return m_current; }
    int pendingCount() const { return int(m_queue.size()); }
    bool isPresenting() const { return m_isPresenting; }
    quint64 presentationGeneration() const { return m_generation; }
    IslandPanelWindow *panel() const { return m_panel.get(); }
    // The banner's opacity now (0 hidden, 1 fully shown).
    double bannerOpacity() const;

    // The resting frame of a banner of `size`: the first screen containing
    // the pointer, else the primary, else the first; none: at 0, 0.
    static QRect restingFrame(const QSize &size, const ScreenLayout &layout);
    static ScreenLayout currentScreenLayout();

Q_SIGNALS:
    void presented(const InAppNotificationPayload &payload);
    void dismissed();

private:
    void presentNextIfNeeded();
    void present(const InAppNotificationPayload &payload);
    void beginSlideOut(quint64 generation);
    void finishSlideOut(quint64 generation);
    void hidePanel();
    void applyMotion();
    IslandPanelWindow &makePanelIfNeeded();

    PanelFactory m_panels;
    ScreenLayoutSource m_screens;
    QList<InAppNotificationPayload> m_queue;
    std::optional<InAppNotificationPayload> m_current;
    bool m_isPresenting = false;
    quint64 m_generation = 0;
    TaskSlot m_hold;
    std::unique_ptr<IslandPanelWindow> m_panel;
    QPointer<InAppNotificationBannerView> m_view;
    QRect m_restingFrame;
    AnimatedValue *m_progress = nullptr; // 0 = start frame and hidden, 1 = resting and shown
    QMetaObject::Connection m_settleConnection;
};
