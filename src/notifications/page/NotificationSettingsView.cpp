/*
 * Builds a settings page of three cards whose rows are generated from the view model and thrown
 * away when their structure changes. An edit travels from a row's signal into a model setter; when
 * the model announces a change, `refresh` handles the one section concerned. It compares a key
 * made of the layout tier and the flags that decide which rows exist: a new key rebuilds the
 * section's rows, an equal key only runs the stored updaters, which push current values into the
 * existing rows. The builders therefore have to register an updater for each value a row shows,
 * and the key has to cover each condition they branch on. The page holds the model by reference,
 * even in its destructor, so the model has to outlive it.
 */
#include "notifications/page/NotificationSettingsView.h"

#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/settings/ResetPrompt.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "notifications/NotificationPreferences.h"
#include "notifications/NotificationSettingsViewModel.h"
#include "notifications/page/NotificationSettingsRows.h"
#include "notifications/page/WaterHydrationProgressRow.h"
#include "status/WeatherManualPlaceRow.h"
#include "status/WeatherPlaceSearch.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Index into `m_cards`, `m_sections` and the title array, and also the order of the cards on the
// page. The loops run over exactly 0 to 2, and `structureKey` and `build` treat any index other
// than the first two as daily care, so a new section needs a case in both.
enum { weatherSection = 0, deviceSection = 1, dailyCareSection = 2 };

// Wraps the texts for the segmented row, which works on QVariant; the order is kept. The way back
// is `toString()` in the row's `selectionWritten` handler.
QList<QVariant> variants(const QStringList &options)
{
    QList<QVariant> list;
    for (const QString &option : options)
        list.append(option);
    return list;
}

} // namespace

// Assembles the fixed parts once: header, scaffold, cards and the place row. The alert rows come
// last, from the `refresh` calls at the end, because they need the section layouts and the tier to
// be set.
NotificationSettingsView::NotificationSettingsView(NotificationSettingsViewModel &model, UserDefaults &defaults,
                                                   QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("notificationsSettingsPage"));
    auto *actions = new QWidget;
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    m_preview = new AppButton(AppButtonRole::secondary);
    m_preview->setObjectName(QStringLiteral("previewButton"));
    m_preview->setSpacing(5);
    // Both titles are handed over once; later `updatePreviewButton` only switches between the
    // states.
    m_preview->setStableTitle(QStringLiteral("预览通知"), QStringLiteral("已发送示例"));
    connect(m_preview, &AppButton::clicked, &m_model, &NotificationSettingsViewModel::previewNotification);
    m_reset = new AppButton(AppButtonRole::quiet, QStringLiteral("恢复默认"));
    m_reset->setObjectName(QStringLiteral("resetButton"));
    connect(m_reset, &AppButton::clicked, this, &NotificationSettingsView::requestReset);
    actionsLayout->addWidget(m_preview);
    actionsLayout->addWidget(m_reset);

    auto *header = new PageHeaderView(QStringLiteral("通知"), QStringLiteral("天气预警、设备状态与日常健康提醒。"),
                                      QStringLiteral("bell.badge.fill"),
                                      DynamicColor(srgbColor(0.94, 0.30, 0.26)), actions);
    m_scaffold = new SettingsPageScaffold(16, 20, 20, 820, header);
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_scaffold);

    const QString titles[3] = {QStringLiteral("天气提醒"), QStringLiteral("设备状态"), QStringLiteral("日常关怀")};
    for (int i = 0; i < 3; ++i) {
        m_cards[i] = new SettingsSectionCard(titles[i], std::nullopt, std::nullopt);
        // The generated rows live in a holder of their own inside the card. `build` can then empty
        // this layout completely without touching rows added to the card directly, such as the
        // place row. Zero margins and spacing let the rows touch, so only their dividers separate
        // them.
        m_sections[i].holder = new QWidget;
        m_sections[i].layout = new QVBoxLayout(m_sections[i].holder);
        m_sections[i].layout->setContentsMargins(0, 0, 0, 0);
        m_sections[i].layout->setSpacing(0);
        m_cards[i]->addRow(m_sections[i].holder);
        m_scaffold->addSection(m_cards[i]);
    }
    // The place the weather uses when the system cannot locate, at the end
    // of the weather card.
    m_placeSearch = new WeatherPlaceSearch(WeatherPlaceSearch::configuredBaseUrl(defaults), this);
    // Takes the search object by reference, so that is created first, as a child of the page. This
    // row stays outside the section layout: it survives each rebuild and remains visible while
    // weather alerts are switched off.
    m_placeRow = new WeatherManualPlaceRow(defaults, *m_placeSearch, false);
    m_cards[weatherSection]->addRow(m_placeRow);

    // Read before the first `refresh`, so the initial rows already have the right column counts
    // and slider layout and need no second build.
    m_tier = m_scaffold->effectiveTier();
    connect(m_scaffold, &SettingsPageScaffold::effectiveTierChanged, this, [this](SettingsLayoutTier tier) {
        setLayoutTierForTesting(tier);
    });
    // One signal per settings group, so an edit in one card leaves the rows of the other two
    // alone.
    connect(&m_model, &NotificationSettingsViewModel::weatherChanged, this, [this] { refresh(weatherSection); });
    connect(&m_model, &NotificationSettingsViewModel::deviceChanged, this, [this] { refresh(deviceSection); });
    connect(&m_model, &NotificationSettingsViewModel::dailyCareChanged, this, [this] { refresh(dailyCareSection); });
    connect(&m_model, &NotificationSettingsViewModel::didSendPreviewChanged, this,
            &NotificationSettingsView::updatePreviewButton);
    // First build. A key contains at least the colon and is never empty, so it differs from a
    // section key that has not been set yet.
    for (int i = 0; i < 3; ++i)
        refresh(i);
    updatePreviewButton();
}

// Calls into the model, which has to be alive still when the page is destroyed.
NotificationSettingsView::~NotificationSettingsView()
{
    // The page went away: the preview button's sent state ends with it.
    m_model.cancelTransientTasks();
}

// Lists the rows of one card from top to bottom. It reads the live layout, so rows replaced by a
// rebuild are gone from the result at once, even while their deletion is pending. A card that is
// not one of the three gives an empty list.
QList<QWidget *> NotificationSettingsView::rows(SettingsSectionCard *card) const
{
    QList<QWidget *> list;
    for (int i = 0; i < 3; ++i) {
        if (m_cards[i] != card)
            continue;
        const Section &section = m_sections[i];
        for (int index = 0; index < section.layout->count(); ++index) {
            if (QWidget *widget = section.layout->itemAt(index)->widget())
                list.append(widget);
        }
        // The place row is not in the section layout and has to be added by hand, last, as on the
        // card.
        if (i == weatherSection)
            list.append(m_placeRow);
    }
    return list;
}

// Also the handler for the scaffold's tier changes, not only an entry for tests. The tier is part
// of every section key, so storing it first makes each `refresh` below rebuild its section; that
// is how chip columns and slider layouts follow the width.
void NotificationSettingsView::setLayoutTierForTesting(SettingsLayoutTier tier)
{
    if (tier == m_tier)
        return;
    m_tier = tier;
    for (int i = 0; i < 3; ++i)
        refresh(i);
}

QMessageBox *NotificationSettingsView::resetConfirmation() const { return m_confirmation; }

// Asks before resetting. When `m_confirm` is set it replaces the prompt: it is called with this
// page and its boolean answer decides at once. Otherwise a prompt is opened and the reset runs
// from its callback.
void NotificationSettingsView::requestReset()
{
    if (m_confirm) {
        if (m_confirm(this))
            m_model.reset();
        return;
    }
    // A prompt is already there; a second click must not stack another one on top.
    if (m_confirmation)
        return;
    // The callback captures the model instead of the page, so it does not depend on the page's
    // members when it runs.
    NotificationSettingsViewModel *model = &m_model;
    m_confirmation = openResetPrompt(this, QStringLiteral("恢复通知默认设置？"),
                                     QStringLiteral("天气、设备状态与日常关怀的全部提醒规则和阈值将恢复为默认值。"),
                                     [model] { model->reset(); });
}

void NotificationSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the application itself, such as opening the page, activates
    // the coordinator.
    if (!event->spontaneous())
        m_model.activateCoordinator();
}

void NotificationSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Same distinction as in `showEvent`: minimising the window does not cancel the transient
    // tasks, leaving the page does.
    if (!event->spontaneous())
        m_model.cancelTransientTasks();
}

void NotificationSettingsView::updatePreviewButton()
{
    const bool sent = m_model.didSendPreview();
    m_preview->setSymbol(sent ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("bell.badge"), 11.5);
    m_preview->setTitleActive(sent);
}

// Describes which rows a section has, not the values they show. Example: with a tier numbered 1,
// device alerts on, low battery on and the other three alerts off, the key is "1:11000". Choosing
// another low battery threshold leaves it unchanged, so the slider is only updated; switching on
// the storage alert gives "1:11001" and the card is rebuilt with one more slider.
QString NotificationSettingsView::structureKey(int section) const
{
    QString key = QString::number(int(m_tier)) + QLatin1Char(':');
    auto bit = [&key](bool value) { key.append(value ? QLatin1Char('1') : QLatin1Char('0')); };
    switch (section) {
    case weatherSection: {
        const auto &w = m_model.weather();
        bit(w.isEnabled);
        // Has to be the same text that `buildWeather` tests. Of the rain triggers only this one
        // adds a row; the others change chips, which the updaters handle.
        bit(w.rainTriggers.contains(QStringLiteral("降雨概率超过阈值")));
        break;
    }
    case deviceSection: {
        const auto &d = m_model.device();
        // The network alert is left out on purpose of the row structure: its switch has no
        // dependent row, so its updater is enough.
        for (bool value : {d.isEnabled, d.lowBatteryEnabled, d.fullChargeReminderEnabled, d.performanceAlertEnabled,
                           d.storageAlertEnabled})
            bit(value);
        break;
    }
    default: {
        const auto &c = m_model.dailyCare();
        for (bool value : {c.isEnabled, c.waterReminderEnabled, c.sitReminderEnabled, c.sleepReminderEnabled,
                           c.weekendScheduleEnabled})
            bit(value);
    }
    }
    return key;
}

// The cheap path matters for the user too: while the key is equal the widgets stay in place, so a
// slider being dragged or holding keyboard focus is not replaced under the user's hand.
void NotificationSettingsView::refresh(int index)
{
    Section &section = m_sections[index];
    const QString key = structureKey(index);
    if (key != section.key) {
        // Stored before building, so a further `refresh` with the same flags takes the updater
        // path.
        section.key = key;
        build(index);
        return;
    }
    for (const auto &update : section.updaters)
        update();
}

// Replaces all generated rows of one section. The card, its holder and the layout object are kept.
void NotificationSettingsView::build(int index)
{
    Section &section = m_sections[index];
    // `takeAt` returns null once the layout is empty, which ends the loop. It also passes
    // ownership of the item to the caller.
    while (QLayoutItem *item = section.layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deleted later: the row may be the sender of the edit that
            // changed the card.
            widget->hide();
            // Detaches the row from the holder now, since `deleteLater` only acts when control is
            // back in the event loop. Hiding it first keeps it from staying on screen as a
            // separate window.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Frees only the layout item; a widget is not owned by its item.
        delete item;
    }
    // The updaters hold raw pointers to the rows just discarded, so they have to go before
    // anything can run them again.
    section.updaters.clear();
    switch (index) {
    case weatherSection: buildWeather(section); break;
    case deviceSection: buildDevice(section); break;
    default: buildDailyCare(section); break;
    }
}

// Adds the header, two segmented rows, two chip grids and, depending on a rain trigger, the
// probability slider. `w` is read only while building; the handlers and updaters ask the model
// again each time they run.
void NotificationSettingsView::buildWeather(Section &section)
{
    NotificationSettingsViewModel &model = m_model;
    const WeatherNotificationSettings &w = model.weather();
    // The place row always follows the alert rows, so every alert row keeps
    // its divider.
    auto *master = new NotificationMasterHeaderRow(QStringLiteral("cloud.sun.fill"), DynamicColor(srgbColor(0.08, 0.56, 0.98)),
                                                   QStringLiteral("天气与降雨预警"), w.isEnabled, true);
    connect(master, &NotificationMasterHeaderRow::toggled, &model, [&model](bool on) {
        // A copy of the group as it is at the moment of the edit. Changing one field and handing
        // the whole group back keeps edits made through other rows since the build. The other
        // handlers follow the same pattern.
        auto value = model.weather();
        value.isEnabled = on;
        model.setWeather(value);
    });
    section.updaters.push_back([master, &model] { master->setOn(model.weather().isEnabled); });
    section.layout->addWidget(master);
    // Switched off, the section consists of the header alone, with the header's updater already
    // registered.
    if (!w.isEnabled)
        return;

    // The member pointer names the text this row edits, so one helper serves several fields. The
    // helper captures locals by reference because it runs only during the build; the handler and
    // updater outlive it and therefore copy `row` and `field`. Their `model` refers to the page's
    // model, not to a local.
    auto segmented = [&](const QString &icon, const QString &title, const QStringList &options,
                         QString WeatherNotificationSettings::*field) {
        auto *row = new SettingsSegmentedRow(icon, title, std::nullopt, variants(options),
                                             [](const QVariant &option) { return option.toString(); }, true, true,
                                             model.weather().*field);
        connect(row, &SettingsSegmentedRow::selectionWritten, &model, [&model, field](const QVariant &option) {
            auto value = model.weather();
            value.*field = option.toString();
            model.setWeather(value);
        });
        section.updaters.push_back([row, &model, field] { row->setSelection(model.weather().*field); });
        section.layout->addWidget(row);
    };
    segmented(QStringLiteral("clock"), QStringLiteral("检查频率"), NotificationOptions::weatherCheckFrequencies(),
              &WeatherNotificationSettings::checkFrequency);
    segmented(QStringLiteral("moon.zzz"), QStringLiteral("免打扰冷却"), NotificationOptions::weatherCooldowns(),
              &WeatherNotificationSettings::notifyCooldown);

    // Fixed for the life of the rows: a tier change alters the key and builds new grids, so no
    // updater has to adjust the columns.
    const bool compact = m_tier == SettingsLayoutTier::compact;
    auto *severe = new NotificationChipGridRow(QStringLiteral("exclamationmark.triangle"), QStringLiteral("恶劣天气类型"),
                                               NotificationOptions::severeWeatherOptions(), w.severeWeatherTypes,
                                               compact ? 2 : 3, true);
    // The grid reports only the option that was clicked. The model changes the set, and the
    // updater below then shows the result in the chips and the count.
    connect(severe, &NotificationChipGridRow::optionToggled, &model, &NotificationSettingsViewModel::toggleSevereWeather);
    section.updaters.push_back([severe, &model] { severe->setSelectedOptions(model.weather().severeWeatherTypes); });
    section.layout->addWidget(severe);

    auto *rain = new NotificationChipGridRow(QStringLiteral("cloud.rain"), QStringLiteral("降雨提醒时机"),
                                             NotificationOptions::rainTriggerOptions(), w.rainTriggers,
                                             compact ? 1 : 3, true);
    connect(rain, &NotificationChipGridRow::optionToggled, &model, &NotificationSettingsViewModel::toggleRainTrigger);
    section.updaters.push_back([rain, &model] { rain->setSelectedOptions(model.weather().rainTriggers); });
    section.layout->addWidget(rain);

    // The slider exists only while this trigger is selected. The same condition is a bit in
    // `structureKey`; if the two differed, clicking the chip would not add or remove the slider.
    if (w.rainTriggers.contains(QStringLiteral("降雨概率超过阈值"))) {
        auto *threshold = new NotificationDiscreteSliderRow(QStringLiteral("drop"), QStringLiteral("降雨概率阈值"),
                                                            NotificationOptions::rainProbabilityOptions(),
                                                            w.rainProbabilityThreshold, false, true);
        threshold->setLayoutTier(m_tier);
        connect(threshold, &NotificationDiscreteSliderRow::selectionWritten, &model, [&model](const QString &option) {
            auto value = model.weather();
            value.rainProbabilityThreshold = option;
            model.setWeather(value);
        });
        section.updaters.push_back(
            [threshold, &model] { threshold->setSelection(model.weather().rainProbabilityThreshold); });
        section.layout->addWidget(threshold);
    }
}

// Adds the header, four alerts with an optional threshold slider each, and the network switch.
// Example: with only the low battery alert on there are seven rows: header, low battery switch and
// slider, three more switches, network.
void NotificationSettingsView::buildDevice(Section &section)
{
    NotificationSettingsViewModel &model = m_model;
    const DeviceNotificationSettings &d = model.device();
    // The header is the last row while the section is off, so its divider is shown only when rows
    // follow.
    auto *master = new NotificationMasterHeaderRow(QStringLiteral("laptopcomputer"), DynamicColor(srgbColor(0.20, 0.68, 0.44)),
                                                   QStringLiteral("电量、负载与网络监测"), d.isEnabled, d.isEnabled);
    connect(master, &NotificationMasterHeaderRow::toggled, &model, [&model](bool on) {
        auto value = model.device();
        value.isEnabled = on;
        model.setDevice(value);
    });
    section.updaters.push_back([master, &model] { master->setOn(model.device().isEnabled); });
    section.layout->addWidget(master);
    if (!d.isEnabled)
        return;

    // Ties each alert's switch to its threshold through member pointers, so a single loop builds
    // all four. The order of the entries is the order on the card.
    struct Alert {
        QString icon;
        QString title;
        bool DeviceNotificationSettings::*enabled;
        QString sliderTitle;
        QString DeviceNotificationSettings::*threshold;
        const QStringList &options;
    };
    const Alert alerts[] = {
        {QStringLiteral("battery.25percent"), QStringLiteral("低电量提醒"), &DeviceNotificationSettings::lowBatteryEnabled,
         QStringLiteral("低电量阈值"), &DeviceNotificationSettings::lowBatteryThreshold,
         NotificationOptions::lowBatteryThresholds()},
        {QStringLiteral("battery.100percent.bolt"), QStringLiteral("充满前提醒"),
         &DeviceNotificationSettings::fullChargeReminderEnabled, QStringLiteral("充满阈值"),
         &DeviceNotificationSettings::fullChargeThreshold, NotificationOptions::fullChargeThresholds()},
        {QStringLiteral("cpu"), QStringLiteral("性能高负载提醒"), &DeviceNotificationSettings::performanceAlertEnabled,
         QStringLiteral("高负载阈值"), &DeviceNotificationSettings::performanceThreshold,
         NotificationOptions::performanceThresholds()},
        {QStringLiteral("internaldrive"), QStringLiteral("存储空间不足提醒"), &DeviceNotificationSettings::storageAlertEnabled,
         QStringLiteral("剩余空间阈值"), &DeviceNotificationSettings::storageThreshold,
         NotificationOptions::storageThresholds()},
    };
    for (const Alert &alert : alerts) {
        const bool on = d.*alert.enabled;
        // While the alert is on, its switch has no divider because the slider below belongs to it;
        // the slider then draws the line that closes the pair.
        auto *toggle = new AppSettingsToggleRow(alert.icon, alert.title, std::nullopt, true, !on, on);
        // Copied out because `alerts` is a local array that is gone when the handlers run; they
        // must not refer to `alert`.
        auto enabled = alert.enabled;
        connect(toggle, &AppSettingsToggleRow::toggled, &model, [&model, enabled](bool value) {
            auto device = model.device();
            device.*enabled = value;
            model.setDevice(device);
        });
        section.updaters.push_back([toggle, &model, enabled] { toggle->setOn(model.device().*enabled); });
        section.layout->addWidget(toggle);
        if (!on)
            continue;
        // The empty icon means no badge, and the row is marked as a sub row of the switch above.
        auto *slider = new NotificationDiscreteSliderRow({}, alert.sliderTitle, alert.options, d.*alert.threshold,
                                                         true, true);
        slider->setLayoutTier(m_tier);
        auto threshold = alert.threshold;
        connect(slider, &NotificationDiscreteSliderRow::selectionWritten, &model,
                [&model, threshold](const QString &option) {
                    auto device = model.device();
                    device.*threshold = option;
                    model.setDevice(device);
                });
        section.updaters.push_back([slider, &model, threshold] { slider->setSelection(model.device().*threshold); });
        section.layout->addWidget(slider);
    }
    // Always the last row of an enabled device card, hence no divider.
    auto *network = new AppSettingsToggleRow(QStringLiteral("wifi"), QStringLiteral("网络状态变化提醒"), std::nullopt,
                                             true, false, d.networkStatusAlertEnabled);
    connect(network, &AppSettingsToggleRow::toggled, &model, [&model](bool value) {
        auto device = model.device();
        device.networkStatusAlertEnabled = value;
        model.setDevice(device);
    });
    section.updaters.push_back([network, &model] { network->setOn(model.device().networkStatusAlertEnabled); });
    section.layout->addWidget(network);
}

// Builds the card from three small row helpers. With every flag on it has 15 rows: the header, six
// for water, three for sitting and five for sleep including the two weekend rows.
void NotificationSettingsView::buildDailyCare(Section &section)
{
    NotificationSettingsViewModel &model = m_model;
    const DailyCareNotificationSettings &c = model.dailyCare();
    using Care = DailyCareNotificationSettings;
    // Returns a slot that writes one flag. The returned lambda holds the field by value and the
    // page's model by reference, so it stays valid after this function ends. `write` does the same
    // for texts.
    auto writeFlag = [&model](bool Care::*field) {
        return [&model, field](bool value) {
            auto care = model.dailyCare();
            care.*field = value;
            model.setDailyCare(care);
        };
    };
    auto write = [&model](QString Care::*field) {
        return [&model, field](const QString &value) {
            auto care = model.dailyCare();
            care.*field = value;
            model.setDailyCare(care);
        };
    };
    // Creates, connects, registers and adds in one step, so no row can miss its updater. `c`
    // supplies only the initial value.
    auto toggleRow = [&](const QString &icon, const QString &title, bool Care::*field, bool showsDivider) {
        auto *row = new AppSettingsToggleRow(icon, title, std::nullopt, true, showsDivider, c.*field);
        connect(row, &AppSettingsToggleRow::toggled, &model, writeFlag(field));
        section.updaters.push_back([row, &model, field] { row->setOn(model.dailyCare().*field); });
        section.layout->addWidget(row);
    };
    auto picker = [&](const QString &title, const QStringList &options, QString Care::*field, bool showsDivider) {
        auto *row = new NotificationMenuPickerRow(title, options, c.*field, showsDivider);
        connect(row, &NotificationMenuPickerRow::selectionWritten, &model, write(field));
        section.updaters.push_back([row, &model, field] { row->setSelection(model.dailyCare().*field); });
        section.layout->addWidget(row);
    };
    // Start and end are written separately, each as its own change to the model, while the updater
    // sets both pickers together.
    auto range = [&](QString Care::*start, QString Care::*end) {
        const QStringList &times = NotificationOptions::timeOptions();
        auto *row = new NotificationTimeRangeRow(QStringLiteral("生效时段"), times, times, c.*start, c.*end, true);
        connect(row, &NotificationTimeRangeRow::startWritten, &model, write(start));
        connect(row, &NotificationTimeRangeRow::endWritten, &model, write(end));
        section.updaters.push_back(
            [row, &model, start, end] { row->setSelections(model.dailyCare().*start, model.dailyCare().*end); });
        section.layout->addWidget(row);
    };

    auto *master = new NotificationMasterHeaderRow(QStringLiteral("heart.fill"), DynamicColor(srgbColor(0.96, 0.25, 0.42)),
                                                   QStringLiteral("喝水、久坐与作息提醒"), c.isEnabled, c.isEnabled);
    connect(master, &NotificationMasterHeaderRow::toggled, &model, writeFlag(&Care::isEnabled));
    section.updaters.push_back([master, &model] { master->setOn(model.dailyCare().isEnabled); });
    section.layout->addWidget(master);
    if (!c.isEnabled)
        return;

    // As with the device alerts, the switch shows a divider only while no dependent rows follow
    // it.
    toggleRow(QStringLiteral("drop.fill"), QStringLiteral("喝水提醒"), &Care::waterReminderEnabled,
              !c.waterReminderEnabled);
    if (c.waterReminderEnabled) {
        // The goal count comes from the model, while the goal picked below is a text. Picking
        // another goal leaves the key unchanged, so the updaters run and this row receives the new
        // count without a rebuild.
        auto *water = new WaterHydrationProgressRow(c.waterProgress, model.waterGoalCount());
        connect(water, &WaterHydrationProgressRow::minusRequested, &model,
                &NotificationSettingsViewModel::decrementWaterProgress);
        connect(water, &WaterHydrationProgressRow::plusRequested, &model,
                &NotificationSettingsViewModel::incrementWaterProgress);
        connect(water, &WaterHydrationProgressRow::resetRequested, &model,
                &NotificationSettingsViewModel::resetWaterProgress);
        section.updaters.push_back(
            [water, &model] { water->setValues(model.dailyCare().waterProgress, model.waterGoalCount()); });
        section.layout->addWidget(water);
        picker(QStringLiteral("提醒间隔"), NotificationOptions::careIntervals(), &Care::waterInterval, true);
        picker(QStringLiteral("每日目标"), NotificationOptions::waterGoals(), &Care::waterGoal, true);
        range(&Care::waterStartTime, &Care::waterEndTime);
    }
    toggleRow(QStringLiteral("figure.walk"), QStringLiteral("久坐提醒"), &Care::sitReminderEnabled,
              !c.sitReminderEnabled);
    if (c.sitReminderEnabled) {
        picker(QStringLiteral("提醒间隔"), NotificationOptions::careIntervals(), &Care::sitInterval, true);
        range(&Care::sitStartTime, &Care::sitEndTime);
    }
    // The rule is reversed here: switched off, this is the last row of the card and has no
    // divider; switched on, a line separates it from the rows below.
    toggleRow(QStringLiteral("bed.double.fill"), QStringLiteral("睡觉提醒"), &Care::sleepReminderEnabled,
              c.sleepReminderEnabled);
    if (c.sleepReminderEnabled) {
        picker(QStringLiteral("目标入睡时间"), NotificationOptions::timeOptions(), &Care::targetSleepTime, true);
        picker(QStringLiteral("睡前预提醒"), NotificationOptions::preSleepOptions(), &Care::preSleepLeadTime, true);
        // The same rule one level deeper. With the weekend schedule off this switch ends the card;
        // with it on, the weekend lead time picker does, which is why that one passes false.
        toggleRow(QStringLiteral("calendar"), QStringLiteral("周末独立作息"), &Care::weekendScheduleEnabled,
                  c.weekendScheduleEnabled);
        if (c.weekendScheduleEnabled) {
            picker(QStringLiteral("周末入睡时间"), NotificationOptions::timeOptions(), &Care::weekendTargetSleepTime,
                   true);
            picker(QStringLiteral("周末预提醒"), NotificationOptions::preSleepOptions(),
                   &Care::weekendPreSleepLeadTime, false);
        }
    }
}
