/*
 * Turns the provider's application list into the entries the grid shows: filtered by hidden flag
 * and search, ordered by sort or custom order, and rearranged while a cell is dragged. Search
 * text, sort choice, hidden flag and provider signals lead to refreshVisible, which compares the
 * new ids with the last ones, hands the grid its items and starts reveals. Dragging goes around
 * that path: it keeps a source and a target index into the visible list and passes the rearranged
 * list to the grid directly. Showing the page loads the provider, snapshots the usage scores and
 * captures the keyboard; hiding or destroying it undoes this.
 */
#include "launcher/ApplicationsGridView.h"

#include "launcher/ApplicationsGridArea.h"
#include "launcher/ApplicationsToolbar.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/Scheduler.h"
#include "kit/IslandSearchField.h"
#include "kit/grid/EdgeAutoScrollController.h"
#include "kit/grid/GridMotion.h"
#include "kit/grid/GridRevealScheduler.h"
#include "platform/ApplicationOpener.h"
#include "kit/WindowActivation.h"

#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>

#include <syslog.h>

#include <algorithm>
#include <cmath>
#include <vector>

ApplicationsGridView::ApplicationsGridView(ApplicationsProvider &provider, bool acceptsKeyboard, double contentWidth,
                                           Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_hooks(std::move(hooks))
    , m_acceptsKeyboard(acceptsKeyboard)
    , m_cellDrag(this)
    , m_layout(ApplicationsGridArea::cellLayout)
    , m_keys(this, [this](const QKeyEvent &key) { return !m_composing && handleKey(key.key()); })
    , m_autoScroll(new EdgeAutoScrollController(this))
    , m_reveal(new GridRevealScheduler(this))
{
    // The columns are set before layoutChildren runs at the end, because the search field's left
    // edge is derived from the column metrics.
    m_layout.setColumnsWidth(contentWidth);
    m_keys.onChanged = [this](bool on) {
        if (m_hooks.onKeyboardCapture)
            m_hooks.onKeyboardCapture(on);
    };
    setObjectName(QStringLiteral("ApplicationsPage"));
    m_searchField = new IslandSearchField(QString::fromUtf8("搜索应用"), QString::fromUtf8("搜索应用…"), {}, this);
    m_sortButton = new ApplicationsSortMenuButton(*this, this);
    m_gridArea = new ApplicationsGridArea(*this, this);
    m_autoScroll->attach(m_gridArea);

    // setSearchText writes its text back into the field, which fires textChanged again; the
    // comparison ends that round trip.
    connect(m_searchField->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_searchText)
            setSearchText(text);
    });
    m_searchField->lineEdit()->installEventFilter(this);
    connect(m_reveal, &GridRevealScheduler::revealedIDsChanged, m_gridArea, &ApplicationsGridArea::revealChanged);

    // Provider changes rebuild the list, except during the load call in pageShown, which does a
    // single refresh of its own afterwards.
    const auto follow = [this] {
        if (!m_loadingProvider)
            refreshVisible();
    };
    connect(&m_provider, &ApplicationsProvider::applicationsChanged, this, follow);
    connect(&m_provider, &ApplicationsProvider::pinnedApplicationIDsChanged, this, follow);
    connect(&m_provider, &ApplicationsProvider::hiddenApplicationIdentitiesChanged, this, follow);
    connect(&m_provider, &ApplicationsProvider::customApplicationOrderChanged, this, follow);
    connect(&m_provider, &ApplicationsProvider::isLoadingChanged, this,
            [this] { m_gridArea->setLoading(m_provider.isLoading()); });
    // The signal reports only later changes, so the current loading state is read once here.
    m_gridArea->setLoading(m_provider.isLoading());
    layoutChildren();
}

// An open page is closed here, while its children and members still exist; once this destructor
// has finished, a hide event no longer reaches this class's hideEvent.
ApplicationsGridView::~ApplicationsGridView()
{
    if (m_isShown)
        pageGone();
}

QLineEdit *ApplicationsGridView::searchLineEdit() const
{
    return m_searchField->lineEdit();
}

QWidget *ApplicationsGridView::sortMenuButton() const
{
    return m_sortButton;
}

// ---- what is shown -------------------------------------------------------------

QString ApplicationsGridView::foldedName(const QString &name)
{
    // The lower-casing matches the one in duplicateNames, so a folded name can be looked up
    // directly in the set that function returns.
    return QLocale().toLower(name);
}

// Filters on each call and returns copies; nothing here depends on the drag state. A search
// overrides the custom order: while there is a query, the matches stand in sort order even if the
// user arranged the list by hand.
QList<ApplicationItem> ApplicationsGridView::visibleItems() const
{
    // Trimming makes a query of blanks count as no search, so the custom order stays in force.
    const QString query = m_searchText.trimmed();
    const QSet<QString> &hidden = m_provider.hiddenApplicationIdentities();
    // Hidden entries are matched by catalogIdentity, whereas pins and the keyboard selection go by
    // id; the two keys are not interchangeable.
    const auto keeps = [&](const ApplicationItem &item) {
        return (m_showsHidden || !hidden.contains(item.catalogIdentity))
               && (query.isEmpty() || item.name.contains(query, Qt::CaseInsensitive));
    };
    QList<ApplicationItem> kept;
    if (!m_provider.customApplicationOrder() || !query.isEmpty()) {
        // The whole list stands sorted (stably); the kept items, taken in
        // that order, stand as sorting them alone would put them.
        const std::vector<const ApplicationItem *> &sorted = sortedApplications();
        kept.reserve(qsizetype(sorted.size()));
        for (const ApplicationItem *item : sorted)
            if (keeps(*item))
                kept << *item;
        return kept;
    }
    // The custom order, pinned items first under the recent sort.
    std::vector<const ApplicationItem *> order;
    order.reserve(m_provider.applications().size());
    for (const ApplicationItem &item : m_provider.applications())
        if (keeps(item))
            order.push_back(&item);
    // The partition is stable, so both groups keep their custom order: A B C D with B and D pinned
    // becomes B D A C.
    if (m_selectedSort == ApplicationSortOption::recent && !m_provider.pinnedApplicationIDs().isEmpty()) {
        const QSet<QString> &pinned = m_provider.pinnedApplicationIDs();
        std::stable_partition(order.begin(), order.end(),
                              [&](const ApplicationItem *item) { return pinned.contains(item->id); });
    }
    kept.reserve(qsizetype(order.size()));
    for (const ApplicationItem *item : order)
        kept << *item;
    return kept;
}

// The returned pointers refer to elements of the list held in m_sorted.source. They and the
// reference last only until a later call sorts again, so callers copy what they keep.
const std::vector<const ApplicationItem *> &ApplicationsGridView::sortedApplications() const
{
    // Sorted again only when what the order reads changed: the provider's
    // list, its pins (the recent order puts them first), the sort or the
    // scores. Holding the lists tells a changed one by its data.
    SortedApplications &s = m_sorted;
    const QList<ApplicationItem> &applications = m_provider.applications();
    if (s.sort == m_selectedSort && s.source.isSharedWith(applications) && s.pinned == m_provider.pinnedApplicationIDs()
        && s.scores.isSharedWith(m_usageScoreSnapshot))
        return s.order;
    s.sort = m_selectedSort;
    s.source = applications;
    s.pinned = m_provider.pinnedApplicationIDs();
    s.scores = m_usageScoreSnapshot;
    s.order.clear();
    s.order.reserve(std::size_t(s.source.size()));
    // as_const keeps the loop from detaching the list. A detached copy would no longer share its
    // data with the provider's list, and the check above would sort again on every call.
    for (const ApplicationItem &item : std::as_const(s.source))
        s.order.push_back(&item);
    // Entries that tie keep the provider's order, so they don't change places from one sort to the
    // next.
    std::stable_sort(s.order.begin(), s.order.end(),
                     [this](const ApplicationItem *a, const ApplicationItem *b) { return sortItems(*a, *b); });
    ++s.sorts;
    return s.order;
}

// std::stable_sort relies on this being a strict weak ordering: for equal entries it has to answer
// false both ways round.
bool ApplicationsGridView::sortItems(const ApplicationItem &a, const ApplicationItem &b) const
{
    return m_provider.precedes(a, b, m_selectedSort, m_usageScoreSnapshot);
}

// Counts case-folded names among the visible entries only, so a namesake that is filtered out
// makes no duplicate. "Files", "files" and "Mail" give the set {"files"}: the results are folded
// keys, not names as shown.
QSet<QString> ApplicationsGridView::duplicateNames(const QList<ApplicationItem> &visible) const
{
    QHash<QString, int> counts;
    counts.reserve(visible.size());
    const QLocale locale;
    for (const ApplicationItem &item : visible)
        ++counts[locale.toLower(item.name)];
    QSet<QString> out;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > 1)
            out.insert(it.key());
    return out;
}

// Gives the order the grid draws during a drag, with the dragged entry already at its target. With
// A B C D, source 0 and target 2, taking A out leaves B C D and inserting at 2 gives B C A D.
QList<ApplicationItem> ApplicationsGridView::displayedItems(const QList<ApplicationItem> &visible) const
{
    const int m = int(visible.size());
    if (!m_cellDrag.isActive() || !m_dragSourceIndex || !m_dropTargetIndex)
        return visible;
    const int a = *m_dragSourceIndex, b = *m_dropTargetIndex;
    // A target equal to the count is valid and means past the last entry. Indexes left outside a
    // list that has since shrunk give the plain order instead of reading out of range.
    if (a < 0 || a >= m || b < 0 || b > m || a == b)
        return visible;
    QList<ApplicationItem> out = visible;
    ApplicationItem moved = out.takeAt(a);
    // The list is one shorter after takeAt, so m - 1 is its end: with four entries, target 4
    // becomes 3 and the entry goes last.
    out.insert(std::min(b, m - 1), std::move(moved));
    return out;
}

void ApplicationsGridView::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    // Stored before the field is written, so the textChanged this causes finds the text already
    // current and doesn't come back in here.
    m_searchText = text;
    if (m_searchField->lineEdit()->text() != text)
        m_searchField->lineEdit()->setText(text);
    m_searchField->update();
    setKeyboardSelection(std::nullopt);
    refreshVisible();
}

// Choosing the sort already selected is not skipped, because it still has to drop a custom order
// and bring the sorted list back.
void ApplicationsGridView::chooseSort(ApplicationSortOption option)
{
    // Set before the custom order is cleared: a change signal from that call refreshes the list,
    // which must already read the new sort.
    m_selectedSort = option;
    if (m_provider.customApplicationOrder())
        m_provider.clearCustomOrder();
    if (option == ApplicationSortOption::size)
        m_provider.loadSizesIfNeeded();
    m_sortButton->update();
    refreshVisible();
}

void ApplicationsGridView::setShowsHiddenApplications(bool shows)
{
    if (shows == m_showsHidden)
        return;
    m_showsHidden = shows;
    refreshVisible();
}

QString ApplicationsGridView::sortTitle(ApplicationSortOption option)
{
    switch (option) {
    case ApplicationSortOption::recent: return QString::fromUtf8("最近");
    case ApplicationSortOption::name: return QString::fromUtf8("名称");
    case ApplicationSortOption::size: return QString::fromUtf8("大小");
    case ApplicationSortOption::creationDate: return QString::fromUtf8("日期");
    }
    return {};
}

QString ApplicationsGridView::sortSymbol(ApplicationSortOption option)
{
    switch (option) {
    case ApplicationSortOption::recent: return QStringLiteral("clock");
    case ApplicationSortOption::name: return QStringLiteral("textformat");
    case ApplicationSortOption::size: return QStringLiteral("externaldrive");
    case ApplicationSortOption::creationDate: return QStringLiteral("calendar");
    }
    return {};
}

// Every step works on one `visible` list. The new ids are stored before the selection or the drag
// is dropped, so whatever those steps set off sees the current list.
void ApplicationsGridView::refreshVisible()
{
    const QList<ApplicationItem> visible = visibleItems();
    QStringList ids;
    ids.reserve(visible.size());
    for (const ApplicationItem &item : visible)
        ids << item.id;
    const bool idsChanged = ids != m_visibleIds;
    const QStringList old = m_visibleIds;
    m_visibleIds = ids;
    // A selection survives filtering as long as its entry is still listed.
    if (idsChanged && m_keyboardSelection && !ids.contains(*m_keyboardSelection))
        setKeyboardSelection(std::nullopt);
    // The dragged entry has left the list, so its indexes mean nothing any more. Cancelling first
    // makes displayedItems below return the plain order.
    if (idsChanged && m_cellDrag.isActive() && m_dragSourceItem && !ids.contains(m_dragSourceItem->id))
        cancelDrag();
    // The same entries from the same list with the same pins and hidden
    // flags (a key that kept every match): the grid stands as it is.
    Shown shown{m_provider.applications(), m_provider.pinnedApplicationIDs(), m_provider.hiddenApplicationIdentities()};
    if (idsChanged || !shown.isSameAs(m_shown)) {
        m_shown = std::move(shown);
        // Cells glide only when the ids or their order changed; a change of pins, hidden flags or
        // other entry data alone is shown in place.
        m_gridArea->setItems(displayedItems(visible), duplicateNames(visible),
                             idsChanged ? GridMotion::reflow() : Animation::none());
    }
    // After the grid hid the cells that left out of view: only those in
    // view play their exit.
    if (idsChanged && m_isShown)
        m_reveal->listChanged(old, ids);
    // Emitted on every refresh, even when the ids are the same as before.
    emit visibleItemsChanged();
}

void ApplicationsGridView::setKeyboardSelection(const std::optional<QString> &id)
{
    if (id == m_keyboardSelection)
        return;
    m_keyboardSelection = id;
    m_gridArea->viewport()->update();
    emit keyboardSelectionChanged();
}

// ---- showing and going away ------------------------------------------------------

void ApplicationsGridView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt also sends show and hide events when the window is minimised and restored; the flag pairs
    // each pageShown with one pageGone.
    if (!m_isShown)
        pageShown();
    updateCapture();
}

void ApplicationsGridView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_isShown)
        pageGone();
}

void ApplicationsGridView::pageShown()
{
    m_isShown = true;
    {
        // The stored pins and hidden applications it reads on its first
        // load are shown by the refresh below.
        const QScopedValueRollback loading(m_loadingProvider, true);
        // The flag holds only for this scope. Provider signals raised by the call itself are
        // ignored, and later ones refresh the list again.
        m_provider.load(this);
    }
    // Sorting reads this snapshot instead of live scores, so launches recorded while the page is
    // open don't reshuffle the cells. The clock's milliseconds are passed as seconds.
    m_usageScoreSnapshot = m_provider.usageScores(Scheduler::instance().wallClock().toMSecsSinceEpoch() / 1000.0);
    // With the old ids forgotten, a non-empty list counts as entirely new, and the refresh plays
    // the reveal for all of it.
    m_visibleIds.clear();
    refreshVisible();
    // An empty list equals the cleared one, so the refresh saw no change and didn't tell the
    // scheduler; it is told here.
    if (m_visibleIds.isEmpty())
        m_reveal->listChanged({}, {});
}

void ApplicationsGridView::pageGone()
{
    // Cleared first, so a refresh set off by the steps below starts no reveals on a page that is
    // going away.
    m_isShown = false;
    m_provider.stopBrowsing(this);
    cancelDrag();
    m_reveal->cancel();
    stopCapture();
    m_searchField->lineEdit()->clearFocus();
    unsetCursor();
}

void ApplicationsGridView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ApplicationsGridView::layoutChildren()
{
    const AdaptiveGridMetrics m = m_layout.metrics();
    // Lines the search field's left edge up with the icon in the first column: half the width the
    // icon leaves free, past the grid's inset.
    const double leading = ApplicationsGridArea::cellLayout.insetLeft + (m.itemWidth - ApplicationsGridArea::iconSize) / 2;
    const double toolbarTop = 8;
    const double toolbarHeight = 34;
    const double sortWidth = m_sortButton->sizeHint().width();
    // The field gets what the sort button and the gaps leave, between 0 and 240. At width 500,
    // with a leading of 40 and a button of 80, 338 is available and 240 is used; at width 360 it
    // gets 198.
    const double available = std::max(0.0, width() - leading - 24 - sortWidth - 8 - 10);
    const double searchWidth = std::min(240.0, available);
    m_searchField->setGeometry(QRectF(leading, toolbarTop, searchWidth, toolbarHeight).toRect());
    m_sortButton->setGeometry(QRectF(width() - 24 - sortWidth, toolbarTop, sortWidth, toolbarHeight).toRect());
    // The grid starts at 8 + 34 + 12 = 54, so a page 400 high leaves it 346, and one lower than 54
    // leaves it 0.
    const double gridTop = toolbarTop + toolbarHeight + 12;
    m_gridArea->setGeometry(QRectF(0, gridTop, width(), std::max(0.0, height() - gridTop)).toRect());
}

// ---- launching -------------------------------------------------------------------

void ApplicationsGridView::open(const ApplicationItem &item)
{
    if (!m_hooks.opener)
        return;
    // Read now, because the search text may have changed by the time the result arrives.
    const bool fromSearch = !m_searchText.trimmed().isEmpty();
    // The callback may outlive the page or the provider, so both are held weakly and tested before
    // use, while the entry is captured by value.
    QPointer<ApplicationsGridView> self(this);
    QPointer<ApplicationsProvider> provider(&m_provider);
    m_hooks.opener->open(item.entry, [self, provider, item, fromSearch](ApplicationOpener::Result r) {
        if (ApplicationOpener::succeeded(r)) {
            // A launch is recorded even if the page is gone; it needs only the provider.
            if (provider)
                provider->recordLaunch(item, fromSearch);
            if (self && self->m_hooks.onLaunchApp)
                self->m_hooks.onLaunchApp();
            return;
        }
        const QString summary = QString::fromUtf8("启动“") + item.name + QString::fromUtf8("”失败");
        const QString detail = r == ApplicationOpener::Result::missingProgram
                                   ? QStringLiteral("program not found: ") + item.entry.exec
                                   : r == ApplicationOpener::Result::invalidCommand
                                   ? QStringLiteral("unreadable Exec line: ") + item.entry.exec
                                   : QStringLiteral("could not start: ") + item.entry.exec;
        // The failure is recorded and logged before the page is tested, so it leaves a trace even
        // when no alert can be shown.
        AppDiagnosticStore::shared().record(QString::fromUtf8("应用"), summary, detail,
                                            Scheduler::instance().wallClock());
        syslog(LOG_WARNING, "tarrowin: could not launch %s (%s)", qPrintable(item.id), qPrintable(detail));
        if (!self || !self->m_hooks.presentAlert)
            return;
        if (r == ApplicationOpener::Result::missingProgram)
            self->m_hooks.presentAlert(QString::fromUtf8("应用不可用"),
                                       u'"' + item.name + u'"' + QString::fromUtf8(" 已被移动或删除。"),
                                       QString::fromUtf8("知道了"));
        else if (r == ApplicationOpener::Result::invalidCommand)
            self->m_hooks.presentAlert(QString::fromUtf8("应用无法启动"),
                                       u'"' + item.name + u'"' + QString::fromUtf8(" 的启动命令无法识别。"),
                                       QString::fromUtf8("知道了"));
        else
            self->m_hooks.presentAlert(QString::fromUtf8("应用无法启动"),
                                       u'"' + item.name + u'"' + QString::fromUtf8(" 无法启动。"),
                                       QString::fromUtf8("知道了"));
    });
}

// ---- keyboard --------------------------------------------------------------------

bool ApplicationsGridView::handleKey(int key)
{
    // Returns true for a key that was acted on and false for one left alone. It is not called
    // while an input method is composing, when Return and the arrows belong to the candidate list.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QList<ApplicationItem> visible = visibleItems();
        const ApplicationItem *chosen = nullptr;
        for (const ApplicationItem &item : visible)
            if (m_keyboardSelection && item.id == *m_keyboardSelection)
                chosen = &item;
        // Without a selection, Return opens the first entry, so typing a name and pressing Return
        // launches the best-placed match. An empty list opens nothing, but the key still counts as
        // used.
        if (!chosen && !visible.isEmpty())
            chosen = &visible.first();
        if (chosen)
            open(*chosen);
        return true;
    }
    case Qt::Key_Escape:
        // With nothing to clear, Escape is not taken. The untrimmed text is tested, so a field
        // holding only blanks is still cleared.
        if (m_searchText.isEmpty() && !m_keyboardSelection)
            return false;
        setSearchText(QString());
        // setSearchText returns early when the text is already empty, so a selection on its own
        // has to be cleared here.
        setKeyboardSelection(std::nullopt);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int n = m_layout.metrics().columnCount;
        const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Down ? n : -n;
        const QList<ApplicationItem> visible = visibleItems();
        if (visible.isEmpty())
            return true;
        // With no selection, any arrow key selects the first entry. Otherwise the step is clamped
        // to the list: with 6 columns and 13 entries, Down from 10 aims at 16 and lands on 12, and
        // Up from 2 lands on 0.
        int index = 0;
        for (int i = 0; i < visible.size(); ++i) {
            if (m_keyboardSelection && visible[i].id == *m_keyboardSelection) {
                index = std::clamp(i + step, 0, int(visible.size()) - 1);
                break;
            }
        }
        setKeyboardSelection(visible[index].id);
        m_gridArea->scrollToItem(visible[index].id);
        return true;
    }
    default:
        return false;
    }
}

void ApplicationsGridView::setAcceptsKeyboard(bool accepts)
{
    if (accepts == m_acceptsKeyboard)
        return;
    m_acceptsKeyboard = accepts;
    updateCapture();
}

// Brings the capture in line with the two conditions, permission and visibility, so it can be
// called after either of them changes.
void ApplicationsGridView::updateCapture()
{
    if (!m_acceptsKeyboard || !isVisible()) {
        stopCapture();
        return;
    }
    if (!m_keys.setOn(true))
        return;
    // Focus is taken one turn later, and both conditions are tested again because the page may
    // have been hidden or the capture stopped in between. The window is activated first, since
    // typing reaches the field only in an active window.
    Scheduler::instance().nextTurn(this, [this] {
        if (!m_keys.isOn() || !isVisible())
            return;
        WindowActivation::activate(this);
        m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

void ApplicationsGridView::stopCapture()
{
    m_keys.setOn(false);
}

// Only watches: returning false lets the field handle the event as usual. A commit or an abandoned
// composition arrives with an empty preedit string, which ends the composing state.
bool ApplicationsGridView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField->lineEdit() && event->type() == QEvent::InputMethod)
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    return false;
}

// ---- grid geometry ---------------------------------------------------------------

void ApplicationsGridView::setGridGeometry(const QSizeF &areaSize, const QRectF &frame)
{
    // The overflow flags are read before the new geometry replaces the old, so the viewport is
    // repainted only when one of them flips, not on every scroll step.
    const bool top = m_layout.hasTopOverflow(), bottom = m_layout.hasBottomOverflow();
    m_layout.setAreaSize(areaSize);
    m_layout.setFrame(frame);
    // The edges fade where the content overflows.
    if (top != m_layout.hasTopOverflow() || bottom != m_layout.hasBottomOverflow())
        m_gridArea->viewport()->update();
}

// The frame follows the displayed order, so during a drag it is the slot the entry would drop
// into. An entry that is filtered out has none.
std::optional<QRectF> ApplicationsGridView::itemFrame(const ApplicationItem &item) const
{
    const QList<ApplicationItem> displayed = displayedItems(visibleItems());
    for (int i = 0; i < displayed.size(); ++i)
        if (displayed[i].id == item.id)
            return m_layout.cellFrame(i);
    return std::nullopt;
}

// ---- dragging --------------------------------------------------------------------

void ApplicationsGridView::dragChanged(const ApplicationItem &item, const QPointF &p, const QPointF &start)
{
    // The first move begins the drag. The source index is taken in the visible order, which stays
    // the reference for both indexes until the drag ends.
    if (!m_cellDrag.isActive()) {
        const QList<ApplicationItem> visible = visibleItems();
        int index = -1;
        for (int i = 0; i < visible.size(); ++i)
            if (visible[i].id == item.id)
                index = i;
        // The entry can leave the list between press and move; then no drag begins.
        if (index < 0)
            return;
        m_searchField->lineEdit()->clearFocus();
        m_dragSourceItem = item;
        m_dragSourceIndex = index;
        const GridCellLayout::Spec &cell = m_layout.spec();
        // Read before begin changes it, because previewMoved needs the old location as well as the
        // new one.
        const QPointF from = m_cellDrag.preview().location();
        // Without a frame, the preview is a cell centred on the press point: for an 82 × 84 cell
        // pressed at (200, 100) it starts at (159, 58).
        m_cellDrag.begin(itemFrame(item).value_or(QRectF(start.x() - cell.cellWidth / 2,
                                                         start.y() - cell.cellHeight / 2, cell.cellWidth,
                                                         cell.cellHeight)),
                         p);
        m_gridArea->previewMoved(from, p);
        m_gridArea->dragStateChanged();
    }
    updateRenderedDragLocation(p, false);
    // Reordering and auto-scrolling exclude each other: near an edge that can still scroll, the
    // cells keep their order while the content moves under the pointer.
    if (!shouldPauseReorderForAutoScroll(p)) {
        m_autoScroll->stop();
        updateDragTarget(p);
        return;
    }
    const double h = m_layout.areaSize().height();
    if (h <= 0) {
        m_autoScroll->stop();
        return;
    }
    m_autoScroll->update(p.y(), h);
}

// True when the pointer is in an edge zone, or beyond that edge, and the grid can still scroll
// that way. At the very top or bottom it answers false, so the outermost rows can still be drop
// targets.
bool ApplicationsGridView::shouldPauseReorderForAutoScroll(const QPointF &p)
{
    const double h = m_layout.areaSize().height();
    if (h <= 0)
        return false;
    if (std::max(p.y(), 0.0) <= EdgeAutoScrollController::edgeZone && !m_autoScroll->isAtTop())
        return true;
    return h - p.y() <= EdgeAutoScrollController::edgeZone && !m_autoScroll->isAtBottom();
}

void ApplicationsGridView::updateRenderedDragLocation(const QPointF &p, bool force)
{
    // Taken before follow overwrites it; the grid is told of a move only when follow reports one.
    const QPointF current = m_cellDrag.preview().location();
    if (m_cellDrag.follow(p, force))
        m_gridArea->previewMoved(current, p);
}

// A point without a slot clears the target, and the cells return to their plain order.
void ApplicationsGridView::updateDragTarget(const QPointF &p)
{
    const QList<ApplicationItem> visible = visibleItems();
    std::optional<int> target;
    if (!visible.isEmpty())
        if (const auto k = m_layout.slotAt(p))
            target = std::clamp(*k, 0, int(visible.size()));
    // Runs on pointer moves, so the cells are laid out again only when the target slot changes.
    if (target == m_dropTargetIndex)
        return;
    // Stored before displayedItems is called, which reads it to place the dragged entry.
    m_dropTargetIndex = target;
    m_gridArea->setItems(displayedItems(visible), duplicateNames(visible), GridMotion::dragReorder());
    m_gridArea->dragStateChanged();
}

void ApplicationsGridView::handleDragEnd(const ApplicationItem &item, const QPointF &p)
{
    std::optional<std::pair<int, int>> move;
    const QList<ApplicationItem> visible = visibleItems();
    // The target is worked out again at the release point, because the stored one is not updated
    // during auto-scroll. A release outside the grid's frame makes no move.
    if (m_cellDrag.isActive() && m_dragSourceIndex && m_layout.frame().contains(p)) {
        std::optional<int> target;
        if (!visible.isEmpty())
            if (const auto k = m_layout.slotAt(p))
                target = std::clamp(*k, 0, int(visible.size()));
        if (!target)
            target = m_dropTargetIndex;
        // The list may have changed during the drag, so the source index counts only if it still
        // names the dragged entry. Dropping on the source slot is no move either, and the drag is
        // cancelled.
        const int a = *m_dragSourceIndex;
        if (target && *target != a && a < visible.size() && visible[a].id == item.id)
            move = std::make_pair(a, *target);
    }
    if (!move) {
        cancelDrag();
        return;
    }
    // The cells already stand in the new order: end the drag without moving
    // them back, then store the move.
    resetDragState();
    // The indexes refer to `visible`, so that list goes along with them. The drag state has to be
    // gone by now: a refresh set off by this call would otherwise apply the move a second time, on
    // top of the stored order.
    m_provider.reorderApplications(move->first, move->second, visible);
    m_gridArea->dragStateChanged();
}

// Clears the drag without touching the cells; cancelDrag adds the animated return to the plain
// order.
void ApplicationsGridView::resetDragState()
{
    m_dragSourceItem.reset();
    m_dragSourceIndex.reset();
    m_dropTargetIndex.reset();
    m_cellDrag.end();
    m_autoScroll->stop();
}

void ApplicationsGridView::cancelDrag()
{
    // Read before the reset clears it. With no drag running the grid is left alone, so pageGone
    // can call this unconditionally.
    const bool was = m_cellDrag.isActive();
    resetDragState();
    if (was) {
        const QList<ApplicationItem> visible = visibleItems();
        m_gridArea->setItems(visible, duplicateNames(visible), GridMotion::dragReorder());
        m_gridArea->dragStateChanged();
    }
}
