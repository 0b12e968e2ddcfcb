/*
 * Builds the home tab: a row of module cards, and a card that replaces the row when no module is
 * visible. The row calls back into makeContent for a slot's content; the make functions create a
 * card, give it the present state and connect the signals that keep it current. Returning null
 * leaves the slot empty. Content can be made while the row is still being constructed, so m_row
 * may be null in these functions and the constructor catches up afterwards. Launching an app from
 * a card collapses the island, and a failed launch becomes a standalone alert.
 */
#include "island/views/HomeModulePage.h"

#include "island/geometry/IslandShellLayout.h"
#include "island/model/IslandViewModel.h"
#include "island/views/DeviceInfoModuleContent.h"
#include "island/views/EmptyModulesView.h"
#include "island/views/ExpandedIslandLayout.h"
#include "island/views/ExpandedIslandState.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/ImageCardLoader.h"
#include "island/views/ImageCardModuleContent.h"
#include "island/views/IslandRootViewState.h"
#include "island/views/MediaModuleController.h"
#include "island/views/ModuleDragController.h"
#include "island/views/ModuleRowDragGesture.h"
#include "island/views/ModuleCardSlot.h"
#include "island/views/ModuleRowView.h"
#include "island/views/TodoCardFeed.h"
#include "island/views/WeatherModuleContent.h"
#include "camera/MirrorCardView.h"
#include "core/settings/IslandSettings.h"
#include "nowplaying/MusicLyricsPlaybackCard.h"
#include "nowplaying/PlaybackProvider.h"
#include "foundation/UserDefaults.h"
#include "launcher/quickapps/QuickAppsCardView.h"
#include "launcher/quickapps/QuickAppsStore.h"
#include "platform/DesktopEntryIndex.h"
#include "shortcuts/ShortcutsCardView.h"
#include "shortcuts/ShortcutsStore.h"

#include <QFileInfo>

#include <cmath>

HomeModulePage::HomeModulePage(ExpandedIslandView &island, QWidget *parent)
    : QWidget(parent)
    , m_island(island)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The callback can run before this assignment completes, so content built by it must not count
    // on m_row.
    m_row = new ModuleRowView(island.settings(), island.viewModel(),
                              [this](ModuleCardSlot &slot) { return makeContent(slot); }, this);
    // Over the quick-apps card the wheel turns its pages, not the row.
    m_row->setWheelPassThrough([this](const QPointF &global) {
        // The pointer turns null when the card is deleted, and the wheel then belongs to the row
        // everywhere.
        return m_quickAppsCard && m_quickAppsCard->isEventInsideCard(global);
    });
    ExpandedIslandState *state = &island.state();
    // The lambda captures only the state, which is also its context object, so it never reaches
    // into a page that is being destroyed.
    connect(m_row, &ModuleRowView::viewportChanged, state,
            [state](const ModuleRowLayout::Viewport &viewport) { state->setVisibleModules(viewport.modules); });
    // The signal reports later changes only; the viewport the row already has is handed over by
    // hand.
    state->setVisibleModules(m_row->viewport().modules);
    // A media card made during the row's construction could not pass its snapshot to m_row, so the
    // row receives it here.
    if (m_mediaController)
        m_row->setPlayback(m_mediaController->currentSnapshot());
    // Pressing a card briefly and dragging it reorders the row.
    m_dragGesture = new ModuleRowDragGesture(*m_row, island.root().moduleDragController(), island.settings(), island.viewModel(),
                             [this] { return m_mediaController && m_mediaController->isScrubbing(); }, this);
    // Every module off: an inviting card stands in for the row.
    IslandRootViewState *root = &island.root();
    m_emptyView = new EmptyModulesView(island.settings(), island.viewModel(), [root] {
        // Looked up at the moment of the click, so a handler installed after this page was built
        // still works.
        if (root->onOpenSettings)
            root->onOpenSettings();
    }, this);
    // The row's height follows the island's height setting.
    connect(&island.settings(), &IslandSettings::changed, this, &HomeModulePage::layoutRow);
    // Runs once both views exist, so that the choice between row and empty card is made before the
    // first resize.
    layoutRow();
}

void HomeModulePage::setContentRevealProgress(double progress)
{
    // Both views get the progress, shown or not, so that a switch between them in mid-reveal
    // continues at the right value.
    m_row->setContentRevealProgress(progress);
    m_emptyView->setContentRevealProgress(progress);
}

HomeModulePage::~HomeModulePage()
{
    // The gesture goes first: it ends a running drag while the row still exists.
    delete m_dragGesture;
}

void HomeModulePage::resizeEvent(QResizeEvent *)
{
    layoutRow();
}

void HomeModulePage::layoutRow()
{
    const double padding = ExpandedIslandLayout::homePageHorizontalPadding;
    // A page 400 wide with a padding of 24 leaves 352 for the row. The lower bound of 0 covers a
    // page narrower than its two paddings, and heights are rounded up so that a fraction is not
    // cut off.
    const int rowWidth = std::max(0, int(std::round(width() - 2 * padding)));
    m_row->setGeometry(QRect(int(padding), 0, rowWidth, int(std::ceil(m_row->rowHeight()))));
    // A layout can come before the constructor has made the empty card; the row alone is placed
    // then.
    if (!m_emptyView)
        return;
    const bool empty = IslandShellLayout::visibleModules(m_island.settings()).isEmpty();
    m_emptyView->setGeometry(QRect(int(padding), 0, rowWidth, int(std::ceil(m_emptyView->preferredHeight()))));
    // Exactly one of the two is visible, chosen afresh on each settings change, so switching the
    // last module off or the first one on swaps them.
    m_emptyView->setVisible(empty);
    m_row->setVisible(!empty);
}

QWidget *HomeModulePage::makeContent(ModuleCardSlot &slot)
{
    switch (slot.module()) {
    case IslandPanelModule::weather:
        return makeWeatherContent(slot);
    case IslandPanelModule::media:
        return makeMediaContent(slot);
    case IslandPanelModule::mirror:
        return makeMirrorContent(slot);
    case IslandPanelModule::quickApps:
        return makeQuickAppsContent();
    case IslandPanelModule::deviceInfo: {
        auto *content = new DeviceInfoModuleContent;
        DeviceInfoProvider &provider = m_island.root().deviceInfoProvider();
        // Current snapshot first, then the connection for later ones. With the content as
        // receiver, the connection ends when the card is deleted.
        content->setSnapshot(provider.snapshot());
        connect(&provider, &DeviceInfoProvider::snapshotChanged, content, &DeviceInfoModuleContent::setSnapshot);
        return content;
    }
    case IslandPanelModule::imageCard:
        return makeImageCardContent();
    case IslandPanelModule::todo:
        return m_island.todoFeed().makeCard();
    case IslandPanelModule::shortcuts: {
        ShortcutsStore *store = m_island.root().pageServices().shortcuts;
        // Without a store there is nothing to show, and null keeps the slot empty.
        return store ? new ShortcutsCardView(*store, m_island.settings(), UserDefaults::standard()) : nullptr;
    }
    default:
        // Cards of features still to come keep their empty slot.
        return nullptr;
    }
}

QWidget *HomeModulePage::makeWeatherContent(ModuleCardSlot &slot)
{
    auto *content = new WeatherModuleContent;
    WeatherProvider &provider = m_island.root().weatherProvider();
    content->setWeather(provider.snapshot());
    connect(&provider, &WeatherProvider::snapshotChanged, content, &WeatherModuleContent::setWeather);
    ExpandedIslandState *state = &m_island.state();
    ModuleCardSlot *slotPointer = &slot;
    // The animation needs both the card in the row's view and an active runtime. Each condition
    // has its own signal, and the direct call below sets the initial state.
    auto follow = [content, state, slotPointer] {
        content->setAnimating(slotPointer->isInViewport() && state->runtimeIsActive());
    };
    connect(&slot, &ModuleCardSlot::inViewportChanged, content, follow);
    connect(state, &ExpandedIslandState::runtimeActiveChanged, content, follow);
    follow();
    return content;
}

QWidget *HomeModulePage::makeImageCardContent()
{
    // The loader lives with the card: removing the card ends its slideshow.
    auto *content = new ImageCardModuleContent;
    IslandViewModel *vm = &m_island.viewModel();
    auto *loader = new ImageCardLoader(m_island.state(), m_island.settings(), *vm, ImageCardLoader::Offload::system(),
                                       content);
    // Connected before the load below, so that no picture can be announced without a listener.
    connect(loader, &ImageCardLoader::imageChanged, content, &ImageCardModuleContent::setImage);
    auto followMotion = [content, vm] { content->setReduceMotion(vm->reduceMotionEnabled()); };
    connect(vm, &IslandViewModel::reduceMotionEnabledChanged, content, followMotion);
    followMotion();
    // A card added while the island is already shown starts its own load; otherwise the loader
    // waits for the state's load request.
    if (m_island.state().isShown())
        loader->loadIfNeeded();
    return content;
}

QWidget *HomeModulePage::makeMirrorContent(ModuleCardSlot &slot)
{
    const IslandPageServices &pages = m_island.root().pageServices();
    // mirrorCamera is a callable that supplies the camera services; when it is unset the slot
    // stays empty.
    if (!pages.mirrorCamera)
        return nullptr;
    // Active: content ready, runtime active and the card in the row's view.
    // The slot owns the card; when the row drops it the camera goes off.
    ExpandedIslandState *state = &m_island.state();
    ModuleCardSlot *slotPointer = &slot;
    // Evaluated anew on each call. It captures the state and slot by pointer and is itself copied
    // into the follow lambda, which outlives this function.
    auto isActive = [state, slotPointer] {
        return state->isContentReady() && state->runtimeIsActive() && slotPointer->isInViewport();
    };
    MirrorCameraController::Services services = pages.mirrorCamera();
    services.alerts = pages.alerts;
    // The card learns its first active state from the constructor, so no extra follow call is
    // needed here.
    auto *card = new MirrorCardView(isActive(), std::move(services));
    auto follow = [card, isActive] { card->setActive(isActive()); };
    // One connection for each condition in isActive. Without one of them, the camera would miss a
    // change in that condition alone, for instance staying on after the card has scrolled out of
    // view.
    connect(&slot, &ModuleCardSlot::inViewportChanged, card, follow);
    connect(state, &ExpandedIslandState::runtimeActiveChanged, card, follow);
    connect(state, &ExpandedIslandState::contentReadyChanged, card, follow);
    return card;
}

QWidget *HomeModulePage::makeMediaContent(ModuleCardSlot &slot)
{
    IslandViewModel &vm = m_island.viewModel();
    IslandSettings &settings = m_island.settings();
    auto *card = new MusicLyricsPlaybackCard(m_island.root().pageServices().applications);
    auto *controller = new MediaModuleController(MediaModuleController::Commands::of(vm.playbackProvider()),
                                                 &MediaLyricsFeed::of(vm.lyricsProvider()), card);
    controller->follow(vm.playbackProvider());
    // Held weakly: it reads null once the controller is deleted, which is why the constructor and
    // the drag gesture's scrubbing test check it first.
    m_mediaController = controller;

    ModuleCardSlot *slotPointer = &slot;
    // Pushes everything the card shows in one go, whether the controller or a setting changed, so
    // the card never mixes old and new values.
    auto sync = [this, card, controller, &settings] {
        const PlaybackSnapshot &s = controller->currentSnapshot();
        card->setPlayback(s);
        card->setDiagnosticText(controller->diagnosticText());
        card->setLyricText(controller->currentMediaLyricText(s));
        card->setProgress(controller->progress());
        // The card gets 10 less than the row's height: a row of 120 leaves it 110.
        card->setAvailableHeight(ModuleRowLayout::rowHeight(settings) - 10);
        card->setShowsTrackName(settings.music().showMusicTrackName());
        card->setShowsLyrics(settings.music().showMusicLyrics());
        card->setToolTip(controller->tooltip());
        if (m_row) // the row is still being built when the card is made
            m_row->setPlayback(s);
    };
    connect(controller, &MediaModuleController::changed, card, sync);
    connect(&settings, &IslandSettings::changed, card, sync);
    sync();

    // The content shows only while the card is in view (its text animates then).
    auto followViewport = [card, slotPointer] {
        card->setAnimatesText(slotPointer->isInViewport());
        card->setVisible(slotPointer->isInViewport());
    };
    connect(&slot, &ModuleCardSlot::inViewportChanged, card, followViewport);
    followViewport();

    // The way back: the card's scrubbing and buttons go to the controller, and its changed signal
    // runs sync to refresh the card.
    connect(card, &MusicLyricsPlaybackCard::scrubStarted, controller, &MediaModuleController::scrubStarted);
    connect(card, &MusicLyricsPlaybackCard::scrubChanged, controller, &MediaModuleController::scrubChanged);
    connect(card, &MusicLyricsPlaybackCard::scrubEnded, controller, &MediaModuleController::finishPlaybackScrub);
    connect(card, &MusicLyricsPlaybackCard::previousRequested, controller, &MediaModuleController::previous);
    connect(card, &MusicLyricsPlaybackCard::togglePlaybackRequested, controller, &MediaModuleController::togglePlayback);
    connect(card, &MusicLyricsPlaybackCard::nextRequested, controller, &MediaModuleController::next);
    // The lambdas outlive this call, so they copy a pointer to the view model.
    IslandViewModel *vmPointer = &vm;
    connect(card, &MusicLyricsPlaybackCard::launchedMusicApp, this, [vmPointer] { vmPointer->collapse(); });
    connect(card, &MusicLyricsPlaybackCard::missingMusicApp, this, [vmPointer](const QString &name) {
        vmPointer->relay().presentStandaloneAlert(QStringLiteral("当前应用不存在"),
                                          QStringLiteral("未在当前系统中找到 ") + name + QStringLiteral("。"),
                                          QStringLiteral("知道了"));
    });
    return card;
}

QString HomeModulePage::unavailableAppMessage(const QString &name)
{
    return u'"' + name + u'"' + QString::fromUtf8(" 已被移动或删除，请在设置中重新选择或移除。");
}

// Looks for the most specific reason: first a command line that cannot be used, then a missing
// program, and else the general message.
std::pair<QString, QString> HomeModulePage::unavailableAppAlert(const QuickAppItem &item)
{
    const QString quoted = u'"' + item.name + u'"';
    // The file is checked at the time of the alert. A missing or unreadable entry gives no value
    // and falls through to the general message.
    const std::optional<DesktopEntry> entry =
        QFileInfo::exists(item.applicationPath) ? DesktopEntryIndex::readEntry(item.applicationPath) : std::nullopt;
    // Entries activated over D-Bus need no usable Exec line, so its state would not explain the
    // failure.
    if (entry && !entry->dbusActivatable) {
        const auto words = DesktopEntryFile::splitExec(entry->exec);
        // A TryExec value names the program by itself, so a bad Exec line counts here only when
        // TryExec is empty. This also guarantees that words has a first element where it is read
        // below.
        if (entry->tryExec.isEmpty() && (!words || words->isEmpty()))
            return {QString::fromUtf8("应用无法启动"),
                    quoted + QString::fromUtf8(" 的启动命令无法识别，请在设置中重新选择或移除。")};
        if (DesktopEntryIndex::entryProgram(*entry).isEmpty()) {
            // TryExec is named if present, else the first word of the command: "foo --new" is
            // reported as foo.
            const QString program = entry->tryExec.isEmpty() ? words->first() : entry->tryExec;
            return {QString::fromUtf8("应用不可用"), quoted + QString::fromUtf8(" 的程序 ") + program
                                                       + QString::fromUtf8(" 未安装或已被删除，请重新安装或在设置中移除。")};
        }
    }
    return {QString::fromUtf8("应用不可用"), unavailableAppMessage(item.name)};
}

QWidget *HomeModulePage::makeQuickAppsContent()
{
    QuickAppsStore *store = m_island.root().pageServices().quickApps;
    if (!store)
        return nullptr;
    QuickAppsCardView::Hooks hooks;
    IslandViewModel *vm = &m_island.viewModel();
    hooks.onLaunchApp = [vm] { vm->collapse(); };
    hooks.onUnavailableApp = [vm](const QuickAppItem &item) {
        // Worked out when the launch fails, so the alert describes the application as it is on
        // disk at that moment.
        const auto [title, message] = unavailableAppAlert(item);
        vm->relay().presentStandaloneAlert(title, message, QString::fromUtf8("知道了"));
    };
    hooks.opener = m_island.root().pageServices().applications;
    auto *card = new QuickAppsCardView(*store, m_island.settings(), hooks);
    // Pages turn only while the card is in view and no card is being
    // dragged: a drag's wheel notches stay with the row, which swallows them.
    ModuleDragController *drag = &m_island.root().moduleDragController();
    QPointer<ModuleRowView> row(m_row);
    card->setAcceptsPagingEvents([drag, row] {
        if (drag->isDragging())
            return false;
        const ModuleCardSlot *slot = row ? row->slot(IslandPanelModule::quickApps) : nullptr;
        return !slot || slot->isInViewport();
    });
    // Remembered for the wheel test that the constructor installed on the row.
    m_quickAppsCard = card;
    return card;
}
