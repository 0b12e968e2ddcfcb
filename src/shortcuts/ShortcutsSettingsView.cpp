#include "shortcuts/ShortcutsSettingsView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsSectionCard.h"
#include "shortcuts/ShortcutItemViews.h"
#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutsStore.h"

namespace {
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deleted later: the row may be the sender of the click that
            // changed the list.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

KitTextLabel *label(const QString &text, double size, QFont::Weight weight, const DynamicColor &color)
{
    auto *l = new KitTextLabel(text, {size, weight, true}, color);
    l->setElideMode(Qt::ElideRight);
    return l;
}

AppButton *iconButton(const QString &symbol, const QString &tip)
{
    auto *button = new AppButton(AppButtonRole::icon);
    button->setSymbol(symbol, 10.5);
    button->setToolTip(tip.toHtmlEscaped());
    return button;
}

// A filled island slot: badge, slot number, name, run and remove.
QWidget *slotRow(ShortcutSettingsViewModel &model, const ShortcutItem &item, const QString &caption)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    auto *badge = new ShortcutIconBadgeButton(model.iconPreset(item), true, 28, [&model, item](ShortcutIconPreset chosen) {
        model.setIconPreset(chosen, item);
    });
    layout->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(caption, 10.5, QFont::Medium, AppColor::textTertiary()));
    texts->addWidget(label(item.name, 13.5, QFont::Medium, AppColor::textPrimary()));
    layout->addLayout(texts, 1);
    const bool running = model.runningShortcutIDs().contains(item.id);
    auto *run = iconButton(running ? QStringLiteral("ellipsis") : QStringLiteral("play.fill"),
                           QStringLiteral("运行“") + item.name + QStringLiteral("”"));
    run->setEnabled(item.canRun && !running);
    QObject::connect(run, &AppButton::clicked, &model, [&model, item] { model.run(item); });
    layout->addWidget(run);
    auto *remove = iconButton(QStringLiteral("xmark"), QStringLiteral("从灵动岛移除"));
    QObject::connect(remove, &AppButton::clicked, &model, [&model, item] { model.setPinned(false, item); });
    layout->addWidget(remove);
    return row;
}
} // namespace

ShortcutsSettingsView::ShortcutsSettingsView(ShortcutsStore *store, UserDefaults *defaults, QWidget *parent)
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
    connect(folder, &AppButton::clicked, m_model, &ShortcutSettingsViewModel::openShortcutsApp);
    m_refresh = new AppButton(AppButtonRole::secondary);
    m_refresh->setSymbol(QStringLiteral("arrow.clockwise"), 11.5);
    m_refresh->setStableTitle(QStringLiteral("刷新"), QStringLiteral("刷新中"));
    connect(m_refresh, &AppButton::clicked, m_model, &ShortcutSettingsViewModel::refresh);
    actionsLayout->addWidget(folder);
    actionsLayout->addWidget(m_refresh);

    auto *header = new PageHeaderView(QStringLiteral("指令"), QStringLiteral("固定常用系统快捷指令到灵动岛。"),
                                      QStringLiteral("bolt.fill"), DynamicColor(QColor::fromRgbF(0.12f, 0.7f, 0.78f)),
                                      actions);
    auto *scaffold = new SettingsPageScaffold(16, 20, 20, 860, header);
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scaffold);

    auto *pinned = new SettingsSectionCard(QStringLiteral("灵动岛席位"), std::nullopt, std::nullopt);
    auto *capacityRow = new QWidget;
    auto *capacityLayout = new QHBoxLayout(capacityRow);
    capacityLayout->setContentsMargins(14, 9, 14, 9);
    m_capacity = label({}, 13.5, QFont::Medium, AppColor::textPrimary());
    m_capacity->setMonospacedDigits(true);
    m_swap = new AppButton(AppButtonRole::quiet, QStringLiteral("交换顺序"));
    m_swap->setSymbol(QStringLiteral("arrow.left.arrow.right"), 10);
    connect(m_swap, &AppButton::clicked, m_model, &ShortcutSettingsViewModel::swapPinnedSlots);
    capacityLayout->addWidget(m_capacity, 1);
    capacityLayout->addWidget(m_swap);
    pinned->addRow(capacityRow);
    m_slots = new QWidget;
    new QVBoxLayout(m_slots);
    m_slots->layout()->setContentsMargins(0, 0, 0, 0);
    pinned->addRow(m_slots);
    scaffold->addSection(pinned);

    auto *available = new SettingsSectionCard(QStringLiteral("可用快捷指令"), std::nullopt, std::nullopt);
    auto *toolbar = new QWidget;
    auto *toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(14, 10, 14, 8);
    toolbarLayout->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("筛选快捷指令"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_model, &ShortcutSettingsViewModel::setSearchQuery);
    m_filterAll = new AppButton(AppButtonRole::quiet, QStringLiteral("全部"));
    m_filterPinned = new AppButton(AppButtonRole::quiet, QStringLiteral("已固定"));
    connect(m_filterAll, &AppButton::clicked, m_model, [this] { m_model->setFilter(ShortcutListFilter::all); });
    connect(m_filterPinned, &AppButton::clicked, m_model, [this] { m_model->setFilter(ShortcutListFilter::pinned); });
    toolbarLayout->addWidget(m_search, 1);
    toolbarLayout->addWidget(m_filterAll);
    toolbarLayout->addWidget(m_filterPinned);
    available->addRow(toolbar);
    m_list = new QWidget;
    new QVBoxLayout(m_list);
    m_list->layout()->setContentsMargins(14, 12, 14, 12);
    m_list->layout()->setSpacing(10);
    available->addRow(m_list);
    scaffold->addSection(available);

    m_status = label({}, 12, QFont::Normal, AppColor::textSecondary());
    scaffold->addSection(m_status);

    connect(m_model, &ShortcutSettingsViewModel::shortcutsChanged, this, [this] { rebuildSlots(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::runningShortcutIDsChanged, this, [this] { rebuildSlots(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::customIconPresetsChanged, this, [this] { rebuildSlots(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::searchQueryChanged, this, &ShortcutsSettingsView::rebuildList);
    connect(m_model, &ShortcutSettingsViewModel::filterChanged, this, &ShortcutsSettingsView::rebuildList);
    connect(m_model, &ShortcutSettingsViewModel::isLoadingChanged, this, [this] { updateRefreshButton(); rebuildList(); });
    connect(m_model, &ShortcutSettingsViewModel::statusChanged, this, &ShortcutsSettingsView::updateStatus);
    rebuildSlots();
    rebuildList();
    updateStatus();
    updateRefreshButton();
}

ShortcutsSettingsView::~ShortcutsSettingsView() { m_model->cancelTasks(); }

void ShortcutsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->refresh();
}

void ShortcutsSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->cancelTasks();
}

void ShortcutsSettingsView::updateRefreshButton()
{
    m_refresh->setEnabled(!m_model->isLoading());
    m_refresh->setTitleActive(m_model->isLoading());
}

void ShortcutsSettingsView::updateStatus()
{
    const auto &message = m_model->statusMessage();
    m_status->setVisible(message.has_value());
    m_status->setText(message.value_or(QString()));
    m_status->setColor(m_model->statusIsError() ? AppColor::destructive() : AppColor::positive());
}

void ShortcutsSettingsView::rebuildSlots()
{
    const int pinnedCount = int(m_model->pinnedShortcuts().size());
    const int free = pinnedCount <= 2 ? 2 - pinnedCount : 0;
    m_capacity->setText(QStringLiteral("已固定 %1 / 2 · ").arg(pinnedCount)
                        + (free > 0 ? QStringLiteral("还可固定 %1 个").arg(free) : QStringLiteral("席位已满")));
    m_swap->setEnabled(pinnedCount == 2);
    m_swap->setVisible(pinnedCount == 2);
    clearLayout(m_slots->layout());
    const auto slotItems = m_model->slotItems();
    for (int k = 0; k < slotItems.size(); ++k) {
        const QString caption = QStringLiteral("槽位 %1").arg(k + 1);
        if (slotItems[k]) {
            m_slots->layout()->addWidget(slotRow(*m_model, *slotItems[k], caption));
        } else {
            auto *row = new QWidget;
            auto *layout = new QVBoxLayout(row);
            layout->setContentsMargins(14, 8, 14, 8);
            layout->addWidget(label(caption, 10.5, QFont::Medium, AppColor::textTertiary()));
            layout->addWidget(label(QStringLiteral("从下方开启快捷指令加入"), 12, QFont::Normal, AppColor::textTertiary()));
            m_slots->layout()->addWidget(row);
        }
    }
}

void ShortcutsSettingsView::rebuildList()
{
    m_filterAll->setSelected(m_model->filter() == ShortcutListFilter::all);
    m_filterPinned->setSelected(m_model->filter() == ShortcutListFilter::pinned);
    if (m_search->text() != m_model->searchQuery())
        m_search->setText(m_model->searchQuery());
    clearLayout(m_list->layout());
    if (m_model->isLoading() && m_model->shortcuts().isEmpty()) {
        m_list->layout()->addWidget(
            label(QStringLiteral("正在读取系统快捷指令…"), 12, QFont::Normal, AppColor::textSecondary()));
        return;
    }
    if (m_model->shortcuts().isEmpty()) {
        m_list->layout()->addWidget(new EmptyStateView(
            QStringLiteral("bolt.slash"), QStringLiteral("暂无系统快捷指令"),
            QStringLiteral("点击右上角打开「快捷指令文件夹」，放入可执行文件或 .desktop 文件后点击刷新。")));
        return;
    }
    const QList<ShortcutItem> filtered = m_model->filteredShortcuts();
    if (filtered.isEmpty()) {
        QWidget *action = nullptr;
        if (!m_model->searchQuery().isEmpty() || m_model->filter() != ShortcutListFilter::all) {
            auto *showAll = new AppButton(AppButtonRole::secondary, QStringLiteral("显示全部"));
            connect(showAll, &AppButton::clicked, m_model, [this] {
                m_model->setSearchQuery(QString());
                m_model->setFilter(ShortcutListFilter::all);
            });
            action = showAll;
        }
        m_list->layout()->addWidget(new EmptyStateView(
            QStringLiteral("magnifyingglass"), QStringLiteral("没有匹配的快捷指令"),
            m_model->filter() == ShortcutListFilter::pinned
                ? QStringLiteral("当前尚未固定任何快捷指令，切换到「全部」挑选常用操作。")
                : QStringLiteral("尝试更换其他关键词筛选。"),
            action));
        return;
    }
    const QList<ShortcutItem> pinned = m_model->pinnedShortcuts();
    for (const ShortcutItem &item : filtered) {
        qsizetype slot = -1;
        for (qsizetype k = 0; k < pinned.size(); ++k)
            if (pinned[k].id == item.id)
                slot = k;
        const bool canPin = pinned.size() < 2 || item.isPinnedToIsland;
        ShortcutItemCard::Callbacks callbacks;
        callbacks.onSelectIcon = [model = m_model, item](ShortcutIconPreset chosen) { model->setIconPreset(chosen, item); };
        callbacks.onSetPinned = [model = m_model, item](bool on) { model->setPinned(on, item); };
        callbacks.onRun = [model = m_model, item] { model->run(item); };
        m_list->layout()->addWidget(new ShortcutItemCard(
            item, m_model->iconPreset(item), slot >= 0 ? std::optional<int>(int(slot) + 1) : std::nullopt,
            m_model->runningShortcutIDs().contains(item.id), canPin, std::move(callbacks)));
    }
}
