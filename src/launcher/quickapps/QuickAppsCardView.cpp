/*
 * Shows the stored quick apps as vertically sliding pages, launches them on a click and turns
 * pages from dots, wheel and mouse buttons. Page turns requested by the user go through
 * selectPage, which moves the current page at once while an animated offset catches up and drives
 * the repaints. Hit testing, help text and layout boxes use the current page at rest, and painting
 * shifts those same rectangles by the offset. When the stored items or the column count change,
 * the page is clamped before the dots are laid out again.
 */
#include "launcher/quickapps/QuickAppsCardView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "core/haptics/TrackpadHapticFeedback.h"
#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/SymbolRegistry.h"
#include "launcher/quickapps/QuickAppsCardLayout.h"

namespace CardL = QuickAppsCardLayout;

namespace {
constexpr double insetX = 6;
constexpr double insetY = 8;
constexpr double dotColumnWidth = 14;
constexpr double dotHeight = 12;
constexpr double stackSpacing = 2;

// A page dot as assistive technology sees it; the card draws the dot.
class CardPageDotButton final : public QAbstractButton {
public:
    CardPageDotButton(int page, QWidget *parent) : QAbstractButton(parent)
    {
        setAccessibleName(QStringLiteral("第 %1 页").arg(page + 1));
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
    void nextCheckState() override {} // the card decides which page is current
};
} // namespace

QuickAppsCardView::QuickAppsCardView(QuickAppsStore &store, IslandSettings &settings, Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
    , m_offset(new AnimatedValue(0, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Every step of the animation repaints the card, since paintEvent reads the offset's current
    // value.
    connect(m_offset, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(&m_store, &QuickAppsStore::itemsChanged, this, [this] {
        // Clamping comes first because layoutDots marks the button of the current page; the other
        // way round, the mark could refer to a page that no longer exists.
        clampPage();
        layoutDots();
        update();
    });
    connect(&m_settings.home(), &HomeSettings::quickAppsColumnCountChanged, this, [this] {
        clampPage();
        layoutDots();
        update();
    });
    layoutDots();
    // Installed on the application because wheel and button events go to whichever widget is under
    // the pointer, which need not be the card. The filter therefore sees the events of all widgets
    // and has to sort out its own.
    qApp->installEventFilter(this);
}

QuickAppsCardView::~QuickAppsCardView()
{
    // The application object may already be gone when the card is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

int QuickAppsCardView::pageCount() const
{
    return CardL::pageCount(int(m_store.items().size()), m_settings.home().quickAppsColumnCount());
}

// pageCount is at least 1, so the result does not fall below 0. If the card is on page 2 and only
// one page is left, it springs back to page 0, without the haptic tick of a turn made by the user.
void QuickAppsCardView::clampPage()
{
    const int clamped = std::min(m_currentPage, pageCount() - 1);
    if (clamped != m_currentPage) {
        m_currentPage = clamped;
        m_offset->set(m_currentPage, Animation::spring(0.3, 1.0));
    }
}

// Brings the dot buttons in line with the page count, their places and the current page. It has to
// run after each change to any of these, or assistive technology would find stale buttons. A
// single page has no dots.
void QuickAppsCardView::layoutDots()
{
    const int count = pageCount() >= 2 ? pageCount() : 0;
    // Buttons are added and removed at the end, so the page number captured by each remaining
    // button stays equal to its position in the list.
    while (m_dotButtons.size() > count)
        delete m_dotButtons.takeLast();
    while (m_dotButtons.size() < count) {
        const int page = int(m_dotButtons.size());
        auto *dot = new CardPageDotButton(page, this);
        connect(dot, &QAbstractButton::clicked, this, [this, page] { selectPage(page); });
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        dot->show();
        m_dotButtons << dot;
    }
    for (int page = 0; page < m_dotButtons.size(); ++page) {
        m_dotButtons[page]->setGeometry(dotButtonRect(page));
        m_dotButtons[page]->setChecked(page == m_currentPage);
    }
}

void QuickAppsCardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutDots();
}

QString QuickAppsCardView::helpText(const QPointF &at) const
{
    const QuickAppsColumnCount count = m_settings.home().quickAppsColumnCount();
    const int per = CardL::slotsPerPage(count);
    for (int i = 0; i < per; ++i)
        if (slotRect(i).contains(at)
            && CardL::slot(m_currentPage * per + i, int(m_store.items().size()), count) == CardL::Slot::addButton)
            return QStringLiteral("打开应用设置");
    return {};
}

bool QuickAppsCardView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = helpText(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            // Ignoring the event lets a parent widget offer its own help text where the card has
            // none.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void QuickAppsCardView::selectPage(int page)
{
    // Callers pass the current page plus or minus one without checking the ends. Stopping here
    // also means that a turn beyond the first or last page gives no haptic feedback.
    if (page < 0 || page >= pageCount() || page == m_currentPage)
        return;
    TrackpadHapticFeedback::perform(m_settings.general().trackpadFeedbackMode());
    m_currentPage = page;
    m_offset->set(page, Animation::spring(0.3, 1.0));
    layoutDots();
    update();
}

// Lowers the trigger now and raises it on a later turn of the event loop, so that it goes from
// false to true even if it was still set from an earlier click. The timer is bound to the settings
// instead of the card, so the request survives the card being destroyed in between.
void QuickAppsCardView::openQuickAppsSettings()
{
    m_settings.home().setQuickAppsSettingsTrigger(false);
    IslandSettings *settings = &m_settings;
    QTimer::singleShot(0, settings, [settings] { settings->home().setQuickAppsSettingsTrigger(true); });
}

// The dot column takes 16 from the width once there are two pages. A card of 200 by 120 with two
// pages has a content area of 188 by 104, so the page area is 172 wide and starts at y = 8 + 5 =
// 13. In a card too low for a page, it starts at the top inset.
QRectF QuickAppsCardView::pagesRect() const
{
    const QRectF content = QRectF(rect()).adjusted(insetX, insetY, -insetX, -insetY);
    const double dots = pageCount() >= 2 ? dotColumnWidth + stackSpacing : 0;
    const double w = std::max(0.0, content.width() - dots);
    const double y = content.top() + std::max(0.0, (content.height() - CardL::pageHeight) / 2);
    return QRectF(content.left(), y, w, CardL::pageHeight);
}

// Gives the resting place of a slot, without the scroll offset. With the page area 172 wide at (6,
// 13) and two columns, cells are 71 by 40 and the row starts 8 in; slot 3 is row 1, column 1, at x
// = 6 + 8 + 85 = 99 and y = 13 + 54 = 67.
QRectF QuickAppsCardView::slotRect(int indexOnPage) const
{
    const QuickAppsColumnCount count = m_settings.home().quickAppsColumnCount();
    const QRectF page = pagesRect();
    const CardL::Cell cell = CardL::cell(page.width(), count);
    const int columns = CardL::columns(count);
    const int row = indexOnPage / columns, column = indexOnPage % columns;
    const double rowWidth = columns * cell.width + (columns - 1) * CardL::columnSpacing;
    const double x = page.left() + (page.width() - rowWidth) / 2 + column * (cell.width + CardL::columnSpacing);
    const double y = page.top() + row * (cell.height + CardL::rowSpacing);
    return QRectF(x, y, cell.width, cell.height);
}

QRect QuickAppsCardView::dotButtonRect(int page) const
{
    // Each edge rounded once, so neighbouring dots share an edge and never
    // a pixel (a click lands on one page only).
    const QRectF r = dotRect(page);
    // QRect counts its bottom right point as part of the rectangle, hence the two subtractions.
    return QRect(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
}

QRectF QuickAppsCardView::dotRect(int page) const
{
    const QRectF pages = pagesRect();
    const int n = pageCount();
    const double x = pages.right() + stackSpacing;
    // The stack of dots is centred on the page area: two dots of 12 start 12 above its middle.
    const double top = pages.center().y() - n * dotHeight / 2;
    return QRectF(x, top + page * dotHeight, dotColumnWidth, dotHeight);
}

QVariantList QuickAppsCardView::layoutBoxes() const
{
    QVariantList boxes{QVariantMap{{QStringLiteral("name"), QStringLiteral("pages")},
                                   {QStringLiteral("rect"), pagesRect()}}};
    const QuickAppsColumnCount count = m_settings.home().quickAppsColumnCount();
    const int per = CardL::slotsPerPage(count);
    const int stored = int(m_store.items().size());
    for (int i = 0; i < per; ++i) {
        if (CardL::slot(m_currentPage * per + i, stored, count) == CardL::Slot::empty)
            continue;
        boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("slot %1").arg(i + 1)},
                             {QStringLiteral("rect"), slotRect(i)},
                             {QStringLiteral("parent"), QStringLiteral("pages")},
                             {QStringLiteral("input"), true}};
    }
    return boxes;
}

bool QuickAppsCardView::isEventInsideCard(const QPointF &globalPosition) const
{
    if (!isVisible() || !window())
        return false;
    // The visible region leaves out whatever parent widgets clip away, so a card scrolled partly
    // out of view claims just the part that can be seen.
    const QRect visible = visibleRegion().boundingRect();
    return visible.contains(mapFromGlobal(globalPosition).toPoint());
}

void QuickAppsCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QuickAppsColumnCount count = m_settings.home().quickAppsColumnCount();
    const int stored = int(m_store.items().size());
    const int per = CardL::slotsPerPage(count);
    const QRectF pages = pagesRect();
    const CardL::Cell cell = CardL::cell(pages.width(), count);
    const double pageStride = CardL::pageHeight + CardL::pageGap;
    const double offset = m_offset->value();

    p.save();
    p.setClipRect(pages);
    // At most two pages show at once, the one the offset has reached and the next. At offset 0.25
    // with a stride of 98, page 0 sits at -24.5 and page 1 at 73.5. The lower bound covers an
    // offset that dips below zero.
    const int first = std::max(0, int(std::floor(offset)));
    for (int page = first; page <= std::min(pageCount() - 1, first + 1); ++page) {
        const double dy = (page - offset) * pageStride;
        for (int i = 0; i < per; ++i) {
            const int index = page * per + i;
            const QRectF slot = slotRect(i).translated(0, dy);
            const QRectF iconBox(slot.center().x() - cell.icon / 2, slot.center().y() - cell.icon / 2, cell.icon,
                                 cell.icon);
            switch (CardL::slot(index, stored, count)) {
            case CardL::Slot::app: {
                const QuickAppItem &item = m_store.items()[index];
                if (m_store.isAppAvailable(item)) {
                    const QImage icon = m_store.icon(item);
                    // An available app whose icon is null leaves its slot blank; the question mark
                    // is kept for apps that are not available.
                    if (!icon.isNull())
                        p.drawImage(iconBox, icon);
                } else {
                    SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(0.76 * cell.icon, iconBox.center()),
                                          QStringLiteral("questionmark.app.fill"), QColor(255, 255, 255, 64));
                }
                break;
            }
            case CardL::Slot::addButton:
                SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(0.76 * cell.icon, iconBox.center()),
                                      QStringLiteral("plus.circle.fill"), QColor(255, 255, 255, 64));
                break;
            case CardL::Slot::empty:
                break;
            }
        }
    }
    // Lifts the clip to the page area, because the dots lie to its right and would otherwise be
    // cut away.
    p.restore();

    if (pageCount() >= 2) {
        p.setPen(Qt::NoPen);
        for (int page = 0; page < pageCount(); ++page) {
            // The highlight follows the current page and not the offset, so it jumps to the target
            // while the pages are still sliding.
            p.setBrush(whiteColor(page == m_currentPage ? 0.82 : 0.24));
            p.drawEllipse(dotRect(page).center(), 2.25, 2.25);
        }
    }
}

void QuickAppsCardView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from going on to the parent and makes sure the matching release
    // arrives here.
    event->accept();
}

void QuickAppsCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    for (int page = 0; pageCount() >= 2 && page < pageCount(); ++page)
        if (dotRect(page).contains(at)) {
            selectPage(page);
            return;
        }
    const int per = CardL::slotsPerPage(m_settings.home().quickAppsColumnCount());
    for (int i = 0; i < per; ++i)
        if (slotRect(i).contains(at)) {
            clickSlot(m_currentPage * per + i);
            return;
        }
}

// Takes an index across all pages, not a position on the current one.
void QuickAppsCardView::clickSlot(int index)
{
    const QuickAppsColumnCount count = m_settings.home().quickAppsColumnCount();
    switch (CardL::slot(index, int(m_store.items().size()), count)) {
    case CardL::Slot::addButton:
        openQuickAppsSettings();
        return;
    case CardL::Slot::empty:
        return;
    case CardL::Slot::app:
        break;
    }
    // A copy, so the item stays valid if launching or a hook changes the store's list.
    const QuickAppItem item = m_store.items()[index];
    // An app that is missing, a null opener and a launch that fails all end at the unavailable
    // hook below; onLaunchApp is called after a successful launch and not otherwise.
    if (m_store.isAppAvailable(item) && m_hooks.opener && ApplicationLauncher::launch(*m_hooks.opener, item)) {
        if (m_hooks.onLaunchApp)
            m_hooks.onLaunchApp();
        return;
    }
    if (m_hooks.onUnavailableApp)
        m_hooks.onUnavailableApp(item);
}

// Returning true swallows the event before the watched widget sees it; false lets it continue as
// usual. Events of other windows and a hidden card are left alone.
bool QuickAppsCardView::eventFilter(QObject *watched, QEvent *event)
{
    // One report per event: only the widget under the pointer is looked at.
    if (!watched->isWidgetType() || !isVisible())
        return false;
    // The callback is asked just for the two event types that can turn a page, and before the
    // tracker, so refused wheel events do not count towards a swipe.
    if ((event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress) && !acceptsPagingEvents())
        return false;
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (static_cast<QWidget *>(watched)->window() != window())
            return false;
        // The address alone is not enough, since a later event can be created in the same place;
        // the timestamp tells them apart. A repeat gets the first verdict back, so one wheel step
        // cannot turn two pages.
        if (m_lastWheel == event && m_lastWheelTimestamp == wheel->timestamp())
            return m_lastWheelConsumed;
        m_lastWheel = event;
        m_lastWheelTimestamp = wheel->timestamp();
        // Wheel events outside the card reach the tracker too, marked as such; it decides both
        // whether to turn and whether to swallow the event.
        const bool inside = isEventInsideCard(wheel->globalPosition());
        const auto outcome = m_tracker.scroll(
            PageSwipeTracker::sample(*wheel, inside, Scheduler::instance().now()));
        if (outcome.turn)
            selectPage(*outcome.turn == PageSwipeDirection::previous ? m_currentPage - 1 : m_currentPage + 1);
        m_lastWheelConsumed = outcome.consumed;
        return outcome.consumed;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (static_cast<QWidget *>(watched)->window() != window())
            return false;
        const auto turn = PageSwipeTracker::button(mouse->button(), isEventInsideCard(mouse->globalPosition()));
        if (!turn)
            return false;
        selectPage(*turn == PageSwipeDirection::previous ? m_currentPage - 1 : m_currentPage + 1);
        // The press is swallowed even on the first or last page, where selectPage does nothing, so
        // it does not trigger something else underneath.
        return true;
    }
    return false;
}
