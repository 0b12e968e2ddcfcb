/*
 * Draws the to-do card and routes what the user does on it: the day strip picks a date, the list
 * completes an item, the more button opens or closes the floating panel. State changes end in
 * refresh(), which computes the shown day and its items afresh, pushes them into the strip, button
 * and list, then lays out the parts and repaints. The card paints just the month and the button's
 * glow; its children paint themselves. m_opensPanel and m_panelRoot tie the card to the panel it
 * opened, so it can feed that panel new tasks and close it when the card hides or dies. The child
 * widgets must exist before the first refresh().
 */
#include "todo/card/TodoScheduleCardView.h"

#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"
#include "todo/TodoCardSettings.h"
#include "todo/card/ScreenFrameReporter.h"
#include "todo/card/TodoDateSelectorView.h"
#include "todo/card/TodoListPreviewView.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"
#include "todo/panel/TodoPanelChrome.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using namespace TodoScheduleCardRules;

// ---------------------------------------------------------------- more button

TodoCardMoreButton::TodoCardMoreButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_accent(TodoScheduleCardMetrics::selectedBlue())
{
    setObjectName(QStringLiteral("TodoCardMoreButton"));
    setToolTip(QStringLiteral("更多待办操作"));
    // A click leaves the keyboard where it is: a key typed afterwards must
    // not toggle the panel from here.
    setFocusPolicy(Qt::NoFocus);
    HandCursor::install(this);
}

// side() follows the two size flags: 23 for compact or narrow, 24 otherwise. The geometry is not
// changed here, so layoutParts() has to run afterwards.
void TodoCardMoreButton::setLook(bool isCompact, bool isNarrow, const QColor &accent, bool glow)
{
    m_isCompact = isCompact;
    m_isNarrow = isNarrow;
    m_accent = accent;
    m_glow = glow;
    update();
}

void TodoCardMoreButton::setShowsPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    update();
}

// Only the ring's disc takes clicks, not the square's corners. With a side of 24 the centre is
// (12, 12) and r is 12: a press at (2, 2) gives 100 + 100 = 200, more than 144, and misses, while
// (12, 0) gives exactly 144 and hits.
bool TodoCardMoreButton::hitButton(const QPoint &pos) const
{
    const QPointF c = QRectF(rect()).center();
    const double r = side() / 2.0;
    const QPointF d = QPointF(pos) - c;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void TodoCardMoreButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // The origin moves to the centre first, so the pressed scale shrinks the ring and symbol in
    // place instead of towards a corner.
    painter.translate(c);
    const double scale = m_pressed ? 0.94 : 1.0;
    painter.scale(scale, scale);
    // The half pixel leaves room for the pen: at side 24 the radius is 11.5, and half of the 0.8
    // line takes it to 11.9, still inside the widget.
    const double r = side() / 2.0 - 0.5;
    painter.setBrush(TodoPanelStyle::white(0.014));
    painter.setPen(QPen(TodoPanelStyle::white(0.28), 0.8));
    painter.drawEllipse(QPointF(0, 0), r, r);
    // Compact is tested first, so a card that is both compact and narrow gets 11.5.
    const double size = m_isCompact ? 11.5 : m_isNarrow ? 12.5 : 13.5;
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(size, QPointF(0, 0)), QStringLiteral("ellipsis"),
                          TodoPanelStyle::white(0.86));
}

// ---------------------------------------------------------------- card

TodoScheduleCardView::TodoScheduleCardView(const Calendar &calendar, TodoScheduleCardActions actions,
                                           TodoFloatingPanelPresenter *presenter, UserDefaults *defaults,
                                           QWidget *parent)
    : QWidget(parent)
    , m_calendar(calendar)
    , m_actions(std::move(actions))
    , m_presenter(presenter)
    , m_settings(new TodoCardSettingsStorage(defaults, this))
{
    setObjectName(QStringLiteral("TodoScheduleCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setToolTip(QStringLiteral("日程待办"));
    // The selection is held as the start of a day in the calendar's zone; selectDate() stores the
    // same form.
    m_selectedDate = m_calendar.startOfDay(now());
    m_strip = new TodoDateSelectorView(this);
    m_strip->onSelect = [this](const QDateTime &date) { selectDate(date); };
    m_list = new TodoListPreviewView(this);
    m_list->onComplete = [this](const TodoSchedulePreviewItem &item) {
        if (!m_actions.onComplete)
            return;
        // A completion that was not written is said on the row clicked.
        QPointer<TodoListPreviewView> list = m_list;
        // The callback keeps a copied id and a guarded list pointer instead of the item reference,
        // so it still works if it is called after this handler has returned or the list is gone.
        const QUuid id = item.id;
        m_actions.onComplete(item, [list, id](bool written) {
            if (list && !written)
                list->showCompletionFailure(id);
        });
    };
    // The more button's glow and the list's last line reach past the
    // card's edges, into its slot's padding: the card's widget is that much
    // larger than the card, on every side.
    setProperty("contentBleed", bleed);
    m_more = new TodoCardMoreButton(this);
    connect(m_more, &QAbstractButton::clicked, this, &TodoScheduleCardView::moreButtonPressed);
    // The presenter is not owned and may go first; the reporter then gets a default coordinate
    // space instead of a dangling pointer.
    QPointer<TodoFloatingPanelPresenter> presenterPointer = m_presenter;
    // The reported frame is kept for moreButtonPressed(), which uses its centre as the panel's
    // anchor.
    m_reporter = new ScreenFrameReporter(
        m_more,
        [presenterPointer] {
            return presenterPointer ? presenterPointer->screens().coordinateSpace() : ScreenCoordinateSpace();
        },
        [this](const QRectF &frame) { m_moreButtonScreenFrame = frame; });
    // No animation is passed here, but a setting that changes the sort order or the shown day
    // still animates, because refresh() detects that itself.
    connect(m_settings, &TodoCardSettingsStorage::changed, this, [this] { refresh(); });
    // This comes last because refresh() touches the strip, list and button. m_shown is not set
    // yet, so the first fill picks no animation.
    refresh();
}

// The panel is closed while the members are still alive, since closeOwnPanel() uses the presenter
// and the owner's callback.
TodoScheduleCardView::~TodoScheduleCardView()
{
    closeOwnPanel();
}

// The clock is put into the calendar's zone, so "today" and the day comparisons made from it use
// the same midnight.
QDateTime TodoScheduleCardView::now() const
{
    return m_calendar.inZone(Scheduler::instance().wallClock());
}

// The panel gets the list only if the presenter still shows the root view recorded when this card
// opened it; content that came from elsewhere through the same presenter is left alone.
void TodoScheduleCardView::setTasks(QList<TodoTask> tasks, const Animation &animation)
{
    m_tasks = std::move(tasks);
    refresh(animation);
    // The panel this card opened follows the list while it is open.
    if (m_panelRoot && m_presenter && m_presenter->rootView() == m_panelRoot)
        m_panelRoot->setTasks(m_tasks);
}

// Turning this on opens nothing; it only lets the next press of the more button through.
void TodoScheduleCardView::setAllowsFloatingContent(bool allows)
{
    if (allows == m_allowsFloatingContent)
        return;
    m_allowsFloatingContent = allows;
    if (!allows)
        closeOwnPanel();
}

// The card becomes the accessory's parent and so its owner. The previous accessory is deleted once
// control is back in the event loop, and null just empties the place.
void TodoScheduleCardView::setHeaderAccessory(QWidget *accessory)
{
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = accessory;
    if (accessory) {
        accessory->setParent(this);
        // QWidget::setParent() hides the widget, so it must be shown again.
        accessory->show();
    }
    // The strip's width depends on whether an accessory stands beside the button.
    layoutParts();
}

// m_selectedDate is only the day picked. The strip, the list, the month and the panel request all
// read the date through here, which keeps them on the same day.
QDateTime TodoScheduleCardView::effectiveSelectedDate() const
{
    return TodoScheduleCardRules::effectiveSelectedDate(m_showTodayOnly, m_settings->defaultRangeRaw(),
                                                        m_selectedDate, now(), m_calendar);
}

QList<TodoDateOption> TodoScheduleCardView::dateOptions() const
{
    return TodoScheduleCardRules::dateOptions(now(), effectiveSelectedDate(), m_calendar);
}

// Nothing is cached: each call selects and sorts the whole task list again, so refresh() calls it
// once and reuses the result.
QList<TodoSchedulePreviewItem> TodoScheduleCardView::selectedTodos() const
{
    return TodoScheduleCardRules::selectedTodos(m_tasks, effectiveSelectedDate(), m_settings->showCompleted(),
                                                m_settings->sortModeRaw(), m_calendar);
}

QColor TodoScheduleCardView::accentColor() const
{
    return todoAccentColor(m_settings->highlightColorRaw());
}

// The class is taken from the card without its bleed, so the extra 12 on each side never pushes a
// small card into a larger class.
TodoScheduleCardRules::SizeClass TodoScheduleCardView::sizeClass() const
{
    return TodoScheduleCardRules::sizeClass(cardRect().size(), m_settings->useCompactMode());
}

QString TodoScheduleCardView::dayIdentifier(const QDateTime &date) const
{
    return TodoScheduleCardRules::dayIdentifier(date, m_calendar);
}

void TodoScheduleCardView::selectDate(const QDateTime &date)
{
    if (m_showTodayOnly)
        return;
    // The date is reduced to its day before the comparison, so a second tap on the chosen day
    // causes no refresh, whatever time it carries.
    const QDateTime start = m_calendar.startOfDay(date);
    if (m_calendar.isSameDay(start, m_selectedDate))
        return;
    m_selectedDate = start;
    refresh();
}

// Reached through the panel's onTodayOnlyChanged. m_selectedDate is not touched, so the earlier
// pick is still there when the mode is turned off.
void TodoScheduleCardView::setShowTodayOnly(bool on)
{
    if (on == m_showTodayOnly)
        return;
    m_showTodayOnly = on;
    refresh();
}

void TodoScheduleCardView::refresh(const Animation &animation)
{
    // This snapshot is compared with the one from the previous refresh to find out what changed
    // and so how the list should move.
    const ShownSelection shown{dayIdentifier(effectiveSelectedDate()), m_showTodayOnly, m_settings->sortModeRaw(),
                               true};
    Animation listAnimation = animation;
    // Today-only is tested before the day because switching it can change the day as well; the
    // list then moves for 0.16 and not 0.18. Either case replaces the animation passed in.
    if (m_shown.isSet && shown.showTodayOnly != m_shown.showTodayOnly)
        listAnimation = Animation::easeOut(todayOnlyChangeDuration);
    else if (m_shown.isSet && (shown.day != m_shown.day || shown.sortModeRaw != m_shown.sortModeRaw))
        listAnimation = Animation::easeOut(dayChangeDuration);
    m_shown = shown;
    const SizeClass sc = sizeClass();
    const QColor accent = accentColor();
    const QList<TodoSchedulePreviewItem> items = selectedTodos();
    m_strip->setVisible(m_settings->showDateSelector());
    m_strip->setSizeClass(sc.isCompact, sc.isNarrow);
    m_strip->setAccentColor(accent);
    m_strip->setDates(dateOptions(), effectiveSelectedDate());
    // Must come before listHeight() and layoutParts(), as both read the button's side(), which
    // this call can change.
    m_more->setLook(sc.isCompact, sc.isNarrow, accent, m_settings->showEdgeGlow());
    TodoListPreviewView::Content content;
    content.items = items;
    content.isCompact = sc.isCompact;
    content.showTime = m_settings->showTime();
    content.showCategory = m_settings->showCategory();
    content.accent = accent;
    content.todayFooterText = todayFooterText(m_showTodayOnly, int(items.size()));
    content.maxVisibleItems = visibleRowCount(m_settings->maxVisibleItems(), sc.isCompact);
    // Of those, as many as the list's room holds with the footer whole (on
    // the island's cards all of them; a guard for a card too low for its
    // rows).
    content.rowsThatFit = TodoListPreviewRules::rowsThatFit(int(items.size()), content.maxVisibleItems,
                                                            content.todayFooterText, sc.isCompact, listHeight(),
                                                            TodoListPreviewView::footerHeight(sc.isCompact));
    m_list->setContent(std::move(content), listAnimation);
    layoutParts();
    // The month and the glow are drawn by the card itself, so updating the children is not enough.
    update();
}

// Works as a toggle. It does nothing while floating content is not allowed or there is no
// presenter.
void TodoScheduleCardView::moreButtonPressed()
{
    if (!m_allowsFloatingContent || !m_presenter)
        return;
    if (m_presenter->isOpen()) {
        m_presenter->close();
        // With the flag cleared, a later hide or destruction does not close the panel and report
        // to the owner a second time.
        m_opensPanel = false;
        if (m_actions.onExternalInteractiveFrameChange)
            m_actions.onExternalInteractiveFrameChange(std::nullopt);
        return;
    }
    m_isMoreButtonPressed = true;
    m_more->setShowsPressed(true);
    // The glow belongs to the card and shrinks with the pressed button, so its area needs its own
    // repaint beside the button's.
    update(moreButtonGlowRect().toAlignedRect());
    // The anchor is the button's reported centre if that frame has a real size, else the owner's
    // pointer position, else the cursor converted from Qt's coordinates to the presenter's space.
    QPointF anchor;
    if (m_moreButtonScreenFrame && m_moreButtonScreenFrame->width() > 0 && m_moreButtonScreenFrame->height() > 0)
        anchor = m_moreButtonScreenFrame->center();
    else if (pointerLocation)
        anchor = pointerLocation();
    else
        anchor = m_presenter->screens().coordinateSpace().fromQt(QPointF(QCursor::pos()));
    presentFloatingMenu(anchor);
    // The pressed look ends by timer, 0.1 after the press, and not by the mouse release. The flag,
    // the button and the glow area are reset together.
    m_pressedReset.set(Scheduler::instance().after(pressedResetDelay, this, [this] {
        m_isMoreButtonPressed = false;
        m_more->setShowsPressed(false);
        update(moreButtonGlowRect().toAlignedRect());
    }));
}

void TodoScheduleCardView::presentFloatingMenu(const QPointF &anchor)
{
    if (!m_presenter)
        return;
    TodoFloatingPanelRequest request;
    request.anchor = anchor;
    request.tasks = m_tasks;
    // The panel gets the day the card shows, which may differ from m_selectedDate.
    request.selectedDate = effectiveSelectedDate();
    request.showTodayOnly = m_showTodayOnly;
    request.calendar = m_calendar;
    request.cardSize = cardRect().size();
    request.onCreate = m_actions.onCreate;
    request.onComplete = m_actions.onComplete;
    request.onRestore = m_actions.onRestore;
    request.onDelete = m_actions.onDelete;
    // The panel may call back after the card is gone; the guarded pointer turns that into a no-op.
    QPointer<TodoScheduleCardView> self(this);
    request.onTodayOnlyChanged = [self](bool on) {
        if (self)
            self->setShowTodayOnly(on);
    };
    request.onExternalFrameChange = m_actions.onExternalInteractiveFrameChange;
    request.onOpenSettings = m_actions.onOpenSettings;
    m_opensPanel = true;
    m_presenter->present(std::move(request));
    // Read back after present(), so setTasks() can recognise this panel as the card's own.
    m_panelRoot = m_presenter->rootView();
}

// Shared by the destructor, hideEvent() and setAllowsFloatingContent(false). The flag is cleared
// before anything is called, so a nested call returns at once. The owner is told the frame is gone
// even if the presenter no longer exists.
void TodoScheduleCardView::closeOwnPanel()
{
    if (!m_opensPanel)
        return;
    m_opensPanel = false;
    if (m_presenter)
        m_presenter->close();
    if (m_actions.onExternalInteractiveFrameChange)
        m_actions.onExternalInteractiveFrameChange(std::nullopt);
}

bool TodoScheduleCardView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty()) {
        // The card's help stands under the card: at the pointer it would
        // cover the row below the one the pointer rests on.
        auto *help = static_cast<QHelpEvent *>(event);
        showHelpBelowCard(help->globalPos());
        // Reporting the event as handled keeps QWidget from showing its own tip at the pointer.
        return true;
    }
    return QWidget::event(event);
}

// For a card at (100, 100) sized 300 x 150 and a pointer at x = 150, the tip goes to (152, 254):
// bottom() is 249, plus 1, plus the gap of 4. On a 1000 wide screen with the pointer at x = 950,
// an 80 wide tip would end at 1032, so it moves to 950 - 2 - 80 = 868, but never left of the
// screen.
QRect TodoScheduleCardView::helpPlacement(const QRect &card, QSize tip, QPoint pointer, const QRect &screen)
{
    const int gap = 4;
    QPoint at(pointer.x() + 2, card.bottom() + 1 + gap);
    // On the screen: to the pointer's left at the right edge, above the
    // card at the bottom edge.
    if (at.x() + tip.width() > screen.right() + 1)
        at.setX(std::max(screen.left(), pointer.x() - 2 - tip.width()));
    if (at.y() + tip.height() > screen.bottom() + 1)
        at.setY(card.top() - gap - tip.height());
    return QRect(at, tip);
}

void TodoScheduleCardView::showHelpBelowCard(QPoint pointer)
{
    const QRect card(mapToGlobal(cardRect().topLeft().toPoint()), cardRect().size().toSize());
    // Qt must show the tip first, because its label and its size are needed below. It appears at
    // the pointer and is then moved.
    QToolTip::showText(pointer, toolTip(), this, rect());
    QWidget *tip = nullptr;
    // QToolTip offers no access to its label, so it is looked up by object name among the visible
    // top-level widgets. If none matches, the tip stays where Qt put it.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            tip = w;
    }
    if (!tip)
        return;
    const QScreen *screen = QGuiApplication::screenAt(pointer);
    // Without a screen under the pointer, a large area around the card stands in, so the edge
    // corrections do not apply.
    const QRect area = screen ? screen->geometry() : QRect(card.topLeft() - QPoint(10000, 10000), QSize(20000, 20000));
    tip->move(helpPlacement(card, tip->size(), pointer, area).topLeft());
}

void TodoScheduleCardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The clock is read again here, so a card that was hidden across midnight comes back with the
    // current day.
    refresh();
}

void TodoScheduleCardView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    closeOwnPanel();
}

void TodoScheduleCardView::resizeEvent(QResizeEvent *)
{
    // The size classes follow the card's size.
    refresh();
}

// Measured from the card's top, not the widget's. The taller of strip and button counts: with the
// strip hidden a regular card gives 24 + 12 = 36, a compact one 23 + 9 = 32.
double TodoScheduleCardView::listTop() const
{
    const SizeClass sc = sizeClass();
    const double stripHeight = TodoDateStripGeometry::height(sc.isCompact, sc.isNarrow);
    const double headerHeight = std::max<double>(m_settings->showDateSelector() ? stripHeight : 0, m_more->side());
    return headerHeight + (sc.isCompact ? 9 : 12);
}

// A card 150 high with the list at 36 gives 150 + 12 - 36 = 126. The same rounding is used for the
// list's position, so its end meets the widget's lower edge. A card that is too low gives 0, not a
// negative height.
double TodoScheduleCardView::listHeight() const
{
    // Down to the slot's edge: a footer under the last row may end in the
    // padding below the card, as the rest of the card's content may.
    return std::max(0.0, cardRect().height() + bleed - std::round(listTop()));
}

// A widget of 324 x 174 holds a card of 300 x 150 at (12, 12).
QRectF TodoScheduleCardView::cardRect() const
{
    return QRectF(rect()).adjusted(bleed, bleed, -bleed, -bleed);
}

// The glow is centred 1 below the button, hence the larger margin at the bottom; the spare pixel
// keeps soft edges inside the repainted area.
QRectF TodoScheduleCardView::moreButtonGlowRect() const
{
    return QRectF(m_more->geometry()).adjusted(-glowReach - 1, -glowReach, glowReach + 1, glowReach + 2);
}

// The header is filled from the right: button, accessory, then the strip in what is left. For a
// regular card 300 wide with a 20 wide accessory, right goes from 276 to 251, the strip starts at
// 38 + 5 = 43 and is 251 - 5 - 43 = 203 wide. The bleed is added to each position at the end.
void TodoScheduleCardView::layoutParts()
{
    const SizeClass sc = sizeClass();
    const double b = bleed;
    const double w = cardRect().width();
    const double hSpacing = sc.isNarrow ? 4 : 5;
    const double stripHeight = TodoDateStripGeometry::height(sc.isCompact, sc.isNarrow);
    const int side = m_more->side();
    double right = w - side;
    m_more->setGeometry(int(std::round(b + right)), int(b), side, side);
    if (m_accessory) {
        const QSize a = m_accessory->sizeHint().isValid() ? m_accessory->sizeHint() : QSize(20, 20);
        right -= hSpacing + a.width();
        m_accessory->setGeometry(int(std::round(b + right)), int(std::round(b + (side - a.height()) / 2.0)),
                                 a.width(), a.height());
    }
    const double monthMin = sc.isCompact ? 30 : sc.isNarrow ? 34 : 38;
    // The month column never gets narrower than 34, so the compact value of 30 is raised to it.
    const double monthWidth = std::max(monthMin, 34.0);
    const double stripLeft = monthWidth + hSpacing;
    m_strip->setGeometry(int(std::round(b + stripLeft)), int(b),
                         std::max(0, int(std::round(right - hSpacing - stripLeft))), int(stripHeight));
    m_list->setGeometry(int(b), int(std::round(b + listTop())), int(w), int(std::round(listHeight())));
}

void TodoScheduleCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SizeClass sc = sizeClass();
    const QFont numberFont = TodoPanelStyle::font(sc.isCompact ? 18 : sc.isNarrow ? 19 : 21, QFont::Bold);
    const QFont unitFont = TodoPanelStyle::font(sc.isCompact ? 10 : 11, QFont::DemiBold);
    const QString month = QString::number(m_calendar.day(effectiveSelectedDate()).month());
    // The more button's glow: the accent at 0.24, fading over 8 beyond its
    // ring, 1 below it; it scales with the pressed button.
    if (m_settings->showEdgeGlow()) {
        // The glow uses the button's geometry, which is in widget coordinates, so it is drawn
        // before the painter moves to the card's corner.
        const QPointF c = QRectF(m_more->geometry()).center() + QPointF(0, 1);
        const double scale = m_more->showsPressed() ? 0.94 : 1.0;
        const double r = (m_more->side() / 2.0 - 0.5) * scale;
        const double reach = r + glowReach * scale;
        const QColor accent = accentColor();
        QRadialGradient glow(c, reach);
        glow.setColorAt(0, withOpacity(accent, 0.24));
        // The stop sits at the ring's edge: with r = 11.5 and reach = 19.5 the colour stays even
        // up to about 0.59 and fades from there.
        glow.setColorAt(r / reach, withOpacity(accent, 0.24));
        glow.setColorAt(1, withOpacity(accent, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(c, reach, reach);
    }
    painter.translate(cardRect().topLeft());
    const QFontMetricsF numberMetrics(numberFont);
    // Using the ascent as baseline puts the top of the number's line at the card's top; the
    // smaller unit stands on the same baseline.
    const double baseline = numberMetrics.ascent();
    painter.setFont(numberFont);
    painter.setPen(TodoPanelStyle::white(0.96));
    painter.drawText(QPointF(0, baseline), month);
    painter.setFont(unitFont);
    painter.setPen(TodoPanelStyle::white(0.72));
    painter.drawText(QPointF(numberMetrics.horizontalAdvance(month) + 1, baseline), QStringLiteral("月"));
}
