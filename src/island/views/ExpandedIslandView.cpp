/*
 * Builds the top bar and a host for the selected tab's page, then keeps both in step with the view
 * model, the settings and the shell's reveal values. On a tab change rebuildPage() drops the old
 * page and takes the new one from the shelf, a registered factory or a built-in fallback;
 * relayout() then places it. Visibility follows the card count and opacity follows the
 * presentation, with the home page revealing its own cards. The data work is left to
 * ExpandedIslandState, which is shown last in the constructor and stopped in the destructor.
 */
#include "island/views/ExpandedIslandView.h"

#include "clipboard/ClipboardIslandPageState.h"
#include "clipboard/ClipboardIslandPageView.h"
#include "core/settings/IslandSettings.h"
#include "island/model/IslandViewModel.h"
#include "island/views/ExpandedIslandLayout.h"
#include "island/views/ExpandedIslandState.h"
#include "shelf/FileDataProvider.h"
#include "island/views/HomeModulePage.h"
#include "island/views/ModuleRowView.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/IslandRootViewState.h"
#include "island/views/IslandShellPresentation.h"
#include "island/views/IslandTopBarButtons.h"
#include "island/views/TodoCardFeed.h"
#include "island/geometry/IslandShellLayout.h"
#include "kit/WidgetPlacement.h"
#include "launcher/ApplicationsGridView.h"

#include <QApplication>
#include <QHash>

#include <cmath>

namespace {

using P = IslandViewModel::Property;

// A function-local static is built on first use, so a factory can be registered at any point of
// start-up. The slot is the tab's numeric value, which must stay within 0 to 3; an empty slot
// means the built-in page.
std::array<ExpandedIslandView::PageFactory, 4> &pageFactories()
{
    static std::array<ExpandedIslandView::PageFactory, 4> factories;
    return factories;
}

// Uses the same slots as the factories. An entry lacking either function means the tab's page is
// deleted when it is dropped.
std::array<ExpandedIslandView::PageKeeping, 4> &pageKeepings()
{
    static std::array<ExpandedIslandView::PageKeeping, 4> keepings;
    return keepings;
}

} // namespace

IslandPageShelf::IslandPageShelf(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IslandPageShelf"));
    // With the shelf itself hidden, a page parented to it cannot appear on screen, even if
    // something calls show() on the page.
    hide();
}

void IslandPageShelf::put(IslandTopTab tab, QWidget *page)
{
    QPointer<QWidget> &slot = m_pages[std::size_t(tab)];
    // Putting the same page again must not delete it. The slots are QPointers, so a page destroyed
    // elsewhere reads as none kept.
    if (slot && slot != page)
        delete slot;
    page->hide();
    page->setParent(this);
    slot = page;
}

QWidget *IslandPageShelf::take(IslandTopTab tab)
{
    QWidget *page = m_pages[std::size_t(tab)];
    // Only the slot is emptied: the page stays a child of the shelf until the caller gives it a
    // new parent or deletes it.
    m_pages[std::size_t(tab)] = nullptr;
    return page;
}

ExpandedIslandView::ExpandedIslandView(IslandViewModel &viewModel, IslandSettings &settings,
                                       IslandShellPresentation &presentation, IslandRootViewState &root,
                                       QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
    , m_presentation(presentation)
    , m_root(root)
    , m_state(new ExpandedIslandState(viewModel, settings, this))
{
    setObjectName(QStringLiteral("ExpandedIsland"));
    m_state->setReminderProvider(&m_root.reminderProvider());
    m_todoFeed = new TodoCardFeed(viewModel, settings, m_root.reminderProvider(), m_root.pageServices().todoPanel,
                                  m_root.pageServices().newReminderPanel, this);
    m_todoFeed->onOpenTodoSettings = [this] {
        if (m_root.onOpenTodoSettings)
            m_root.onOpenTodoSettings();
    };
    // The feed is attached well before shown(), whose first requests go out at the end of this
    // constructor.
    m_todoFeed->attach(*m_state);
    setAttribute(Qt::WA_TranslucentBackground);

    buildTopBar();
    m_pageHost = new QWidget(this);
    m_pageHost->setObjectName(QStringLiteral("PageHost"));
    // The thresholds stage the opening: with a count of 1 only the bar shows, with 2 the page as
    // well. The home page's exception is applied by followVisibleCardCount().
    m_pageMaterialization = new IslandContentMaterialization(m_pageHost, viewModel.visibleCardCount() > 1);
    m_topBarMaterialization = new IslandContentMaterialization(m_topBar, viewModel.visibleCardCount() > 0);
    // The top bar is drawn above the page.
    m_topBar->raise();
    // Both materialization objects must exist by now, because rebuildPage() ends in
    // followVisibleCardCount(), which uses them.
    rebuildPage();

    // Files dropped into the shelf while its tab shows reload the shelf.
    connect(m_state, &ExpandedIslandState::fileReloadRequested, &m_root,
            [this] { m_root.fileDataProvider().load(); });

    // The expanded island reports its visible cards to the root view's rule.
    connect(m_state, &ExpandedIslandState::visibleModulesChanged, &m_root,
            [this](const QSet<IslandPanelModule> &modules) { m_root.setVisibleHomeModules(modules); });

    IslandViewModel *vm = &m_viewModel;
    connect(vm, &IslandViewModel::visibleCardCountChanged, this, &ExpandedIslandView::followVisibleCardCount);
    connect(vm, &IslandViewModel::selectedTopTabChanged, this, [this] {
        syncButtons();
        // The page is swapped before the layout runs, so the new page gets its geometry in the
        // same pass.
        rebuildPage();
        relayout();
    });
    connect(&vm->hoverPin(), &IslandHoverPinRules::isPinnedChanged, this, &ExpandedIslandView::syncButtons);
    connect(vm, &IslandViewModel::expandedContentOverflowHeightChanged, this, &ExpandedIslandView::relayout);
    connect(vm, &IslandViewModel::reduceMotionEnabledChanged, this, &ExpandedIslandView::applyReveal);
    connect(vm, &IslandViewModel::isExpandedRuntimeActiveChanged, this, [this] {
        m_state->setRuntimeActive(m_viewModel.enablesLiveServices() && m_viewModel.isExpandedRuntimeActive());
    });
    connect(&m_settings, &IslandSettings::changed, this, [this] {
        syncButtons();
        // The home page itself switches between the row and the empty card.
        relayout();
    });
    connect(&m_presentation, &IslandShellPresentation::changed, this, &ExpandedIslandView::applyReveal);

    syncButtons();
    relayout();
    applyReveal();
    // Set while the state is not yet shown, this only stores the flag; shown() then starts the
    // work once, with the right value.
    m_state->setRuntimeActive(viewModel.enablesLiveServices() && viewModel.isExpandedRuntimeActive());
    m_state->shown();
}

ExpandedIslandView::~ExpandedIslandView()
{
    // The page leaves first, while this view is whole. A page worth keeping moves to the shelf
    // here; left as a child, it would be destroyed along with the view.
    dropPage();
    m_state->disappeared();
}

void ExpandedIslandView::setPageFactory(IslandTopTab tab, PageFactory factory, PageKeeping keeping)
{
    // Replaces the tab's earlier entry. A page already on screen is not rebuilt; the new factory
    // counts from the next build on.
    pageFactories()[std::size_t(tab)] = std::move(factory);
    pageKeepings()[std::size_t(tab)] = std::move(keeping);
}

void ExpandedIslandView::buildTopBar()
{
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("TopBar"));
    for (IslandTopTab tab : allIslandTopTabs) {
        auto *button = new TopTabButton(tab, tab == m_viewModel.selectedTopTab(), m_topBar);
        // A click only tells the view model. The button states and the page follow from its
        // selectedTopTabChanged, so a selection made elsewhere takes the same path.
        connect(button, &QAbstractButton::clicked, this, [this, tab] { m_viewModel.selectTopTab(tab); });
        m_tabButtons[std::size_t(tab)] = button;
    }
    m_pinButton = new PinButton(m_viewModel.hoverPin().isPinned(), m_topBar);
    connect(m_pinButton, &QAbstractButton::clicked, this, [this] { m_viewModel.hoverPin().togglePin(); });
    m_settingsButton = new SettingsButton(m_topBar);
    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] {
        // The callback is looked up at click time, so it may be set after the island is built, or
        // not at all.
        if (m_root.onOpenSettings)
            m_root.onOpenSettings();
    });
    m_settingsButton->onOpenFeedback = [this] {
        if (m_root.onOpenFeedback)
            m_root.onOpenFeedback();
    };
}

void ExpandedIslandView::syncButtons()
{
    for (IslandTopTab tab : allIslandTopTabs)
        tabButton(tab)->setSelected(tab == m_viewModel.selectedTopTab());
    m_pinButton->setPinned(m_viewModel.hoverPin().isPinned());
    m_pinButton->setVisible(m_settings.general().showPinButton());
}

void ExpandedIslandView::rebuildPage()
{
    const IslandTopTab tab = m_viewModel.selectedTopTab();
    // Calls for the tab already shown do nothing. m_page is a QPointer, so a page destroyed
    // elsewhere counts as missing and is built again.
    if (m_page && tab == m_pageTab)
        return;
    // Exactly one page is shown: the selected tab's.
    dropPage();
    // Must come after dropPage(), which files the old page under the old m_pageTab.
    m_pageTab = tab;
    QWidget *page = nullptr;
    const PageKeeping &keeping = pageKeepings()[std::size_t(tab)];
    if (IslandPageShelf *shelf = m_root.pageShelf; shelf && shelf->kept(tab)) {
        QWidget *kept = shelf->take(tab);
        // A refused page is deleted, and page stays null so that the steps below build a new one.
        if (keeping.reopen && keeping.reopen(kept, *this))
            page = kept;
        else
            delete kept;
    }
    // A registered factory goes before the built-in pages, so it can replace even the home page.
    // If it returns null, the built-in page for the tab is tried, and a blank widget comes last,
    // so there is a page in the end.
    const PageFactory &factory = pageFactories()[std::size_t(tab)];
    if (!page && factory)
        page = factory(tab, *this);
    if (!page && tab == IslandTopTab::applications)
        page = makeApplicationsPage();
    if (!page && tab == IslandTopTab::files)
        page = makeFilesPage();
    if (!page && tab == IslandTopTab::home)
        page = new HomeModulePage(*this);
    if (!page)
        page = new QWidget;
    page->setParent(m_pageHost);
    page->setObjectName(QStringLiteral("Page"));
    page->setAccessibleName(islandTopTabTitle(tab));
    // Changing the parent hides a widget, so the page has to be shown explicitly, whether new or
    // back from the shelf.
    page->show();
    m_page = page;
    // The new tab may change the reveal rule, since home is treated apart from the others, so
    // visibility and opacity are worked out again.
    followVisibleCardCount();
}

void ExpandedIslandView::dropPage()
{
    if (!m_page)
        return;
    // Needs m_page still set, so it runs before the pointer is cleared.
    releasePageFocus();
    QWidget *page = m_page;
    // Cleared before the page is shelved or deleted, so code that runs during either finds no
    // current page.
    m_page = nullptr;
    page->hide();
    const PageKeeping &keeping = pageKeepings()[std::size_t(m_pageTab)];
    IslandPageShelf *shelf = m_root.pageShelf;
    // Shelving needs both functions: without reopen a kept page could not be readied for use
    // again.
    if (shelf && keeping.shelve && keeping.reopen) {
        keeping.shelve(page);
        shelf->put(m_pageTab, page);
    } else {
        delete page;
    }
}

void ExpandedIslandView::releasePageFocus()
{
    // A page that holds the focus (a search field the user typed in) gives
    // it up while it is whole: its focus handlers run now, not from inside
    // its destructor, when its parts are already gone.
    if (!m_page)
        return;
    QWidget *focus = QApplication::focusWidget();
    // The application's focus widget is null while none of its windows is active, and it may sit
    // in another window. The page's own window still remembers its focus widget, which would get
    // the focus back on activation, so that one is tried next.
    if (!focus || !m_page->isAncestorOf(focus))
        focus = m_page->window() ? m_page->window()->focusWidget() : nullptr;
    // Checked again because the fallback may lie outside the page too; a focus held elsewhere is
    // left alone.
    if (focus && (focus == m_page || m_page->isAncestorOf(focus)))
        focus->clearFocus();
}

QRectF ExpandedIslandView::columnRect(double hostWidth) const
{
    const QSizeF size = ExpandedIslandLayout::contentSize(m_settings, m_viewModel.selectedTopTab());
    const double overflow = m_viewModel.expandedContentOverflowHeight();
    // Centred across the host: a column 600 wide in a host of 700 starts at x = 50. The overflow
    // lengthens the column downwards only.
    return QRectF(hostWidth / 2 - size.width() / 2, 0, size.width(), size.height() + overflow);
}

void ExpandedIslandView::relayout()
{
    const IslandTopTab selected = m_viewModel.selectedTopTab();
    const QSizeF column = ExpandedIslandLayout::contentSize(m_settings, selected);
    const double barHeight = ExpandedIslandLayout::topBarHeight(m_settings);
    placeWidget(m_topBar, QRect(0, 0, int(std::ceil(column.width())), int(std::ceil(barHeight))));

    // Tabs from the leading padding, the gear and the pin from the trailing edge.
    const int buttonY = int(std::round((barHeight - 30) / 2));
    double x = ExpandedIslandLayout::topBarLeadingPadding(m_settings, selected);
    for (IslandTopTab tab : allIslandTopTabs) {
        TopTabButton *button = tabButton(tab);
        const QSize size = button->sizeHint();
        placeWidget(button, QRect(int(std::round(x)), buttonY, size.width(), size.height()));
        // x keeps its fraction and is rounded only for placing. Button widths and spacing add
        // whole numbers, so the gaps stay even.
        x += size.width() + ExpandedIslandLayout::topBarSpacing;
    }
    double right = column.width() - ExpandedIslandLayout::topBarTrailingPadding;
    const QSize gear = m_settingsButton->sizeHint();
    // Runs from the right edge inwards. In a column of 600 with buttons 30 wide, the gear lands at
    // 600 − 32 − 30 = 538 and the pin at 538 − 8 − 30 = 500.
    right -= gear.width();
    placeWidget(m_settingsButton, QRect(int(std::round(right)), buttonY, gear.width(), gear.height()));
    if (m_settings.general().showPinButton()) {
        const QSize pin = m_pinButton->sizeHint();
        right -= ExpandedIslandLayout::topBarSpacing + pin.width();
        placeWidget(m_pinButton, QRect(int(std::round(right)), buttonY, pin.width(), pin.height()));
    }

    // A notch height of 32.4 gives a bar of 33 and a padding of 8, so the page starts at 41. The
    // page's size is rounded up below, so a fractional point is not cut off.
    const double top = barHeight + ExpandedIslandLayout::pageTopPadding(m_settings);
    const QSizeF page = ExpandedIslandLayout::pageFrameSize(m_settings, selected,
                                                            m_viewModel.expandedContentOverflowHeight());
    placeWidget(m_pageHost, QRect(0, int(std::round(top)), int(std::ceil(page.width())), int(std::ceil(page.height()))));
    if (m_page)
        placeWidget(m_page, m_pageHost->rect());
}

void ExpandedIslandView::followVisibleCardCount()
{
    const int count = m_viewModel.visibleCardCount();
    const Animation animation = m_viewModel.lastAnimation(P::visibleCardCount);
    m_topBarMaterialization->setVisible(count > 0, animation);
    // The home page is not revealed as a whole: its cards appear one by one.
    const bool home = m_pageTab == IslandTopTab::home;
    // For home the host is visible at any count and switches without animation, as the cards do
    // the appearing. For another tab it needs a count above 1 and uses the animation of the count
    // change.
    m_pageMaterialization->setVisible(home || count > 1, home ? Animation::none() : animation);
    applyReveal();
}

void ExpandedIslandView::applyReveal()
{
    const bool reduceMotion = m_viewModel.reduceMotionEnabled();
    m_topBarMaterialization->setReduceMotion(reduceMotion);
    m_topBarMaterialization->setOpacity(m_presentation.secondaryContentReveal());
    m_pageMaterialization->setReduceMotion(reduceMotion);
    // Home keeps full opacity here and gets the reveal progress below instead; using both would
    // fade its cards twice.
    m_pageMaterialization->setOpacity(m_pageTab == IslandTopTab::home ? 1.0 : m_presentation.contentReveal());
    // The cast gives null for no page and for a page of another class, for instance one from a
    // factory registered for home; neither gets the progress.
    if (auto *home = qobject_cast<HomeModulePage *>(m_page.data()))
        home->setContentRevealProgress(m_presentation.contentReveal());
}

bool ExpandedIslandView::pageAcceptsKeyboard() const
{
    return m_viewModel.presentationPhase() == IslandPresentationPhase::expanded && m_viewModel.enablesLiveServices();
}

ExpandedIslandView::PageFactory ExpandedIslandView::clipboardPageFactory(ClipboardStore &store,
                                                                       ClipboardAutoPaster &autoPaster,
                                                                       std::function<void()> openPopup)
{
    // The store and the auto-paster are captured by reference, so they must outlive the factory,
    // which setPageFactory() keeps for the whole process unless it is replaced.
    return [&store, &autoPaster, openPopup](IslandTopTab, ExpandedIslandView &island) -> QWidget * {
        IslandViewModel *vm = &island.viewModel();
        // Captures the pointer by value, because the connections below keep a copy of this lambda
        // long after the factory has returned.
        const auto isActive = [vm] {
            return vm->selectedTopTab() == IslandTopTab::clipboard
                   && vm->presentationPhase() == IslandPresentationPhase::expanded;
        };
        const double width = IslandShellLayout::contentSize(island.settings(), IslandTopTab::clipboard).width();
        auto *page = new ClipboardIslandPageView(store, autoPaster, width, !vm->enablesLiveServices(), isActive());
        // The page is the context object, so the connection ends with the page and not with the
        // island. It lasts through shelving, which is why reopen does not connect again.
        QObject::connect(vm, &IslandViewModel::presentationPhaseChanged, page,
                         [page, isActive] { page->setActive(isActive()); });
        QObject::connect(vm, &IslandViewModel::selectedTopTabChanged, page,
                         [page, isActive] { page->setActive(isActive()); });
        IslandRootViewState *root = &island.root();
        // The root's callback is read on each report, so it may be set or replaced after the page
        // is built.
        page->state().onKeyboardCapture = [root](bool capture) {
            if (root->onKeyboardCapture)
                root->onKeyboardCapture(capture);
        };
        page->state().onOpenPopup = openPopup;
        return page;
    };
}

ExpandedIslandView::PageKeeping ExpandedIslandView::clipboardPageKeeping()
{
    PageKeeping keeping;
    keeping.shelve = [](QWidget *page) {
        if (auto *clipboard = qobject_cast<ClipboardIslandPageView *>(page))
            clipboard->setShelved(true);
    };
    keeping.reopen = [](QWidget *page, ExpandedIslandView &island) {
        auto *clipboard = qobject_cast<ClipboardIslandPageView *>(page);
        IslandViewModel &vm = island.viewModel();
        const double width = IslandShellLayout::contentSize(island.settings(), IslandTopTab::clipboard).width();
        // The preview flag and the width are given to the page when it is built, so a kept page is
        // refused if either differs now. The widths are compared exactly: 600 against 600.5
        // already means a new page.
        if (!clipboard || clipboard->state().isPreview() != !vm.enablesLiveServices()
            || clipboard->contentWidth() != width)
            return false;
        // The page restarts with the same active rule as in the factory: clipboard tab selected
        // and island expanded.
        clipboard->reopen(vm.selectedTopTab() == IslandTopTab::clipboard
                          && vm.presentationPhase() == IslandPresentationPhase::expanded);
        return true;
    };
    return keeping;
}

QWidget *ExpandedIslandView::makeApplicationsPage()
{
    ApplicationsGridView::Hooks hooks;
    IslandViewModel *vm = &m_viewModel;
    IslandRootViewState *root = &m_root;
    // Launching an app collapses the island through the view model, which drives the phase changes
    // from there.
    hooks.onLaunchApp = [vm] { vm->collapse(); };
    hooks.presentAlert = [vm](const QString &title, const QString &message, const QString &button) {
        vm->relay().presentStandaloneAlert(title, message, button);
    };
    hooks.onKeyboardCapture = [root](bool capture) {
        if (root->onKeyboardCapture)
            root->onKeyboardCapture(capture);
    };
    hooks.opener = root->pageServices().applications;
    const double width = IslandShellLayout::contentSize(m_settings, IslandTopTab::applications).width();
    auto *page = new ApplicationsGridView(m_root.applicationsProvider(), pageAcceptsKeyboard(), width, hooks);
    // Keyboard acceptance is worked out anew at each phase change, so the grid gives it up as soon
    // as the island is no longer expanded. The connection ends with the page.
    connect(vm, &IslandViewModel::presentationPhaseChanged, page,
            [this, page] { page->setAcceptsKeyboard(pageAcceptsKeyboard()); });
    return page;
}
