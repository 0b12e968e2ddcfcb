/*
 * Builds the settings window's content and keeps it in step with the model. A sidebar click only
 * sets the model's selected page; the model's change signal then moves the sidebar selection and
 * calls showPage(), so page changes from other sources take the same path. buildPage() prefers a
 * factory from the process-wide registry, then a built-in page, then an empty one. The feedback
 * sheet likewise follows a flag in the model, which updateFeedbackSheet() compares with what is
 * open. The settings and model are held by reference and must outlive the view.
 */
#include "settingswindow/SettingsRootView.h"
#include "settingswindow/home/HomeSideIconsCard.h"
#include "settingswindow/music/MusicLyricsDisplaySection.h"
#include "settingswindow/music/MusicPlayerSources.h"
#include "settingswindow/preview/SettingsIslandPreviewCard.h"
#include "settingswindow/preview/SettingsPreviewSamples.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutsSettingsView.h"
#include "launcher/quickapps/QuickAppsSettingsView.h"
#include "core/settings/IslandSettings.h"
#include "kit/AppColor.h"
#include "platform/ScreenDescription.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/SettingsSidebar.h"
#include "settingswindow/general/GeneralSettingsView.h"
#include "settingswindow/about/AboutView.h"
#include "settingswindow/about/FeedbackMailSheet.h"
#include "foundation/BuildFacts.h"
#include "todo/page/TodoPageView.h"
#include "foundation/UserDefaults.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "notifications/page/NotificationSettingsView.h"


namespace {

// The arrays are indexed by the enum's numeric value and operator[] does not check bounds, so each
// SettingsPage value must stay below 10 and each SettingsHomeSlot value below 5. Adding an
// enumerator means growing the array with it.
struct Registry {
    std::array<SettingsRootView::PageFactory, 10> pages;
    std::array<SettingsRootView::SlotFactory, 5> slotFactories;
    SettingsRootView::SheetFactory feedbackSheet;
};

// A function-local static is constructed on first use, so a factory can be registered even during
// static initialisation elsewhere.
Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void SettingsRootView::setPageFactory(SettingsPage page, PageFactory factory)
{
    registry().pages[std::size_t(page)] = std::move(factory);
}

// Tells about registered factories only: a page that is built in, such as `general`, gives false
// until a factory is set for it.
bool SettingsRootView::hasPageFactory(SettingsPage page)
{
    return bool(registry().pages[std::size_t(page)]);
}

void SettingsRootView::setSlotFactory(SettingsHomeSlot slot, SlotFactory factory)
{
    registry().slotFactories[std::size_t(slot)] = std::move(factory);
}

void SettingsRootView::setFeedbackSheetFactory(SheetFactory factory)
{
    registry().feedbackSheet = std::move(factory);
}

QString SettingsRootView::supportEmail()
{
    return BuildFacts::supportEmail();
}

SettingsRootView::SettingsRootView(IslandSettings &settings, SettingsEditorModel &model,
                                   PlaybackProvider *playbackProvider, LyricsProvider *lyricsProvider,
                                   ScreenSource &screens, std::function<void()> onToggleWindowMaximize,
                                   SettingsWindowServices services, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_model(model), m_playbackProvider(playbackProvider),
      m_lyricsProvider(lyricsProvider), m_screens(screens), m_services(services),
      m_onToggleWindowMaximize(std::move(onToggleWindowMaximize))
{
    // The environment is filled before the sidebar and the first page are created, so the font
    // preference and layout tier are already in place for them.
    KitEnvironment &environment = KitEnvironment::of(this);
    environment.setFontPreference(settings.general().fontPreference());
    // Takes the member, because the constructor parameter was already moved from in the
    // initialiser list.
    SettingsEnvironment::setToggleMaximize(environment, m_onToggleWindowMaximize);
    SettingsEnvironment::setLockedLayoutTier(environment, model.lockedLayoutTier());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SettingsSidebar(model.selectedSettingsPage(), this);
    row->addWidget(m_sidebar);
    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    row->addWidget(m_content, 1);
    // `m_content` was created later and would otherwise be stacked above the sidebar wherever the
    // two overlap.
    m_sidebar->raise();

    connect(m_sidebar, &SettingsSidebar::pageSelected, &m_model, &SettingsEditorModel::setSelectedSettingsPage);
    connect(&m_model, &SettingsEditorModel::selectedSettingsPageChanged, this, [this](SettingsPage page) {
        // Needed for changes that did not start in the sidebar, such as a navigation trigger.
        m_sidebar->setSelection(page);
        // Runs before showPage(), so the new page is built after the model has taken in outside
        // changes.
        m_model.syncExternalSettingsChanges();
        showPage(page);
    });
    connect(&m_settings.home(), &HomeSettings::showTodoModuleChanged, this,
            [this] { m_model.syncExternalSettingsChanges(); });
    connect(&m_model, &SettingsEditorModel::lockedLayoutTierChanged, this, [this] {
        SettingsEnvironment::setLockedLayoutTier(KitEnvironment::of(this), m_model.lockedLayoutTier());
    });
    connect(&m_settings.general(), &GeneralSettings::fontPreferenceChanged, this,
            [this](AppFontPreference preference) { KitEnvironment::of(this).setFontPreference(preference); });
    // The three triggers share one handler, which reads the flags itself, so it does not matter
    // which signal arrived.
    connect(&m_settings.home(), &HomeSettings::quickAppsSettingsTriggerChanged, this,
            &SettingsRootView::consumeNavigationTriggers);
    connect(&m_settings.home(), &HomeSettings::shortcutsSettingsTriggerChanged, this,
            &SettingsRootView::consumeNavigationTriggers);
    connect(&m_settings.home(), &HomeSettings::clipboardSettingsTriggerChanged, this,
            &SettingsRootView::consumeNavigationTriggers);
    connect(&m_model, &SettingsEditorModel::showFeedbackSheetChanged, this, &SettingsRootView::updateFeedbackSheet);

    // The model's initial page causes no change signal, so the first page is shown directly.
    showPage(model.selectedSettingsPage());
}

// The sheet is deleted while the members still exist, because its destroyed() handler uses m_model
// and may lower the flag there. The other children are destroyed by the QWidget base destructor,
// when this class's members are gone, so their connections to the view are cut first.
SettingsRootView::~SettingsRootView()
{
    if (m_feedbackSheet)
        delete m_feedbackSheet.data();
    // Children destroyed after this body must not reach it.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
}

// The context holds references, the view itself among them, so a factory's widget must not use it
// after the view is destroyed.
SettingsPageContext SettingsRootView::context()
{
    return {m_settings, m_model, m_playbackProvider, m_lyricsProvider, *this};
}

// Catches up on what happened while the view was hidden: triggers raised before it existed, and a
// feedback request, for which updateFeedbackSheet() opens nothing until the view is visible.
void SettingsRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    consumeNavigationTriggers();
    updateFeedbackSheet();
}

void SettingsRootView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColor::pageBackground().resolve(this));
}

// The flags are checked in a fixed order and each raised one changes the page at once, so the last
// one checked wins: with quick apps and clipboard both raised, the window ends on clipboard. Each
// flag is lowered after use, so a nested call through its change signal does not act on it again.
void SettingsRootView::consumeNavigationTriggers()
{
    if (m_settings.home().quickAppsSettingsTrigger()) {
        m_model.setSelectedSettingsPage(SettingsPage::quickApps);
        m_settings.home().setQuickAppsSettingsTrigger(false);
    }
    if (m_settings.home().shortcutsSettingsTrigger()) {
        m_model.setSelectedSettingsPage(SettingsPage::shortcuts);
        m_settings.home().setShortcutsSettingsTrigger(false);
    }
    if (m_settings.home().clipboardSettingsTrigger()) {
        m_model.setSelectedSettingsPage(SettingsPage::clipboard);
        m_settings.home().setClipboardSettingsTrigger(false);
    }
}

// Selecting the page already on show does nothing, which keeps that widget and its state. If the
// widget was destroyed from outside, the QPointer is null and the page is built again.
void SettingsRootView::showPage(SettingsPage page)
{
    if (m_page && m_pageKind == page)
        return;
    if (m_page) {
        // The old page may be the sender of this change (a button on it):
        // it goes once the event that led here is over.
        QWidget *old = m_page;
        m_content->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_pageKind = page;
    m_page = buildPage(page);
    m_page->setParent(m_content);
    m_content->layout()->addWidget(m_page);
    // setParent() leaves a widget hidden, and one added to an already visible parent is not shown
    // by itself.
    m_page->show();
}

// Returns a widget without a parent; showPage() places it under m_content, which then owns it.
QWidget *SettingsRootView::buildPage(SettingsPage page)
{
    if (const PageFactory &factory = registry().pages[std::size_t(page)]) {
        // A factory may return null to decline, and the built-in page is used instead.
        if (QWidget *widget = factory(context()))
            return widget;
    }
    switch (page) {
    case SettingsPage::home: return buildHomePage();
    case SettingsPage::music: return buildMusicPage();
    case SettingsPage::general: return new GeneralSettingsView(m_settings, m_screens);
    case SettingsPage::about: {
        // The callback is handed to another widget, so it checks that the view still exists before
        // touching the model.
        QPointer<SettingsRootView> self(this);
        return new AboutView(
            [self] {
                if (self)
                    self->m_model.setShowFeedbackSheet(true);
            },
            nullptr, nullptr, m_services.urls, m_services.banners);
    }
    case SettingsPage::shortcuts: {
        if (!m_services.shortcuts)
            return buildEmptyPage(page);
        auto *view = new ShortcutsSettingsView(*m_services.shortcuts);
        view->model().setFolderOpener(m_services.urls);
        return view;
    }
    case SettingsPage::quickApps:
        return m_services.quickApps ? new QuickAppsSettingsView(m_settings, *m_services.quickApps,
                                                                      m_services.applications)
                                    : buildEmptyPage(page);
    case SettingsPage::todo:
        return m_services.reminders ? new TodoPageView(m_settings, *m_services.reminders) : buildEmptyPage(page);
    case SettingsPage::notifications:
        if (!m_services.notificationSettings)
            return buildEmptyPage(page);
        return new NotificationSettingsView(*m_services.notificationSettings, UserDefaults::standard());
    // Covers pages with no built-in widget, such as `clipboard` and `finderMenu`, which need a
    // registered factory to show more than the empty state.
    default: return buildEmptyPage(page);
    }
}

QWidget *SettingsRootView::buildEmptyPage(SettingsPage page)
{
    const QString title = SettingsPages::title(page);
    auto *header = new PageHeaderView(title, std::nullopt, SettingsPages::sidebarIcon(page),
                                      SettingsPages::badgeColor(page));
    auto *scaffold = new SettingsPageScaffold(SettingsPageScaffold::standardVerticalPadding,
                                              SettingsPageScaffold::standardSectionSpacing,
                                              SettingsPageScaffold::standardContentTopPadding, 780, header);
    scaffold->setObjectName(QStringLiteral("emptySettingsPage"));
    scaffold->addSection(new EmptyStateView(SettingsPages::sidebarIcon(page), title,
                                            QStringLiteral("这一页的设置还没有在此版本中提供。")));
    return scaffold;
}

// Differs from buildPage() in one point: a registered factory's result is final. If it returns
// null, the slot stays empty and the built-in component is not tried, so registering such a
// factory is a way to remove a default.
QWidget *SettingsRootView::buildSlot(SettingsHomeSlot slot)
{
    if (const SlotFactory &factory = registry().slotFactories[std::size_t(slot)])
        return factory(context());
    if (slot == SettingsHomeSlot::widgetsSection)
        return buildWidgetsSection();
    if (slot == SettingsHomeSlot::sideIconsCard)
        return new HomeResponsiveSideIconsCard(m_settings, m_model, SettingsPreviewSamples::sideStatusContext());
    if (slot == SettingsHomeSlot::lyricsDisplay)
        return new MusicLyricsDisplayCard(m_settings, m_model, m_services.trayHost);
    if (slot == SettingsHomeSlot::playerSources)
        return new MusicSourcesSectionView(m_model, m_playbackProvider);
    if (slot == SettingsHomeSlot::previewCard)
        return new SettingsIslandPreviewCard(m_settings, m_model, SettingsPreviewSamples::sideStatusContext());
    return nullptr;
}

// Safe to call repeatedly, as it acts only on a difference. Flag up, view visible and no sheet:
// one is opened. Flag down and a sheet open: it is closed. Flag up while the view is hidden: an
// existing sheet is left alone, and a new one waits for showEvent().
void SettingsRootView::updateFeedbackSheet()
{
    const bool wanted = m_model.showFeedbackSheet() && isVisible();
    if (!wanted) {
        if (m_feedbackSheet && !m_model.showFeedbackSheet()) {
            QWidget *sheet = m_feedbackSheet;
            // Cleared before close(), so that code run by the closing sheet finds none registered
            // and cannot start closing it again.
            m_feedbackSheet = nullptr;
            sheet->close();
            // Removes the sheet even if it ignores the close request; a second deferred delete on
            // the same object is harmless.
            sheet->deleteLater();
        }
        return;
    }
    if (m_feedbackSheet)
        return;
    QPointer<SettingsRootView> self(this);
    // Closing goes through the model: lowering the flag signals back into updateFeedbackSheet(),
    // which takes the sheet down.
    auto onClose = [self] {
        if (self)
            self->m_model.setShowFeedbackSheet(false);
    };
    QWidget *sheet = registry().feedbackSheet
                         ? registry().feedbackSheet(context(), onClose)
                         : new FeedbackMailSheet(onClose, supportEmail(), nullptr, nullptr, m_services.urls);
    if (!sheet)
        return;
    m_feedbackSheet = sheet;
    // Qt::Dialog keeps the sheet a window of its own although the view is its parent.
    sheet->setParent(this, Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Closed by the window manager: the model follows.
    connect(sheet, &QObject::destroyed, this, [this] {
        if (m_model.showFeedbackSheet())
            m_model.setShowFeedbackSheet(false);
    });
    sheet->show();
}
