#pragma once

#include "island/geometry/IslandTopTab.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class ExpandedIslandState;
class IslandContentMaterialization;
class IslandRootViewState;
class IslandSettings;
class IslandShellPresentation;
class IslandViewModel;
class PinButton;
class SettingsButton;
class TodoCardFeed;
class TopTabButton;

// The expanded island: the top bar (a button per tab, the optional pin and
// the settings gear) above the selected tab's page. The shell mounts it
// inside its outline while the view model says the expanded content is
// mounted, in a column of the selected tab's width hanging from the top
// centre. Its parts appear in the staged order of the opening: the top bar
// from the first revealed item on, a page other than home from the second.
class ClipboardAutoPaster;
class ClipboardStore;

// Pages of the expanded island kept between its openings and tab switches,
// one a tab: hidden, and owned here (the root view's, outliving each
// expanded island it mounts).
class IslandPageShelf final : public QWidget {
    Q_OBJECT
public:
    explicit IslandPageShelf(QWidget *parent = nullptr);
    // Keeps `page` for `tab` (a page kept before for it goes).
    void put(IslandTopTab tab, QWidget *page);
    // The page kept for `tab`, handed back (nullptr when none).
    QWidget *take(IslandTopTab tab);
    QWidget *kept(IslandTopTab tab) const { return m_pages[std::size_t(tab)]; }

private:
    std::array<QPointer<QWidget>, 4> m_pages;
};

class ExpandedIslandView final : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a tab. Pages whose feature is not there yet are
    // empty; the home page is the module row (or the empty-modules card).
    using PageFactory = std::function<QWidget *(IslandTopTab tab, ExpandedIslandView &island)>;
    // A tab whose page is kept between openings: when the island goes or
    // the tab is left, its page is `shelve`d and kept in the root view's
    // shelf; the next time the tab's page is wanted, `reopen` readies the
    // kept page for `island` as a page built anew would start (true), or
    // refuses it (false: it goes and a new one is built).
    struct PageKeeping {
        std::function<void(QWidget *page)> shelve;
        std::function<bool(QWidget *page, ExpandedIslandView &island)> reopen;
    };

    ExpandedIslandView(IslandViewModel &viewModel, IslandSettings &settings, IslandShellPresentation &presentation,
                       IslandRootViewState &root, QWidget *parent = nullptr);
    ~ExpandedIslandView() override;

    IslandViewModel &viewModel() const { return m_viewModel; }
    IslandSettings &settings() const { return m_settings; }
    IslandRootViewState &root() const { return m_root; }
    ExpandedIslandState &state() const { return *m_state; }
    // The to-do card's feed (the island's to-do list and the card's actions).
    TodoCardFeed &todoFeed() const { return *m_todoFeed; }

    // Process-wide page builders, set by the features that own the pages.
    static void setPageFactory(IslandTopTab tab, PageFactory factory, PageKeeping keeping = {});
    // The clipboard tab's builder over `store` (a chosen record is pasted
    // with `autoPaster`): the page is active while its
    // tab shows on the open island, and its search field's hold on the
    // keyboard is reported to the root view; its popup button calls
    // `openPopup`.
    static PageFactory clipboardPageFactory(ClipboardStore &store, ClipboardAutoPaster &autoPaster,
                                            std::function<void()> openPopup);
    // The clipboard page with its cards is kept between openings; it
    // follows the history while it waits and starts each opening as a new
    // page would.
    static PageKeeping clipboardPageKeeping();

    TopTabButton *tabButton(IslandTopTab tab) const { return m_tabButtons[std::size_t(tab)]; }
    PinButton *pinButton() const { return m_pinButton; }
    SettingsButton *settingsButton() const { return m_settingsButton; }
    QWidget *topBar() const { return m_topBar; }
    QWidget *pageHost() const { return m_pageHost; }
    QWidget *page() const { return m_page; }
    IslandTopTab pageTab() const { return m_pageTab; }
    IslandContentMaterialization *topBarMaterialization() const { return m_topBarMaterialization; }
    IslandContentMaterialization *pageMaterialization() const { return m_pageMaterialization; }

    // Where the column sits in its parent: the selected tab's width and
    // height plus the overflow, hanging from the top centre of `hostWidth`.
    QRectF columnRect(double hostWidth) const;

    // Lays out the top bar and the page for the current settings and tab.
    void relayout();
    // Takes the reveal values as they are now.
    void applyReveal();

private:
    void buildTopBar();
    void rebuildPage();
    void releasePageFocus();
    void dropPage();
    void syncButtons();
    void followVisibleCardCount();
    QWidget *makeApplicationsPage();
    QWidget *makeFilesPage();
    bool pageAcceptsKeyboard() const;

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    IslandShellPresentation &m_presentation;
    IslandRootViewState &m_root;
    ExpandedIslandState *m_state;
    TodoCardFeed *m_todoFeed = nullptr;

    QWidget *m_topBar = nullptr;
    std::array<TopTabButton *, 4> m_tabButtons{};
    PinButton *m_pinButton = nullptr;
    SettingsButton *m_settingsButton = nullptr;
    QWidget *m_pageHost = nullptr;
    QPointer<QWidget> m_page;
    IslandTopTab m_pageTab = IslandTopTab::home;
    IslandContentMaterialization *m_topBarMaterialization = nullptr;
    IslandContentMaterialization *m_pageMaterialization = nullptr;
};
