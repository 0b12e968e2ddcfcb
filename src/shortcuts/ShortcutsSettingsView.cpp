/*
 * Builds the settings page for the user's shortcuts and keeps it in step with its view model.
 * Presses and edits go to the model; its change signals come back and redraw the slots, the list,
 * the status line or the refresh button. Slot and list cards are thrown away and made anew on a
 * redraw, so pointers to them last only until the next one, while a change of width tier just
 * moves the existing cards. Showing the page starts a refresh, and hiding or destroying it cancels
 * the model's work.
 */
#include "shortcuts/ShortcutsSettingsView.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "foundation/AnimatedValue.h"
#include "kit/ActivitySpinner.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppMotion.h"
#include "kit/SymbolView.h"
#include "kit/Theme.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsCardGrid.h"
#include "kit/settings/SettingsFilterField.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"
#include "shortcuts/ShortcutItemViews.h"
#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutSlotViews.h"
#include "shortcuts/ShortcutsStore.h"

namespace {
// Empties the layout. takeAt(0) hands over each item, which must then be deleted here, and returns
// null once none is left; deleting an item leaves its widget alone, so the widget is dealt with
// separately. Spacers have no widget.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deleted later: the row may be the sender of the click that
            // changed the list.
            widget->hide();
            // Hidden first, because a widget waiting for deleteLater would otherwise stay visible
            // beside its replacement until control returns to the event loop.
            widget->deleteLater();
        }
        delete item;
    }
}

// The row shown while a first listing is being read. It is made without a parent; the layout it is
// added to in `rebuildList` gives it one, and with that an owner. A stretch on either side keeps
// the spinner and text centred.
QWidget *loadingRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("shortcutsLoading"));
    row->setMinimumHeight(120);
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto *spinner = new ActivitySpinner;
    spinner->setColor(AppColor::textSecondary().resolved());
    spinner->setRunning(true);
    layout->addWidget(spinner);
    layout->addWidget(new KitTextLabel(QStringLiteral("正在读取快捷指令文件夹…"),
                                       {12, QFont::Normal, true},
                                       AppColor::textSecondary()));
    layout->addStretch(1);
    return row;
}
} // namespace

// Builds the three sections from top to bottom, then connects the model, then draws the first
// state by hand. That order matters: the rebuild methods use nearly every widget member, so no
// model signal may be wired to them before those exist, and `m_columns` must be set before the
// first `rebuildList` lays out cards by it.
ShortcutsSettingsView::ShortcutsSettingsView(ShortcutsStore &store, UserDefaults *defaults, QWidget *parent)
    : QWidget(parent)
    , m_model(new ShortcutSettingsViewModel(store, defaults, this))
{
    setObjectName(QStringLiteral("shortcutsSettingsPage"));
    auto *actions = new QWidget;
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    auto *folder = new AppButton(AppButtonRole::quiet, QStringLiteral("快捷指令文件夹"));
    folder->setSymbol(QStringLiteral("arrow.up.forward.app"), 11.5);
    folder->setSpacing(4);
    connect(folder, &AppButton::clicked, m_model, &ShortcutSettingsViewModel::openShortcutsApp);
    m_refresh = new AppButton(AppButtonRole::secondary);
    m_refresh->setSymbol(QStringLiteral("arrow.clockwise"), 11.5);
    m_refresh->setStableTitle(QStringLiteral("刷新"), QStringLiteral("刷新中"));
    connect(m_refresh, &AppButton::clicked, m_model, &ShortcutSettingsViewModel::refresh);
    actionsLayout->addWidget(folder);
    actionsLayout->addWidget(m_refresh);

    auto *header = new PageHeaderView(QStringLiteral("指令"), QStringLiteral("把快捷指令文件夹中的常用指令固定到灵动岛。"),
                                      QStringLiteral("bolt.fill"), DynamicColor(AppColor::shortcutsTeal()),
                                      actions);
    m_scaffold = new SettingsPageScaffold(16, 20, 20, 860, header);
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_scaffold);

    // The island slots: capacity header, divider, the two slot cards.
    auto *pinned = new SettingsSectionCard(QStringLiteral("灵动岛席位"), std::nullopt, std::nullopt);
    auto *capacityRow = new QWidget;
    // The 18 is the row's two vertical margins of 9, so the content gets at least 26 of the 44
    // pixels.
    capacityRow->setMinimumHeight(26 + 18);
    auto *capacityLayout = new QHBoxLayout(capacityRow);
    capacityLayout->setContentsMargins(14, 9, 14, 9);
    capacityLayout->setSpacing(8);
    // The row title style: 13.5, medium.
    m_capacity = new KitTextLabel({}, {13.5, QFont::Medium, true}, AppColor::textPrimary());
    m_capacity->setMonospacedDigits(true);
    m_capacityBadge = new SettingsStatusBadge({}, {}, SettingsStatusTone::neutral);
    m_swap = new AppButton(AppButtonRole::quiet, QStringLiteral("交换顺序"));
    m_swap->setSymbol(QStringLiteral("arrow.left.arrow.right"), 10);
    m_swap->setSpacing(4);
    // Keeps its place while hidden: it shows only with both slots filled.
    QSizePolicy swapPolicy = m_swap->sizePolicy();
    swapPolicy.setRetainSizeWhenHidden(true);
    m_swap->setSizePolicy(swapPolicy);
    connect(m_swap, &AppButton::clicked, m_model, &ShortcutSettingsViewModel::swapPinnedSlots);
    capacityLayout->addWidget(m_capacity);
    capacityLayout->addWidget(m_capacityBadge);
    capacityLayout->addStretch(1);
    capacityLayout->addSpacing(8);
    capacityLayout->addWidget(m_swap);
    pinned->addRow(capacityRow);
    pinned->addRow(new InsetDivider);
    m_slots = new QWidget;
    m_slotsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_slots);
    m_slotsLayout->setContentsMargins(14, 12, 14, 12);
    m_slotsLayout->setSpacing(8);
    pinned->addRow(m_slots);
    // The slot cards themselves are not made here; `rebuildSlots` fills `m_slotsLayout` at the end
    // of the constructor and on later changes.
    m_scaffold->addSection(pinned);

    // The list: filter toolbar, divider, then a state or the grid of cards.
    auto *available = new SettingsSectionCard(QStringLiteral("可用快捷指令"), std::nullopt, std::nullopt);
    auto *toolbar = new QWidget;
    auto *toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(14, 10, 14, 8);
    toolbarLayout->setSpacing(8);
    m_search = new SettingsFilterField(QStringLiteral("筛选快捷指令"));
    m_search->setObjectName(QStringLiteral("shortcutsFilterField"));
    connect(m_search, &SettingsFilterField::textEdited, m_model, &ShortcutSettingsViewModel::setSearchQuery);
    // The control handles its choices as QVariant, so the typed filter is unpacked with
    // value<ShortcutListFilter>() below, and packed again in `rebuildList`. The function passed
    // last gives each choice its label.
    m_filter = PillSegmentedControl::create<ShortcutListFilter>(
        {ShortcutListFilter::all, ShortcutListFilter::pinned}, m_model->filter(), [](const ShortcutListFilter &filter) {
            return filter == ShortcutListFilter::all ? QStringLiteral("全部") : QStringLiteral("已固定");
        });
    // A fixed size leaves all spare width of the toolbar to the search field, which has the
    // stretch.
    m_filter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_filter, &PillSegmentedControl::selectionWritten, m_model,
            [this](const QVariant &value) { m_model->setFilter(value.value<ShortcutListFilter>()); });
    toolbarLayout->addWidget(m_search, 1);
    toolbarLayout->addWidget(m_filter);
    available->addRow(toolbar);
    available->addRow(new InsetDivider);
    auto *listBody = new QWidget;
    m_listBody = new QVBoxLayout(listBody);
    m_listBody->setContentsMargins(0, 0, 0, 0);
    m_listBody->setSpacing(0);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("shortcutsGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(14, 12, 14, 12);
    m_gridLayout->setSpacing(10);
    // Without this, spare height would be shared out between the rows and the cards would drift
    // apart.
    m_gridLayout->setAlignment(Qt::AlignTop);
    // The grid stays in this layout for the life of the page and is only hidden; the loading and
    // empty states are added beside it and removed again by `rebuildList`.
    m_listBody->addWidget(m_grid);
    available->addRow(listBody);
    m_scaffold->addSection(available);

    m_statusRow = new QWidget;
    m_statusRow->setObjectName(QStringLiteral("shortcutsStatusRow"));
    auto *statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    statusLayout->setSpacing(6);
    m_statusSymbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, AppColor::positive(), QSize(14, 14));
    m_status = new KitTextLabel({}, {12, QFont::Normal, true},
                                AppColor::textSecondary());
    m_status->setElideMode(Qt::ElideRight);
    statusLayout->addWidget(m_statusSymbol);
    statusLayout->addWidget(m_status, 1);
    // The opacity acts on the whole row, so symbol and text fade together. `setGraphicsEffect`
    // makes the row the owner of the effect. It starts at 0 to match the start value of
    // `m_statusFade`.
    m_statusOpacity = new QGraphicsOpacityEffect(m_statusRow);
    m_statusOpacity->setOpacity(0);
    m_statusRow->setGraphicsEffect(m_statusOpacity);
    m_statusFade = new AnimatedValue(0, this);
    connect(m_statusFade, &AnimatedValue::changed, this, [this](double value) { m_statusOpacity->setOpacity(value); });
    // Hides the row only when a fade has come to rest at 0, so the old message stays readable
    // while it fades out and then gives up its space in the page. A fade in settles at 1 and
    // leaves the row shown.
    connect(m_statusFade, &AnimatedValue::settled, this, [this](double value) {
        if (value <= 0)
            m_statusRow->hide();
    });
    m_statusRow->hide();
    m_scaffold->addSection(m_statusRow);

    connect(m_scaffold, &SettingsPageScaffold::effectiveTierChanged, this, &ShortcutsSettingsView::applyTier);
    // Shortcuts, running state and icons appear both in the slots and on the list cards, so these
    // three signals redraw both. The search text and the filter below touch the list alone.
    connect(m_model, &ShortcutSettingsViewModel::shortcutsChanged, this, [this] { rebuildSlots(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::runningShortcutIDsChanged, this, [this] { rebuildSlots(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::customIconPresetsChanged, this, [this] { rebuildSlots(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::searchQueryChanged, this, &ShortcutsSettingsView::rebuildList);
    connect(m_model, &ShortcutSettingsViewModel::filterChanged, this, &ShortcutsSettingsView::rebuildList);
    // Loading changes the button's title and enabled state, and also decides whether an empty list
    // shows the spinner or the empty-folder text.
    connect(m_model, &ShortcutSettingsViewModel::isLoadingChanged, this, [this] { updateRefreshButton(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::statusChanged, this, &ShortcutsSettingsView::updateStatus);
    // Takes the tier as it stands now; later changes arrive through `applyTier`, which maps it in
    // the same way: compact gives one column and stacked slots, anything else two columns and
    // slots side by side.
    m_columns = m_scaffold->effectiveTier() == SettingsLayoutTier::compact ? 1 : 2;
    m_slotsLayout->setDirection(m_columns == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    rebuildSlots();
    rebuildList();
    updateStatus();
    updateRefreshButton();
}

// Disconnects before cancelling, since cancelling can make the model emit. The child widgets are
// deleted by the base class destructor, after this class's own members are gone, so a late signal
// would otherwise run a handler on a half-destroyed page.
ShortcutsSettingsView::~ShortcutsSettingsView()
{
    // Nothing the model or the children say from here on may reach this
    // page: its widgets are on their way out.
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_scaffold, nullptr, this, nullptr);
    disconnect(m_statusFade, nullptr, this, nullptr);
    m_model->cancelTasks();
}

bool ShortcutsSettingsView::slotsSideBySide() const { return m_slotsLayout->direction() == QBoxLayout::LeftToRight; }

// If hiding cut a load short, the button and list still show the loading state. They are redrawn
// from the model before the new refresh starts.
void ShortcutsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stoppedWhileHidden) {
        m_stoppedWhileHidden = false;
        updateRefreshButton();
        rebuildList();
    }
    m_model->refresh();
}

// Cancels the model's work in either case. Only a load under way needs the silent path, because
// ending it changes the loading state and that signal would rebuild the list.
void ShortcutsSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The page may be hidden because its window is closing and about to be
    // deleted: stop the model's work without rebuilding any widget now
    // (that is, in the middle of Qt hiding this page's children); showing
    // the page again brings the list up to date.
    if (!m_model->isLoading()) {
        m_model->cancelTasks();
        return;
    }
    // Blocks all of the model's signals until this function returns, so listeners other than this
    // page miss them too. `m_stoppedWhileHidden` remembers that a redraw is owed, and `showEvent`
    // pays it.
    const QSignalBlocker quiet(m_model);
    m_model->cancelTasks();
    m_stoppedWhileHidden = true;
}

// Reacts to a new width tier. The slots merely change direction, and the list cards are placed
// again only if the number of columns differs; no card is rebuilt, so the cards keep their state.
void ShortcutsSettingsView::applyTier(SettingsLayoutTier tier)
{
    const int columns = tier == SettingsLayoutTier::compact ? 1 : 2;
    m_slotsLayout->setDirection(columns == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (columns == m_columns)
        return;
    m_columns = columns;
    placeSettingsCardsInColumns(*m_gridLayout, QList<QWidget *>(m_cards.begin(), m_cards.end()), m_fillers, m_columns,
                                QStringLiteral("shortcutsGridFiller"));
}

// Ties the button to the model's loading state: while a listing is read it is disabled, so a
// second press cannot ask for another, and shows its active title.
void ShortcutsSettingsView::updateRefreshButton()
{
    m_refresh->setEnabled(!m_model->isLoading());
    m_refresh->setTitleActive(m_model->isLoading());
}

// Shows or fades out the model's message. When the message goes away, text and symbol are left as
// they are, because they are still seen during the fade; the row is hidden later, when
// `m_statusFade` settles at 0.
void ShortcutsSettingsView::updateStatus()
{
    const auto &message = m_model->statusMessage();
    const Animation fade = AppMotion::unlessReduced(AppMotion::quick(), KitStyle::of(this).reduceMotion);
    if (!message) {
        m_statusFade->set(0, fade);
        return;
    }
    // A red exclamation mark for a failure, else a green check. A failure
    // too long for its line keeps its beginning (which shortcut) and its
    // end (what is missing, where the tool and the shell name it).
    const bool error = m_model->statusIsError();
    m_status->setElideMode(error ? Qt::ElideMiddle : Qt::ElideRight);
    m_status->setText(*message);
    m_statusSymbol->setSymbol(error ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("checkmark.circle.fill"));
    m_statusSymbol->setColor(error ? AppColor::destructive() : AppColor::positive());
    // Shown before the fade starts, since an earlier fade out may have hidden the row.
    m_statusRow->show();
    m_statusFade->set(1, fade);
}

// Redraws the capacity line and makes all slot cards anew. With one shortcut pinned the title
// reads "已固定 1 / 2", the badge offers 1 more and the swap button is hidden; with two the badge
// says the slots are full and the button appears.
void ShortcutsSettingsView::rebuildSlots()
{
    const int pinnedCount = int(m_model->pinnedShortcuts().size());
    // Kept from going below zero: a count of 3 gives 0 free slots, not -1.
    const int free = pinnedCount <= 2 ? 2 - pinnedCount : 0;
    m_capacity->setText(QStringLiteral("已固定 %1 / 2").arg(pinnedCount));
    m_capacityBadge->setTitle(free > 0 ? QStringLiteral("还可固定 %1 个").arg(free) : QStringLiteral("席位已满"));
    m_capacityBadge->setTone(free > 0 ? SettingsStatusTone::neutral : SettingsStatusTone::accent);
    m_swap->setEnabled(pinnedCount >= 2);
    m_swap->setVisible(pinnedCount == 2);
    clearLayout(m_slotsLayout);
    m_slotCards.clear();
    const auto slotItems = m_model->slotItems();
    for (int k = 0; k < slotItems.size(); ++k) {
        ShortcutSlotCard *card = nullptr;
        // An empty slot gets a card that knows only its position and has no callbacks.
        if (const auto &item = slotItems[k]) {
            ShortcutSlotCard::Callbacks callbacks;
            // The callbacks hold the model pointer and a copy of the item, not the card or a
            // reference into `slotItems`. Both may be gone by the time of a click, and the change
            // a click causes replaces the card itself.
            callbacks.onSelectIcon = [model = m_model, item = *item](ShortcutIconPreset chosen) {
                model->setIconPreset(chosen, item);
            };
            callbacks.onRun = [model = m_model, item = *item] { model->run(item); };
            callbacks.onRemove = [model = m_model, item = *item] { model->setPinned(false, item); };
            card = new ShortcutSlotCard(k, *item, m_model->iconPreset(*item),
                                        m_model->runningShortcutIDs().contains(item->id), std::move(callbacks));
        } else {
            card = new ShortcutSlotCard(k);
        }
        // Equal stretch gives the two cards the same share of the width, whatever their content.
        m_slotsLayout->addWidget(card, 1);
        m_slotCards.append(card);
    }
}

// Draws the list from the model. The old cards and state widget go first, then one of four things
// is shown, tested in this order: the loading row, the empty-folder text, the no-match text, or
// the grid. Each of the first three returns early with the grid hidden, so `m_listState` is null
// exactly when the grid is the one shown.
void ShortcutsSettingsView::rebuildList()
{
    // Only a change from elsewhere: the control's own press has already
    // moved the pill (animated), which showing it again would cut short.
    if (m_filter->selection().value<ShortcutListFilter>() != m_model->filter())
        m_filter->setSelection(QVariant::fromValue(m_model->filter()));
    // Brings the field in line when the query was changed elsewhere, as the "显示全部" button does.
    m_search->setText(m_model->searchQuery());
    for (ShortcutItemCard *card : std::as_const(m_cards)) {
        m_gridLayout->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    // Cleared at once, since the old cards are only waiting for deletion and `applyTier` or
    // `itemCards` must not meet them.
    m_cards.clear();
    if (m_listState) {
        m_listBody->removeWidget(m_listState);
        m_listState->hide();
        m_listState->deleteLater();
        m_listState = nullptr;
    }
    // Puts a state widget in place of the grid and remembers it, so that the next rebuild can
    // remove it. The layout gives the widget its parent.
    auto showState = [this](QWidget *state) {
        m_listState = state;
        m_listBody->addWidget(state);
        m_grid->hide();
    };
    // Only a load with nothing to show yet gets the spinner. A refresh over an existing list keeps
    // the cards visible, and the refresh button alone tells of it.
    if (m_model->isLoading() && m_model->shortcuts().isEmpty()) {
        showState(loadingRow());
        return;
    }
    if (m_model->shortcuts().isEmpty()) {
        showState(new EmptyStateView(
            QStringLiteral("bolt.slash"), QStringLiteral("快捷指令文件夹中暂无指令"),
            QStringLiteral("点击右上角打开「快捷指令文件夹」，放入可执行文件或 .desktop 文件后点击刷新。")));
        return;
    }
    const QList<ShortcutItem> filtered = m_model->filteredShortcuts();
    if (filtered.isEmpty()) {
        QWidget *action = nullptr;
        // The button is offered only if a query or filter is set, that is, if resetting them could
        // bring anything back.
        if (!m_model->searchQuery().isEmpty() || m_model->filter() != ShortcutListFilter::all) {
            auto *showAll = new AppButton(AppButtonRole::secondary, QStringLiteral("显示全部"));
            // The first call can already rebuild the list and remove this very button. It lives
            // until the handler has returned only because `rebuildList` uses deleteLater.
            connect(showAll, &AppButton::clicked, m_model, [this] {
                m_model->setSearchQuery(QString());
                m_model->setFilter(ShortcutListFilter::all);
            });
            action = showAll;
        }
        showState(new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("没有匹配的快捷指令"),
                                     m_model->filter() == ShortcutListFilter::pinned
                                         ? QStringLiteral("当前尚未固定任何快捷指令，切换到「全部」挑选常用操作。")
                                         : QStringLiteral("尝试更换其他关键词筛选。"),
                                     action));
        return;
    }
    const QList<ShortcutItem> pinned = m_model->pinnedShortcuts();
    for (const ShortcutItem &item : filtered) {
        // The item's place among the pinned ones, or -1. The card gets it counted from one: with A
        // and B pinned, B is found at 1 and shows as 2, while an unpinned C gets no number.
        qsizetype slot = -1;
        for (qsizetype k = 0; k < pinned.size(); ++k)
            if (pinned[k].id == item.id)
                slot = k;
        // With both slots taken, other shortcuts cannot be pinned, but a pinned one keeps its
        // control so that it can be unpinned.
        const bool canPin = pinned.size() < 2 || item.isPinnedToIsland;
        ShortcutItemCard::Callbacks callbacks;
        callbacks.onSelectIcon = [model = m_model, item](ShortcutIconPreset chosen) { model->setIconPreset(chosen, item); };
        callbacks.onSetPinned = [model = m_model, item](bool on) { model->setPinned(on, item); };
        callbacks.onRun = [model = m_model, item] { model->run(item); };
        m_cards.append(new ShortcutItemCard(item, m_model->iconPreset(item),
                                            slot >= 0 ? std::optional<int>(int(slot) + 1) : std::nullopt,
                                            m_model->runningShortcutIDs().contains(item.id), canPin,
                                            std::move(callbacks)));
    }
    // Places the new cards by the current column count. The grid is shown only afterwards, so it
    // does not appear before its cards are in place.
    placeSettingsCardsInColumns(*m_gridLayout, QList<QWidget *>(m_cards.begin(), m_cards.end()), m_fillers, m_columns,
                                QStringLiteral("shortcutsGridFiller"));
    m_grid->show();
}
