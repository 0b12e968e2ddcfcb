#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

#include "island/window/SettingsPresenter.h"
#include "kit/HoverTracking.h"
#include "settingswindow/SettingsSearch.h"

class AnimatedValue;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// One row of the sidebar's page list (also the collapse control): an icon
// (a coloured badge, or a plain symbol without a badge colour) and a title
// that fades out while the sidebar collapses. The row is as wide as the
// sidebar leaves it (176 expanded, 48 collapsed); its content stays laid
// out 176 wide and is clipped. Pressed rows are drawn at 0.84 and come back
// with the `instant` spring on release (at once with reduce motion).
class SidebarItemView final : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    static constexpr double rowHeight = 32;
    static constexpr double pressedOpacity = 0.84;

    SidebarItemView(const QString &title, const QString &systemName, const std::optional<QColor> &badgeColor,
                    QWidget *parent = nullptr);
    ~SidebarItemView() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // 0 expanded … 1 collapsed: the title's transparency.
    void setCollapseProgress(double progress);
    double titleOpacity() const { return 1 - m_collapseProgress; }
    double currentOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_title;
    QString m_systemName;
    std::optional<QColor> m_badgeColor;
    bool m_selected = false;
    double m_collapseProgress = 0;
    AnimatedValue *m_pressOpacity = nullptr;
};

// The sidebar's search field: magnifier, a borderless one-line field with
// the placeholder "搜索" and, while the text is not empty, a clear button.
// Collapsed, it is a magnifier button ("搜索设置") that asks to expand.
class SettingsSearchField final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    static constexpr double fieldHeight = 28;

    explicit SettingsSearchField(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *clearButton() const { return m_clear; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }

signals:
    void expandRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateChildren();

    QLineEdit *m_edit = nullptr;
    QAbstractButton *m_clear = nullptr;
    bool m_collapsed = false;
};

// One search result: the page's badge, the entry's title and subtitle, on
// the soft accent when the entry leads to the page on show.
class SettingsSearchResultRow final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSearchResultRow(const SettingsSearchEntry &entry, QWidget *parent = nullptr);
    const SettingsSearchEntry &entry() const { return m_entry; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsSearchEntry m_entry;
    bool m_highlighted = false;
};

// The settings window's sidebar, top to bottom: a 38-point strip that acts
// as the title bar (a double click maximises or restores the window through
// the environment's `settingsWindowToggleMaximize`), the search field, the
// brand card and the grouped page list (or, while a query is typed, the
// search results), a hairline and the collapse control. 192 wide, 64 when
// collapsed; the width follows a critically damped spring (0.24 s), at once
// with reduce motion. Its state (collapsed, search text) is never stored.
class SettingsSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr double expandedWidth = 192;
    static constexpr double collapsedWidth = 64;
    static constexpr double stripHeight = 38;

    struct NavigationGroup {
        QString id;
        QList<SettingsPage> pages;
    };
    // "core", "automation" and "system".
    static const QList<NavigationGroup> &navigationGroups();

    explicit SettingsSidebar(SettingsPage selection, QWidget *parent = nullptr);
    ~SettingsSidebar() override;

    SettingsPage selection() const { return m_selection; }
    // Shows `page` as selected (the root view's binding); emits nothing.
    // The page list scrolls to keep the selected row whole in view, on every
    // selection and whenever the list's height changes (a short window).
    void setSelection(SettingsPage page);

    bool isCollapsed() const { return m_collapsed; }
    void toggleSidebar();
    void expandAndFocusSearch();

    QString searchText() const;
    void setSearchText(const QString &text);
    bool hasSearchQuery() const;
    QList<SettingsSearchEntry> filteredSearchEntries() const;
    void selectSearchEntry(const SettingsSearchEntry &entry);

    QWidget *titleStrip() const { return m_strip; }
    SettingsSearchField *searchField() const { return m_search; }
    QWidget *brandCard() const { return m_brand; }
    QScrollArea *pageList() const { return m_pageList; }
    QScrollArea *resultsList() const { return m_results; }
    SidebarItemView *collapseButton() const { return m_collapse; }
    SidebarItemView *rowFor(SettingsPage page) const;
    QList<SettingsSearchResultRow *> resultRows() const { return m_resultRows; }
    // The shown result rows, in order.
    // The "未找到相关设置" block, null while results show.
    QWidget *noResultsView() const { return m_noResults; }
    // The width now (animated).
    double currentWidth() const;

signals:
    // A row or a search result was clicked.
    void pageSelected(SettingsPage page);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void revealSelection();
    void setCollapsed(bool collapsed);
    void applyWidth(double width);
    void rebuildResults();
    void refreshMode();

    SettingsPage m_selection;
    bool m_collapsed = false;
    bool m_revealPending = false;
    AnimatedValue *m_width = nullptr;
    QWidget *m_strip = nullptr;
    SettingsSearchField *m_search = nullptr;
    QWidget *m_brand = nullptr;
    QScrollArea *m_pageList = nullptr;
    QScrollArea *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QList<SettingsSearchResultRow *> m_allResultRows;
    QList<SettingsSearchResultRow *> m_resultRows;
    QWidget *m_noResultsBlock = nullptr;
    QWidget *m_noResults = nullptr;
    QList<SidebarItemView *> m_rows;
    QList<QWidget *> m_groupRules;
    SidebarItemView *m_collapse = nullptr;
};
