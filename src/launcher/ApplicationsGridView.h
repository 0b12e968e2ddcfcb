#pragma once

#include "launcher/ApplicationsProvider.h"

#include "foundation/Animation.h"
#include "kit/grid/GridCellDrag.h"
#include "kit/grid/GridCellLayout.h"
#include "kit/grid/GridDragHelpers.h"
#include "kit/grid/PageKeyCapture.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ApplicationOpener;
class ApplicationsGridArea;
class IslandSearchField;
class ApplicationsSortMenuButton;
class EdgeAutoScrollController;
class GridRevealScheduler;
class QLineEdit;

// The page of the expanded island's applications tab: a search field and a
// sort menu over a painted, lazily drawn grid of the launcher's
// applications. A click launches, the context menu pins or hides, the
// keyboard moves a selection and launches, and a dragged cell reorders the
// launcher. Built anew each time the tab is shown; browsing runs while the
// page is on screen.
class ApplicationsGridView final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // After a launch the workspace accepted (the island collapses).
        std::function<void()> onLaunchApp;
        // The page takes (true) or gives back (false) the keyboard: the
        // panel accepts keyboard focus and is activated, or hands the focus
        // back to the window that had it.
        std::function<void(bool)> onKeyboardCapture;
        // The island alert for an application whose program is gone.
        std::function<void(const QString &title, const QString &message, const QString &button)> presentAlert;
        // Opens the chosen application (null: nothing opens).
        ApplicationOpener *opener = nullptr;
    };

    ApplicationsGridView(ApplicationsProvider &provider, bool acceptsKeyboard, double contentWidth, Hooks hooks,
                         QWidget *parent = nullptr);
    ~ApplicationsGridView() override;

    ApplicationsProvider &provider() const { return m_provider; }

    // --- What is shown ---
    QList<ApplicationItem> visibleItems() const;
    QList<ApplicationItem> displayedItems(const QList<ApplicationItem> &visible) const;
    bool sortItems(const ApplicationItem &a, const ApplicationItem &b) const;
    // Folded names that more than one visible item carries.
    QSet<QString> duplicateNames(const QList<ApplicationItem> &visible) const;
    static QString foldedName(const QString &name);
    // How often the whole list was sorted: once for each change of the
    // provider's list, its pins, the sort or the scores, never for a key.
    int sortCount() const { return m_sorted.sorts; }

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    ApplicationSortOption selectedSort() const { return m_selectedSort; }
    void chooseSort(ApplicationSortOption option);
    bool showsHiddenApplications() const { return m_showsHidden; }
    void setShowsHiddenApplications(bool shows);
    std::optional<QString> keyboardSelection() const { return m_keyboardSelection; }
    const QHash<QString, double> &usageScoreSnapshot() const { return m_usageScoreSnapshot; }

    static QString sortTitle(ApplicationSortOption option);
    static QString sortSymbol(ApplicationSortOption option);

    // --- Actions ---
    void open(const ApplicationItem &item);
    // Return, Enter, Escape and the arrows (Qt key codes); true when
    // consumed.
    bool handleKey(int key);
    void setAcceptsKeyboard(bool accepts);
    bool acceptsKeyboard() const { return m_acceptsKeyboard; }
    bool isCapturingKeyboard() const { return m_keys.isOn(); }

    // --- Grid geometry, in the grid area's coordinates ---
    // Where the cells stand (slots in display order).
    const GridCellLayout &layout() const { return m_layout; }
    // The grid area reports its size and the grid's frame.
    void setGridGeometry(const QSizeF &areaSize, const QRectF &frame);
    std::optional<QRectF> itemFrame(const ApplicationItem &item) const;

    // --- Dragging ---
    void dragChanged(const ApplicationItem &item, const QPointF &location, const QPointF &start);
    void handleDragEnd(const ApplicationItem &item, const QPointF &location);
    void cancelDrag();
    void updateDragTarget(const QPointF &location);
    bool shouldPauseReorderForAutoScroll(const QPointF &location);
    bool isDraggingItem() const { return m_cellDrag.isActive(); }
    std::optional<int> dragSourceIndex() const { return m_dragSourceIndex; }
    std::optional<int> dropTargetIndex() const { return m_dropTargetIndex; }
    std::optional<ApplicationItem> dragSourceItem() const { return m_dragSourceItem; }
    QRectF dragSourceFrame() const { return m_cellDrag.sourceFrame(); }
    GridDragPreviewPosition &dragPreviewPosition() const { return m_cellDrag.preview(); }
    EdgeAutoScrollController &autoScrollController() const { return *m_autoScroll; }
    GridRevealScheduler &revealScheduler() const { return *m_reveal; }

    ApplicationsGridArea *gridArea() const { return m_gridArea; }
    QLineEdit *searchLineEdit() const;
    QWidget *sortMenuButton() const;

signals:
    void visibleItemsChanged();
    void keyboardSelectionChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pageShown();
    void pageGone();
    void refreshVisible();
    // The provider's whole list in the selected sort.
    const std::vector<const ApplicationItem *> &sortedApplications() const;
    void setKeyboardSelection(const std::optional<QString> &id);
    void resetDragState();
    void updateRenderedDragLocation(const QPointF &location, bool force);
    void updateCapture();
    void stopCapture();
    void layoutChildren();

    ApplicationsProvider &m_provider;
    Hooks m_hooks;
    bool m_acceptsKeyboard = false;

    QString m_searchText;
    bool m_showsHidden = false;
    ApplicationSortOption m_selectedSort = ApplicationSortOption::recent;
    QHash<QString, double> m_usageScoreSnapshot;
    std::optional<QString> m_keyboardSelection;
    bool m_isShown = false;
    bool m_loadingProvider = false;
    QStringList m_visibleIds;
    // What the grid last got its entries from.
    struct Shown {
        QList<ApplicationItem> applications;
        QSet<QString> pinned;
        QSet<QString> hidden;
        bool isSameAs(const Shown &o) const
        {
            return applications.isSharedWith(o.applications) && pinned == o.pinned && hidden == o.hidden;
        }
    };
    Shown m_shown;
    struct SortedApplications {
        std::optional<ApplicationSortOption> sort;
        QList<ApplicationItem> source; // the provider's list it was made from
        QSet<QString> pinned;
        QHash<QString, double> scores;
        std::vector<const ApplicationItem *> order; // into `source`
        int sorts = 0;
    };
    mutable SortedApplications m_sorted;

    std::optional<ApplicationItem> m_dragSourceItem;
    std::optional<int> m_dragSourceIndex;
    std::optional<int> m_dropTargetIndex;
    GridCellDrag m_cellDrag;

    GridCellLayout m_layout;

    PageKeyCapture m_keys;
    bool m_composing = false;

    EdgeAutoScrollController *m_autoScroll;
    GridRevealScheduler *m_reveal;
    IslandSearchField *m_searchField = nullptr;
    ApplicationsSortMenuButton *m_sortButton = nullptr;
    ApplicationsGridArea *m_gridArea = nullptr;
};
