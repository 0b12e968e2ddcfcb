/*
 * Shows queued payloads one at a time in a single reused panel. A payload passes from show() to
 * the queue, then through presentNextIfNeeded() to present(), which builds a fresh view and starts
 * the slide; beginSlideOut() and finishSlideOut() follow on timers, and the last one asks for the
 * next payload. One progress value from 0 to 1 drives both opacity and position through
 * applyMotion(). A generation number ties the timers to their banner, so callbacks left from an
 * earlier one do nothing.
 */
#include "notifications/InAppNotificationWindowController.h"

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "kit/AppColor.h"
#include "notifications/InAppNotificationBannerView.h"
#include "platform/IslandPanelWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

QColor inAppNotificationAccent(InAppNotificationKind kind)
{
    switch (kind) {
    case InAppNotificationKind::weather:
        return QColor::fromRgbF(0.28f, 0.49f, 1.0f);
    case InAppNotificationKind::battery:
        return QColor::fromRgbF(0.27f, 0.78f, 0.45f);
    case InAppNotificationKind::performance:
        return AppColor::alertOrange();
    case InAppNotificationKind::storage:
        return QColor::fromRgbF(0.34f, 0.68f, 1.0f);
    case InAppNotificationKind::network:
        return QColor::fromRgbF(0.2f, 0.72f, 0.95f);
    case InAppNotificationKind::water:
        return QColor::fromRgbF(0.23f, 0.7f, 0.96f);
    case InAppNotificationKind::movement:
        return QColor::fromRgbF(0.4f, 0.72f, 0.45f);
    case InAppNotificationKind::sleep:
        return QColor::fromRgbF(0.58f, 0.43f, 0.94f);
    case InAppNotificationKind::general:
        // Leaves the switch for the shared fallback below, which also serves a value outside the
        // enumeration.
        break;
    }
    return AppColor::accent().resolved();
}

QString inAppNotificationSymbol(InAppNotificationKind kind)
{
    switch (kind) {
    case InAppNotificationKind::weather:
        return QStringLiteral("cloud.rain.fill");
    case InAppNotificationKind::battery:
        return QStringLiteral("battery.25percent");
    case InAppNotificationKind::performance:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case InAppNotificationKind::storage:
        return QStringLiteral("internaldrive.fill");
    case InAppNotificationKind::network:
        return QStringLiteral("wifi");
    case InAppNotificationKind::water:
        return QStringLiteral("drop.fill");
    case InAppNotificationKind::movement:
        return QStringLiteral("figure.walk");
    case InAppNotificationKind::sleep:
        return QStringLiteral("moon.stars.fill");
    case InAppNotificationKind::general:
        break;
    }
    return QStringLiteral("bell.fill");
}

bool InAppNotificationPayload::isFresh(const QDateTime &now) const
{
    // An invalid date on either side counts as stale. The limits are inclusive: a payload built
    // 30.0 s ago still passes, one built 30.1 s ago does not, and one dated up to 1 s ahead is
    // tolerated.
    if (!createdAt.isValid() || !now.isValid())
        return false;
    const double age = createdAt.msecsTo(now) / 1000.0;
    return std::isfinite(age) && age >= -1.0 && age <= 30.0;
}

InAppNotificationWindowController::InAppNotificationWindowController(PanelFactory panels, ScreenLayoutSource screens,
                                                                     QObject *parent)
    : QObject(parent), m_panels(std::move(panels)), m_screens(std::move(screens))
{
    if (!m_panels)
        m_panels = [] { return IslandPanelWindow::create(); };
    if (!m_screens)
        m_screens = &InAppNotificationWindowController::currentScreenLayout;
    m_progress = new AnimatedValue(0, this);
    // Each change of the animated value moves and fades the banner, so the rest of the class only
    // sets targets on m_progress.
    connect(m_progress, &AnimatedValue::changed, this, [this] { applyMotion(); });
}

InAppNotificationWindowController::~InAppNotificationWindowController()
{
    // Runs before the members are destroyed, so the view goes while its panel still exists. The
    // QPointer is null if the widget has been deleted elsewhere, which prevents a second delete.
    if (m_view)
        delete m_view.data();
}

bool InAppNotificationWindowController::show(const InAppNotificationPayload &payload)
{
    if (!payload.isFresh(Scheduler::instance().wallClock()))
        return false;
    // A true answer means queued, not shown: the payload can still grow stale while it waits its
    // turn.
    m_queue.append(payload);
    presentNextIfNeeded();
    return true;
}

void InAppNotificationWindowController::presentNextIfNeeded()
{
    const QDateTime now = Scheduler::instance().wallClock();
    // Freshness is checked again at each turn, because waiting ages a payload. A banner takes 4.2
    // + 0.2 = 4.4 s, so of eight built and queued together the seventh starts after about 26.4 s,
    // while the eighth would need 30.8 s and is dropped.
    m_queue.removeIf([&](const InAppNotificationPayload &p) { return !p.isFresh(now); });
    if (m_isPresenting || m_queue.isEmpty())
        return;
    // Set before present() emits its signal, so a listener that calls show() only adds to the
    // queue instead of replacing this banner.
    m_isPresenting = true;
    present(m_queue.takeFirst());
}

// Builds the panel on first use and keeps it for later banners; hidePanel() only takes it off
// screen and empties it.
IslandPanelWindow &InAppNotificationWindowController::makePanelIfNeeded()
{
    if (!m_panel) {
        m_panel = m_panels();
        m_panel->setLevel(WindowLevel::mainMenu + 2);
        m_panel->setCollectionBehavior(PanelCollection::overFullScreen);
        m_panel->setInputShape(QPainterPath()); // every click goes through
        m_panel->setAcceptsKeyboard(false);
        m_panel->setBypassesWindowManager(true); // over full-screen windows too
        m_panel->setOutlineShape(InAppNotificationBannerView::outline());
    }
    return *m_panel;
}

void InAppNotificationWindowController::present(const InAppNotificationPayload &payload)
{
    m_hold.cancel();
    // The timers below carry this number. Any later present() or discard raises the counter, and
    // their callbacks then see a mismatch and return.
    const quint64 generation = ++m_generation;
    IslandPanelWindow &panel = makePanelIfNeeded();

    if (m_view)
        m_view->deleteLater();
    m_view = new InAppNotificationBannerView(payload);
    m_view->setOpacity(0);
    panel.setContentWidget(m_view);
    // Must be set before applyMotion(), which without a compositor takes the opacity from whether
    // m_current holds a value.
    m_current = payload;

    m_restingFrame = restingFrame(QSize(bannerWidth, bannerHeight), m_screens());
    m_progress->setWithoutAnimation(0);
    // Called directly so that the panel stands at its start frame before it is ordered front, even
    // if the progress was already 0.
    applyMotion();
    panel.orderFront();
    m_progress->set(1, Animation::easeOut(slideInDuration));
    Q_EMIT presented(payload);

    // The hold is counted from the start of the slide in, so the banner rests for 4.2 - 0.3 = 3.9
    // s.
    m_hold.set(Scheduler::instance().after(holdDuration, this, [this, generation] { beginSlideOut(generation); }));
}

void InAppNotificationWindowController::beginSlideOut(quint64 generation)
{
    if (generation != m_generation || !m_panel)
        return;
    m_progress->set(0, Animation::easeIn(slideOutDuration));
    // The same duration drives the animation and this timer, so the panel is taken away when the
    // fade should have ended.
    m_hold.set(Scheduler::instance().after(slideOutDuration, this,
                                           [this, generation] { finishSlideOut(generation); }));
}

void InAppNotificationWindowController::finishSlideOut(quint64 generation)
{
    // A discard or a newer banner came in between: this one is gone already.
    if (generation != m_generation)
        return;
    hidePanel();
    // Cleared before the signal and the next turn, since presentNextIfNeeded() returns at once
    // while it is set.
    m_isPresenting = false;
    Q_EMIT dismissed();
    presentNextIfNeeded();
}

// Shared by the normal end and by a discard. It leaves the queue, the generation and
// m_isPresenting to the caller.
void InAppNotificationWindowController::hidePanel()
{
    m_progress->setWithoutAnimation(0);
    m_current.reset();
    if (m_panel) {
        m_panel->orderOut();
        m_panel->setContentWidget(nullptr);
    }
    if (m_view)
        m_view->deleteLater();
    m_view.clear();
}

void InAppNotificationWindowController::discardPendingNotifications()
{
    ++m_generation;
    m_hold.cancel();
    m_queue.clear();
    // Read before hidePanel(), which resets m_current; dismissed() is thus emitted only if a
    // banner was up.
    const bool wasShowing = m_current.has_value();
    m_isPresenting = false;
    hidePanel();
    if (wasShowing)
        Q_EMIT dismissed();
}

double InAppNotificationWindowController::bannerOpacity() const
{
    return m_view ? m_view->opacity() : 0;
}

void InAppNotificationWindowController::applyMotion()
{
    if (!m_panel || !m_view)
        return;
    const double t = m_progress->value();
    // Without a compositor the window cannot fade: it only slides.
    m_view->setOpacity(m_panel->isCompositing() ? t : (m_current ? 1.0 : 0.0));
    // The offset shrinks as the progress grows: 10 at t = 0, 5 at t = 0.5 and 0 at t = 1. It is
    // subtracted from y, so the banner comes down into place and leaves upwards.
    const int offset = int(std::lround(riseDistance * (1 - t)));
    m_panel->setFrame(m_restingFrame.translated(0, -offset), false);
}

// Expects screenFrames and availableFrames to run in parallel, as the index found in one is used
// in the other. A pointer in a gap between screens falls through to the primary.
QRect InAppNotificationWindowController::restingFrame(const QSize &size, const ScreenLayout &layout)
{
    int chosen = -1;
    for (int i = 0; i < layout.screenFrames.size(); ++i) {
        if (layout.screenFrames[i].contains(layout.pointer)) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0 && layout.primaryIndex >= 0 && layout.primaryIndex < layout.availableFrames.size())
        chosen = layout.primaryIndex;
    if (chosen < 0 && !layout.availableFrames.isEmpty())
        chosen = 0;
    if (chosen < 0 || chosen >= layout.availableFrames.size())
        return QRect(QPoint(0, 0), size);
    const QRect area = layout.availableFrames[chosen];
    // Centres on the available area: with left 0 and width 1920, a 356 wide banner gets x = 960 -
    // 178 = 782.
    const int x = int(std::lround(area.left() + area.width() * 0.5 - size.width() * 0.5));
    return QRect(QPoint(x, area.top() + topMargin), size);
}

InAppNotificationWindowController::ScreenLayout InAppNotificationWindowController::currentScreenLayout()
{
    ScreenLayout layout;
    layout.pointer = QCursor::pos();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    // With no primary screen the index is -1, which restingFrame() skips in favour of the first
    // screen.
    layout.primaryIndex = primary ? int(screens.indexOf(primary)) : -1;
    for (QScreen *screen : screens) {
        layout.screenFrames << screen->geometry();
        layout.availableFrames << screen->availableGeometry();
    }
    return layout;
}
