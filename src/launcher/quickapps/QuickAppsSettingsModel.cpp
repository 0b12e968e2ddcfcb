/*
 * Computes what the quick-apps settings page shows and carries out what the user does there. The
 * free functions turn stored counts and widths into page counts, cell sizes and texts, and the
 * model feeds them with the store's items and the column count from the settings. Changes to the
 * store or column count first pull the current page back into range and then emit `changed()`. A
 * drag runs from repeated `updateQuickAppDrag()` calls, which track the target and time the edge
 * page turns, to `endQuickAppDrag()`, which commits it, or `resetQuickAppDrag()`, which drops it.
 */
#include "launcher/quickapps/QuickAppsSettingsModel.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "kit/AppMotion.h"
#include "kit/Theme.h"
#include "kit/grid/EdgeAutoScrollController.h"
#include "kit/grid/GridDragHelpers.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsCardLayout.h"

namespace QuickAppsSettingsLayout {

int pageLimit(QuickAppsColumnCount count)
{
    return count == QuickAppsColumnCount::three ? 3 : 4;
}

int pageCount(int storedCount, QuickAppsColumnCount count)
{
    // Rounds up to whole pages: 9 visible apps at 4 slots per page give (9 + 3) / 4 = 3. An empty
    // shelf still counts as one page, so `pageCount() - 1` is always a valid page index.
    const int visible = QuickAppsCardLayout::visibleItemCount(storedCount, count);
    const int size = QuickAppsCardLayout::slotsPerPage(count);
    return std::max(1, (visible + size - 1) / size);
}

double previewCellWidth(double pagerWidth, int size)
{
    size = std::max(size, 1);
    // Only the gaps between slots are taken off, one fewer than the slots: a pager 400 wide with 4
    // slots gives (400 - 3 * 8) / 4 = 94.
    return std::max((pagerWidth - slotSpacing * (size - 1)) / size, 1.0);
}

double edgeZone(double pagerWidth, int size)
{
    // A quarter of a cell, but at least 20 so the zone stays reachable in a narrow pager: 94-wide
    // cells give 23.5, 44-wide cells give 20 rather than 11.
    return std::max(0.25 * previewCellWidth(pagerWidth, size), 20.0);
}

ShelfSummary shelfSummary(int storedCount, QuickAppsColumnCount count)
{
    ShelfSummary s;
    s.capacity = QuickAppsCardLayout::capacity(count);
    s.shown = std::clamp(storedCount, 0, s.capacity);
    s.remaining = std::max(s.capacity - storedCount, 0);
    // Negative while the shelf has room. Only a positive value, possible when the capacity drops
    // below the stored count, produces the footer.
    s.overflow = storedCount - s.capacity;
    s.pageCount = pageCount(storedCount, count);
    s.pageLimit = pageLimit(count);
    // The inner max keeps a capacity of 0 from dividing by zero.
    s.fill = std::min(double(s.shown) / std::max(s.capacity, 1), 1.0);
    s.pinnedText = QStringLiteral("已固定 %1 / %2").arg(s.shown).arg(s.capacity);
    s.pagesText = QStringLiteral("· %1 / %2 页").arg(s.pageCount).arg(s.pageLimit);
    s.badgeWarns = s.remaining <= 0;
    s.badgeText = s.badgeWarns ? QStringLiteral("已达上限") : QStringLiteral("还可添加 %1 个").arg(s.remaining);
    if (s.overflow > 0)
        s.footer = QStringLiteral("当前展示前 %1 个应用，另有 %2 个已保留，切回 3 列后可继续显示。")
                       .arg(s.capacity)
                       .arg(s.overflow);
    return s;
}

QString pickerSubtitle(std::optional<int> slotNumber, int capacity, bool limitReached,
                       DesktopEntryIndex::FolderClass folderClass)
{
    // A stored app's slot comes before the limit text, so pinned apps keep their number on a full
    // shelf. With a capacity of 12, slot 14 reads as kept ("已保留 · #14") and slot 12 as pinned.
    if (slotNumber) {
        return *slotNumber > capacity ? QStringLiteral("已保留 · #%1").arg(*slotNumber)
                                      : QStringLiteral("已固定 · #%1").arg(*slotNumber);
    }
    if (limitReached)
        return QStringLiteral("已达上限");
    switch (folderClass) {
    case DesktopEntryIndex::FolderClass::system: return QStringLiteral("系统");
    case DesktopEntryIndex::FolderClass::applications: return QStringLiteral("应用");
    case DesktopEntryIndex::FolderClass::user: break;
    }
    return QStringLiteral("用户");
}

bool usesThreePickerColumns(double contentWidth, bool current)
{
    // Written as a negated comparison so that NaN also keeps the current layout, along with zero
    // and negative widths.
    if (!(contentWidth > 0))
        return current;
    return contentWidth >= threePickerColumnsWidth;
}

double pageSpringResponse(double refreshRate)
{
    const double rate = refreshRate > 0 ? refreshRate : 60;
    // At 60 Hz this is 20 / 60 = 0.333; at 120 Hz 0.167 is raised to 0.28, and at 50 Hz 0.4 is cut
    // to 0.34. An unknown rate (0 or less) counts as 60.
    return std::min(std::max(20.0 / rate, 0.28), 0.34);
}

EmptyStateText emptyState(QuickAppPickerFilter filter)
{
    if (filter == QuickAppPickerFilter::selected)
        return {QStringLiteral("square.grid.2x2"), QStringLiteral("尚未固定任何应用"),
                QStringLiteral("切换到「全部」挑选常用应用，打开右侧开关即可加入灵动岛。")};
    return {QStringLiteral("magnifyingglass"), QStringLiteral("没有找到匹配的应用"),
            QStringLiteral("尝试更换其他关键词筛选。")};
}

} // namespace QuickAppsSettingsLayout

namespace L = QuickAppsSettingsLayout;

QuickAppsSettingsModel::QuickAppsSettingsModel(QuickAppsStore &store, IslandSettings &settings,
                                               ApplicationsProvider &provider, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(settings)
    , m_provider(provider)
    , m_reduceMotion([] { return Theme::instance().reduceMotion(); })
    , m_refreshRate([] { return DisplayRefreshTiming::currentRefreshRate(); })
    , m_pageOffset(new AnimatedValue(0, this))
    , m_previewPosition(new GridDragPreviewPosition(this))
{
    connect(&m_store, &QuickAppsStore::itemsChanged, this, [this] {
        // The page is clamped before `changed()`, so views that redraw on it don't read a page
        // that no longer exists. When the clamp moves the page, `changed()` is emitted twice.
        clampPage();
        emit changed();
    });
    connect(&m_settings.home(), &HomeSettings::quickAppsColumnCountChanged, this, [this] {
        clampPage();
        emit changed();
    });
    connect(&m_provider, &ApplicationsProvider::applicationsChanged, this, &QuickAppsSettingsModel::changed);
    connect(&m_provider, &ApplicationsProvider::isLoadingChanged, this, &QuickAppsSettingsModel::changed);
}

QuickAppsSettingsModel::~QuickAppsSettingsModel() = default;

Animation QuickAppsSettingsModel::pageAnimation() const
{
    // Both sources can be replaced by an empty function, which must not be called: it then means
    // full motion here and 60 Hz below.
    if (m_reduceMotion && m_reduceMotion())
        return Animation::none();
    return Animation::spring(L::pageSpringResponse(m_refreshRate ? m_refreshRate() : 60), 1.0);
}

Animation QuickAppsSettingsModel::listAnimation() const
{
    return AppMotion::unlessReduced(AppMotion::settingsStandard(), m_reduceMotion && m_reduceMotion());
}

QuickAppsColumnCount QuickAppsSettingsModel::columnCount() const
{
    return m_settings.home().quickAppsColumnCount();
}

int QuickAppsSettingsModel::pageSize() const
{
    return QuickAppsCardLayout::slotsPerPage(columnCount());
}

int QuickAppsSettingsModel::capacity() const
{
    return QuickAppsCardLayout::capacity(columnCount());
}

int QuickAppsSettingsModel::visibleItemCount() const
{
    // Items past the capacity stay in the store and are merely not shown, so this can be smaller
    // than the stored count.
    return std::min(int(m_store.items().size()), capacity());
}

int QuickAppsSettingsModel::pageCount() const
{
    return L::pageCount(int(m_store.items().size()), columnCount());
}

// ---- picker ----------------------------------------------------------------

void QuickAppsSettingsModel::setSearchText(const QString &text)
{
    // Setting the same text emits nothing, so a search field that writes its text back on the
    // signal doesn't loop.
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged(text);
    emit changed();
}

void QuickAppsSettingsModel::setFilter(QuickAppPickerFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit filterChanged(filter);
    emit changed();
}

void QuickAppsSettingsModel::showAll()
{
    // Each setter signals only if its value differs, so listeners may see the cleared search with
    // the old filter in between.
    setSearchText(QString());
    setFilter(QuickAppPickerFilter::all);
}

QHash<QString, int> QuickAppsSettingsModel::slotIndexByPath() const
{
    QHash<QString, int> map;
    const QList<QuickAppItem> &items = m_store.items();
    map.reserve(items.size());
    // Covers the whole store, not just the visible part. Slots above the capacity are how
    // `pickerSubtitle()` recognises kept apps.
    for (int i = 0; i < items.size(); ++i)
        map.insert(items[i].applicationPath, i + 1);
    return map;
}

QList<ApplicationItem> QuickAppsSettingsModel::filteredApplications(const QHash<QString, int> &slotMap) const
{
    // Trimming makes a query of spaces match everything. The provider's order is kept.
    const QString query = m_searchText.trimmed();
    QList<ApplicationItem> shown;
    for (const ApplicationItem &app : m_provider.applications()) {
        if (m_filter == QuickAppPickerFilter::selected && !slotMap.contains(app.url))
            continue;
        if (!query.isEmpty() && !app.name.contains(query, Qt::CaseInsensitive))
            continue;
        shown << app;
    }
    return shown;
}

bool QuickAppsSettingsModel::isLimitReached() const
{
    // Uses >= because switching to a column count with less capacity can leave more items stored
    // than fit.
    return m_store.items().size() >= capacity();
}

// ---- list changes ----------------------------------------------------------

void QuickAppsSettingsModel::toggleApp(const ApplicationItem &application)
{
    for (const QuickAppItem &item : m_store.items()) {
        if (item.applicationPath == application.url) {
            // `item` refers into the list being walked, so the id is copied and the loop left
            // right after the removal.
            const QUuid id = item.id;
            m_store.removeApp(id);
            emit listChanged();
            return;
        }
    }
    // A refused add leaves the page alone and emits no `listChanged()`.
    if (!m_store.addApp(application.url, capacity()))
        return;
    // Moves to the last page in use: with 5 visible apps and 4 slots, (5 - 1) / 4 = page 1.
    setCurrentPage(std::max(0, (visibleItemCount() - 1) / pageSize()), true);
    emit listChanged();
}

void QuickAppsSettingsModel::removeItem(const QuickAppItem &item)
{
    m_store.removeApp(item.id);
    emit listChanged();
}

void QuickAppsSettingsModel::clearAll()
{
    m_store.clearAll();
    setCurrentPage(0, true);
    emit listChanged();
}

// ---- paging ----------------------------------------------------------------

void QuickAppsSettingsModel::setCurrentPage(int page, bool animated)
{
    // There is no range check here, so callers must pass a page within 0 and `pageCount() - 1`.
    if (page == m_currentPage)
        return;
    // The page number switches at once while the offset slides after it, so hit tests during the
    // slide already refer to the new page.
    m_currentPage = page;
    m_pageOffset->set(page, animated ? pageAnimation() : Animation::none());
    emit currentPageChanged(page);
    emit changed();
}

void QuickAppsSettingsModel::clampPage()
{
    setCurrentPage(std::min(m_currentPage, pageCount() - 1), true);
}

void QuickAppsSettingsModel::goToPage(int page)
{
    // A page out of range is ignored, not clamped to the nearest one.
    if (page < 0 || page >= pageCount() || page == m_currentPage)
        return;
    setCurrentPage(page, true);
}

void QuickAppsSettingsModel::goToNextPage()
{
    if (m_currentPage < pageCount() - 1)
        setCurrentPage(m_currentPage + 1, true);
}

void QuickAppsSettingsModel::goToPreviousPage()
{
    if (m_currentPage > 0)
        setCurrentPage(m_currentPage - 1, true);
}

void QuickAppsSettingsModel::horizontalSwipe(double dx)
{
    // Exactly 28 is not enough to turn. A leftward swipe such as -30 goes to the next page.
    if (!(std::abs(dx) > L::swipePageDistance))
        return;
    if (dx < 0)
        goToNextPage();
    else
        goToPreviousPage();
}

// ---- drag reordering -------------------------------------------------------

std::optional<QuickAppItem> QuickAppsSettingsModel::draggedItem() const
{
    // Looked up by id rather than source index, so a list change during the drag can't return
    // another app. The result is empty if the app is gone or no longer visible.
    if (!m_draggedItemID)
        return std::nullopt;
    const QList<QuickAppItem> &items = m_store.items();
    for (int i = 0; i < visibleItemCount(); ++i)
        if (items[i].id == *m_draggedItemID)
            return items[i];
    return std::nullopt;
}

// Maps a pointer position to an item on the current page. In a pager 400 wide with 4 slots, cells
// are 94 wide and start every 102: x = 150 is 48 into slot 1, which is index 5 on page 1, while x
// = 200 is 98 in and falls in the gap. Positions outside the pager are clamped, so x = 500 still
// hits the last slot.
std::optional<int> QuickAppsSettingsModel::hoveredItemIndex(double x, double pagerWidth) const
{
    const int size = pageSize();
    const double w = std::max(pagerWidth, 1.0);
    const double c = L::previewCellWidth(w, size);
    const double clamped = std::clamp(x, 0.0, w);
    const double step = std::max(c + L::slotSpacing, 1.0);
    const int k = int(std::floor(clamped / step));
    if (k < 0 || k >= size || clamped - k * step > c)
        return std::nullopt;
    const int index = m_currentPage * size + k;
    // Empty slots after the last visible app are no target, so dropping there changes nothing.
    if (index >= visibleItemCount() || index >= m_store.items().size())
        return std::nullopt;
    return index;
}

std::optional<QuickAppDragPageDirection> QuickAppsSettingsModel::dragPageTurnDirection(double x,
                                                                                       double pagerWidth) const
{
    const double w = std::max(pagerWidth, 1.0);
    const double zone = L::edgeZone(w, pageSize());
    // Both bounds are inclusive and positions beyond the pager count too. If a very narrow pager
    // makes the zones overlap, the left one wins.
    if (x <= zone)
        return QuickAppDragPageDirection::previous;
    if (x >= w - zone)
        return QuickAppDragPageDirection::next;
    return std::nullopt;
}

void QuickAppsSettingsModel::setDragTarget(std::optional<int> target)
{
    if (target == m_dragTargetVisualIndex)
        return;
    m_dragTargetVisualIndex = target;
    emit dragChanged();
}

void QuickAppsSettingsModel::updateQuickAppDrag(const QuickAppItem &item, int globalIndex, const QPointF &location,
                                                double pagerWidth)
{
    m_lastPagerWidth = pagerWidth;
    // The first update starts the drag. `globalIndex` is read only then, so the source stays fixed
    // while pages turn underneath.
    if (!m_draggedItemID) {
        m_draggedItemID = item.id;
        m_dragSourceIndex = globalIndex;
        m_dragTargetVisualIndex = globalIndex;
        m_candidate.reset();
        m_pageTurnTask.cancel();
        // Far enough in the past that the guard can't hold back the first page turn of the drag.
        m_lastDragPageTurnTime = -1e300;
        emit dragChanged();
    }
    // Stored first because a page turn fired later by the timer reads the pointer position from
    // here.
    m_previewPosition->setLocation(location);
    setDragTarget(hoveredItemIndex(location.x(), pagerWidth));
    updateDragPageTurn(location, pagerWidth);
}

void QuickAppsSettingsModel::updateDragPageTurn(const QPointF &location, double pagerWidth)
{
    const auto d = dragPageTurnDirection(location.x(), pagerWidth);
    const bool possible = (d == QuickAppDragPageDirection::next && m_currentPage < pageCount() - 1)
                          || (d == QuickAppDragPageDirection::previous && m_currentPage > 0);
    if (possible) {
        // The timer for this edge was already started. Restarting it on each pointer move would
        // keep pushing the turn back.
        if (m_candidate == d)
            return;
        m_candidate = d;
        scheduleDragPageTurn(*d, pagerWidth);
        return;
    }
    m_pageTurnTask.cancel();
    m_candidate.reset();
}

void QuickAppsSettingsModel::scheduleDragPageTurn(QuickAppDragPageDirection direction, double pagerWidth)
{
    m_pageTurnTask.cancel();
    m_pageTurnTask.set(Scheduler::instance().after(L::dragPageTurnDelay, this, [this, direction, pagerWidth] {
        // The drag may have ended or changed edges before the timer fired.
        if (!m_draggedItemID || m_candidate != direction)
            return;
        turnDragPage(direction, pagerWidth);
    }));
}

void QuickAppsSettingsModel::turnDragPage(QuickAppDragPageDirection direction, double pagerWidth)
{
    const bool next = direction == QuickAppDragPageDirection::next;
    if (next ? m_currentPage >= pageCount() - 1 : m_currentPage < 1)
        return;
    const double now = Scheduler::instance().now();
    // Returning here leaves `m_candidate` set, so further moves in the same zone start no new
    // timer. For example, a turn at 0 schedules another for 0.28, which is under 0.45 and is
    // dropped; the pointer has to leave the zone to re-arm.
    if (now - m_lastDragPageTurnTime < L::dragPageTurnGuard)
        return;
    m_lastDragPageTurnTime = now;
    setCurrentPage(m_currentPage + (next ? 1 : -1), true);
    // The pointer may be still, but the new page has put another item under it.
    setDragTarget(hoveredItemIndex(m_previewPosition->location().x(), pagerWidth));
    // Must be cleared before the call below, which would otherwise take the edge as already
    // scheduled and return.
    m_candidate.reset();
    // Still in the zone with a page beyond: scheduled again, which the guard
    // holds back, so one stay in a zone turns one page.
    updateDragPageTurn(m_previewPosition->location(), pagerWidth);
}

void QuickAppsSettingsModel::endQuickAppDrag(const QPointF &location, double pagerWidth)
{
    m_previewPosition->setLocation(location);
    // Set without a signal of its own, since the reset at the end of the commit emits
    // `dragChanged()`.
    m_dragTargetVisualIndex = hoveredItemIndex(location.x(), pagerWidth);
    commitQuickAppDrag();
}

void QuickAppsSettingsModel::commitQuickAppDrag()
{
    const int visible = visibleItemCount();
    // The list may have shrunk during the drag, so both indexes are checked again against the
    // visible count. Dropping an app on its own slot changes nothing.
    if (m_draggedItemID && m_dragSourceIndex && m_dragTargetVisualIndex && *m_dragSourceIndex < visible
        && *m_dragTargetVisualIndex < visible && *m_dragTargetVisualIndex >= 0
        && *m_dragTargetVisualIndex < m_store.items().size() && *m_dragSourceIndex != *m_dragTargetVisualIndex) {
        const int target = *m_dragTargetVisualIndex;
        m_store.swapApp(*m_draggedItemID, target);
        // Follows the app to the page it landed on: target 5 with 4 slots per page is page 1.
        setCurrentPage(std::min(std::max(target / pageSize(), 0), pageCount() - 1), true);
        emit listChanged();
    }
    // Runs whether or not anything was swapped, and last, because the commit still needs the drag
    // state.
    resetQuickAppDrag();
}

void QuickAppsSettingsModel::resetQuickAppDrag()
{
    m_pageTurnTask.cancel();
    // Noted before the fields are cleared, so a reset with no drag under way emits nothing.
    const bool wasDragging = m_draggedItemID || m_dragSourceIndex || m_dragTargetVisualIndex;
    m_draggedItemID.reset();
    m_dragSourceIndex.reset();
    m_dragTargetVisualIndex.reset();
    m_previewPosition->setLocation(QPointF(0, 0));
    m_candidate.reset();
    m_lastDragPageTurnTime = -1e300;
    if (wasDragging)
        emit dragChanged();
}
