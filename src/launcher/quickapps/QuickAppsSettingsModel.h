#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

#include "core/settings/SettingsEnums.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"
#include "launcher/ApplicationItem.h"
#include "launcher/quickapps/QuickAppsStore.h"

class AnimatedValue;
class ApplicationsProvider;
class GridDragPreviewPosition;
class IslandSettings;

enum class QuickAppPickerFilter { all, selected };
enum class QuickAppDragPageDirection { previous, next };

// Sizes and texts of the quick-apps settings page, as pure functions.
namespace QuickAppsSettingsLayout {
inline constexpr double previewPageGap = 12;
inline constexpr double previewPageHeight = 76;
inline constexpr double previewCellHeight = 68;
inline constexpr double previewIconSize = 28;
inline constexpr double slotSpacing = 8;
inline constexpr double dragStartThreshold = 5;
inline constexpr double swipeStartDistance = 18;
inline constexpr double swipePageDistance = 28;
inline constexpr double dragPageTurnDelay = 0.28;
inline constexpr double dragPageTurnGuard = 0.45;
inline constexpr double threePickerColumnsWidth = 750;
inline constexpr double blockedOpacity = 0.45;

// The page size and capacity are the card's (`QuickAppsCardLayout`).
int pageLimit(QuickAppsColumnCount count);
// No slot is kept for an add button here.
int pageCount(int storedCount, QuickAppsColumnCount count);
// One slot's width in a pager `pagerWidth` wide (at least 1).
double previewCellWidth(double pagerWidth, int pageSize);
double edgeZone(double pagerWidth, int pageSize);

// What the shelf card's capacity block and footer say.
struct ShelfSummary {
    int shown = 0;
    int capacity = 0;
    int remaining = 0;
    int overflow = 0;
    int pageCount = 1;
    int pageLimit = 4;
    double fill = 0;
    QString pinnedText;            // "已固定 n / m"
    QString pagesText;             // "· p / l 页"
    QString badgeText;             // "还可添加 n 个" or "已达上限"
    bool badgeWarns = false;       // the warning tone (and a warning bar)
    std::optional<QString> footer; // only while some are not shown
};
ShelfSummary shelfSummary(int storedCount, QuickAppsColumnCount count);

// A picker card's second line.
QString pickerSubtitle(std::optional<int> slotNumber, int capacity, bool limitReached,
                       DesktopEntryIndex::FolderClass folderClass);

// The picker's width class: three columns from 750 points of content on;
// a width of 0 or less keeps `current`.
bool usesThreePickerColumns(double contentWidth, bool current);

// The page spring's response at a refresh rate: 20 frames, within 0.28…0.34 s.
double pageSpringResponse(double refreshRate);

struct EmptyStateText {
    QString icon;
    QString title;
    QString message;
};
EmptyStateText emptyState(QuickAppPickerFilter filter);
} // namespace QuickAppsSettingsLayout

// The state and operations of the quick-apps settings page: the picker's
// search and filter, the shelf page shown and the reorder drag with its
// edge page turns. It changes the store only through its operations; the
// views read everything from here and redraw on `changed()`.
class QuickAppsSettingsModel final : public QObject {
    Q_OBJECT
public:
    QuickAppsSettingsModel(QuickAppsStore &store, IslandSettings &settings, ApplicationsProvider &provider,
                           QObject *parent = nullptr);
    ~QuickAppsSettingsModel() override;

    QuickAppsStore &store() const { return m_store; }
    IslandSettings &settings() const { return m_settings; }
    ApplicationsProvider &provider() const { return m_provider; }

    // Reduce motion and the display rate (the kit's by default; tests set them).
    void setReduceMotionSource(std::function<bool()> source) { m_reduceMotion = std::move(source); }
    void setRefreshRateSource(std::function<double()> source) { m_refreshRate = std::move(source); }
    Animation pageAnimation() const;
    Animation listAnimation() const;

    // ---- geometry ---------------------------------------------------------
    QuickAppsColumnCount columnCount() const;
    int pageSize() const;
    int capacity() const;
    int visibleItemCount() const;
    int pageCount() const;
    int currentPage() const { return m_currentPage; }
    // The page shown, animated (fractional while it moves).
    AnimatedValue &pageOffset() const { return *m_pageOffset; }

    // ---- picker -----------------------------------------------------------
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QuickAppPickerFilter filter() const { return m_filter; }
    void setFilter(QuickAppPickerFilter filter);
    // "显示全部": clears the search and shows every application.
    void showAll();
    // Path → 1-based slot of every stored quick app (the later one wins).
    QHash<QString, int> slotIndexByPath() const;
    QList<ApplicationItem> filteredApplications(const QHash<QString, int> &slotMap) const;
    bool isLimitReached() const;

    // ---- list changes -----------------------------------------------------
    void toggleApp(const ApplicationItem &application);
    void removeItem(const QuickAppItem &item);
    void clearAll();

    // ---- paging -----------------------------------------------------------
    void goToPage(int page);
    void goToNextPage();
    void goToPreviousPage();
    // A swipe drag over the pager released with this horizontal translation.
    void horizontalSwipe(double dx);

    // ---- drag reordering --------------------------------------------------
    std::optional<QUuid> draggedItemID() const { return m_draggedItemID; }
    std::optional<int> dragSourceIndex() const { return m_dragSourceIndex; }
    std::optional<int> dragTargetVisualIndex() const { return m_dragTargetVisualIndex; }
    std::optional<QuickAppDragPageDirection> dragPageTurnCandidate() const { return m_candidate; }
    bool isDragPageTurnPending() const { return m_pageTurnTask.isPending(); }
    GridDragPreviewPosition &dragPreviewPosition() const { return *m_previewPosition; }
    std::optional<QuickAppItem> draggedItem() const;

    std::optional<int> hoveredItemIndex(double x, double pagerWidth) const;
    std::optional<QuickAppDragPageDirection> dragPageTurnDirection(double x, double pagerWidth) const;
    void updateQuickAppDrag(const QuickAppItem &item, int globalIndex, const QPointF &location, double pagerWidth);
    void endQuickAppDrag(const QPointF &location, double pagerWidth);
    void resetQuickAppDrag();

signals:
    void changed();
    void searchTextChanged(const QString &text);
    void filterChanged(QuickAppPickerFilter filter);
    void currentPageChanged(int page);
    // A list change the views may animate with `listAnimation()`.
    void listChanged();
    void dragChanged();

private:
    void setCurrentPage(int page, bool animated);
    void clampPage();
    void updateDragPageTurn(const QPointF &location, double pagerWidth);
    void scheduleDragPageTurn(QuickAppDragPageDirection direction, double pagerWidth);
    void turnDragPage(QuickAppDragPageDirection direction, double pagerWidth);
    void commitQuickAppDrag();
    void setDragTarget(std::optional<int> target);

    QuickAppsStore &m_store;
    IslandSettings &m_settings;
    ApplicationsProvider &m_provider;
    std::function<bool()> m_reduceMotion;
    std::function<double()> m_refreshRate;

    QString m_searchText;
    QuickAppPickerFilter m_filter = QuickAppPickerFilter::all;
    int m_currentPage = 0;
    AnimatedValue *m_pageOffset = nullptr;

    std::optional<QUuid> m_draggedItemID;
    std::optional<int> m_dragSourceIndex;
    std::optional<int> m_dragTargetVisualIndex;
    GridDragPreviewPosition *m_previewPosition = nullptr;
    std::optional<QuickAppDragPageDirection> m_candidate;
    TaskSlot m_pageTurnTask;
    double m_lastDragPageTurnTime = -1e300;
    double m_lastPagerWidth = 1;
};
