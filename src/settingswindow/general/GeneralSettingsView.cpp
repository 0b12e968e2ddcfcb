/*
 * Builds the general settings page out of cards, each sitting in a holder widget fixed for its
 * section, so a card can be replaced without disturbing its neighbours. Data runs in a loop: a
 * control writes the user's edit to the settings, and the settings' change signal comes back to
 * refresh the page. Choices and switches refresh by rebuilding the affected cards; sliders, the
 * font picker and the placement preview have the new value pushed into the live control instead.
 * The builders read current settings and reassign the pointers to those live controls, so the
 * pointers belong to the latest card. The static rules that turn values into labels, display
 * entries and a target screen hold no state.
 */
#include "settingswindow/general/GeneralSettingsView.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/haptics/TrackpadHapticFeedback.h"
#include "core/settings/IslandSettings.h"
#include "island/geometry/NotchGeometryProvider.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppSwitch.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/SymbolRegistry.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/ResetPrompt.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"
#include "settingswindow/general/FileStorageSection.h"
#include "settingswindow/general/GeneralVisualPickers.h"

namespace {

// A 0.5-high rule across a card, inset 14 on each side, centred on its pixel row.
InsetDivider *cardDivider()
{
    auto *line = new InsetDivider;
    line->setLine({0.25});
    return line;
}

// The layout makes the holder the parent of `content`. The holder itself has no parent yet, so the
// caller must add it to a card to give it an owner.
QWidget *padded(QWidget *content, int left, int top, int right, int bottom)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(content);
    return holder;
}

// Boxes enum values for the segmented controls, which handle choices as QVariant. The title and
// write callbacks must unbox with the same E that was boxed here.
template <typename E>
QList<QVariant> variants(const QList<E> &values)
{
    QList<QVariant> out;
    for (E v : values)
        out << QVariant::fromValue(v);
    return out;
}

// The switch has no default, so a compiler can warn when a level is added without a title. A value
// outside the listed levels ends in the empty string.
QString bounceTitle(IslandBounceLevel level)
{
    switch (level) {
    case IslandBounceLevel::subtle: return QStringLiteral("克制");
    case IslandBounceLevel::standard: return QStringLiteral("自然");
    case IslandBounceLevel::lively: return QStringLiteral("轻弹");
    }
    return {};
}

} // namespace


// The header is made in a lambda called on the spot because the base class needs it before any
// member here exists. The rest of the order matters too: holders first, then the cards that go in
// them, and last the signal connections that rebuild those cards.
GeneralSettingsView::GeneralSettingsView(IslandSettings &settings, ScreenSource &screens, QWidget *parent)
    : SettingsPageScaffold(standardVerticalPadding, standardSectionSpacing, standardContentTopPadding, 780,
                           [] {
                               auto *reset = new AppButton(AppButtonRole::secondary, QStringLiteral("恢复默认"));
                               // The lambda cannot hand the button to the page, so this name is
                               // how the constructor body finds it again to connect the click.
                               reset->setObjectName(QStringLiteral("generalResetButton"));
                               return new PageHeaderView(QStringLiteral("通用"),
                                                         QStringLiteral("外观、交互手感、屏幕位置与系统行为。"),
                                                         QStringLiteral("gearshape.fill"),
                                                         srgbColor(0.54, 0.57, 0.62), reset);
                           }(),
                           nullptr, parent),
      m_settings(settings), m_screens(&screens)
{
    setObjectName(QStringLiteral("generalSettingsPage"));
    if (auto *reset = findChild<AppButton *>(QStringLiteral("generalResetButton")))
        connect(reset, &QAbstractButton::clicked, this, &GeneralSettingsView::requestReset);
    // Both lists are indexed by Section value, so they need one slot per section before anything
    // is built. The null card tells the first rebuild() that there is no old card to remove.
    for (int i = 0; i < sectionCount; ++i) {
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        m_holders << holder;
        m_cards << nullptr;
        addSection(holder);
    }
    // Made once and left out of rebuild(), because it holds a running folder choice and the last
    // error, which a replacement would lose. The card recorded for it lies inside this widget, not
    // directly in the holder's layout as the others do.
    m_fileStorage = new FileStorageSection(settings);
    m_holders[storage]->layout()->addWidget(m_fileStorage);
    m_cards[storage] = m_fileStorage->card();
    for (Section s : {island, font, interaction, foreground, display, system})
        rebuild(s);

    IslandSettings *st = &m_settings;
    // Connects one signal to the rebuilding of several sections. The list is copied into a QList
    // because the array behind an initializer_list ends with the call, while the connected lambda
    // lives on. The lambda takes no arguments, so signals with any parameter fit.
    auto on = [this](auto *group, auto signal, std::initializer_list<Section> sections) {
        QList<Section> list(sections);
        connect(group, signal, this, [this, list] {
            for (Section s : list)
                rebuild(s);
        });
    };
    // These are the cards whose builders read the enabled flag and pass it to their rows. The font
    // and system cards do not depend on it. A new card that reads the flag must be added here, or
    // its rows keep the old state.
    on(&m_settings.general(), &GeneralSettings::isIslandEnabledChanged, {island, interaction, foreground, display});
    on(&m_settings.general(), &GeneralSettings::showCustomCompactIconsChanged, {island});
    on(&m_settings.general(), &GeneralSettings::hideInFullscreenChanged, {island});
    // A rebuild is needed, not just a new value, because the hover delay row exists only in hover
    // mode.
    on(&m_settings.island(), &IslandBehaviorSettings::expansionModeChanged, {interaction});
    // Watching the open speed is enough for the pace row: paceFor() reads only that, and the row
    // writes the close speed along with it.
    on(&m_settings.island(), &IslandBehaviorSettings::openSpeedChanged, {interaction});
    on(&m_settings.island(), &IslandBehaviorSettings::bounceLevelChanged, {interaction});
    on(&m_settings.general(), &GeneralSettings::showPinButtonChanged, {interaction});
    on(&m_settings.general(), &GeneralSettings::trackpadFeedbackModeChanged, {interaction});
    on(&m_settings.general(), &GeneralSettings::foregroundAppLinkEnabledChanged, {foreground});
    on(&m_settings.general(), &GeneralSettings::foregroundAppPromptDisplayModeChanged, {foreground});
    on(&m_settings.island(), &IslandBehaviorSettings::preferredDisplayIDChanged, {display});
    on(&m_settings.general(), &GeneralSettings::languageChanged, {system});
    on(&m_settings.general(), &GeneralSettings::launchAtLoginChanged, {system});
    on(&m_settings.general(), &GeneralSettings::launchAtLoginErrorChanged, {system});
    on(&m_settings.general(), &GeneralSettings::hideMenuBarChanged, {system});
    connect(m_screens, &ScreenSource::changed, this, [this] { rebuild(display); });
    connect(&st->general(), &GeneralSettings::trackpadFeedbackModeChanged, this,
            [](TrackpadFeedbackMode mode) { TrackpadHapticFeedback::perform(mode); });
    connect(&st->general(), &GeneralSettings::fontPreferenceChanged, this, [this](AppFontPreference p) {
        if (m_fontPicker)
            m_fontPicker->setValue(p);
    });
    // The slider's own edit leads back here through the settings. Setting the value in place keeps
    // the slider alive, where a rebuild would replace it in the middle of a drag. The pointer is
    // null when the card was built without the row.
    connect(&st->island(), &IslandBehaviorSettings::hoverExpansionDelayChanged, this, [this](double v) {
        if (m_hoverDelay)
            m_hoverDelay->setValue(v);
    });
    connect(&st->general(), &GeneralSettings::foregroundHoldDurationChanged, this, [this](double v) {
        if (m_holdDuration)
            m_holdDuration->setValue(v);
    });
    // Edits come from the slider or from the preview's reset callback, and both controls are
    // brought to the same value here. The slider is null on a screen with a cutout, while the
    // preview is still there.
    connect(&st->island(), &IslandBehaviorSettings::floatingHorizontalPositionChanged, this, [this](double v) {
        if (m_position)
            m_position->setValue(v);
        // setState() takes the whole state at once. A move does not change the cutout kind, so the
        // preview's own kind is handed back to it.
        if (m_placement)
            m_placement->setState(m_placement->kind(), v, m_settings.general().isIslandEnabled());
    });
}

GeneralSettingsView::~GeneralSettingsView() = default;

// In Section order, with the storage card included. A pointer from this list goes stale once its
// section is rebuilt, so callers should ask again rather than keep it.
QList<SettingsSectionCard *> GeneralSettingsView::cards() const
{
    return m_cards;
}

// Builds the new card from the current settings before touching the old one, then swaps them in
// the section's holder. It may run inside a signal sent by a control on the old card.
void GeneralSettingsView::rebuild(Section section)
{
    SettingsSectionCard *card = nullptr;
    switch (section) {
    case island: card = buildIsland(); break;
    case font: card = buildFont(); break;
    case interaction: card = buildInteraction(); break;
    case foreground: card = buildForeground(); break;
    case display: card = buildDisplay(); break;
    case system: card = buildSystem(); break;
    // The storage section ends here, so its card and holder stay as the constructor left them.
    default: return;
    }
    // The old card may hold the control whose change led here.
    if (SettingsSectionCard *old = m_cards[section]) {
        // Taking the card out of the layout leaves it a child of the holder, still visible. It has
        // to be hidden as well, or it could show together with the new card until the event loop
        // deletes it.
        m_holders[section]->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_cards[section] = card;
    m_holders[section]->layout()->addWidget(card);
}

// ---- rules ------------------------------------------------------------------

GeneralAnimationPace GeneralSettingsView::paceFor(double openSpeed)
{
    // Larger numbers are slower. The limits are the midpoints between the speeds of speedFor():
    // (0.68 + 0.59) / 2 = 0.635 and (0.59 + 0.5) / 2 = 0.545, both inclusive. A stored 0.62
    // therefore shows as balanced, and each speed written by speedFor() maps back to its own pace.
    // Change the two methods together.
    if (openSpeed >= 0.635)
        return GeneralAnimationPace::slow;
    if (openSpeed <= 0.545)
        return GeneralAnimationPace::fast;
    return GeneralAnimationPace::balanced;
}

// The value written for both opening and closing when a pace is picked. A pace outside the enum
// gets the balanced speed.
double GeneralSettingsView::speedFor(GeneralAnimationPace pace)
{
    switch (pace) {
    case GeneralAnimationPace::slow: return 0.68;
    case GeneralAnimationPace::balanced: return 0.59;
    case GeneralAnimationPace::fast: return 0.5;
    }
    return 0.59;
}

QString GeneralSettingsView::paceTitle(GeneralAnimationPace pace)
{
    switch (pace) {
    case GeneralAnimationPace::slow: return QStringLiteral("舒缓");
    case GeneralAnimationPace::balanced: return QStringLiteral("适中");
    case GeneralAnimationPace::fast: return QStringLiteral("轻快");
    }
    return {};
}

// Seconds with a point whatever the user's locale (printf would follow
// LC_NUMERIC: "0,42 s" under de_DE).
static QString generalSecondsText(double seconds, std::chars_format format, int precision)
{
    // Enough for the slider ranges used here. Text that does not fit makes to_chars report an
    // error instead of overrunning: 1e30 with two decimals needs 34 characters and gives "-- s".
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, seconds, format, precision);
    if (result.ec != std::errc())
        return QStringLiteral("-- s");
    // to_chars writes no terminating zero, so the length has to come from the returned end
    // pointer.
    return QString::fromLatin1(buffer, int(result.ptr - buffer)) + QStringLiteral(" s");
}

// Fixed decimals suit the 0.05 step and keep the label the same length while dragging: 0.4 gives
// "0.40 s" and 0.45 gives "0.45 s".
QString GeneralSettingsView::hoverDelayText(double seconds)
{
    return generalSecondsText(seconds, std::chars_format::fixed, 2);
}

// The general format drops trailing zeros, so 2 gives "2 s", 0.5 gives "0.5 s" and 0.75 keeps both
// digits.
QString GeneralSettingsView::holdDurationText(double seconds)
{
    // Two significant digits of the binary value, as printf's "%.2g": 1.25 gives "1.2".
    return generalSecondsText(seconds, std::chars_format::general, 2);
}

QString GeneralSettingsView::positionText(double fraction)
{
    // Rounding matters because the product can fall just short of a whole number: 0.29 * 100 is
    // slightly under 29 in binary and would be cut to 28.
    return QStringLiteral("%1%").arg(qint64(std::round(fraction * 100)));
}

// `pillHeight` is used only for a screen without a cutout. That case leaves the switch and shares
// the last return with any value not listed.
QString GeneralSettingsView::displaySubtitle(ScreenCutoutKind kind, double pillHeight)
{
    switch (kind) {
    case ScreenCutoutKind::classicNotch: return QStringLiteral("经典刘海屏 · 自动贴合硬件刘海位置");
    case ScreenCutoutKind::dynamicIslandPill: return QStringLiteral("药丸灵动岛屏 · 自动对齐顶栏内硬件药丸");
    case ScreenCutoutKind::none: break;
    }
    return QStringLiteral("无刘海屏幕 · 顶栏内垂直居中（约 %1 pt）").arg(qint64(std::round(pillHeight)));
}

QString GeneralSettingsView::displayFooter(ScreenCutoutKind kind)
{
    // Both cutout kinds share the second text. The fallback to the main screen promised in the
    // first is carried out by targetScreenIndex().
    if (kind == ScreenCutoutKind::none)
        return QStringLiteral("无刘海显示器下，胶囊垂直居中嵌入顶栏并自动贴合高度；可微调水平位置以避开顶栏图标，所选显示器断开时自动回退至主屏。");
    return QStringLiteral("当前显示器自带顶部硬件摄像头区域，胶囊已自动对齐硬件位置；外接无刘海显示器时支持微调顶栏内水平位置。");
}

// The first entry, with an empty ID, means automatic. The list always holds an entry for
// `preferredID`, so the picker can show the stored choice. With screen A attached and B preferred
// it reads: automatic, A, disconnected (ID B).
QList<GeneralSettingsView::DisplayEntry> GeneralSettingsView::displayEntries(const QList<ScreenDescription> &screens,
                                                                             const QString &preferredID)
{
    QList<DisplayEntry> entries{{QStringLiteral("自动（主屏）"), QString()}};
    bool found = false;
    for (const ScreenDescription &screen : screens) {
        entries << DisplayEntry{screen.name, screen.displayIdentifier};
        found = found || (!screen.displayIdentifier.isEmpty() && screen.displayIdentifier == preferredID);
    }
    // An empty preference is already covered by the automatic entry, so only a named display can
    // be missing.
    if (!preferredID.isEmpty() && !found)
        entries << DisplayEntry{QStringLiteral("显示器已断开（使用主屏）"), preferredID};
    return entries;
}

// Tries the preferred screen, then the main one, then the first, and gives -1 only when there are
// no screens. With screens A and B, main index 1 and a preferred C that is unplugged, the result
// is 1.
int GeneralSettingsView::targetScreenIndex(const QList<ScreenDescription> &screens, int mainIndex,
                                           const QString &preferredID)
{
    for (int i = 0; i < screens.size(); ++i) {
        // Without the empty check, an automatic (empty) preference would match a screen that has
        // no identifier and win over the main screen.
        if (!screens[i].displayIdentifier.isEmpty() && screens[i].displayIdentifier == preferredID)
            return i;
    }
    if (mainIndex >= 0 && mainIndex < screens.size())
        return mainIndex;
    return screens.isEmpty() ? -1 : 0;
}

// Height in whole points for the subtitle. With no screen the scale is taken as 2 and the menu bar
// height is asked for with a null screen.
int GeneralSettingsView::pillHeight(const ScreenDescription *screen)
{
    const double scale = screen ? screen->backingScaleFactor : 2;
    const double h = NotchGeometryProvider::nonNotchedMenuBarPillMetrics(NotchGeometryProvider::menuBarHeight(screen),
                                                                         scale)
                         .height;
    return int(std::round(h));
}

ScreenCutoutKind GeneralSettingsView::currentCutoutKind() const
{
    // The list must stay in a local variable: cutoutKind() is given a pointer into it. The screen
    // is chosen by the same rule as in buildDisplay(), so both agree on the kind.
    const QList<ScreenDescription> screens = m_screens->screens();
    const int index = targetScreenIndex(screens, m_screens->mainScreenIndex(), m_settings.island().preferredDisplayID());
    return NotchGeometryProvider::cutoutKind(index >= 0 ? &screens[index] : nullptr);
}

void GeneralSettingsView::requestReset()
{
    // Ignores further clicks while a prompt is recorded, so prompts do not stack up.
    if (m_resetBox)
        return;
    // The callback only resets the settings. The page follows through the change signals connected
    // in the constructor, so nothing is rebuilt by hand.
    m_resetBox = openResetPrompt(this, QStringLiteral("恢复通用设置？"),
                                 QStringLiteral("通用设置会立即恢复为默认值，灵动岛尺寸、动画和交互方式也会同步更新。"),
                                 [this] { m_settings.resetGeneralSettings(); });
}

// ---- sections -----------------------------------------------------------------

SettingsSectionCard *GeneralSettingsView::buildIsland()
{
    IslandSettings &s = m_settings;
    // Disables the two rows below but not the master switch, which must stay usable to turn the
    // island on again.
    const bool enabled = s.general().isIslandEnabled();
    auto *card = new SettingsSectionCard(std::nullopt, std::nullopt, std::nullopt);
    card->setObjectName(QStringLiteral("islandMasterCard"));
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new AppleSettingsIconBadge(QStringLiteral("capsule.portrait.fill"), AppColor::accent(), 34));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitTextLabel(QStringLiteral("灵动岛"), {14.5, QFont::DemiBold, true}, AppColor::textPrimary()));
    texts->addWidget(new KitTextLabel(QStringLiteral("在屏幕顶部启用 Tarrowin 灵动岛"), {12, QFont::Normal, true},
                                      AppColor::textSecondary()));
    row->addLayout(texts, 1);
    auto *master = new AppSwitch;
    master->setObjectName(QStringLiteral("islandMasterSwitch"));
    master->setAccessibleName(QStringLiteral("开启灵动岛"));
    // Set before `toggled` is connected, so that building the card does not write the setting
    // back.
    master->setOnWithoutAnimation(enabled);
    connect(master, &QAbstractButton::toggled, &s.general(), &GeneralSettings::setIsIslandEnabled);
    row->addWidget(master);
    card->addRow(header);
    card->addRow(cardDivider());
    // Of the flags after the subtitle, the first is the enabled state. The second is true on rows
    // that have another row after them and false on a card's last row; keep that up when adding or
    // moving rows.
    auto *icons = new AppSettingsToggleRow(QStringLiteral("sparkles"), QStringLiteral("收起时显示左右侧状态"),
                                           std::nullopt, enabled, true, s.general().showCustomCompactIcons());
    connect(icons, &AppSettingsToggleRow::toggled, &s.general(), &GeneralSettings::setShowCustomCompactIcons);
    card->addRow(icons);
    auto *fullscreen =
        new AppSettingsToggleRow(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                 QStringLiteral("全屏应用时自动隐藏"), std::nullopt, enabled, false, s.general().hideInFullscreen());
    connect(fullscreen, &AppSettingsToggleRow::toggled, &s.general(), &GeneralSettings::setHideInFullscreen);
    card->addRow(fullscreen);
    return card;
}

SettingsSectionCard *GeneralSettingsView::buildFont()
{
    auto *card = new SettingsSectionCard(QStringLiteral("界面字体"), std::nullopt, std::nullopt);
    card->setObjectName(QStringLiteral("appearanceAndTypographySection"));
    // The font signal updates this picker in place and no signal rebuilds the card, so the pointer
    // set here stays current for the life of the page.
    m_fontPicker = new FontPreferencePickerPreview(m_settings.general().fontPreference());
    connect(m_fontPicker, &FontPreferencePickerPreview::chosen, &m_settings.general(), &GeneralSettings::setFontPreference);
    card->addRow(padded(m_fontPicker, 14, 12, 14, 12));
    return card;
}

SettingsSectionCard *GeneralSettingsView::buildInteraction()
{
    IslandSettings &s = m_settings;
    const bool enabled = s.general().isIslandEnabled();
    auto *card = new SettingsSectionCard(QStringLiteral("交互与动效"), std::nullopt,
                                         QStringLiteral("此桌面没有触控板触感反馈，该选项仅会被保存。"));
    card->setObjectName(QStringLiteral("interactionAndMotionSection"));
    auto *block = new QWidget;
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(14, 12, 14, 12);
    blockLayout->setSpacing(10);
    blockLayout->addWidget(
        new KitTextLabel(QStringLiteral("展开方式"), {12, QFont::DemiBold, true}, AppColor::textSecondary()));
    auto *picker = new IslandExpansionModeVisualPicker(s.island().expansionMode(), enabled);
    picker->setObjectName(QStringLiteral("expansionModePicker"));
    connect(picker, &IslandExpansionModeVisualPicker::chosen, &s.island(), &IslandBehaviorSettings::setExpansionMode);
    blockLayout->addWidget(picker);
    card->addRow(block);
    card->addRow(cardDivider());

    // Cleared first because the row may not be built this time. Otherwise the delay handler in the
    // constructor would go on using the slider of the card being thrown away.
    m_hoverDelay = nullptr;
    if (s.island().expansionMode() == IslandExpansionMode::hover) {
        // Runs from 0.15 to 1.2 seconds in steps of 0.05, which makes 21 steps.
        m_hoverDelay = new SettingsSliderRow(QStringLiteral("timer"), QStringLiteral("悬停触发延迟"), std::nullopt, 0.15,
                                             1.2, 0.05, hoverDelayText, enabled, true, s.island().hoverExpansionDelay());
        connect(m_hoverDelay, &SettingsSliderRow::valueEdited, &s.island(), &IslandBehaviorSettings::setHoverExpansionDelay);
        card->addRow(m_hoverDelay);
    }
    // Written out by hand to fix the order of the segments from slow to fast, whatever the order
    // of the enum.
    const QList<GeneralAnimationPace> paces{GeneralAnimationPace::slow, GeneralAnimationPace::balanced,
                                            GeneralAnimationPace::fast};
    auto *pace = new SettingsSegmentedRow(
        QStringLiteral("gauge.with.dots.needle.50percent"), QStringLiteral("动效速度"), std::nullopt, variants(paces),
        [](const QVariant &v) { return paceTitle(v.value<GeneralAnimationPace>()); }, enabled, true,
        QVariant::fromValue(paceFor(s.island().openSpeed())));
    pace->setObjectName(QStringLiteral("paceRow"));
    connect(pace, &SettingsSegmentedRow::selectionWritten, &s, [&s](const QVariant &v) {
        // Worked out before the first write, because setting the open speed can rebuild this card
        // while the lambda is still running. The row survives that, since rebuild() only schedules
        // its deletion, and the lambda then needs nothing but `s` and `speed`.
        const double speed = speedFor(v.value<GeneralAnimationPace>());
        s.island().setOpenSpeed(speed);
        s.island().setCloseSpeed(speed);
    });
    card->addRow(pace);
    auto *bounce = new SettingsSegmentedRow(
        QStringLiteral("waveform.path"), QStringLiteral("弹动幅度"), std::nullopt,
        variants(allCases<IslandBounceLevel>()), [](const QVariant &v) { return bounceTitle(v.value<IslandBounceLevel>()); },
        enabled, true, QVariant::fromValue(s.island().bounceLevel()));
    connect(bounce, &SettingsSegmentedRow::selectionWritten, &s,
            [&s](const QVariant &v) { s.island().setBounceLevel(v.value<IslandBounceLevel>()); });
    card->addRow(bounce);
    auto *pin = new AppSettingsToggleRow(QStringLiteral("pin"), QStringLiteral("显示固定展开按钮"), std::nullopt, enabled,
                                         true, s.general().showPinButton());
    connect(pin, &AppSettingsToggleRow::toggled, &s.general(), &GeneralSettings::setShowPinButton);
    card->addRow(pin);
    // Touchpads here have no haptic engine: the stored mode stays, the row
    // says why it cannot be changed.
    auto *feedback = new SettingsRow(QStringLiteral("hand.tap"), QStringLiteral("触控板反馈"),
                                     QString::fromUtf8(trackpadFeedbackUnavailableText), false, false, nullptr);
    feedback->setObjectName(QStringLiteral("trackpadFeedbackRow"));
    card->addRow(feedback);
    return card;
}

SettingsSectionCard *GeneralSettingsView::buildForeground()
{
    IslandSettings &s = m_settings;
    const bool enabled = s.general().isIslandEnabled();
    // Decides whether the two detail rows exist at all, while `enabled` only disables them.
    // Switching the link therefore has to rebuild the card.
    const bool on = s.general().foregroundAppLinkEnabled();
    auto *card = new SettingsSectionCard(QStringLiteral("前台应用提示"), std::nullopt, std::nullopt);
    card->setObjectName(QStringLiteral("foregroundAppSection"));
    // The second `on` is the flag for a following row: the mode and duration rows come after this
    // one only when the link is on.
    auto *link = new AppSettingsToggleRow(QStringLiteral("macwindow.on.rectangle"),
                                          QStringLiteral("切换应用时在胶囊临时提示"), std::nullopt, enabled, on, on);
    connect(link, &AppSettingsToggleRow::toggled, &s.general(), &GeneralSettings::setForegroundAppLinkEnabled);
    card->addRow(link);
    // With the link off there is no duration slider, and the handler in the constructor relies on
    // null to know it.
    m_holdDuration = nullptr;
    if (on) {
        auto *mode = new SettingsSegmentedRow(
            QStringLiteral("tag"), QStringLiteral("提示内容"), std::nullopt,
            variants(allCases<ForegroundAppPromptDisplayMode>()),
            [](const QVariant &v) {
                // A two-way choice: any mode other than the application name is labelled as memory
                // use, so a third mode would need its own case here.
                return v.value<ForegroundAppPromptDisplayMode>() == ForegroundAppPromptDisplayMode::applicationName
                           ? QStringLiteral("应用名称")
                           : QStringLiteral("内存占用");
            },
            enabled, true, QVariant::fromValue(s.general().foregroundAppPromptDisplayMode()));
        connect(mode, &SettingsSegmentedRow::selectionWritten, &s, [&s](const QVariant &v) {
            s.general().setForegroundAppPromptDisplayMode(v.value<ForegroundAppPromptDisplayMode>());
        });
        card->addRow(mode);
        m_holdDuration = new SettingsSliderRow(QStringLiteral("clock"), QStringLiteral("停留时长"), std::nullopt, 0.5, 2,
                                               0.25, holdDurationText, enabled, false, s.general().foregroundHoldDuration());
        connect(m_holdDuration, &SettingsSliderRow::valueEdited, &s.general(), &GeneralSettings::setForegroundHoldDuration);
        card->addRow(m_holdDuration);
    }
    return card;
}

SettingsSectionCard *GeneralSettingsView::buildDisplay()
{
    IslandSettings &s = m_settings;
    const bool enabled = s.general().isIslandEnabled();
    // Kept for the whole method because `target` points into it.
    const QList<ScreenDescription> screens = m_screens->screens();
    const int index = targetScreenIndex(screens, m_screens->mainScreenIndex(), s.island().preferredDisplayID());
    // Null when no screen is attached. The one target decides the footer, the subtitle, the
    // preview and whether there is a slider, so they cannot disagree.
    const ScreenDescription *target = index >= 0 ? &screens[index] : nullptr;
    const ScreenCutoutKind kind = NotchGeometryProvider::cutoutKind(target);
    auto *card = new SettingsSectionCard(QStringLiteral("显示器与位置"), std::nullopt, displayFooter(kind));
    card->setObjectName(QStringLiteral("displayAndPlacementSection"));

    // Every preferred display has an entry (a disconnected one its own).
    QList<SettingsMenuPicker::Entry> pickerEntries;
    for (const DisplayEntry &entry : displayEntries(screens, s.island().preferredDisplayID()))
        pickerEntries.append({entry.displayID, entry.title});
    m_displayPicker = new SettingsMenuPicker(pickerEntries, s.island().preferredDisplayID(), 196);
    m_displayPicker->setObjectName(QStringLiteral("displayPicker"));
    m_displayPicker->setAccessibleName(QStringLiteral("显示器"));
    // The settings are the context object, so Qt drops the connection if they are destroyed before
    // the picker, and the captured reference is not used after that.
    connect(m_displayPicker, &SettingsMenuPicker::chosen, &s, [&s](const QString &id) {
        // Picking the entry already in force writes nothing. Picking automatic stores the empty
        // ID.
        if (id != s.island().preferredDisplayID())
            s.island().setPreferredDisplayID(id);
    });
    card->addRow(new SettingsRow(QStringLiteral("display"), QStringLiteral("目标显示器"),
                                 displaySubtitle(kind, pillHeight(target)), enabled, true, m_displayPicker));

    // Only a screen without a cutout lets the user move the capsule; otherwise its place is set by
    // the hardware.
    const bool slider = kind == ScreenCutoutKind::none;
    // The callback puts the capsule back in the middle (0.5) by writing the setting. The position
    // handler in the constructor then moves both the preview and the slider.
    m_placement = new DisplayPlacementMiniPreview(kind, s.island().floatingHorizontalPosition(), enabled,
                                                  [&s] { s.island().setFloatingHorizontalPosition(0.5); });
    // The bottom margin is smaller when the slider row follows and full when the preview ends the
    // card.
    card->addRow(padded(m_placement, 14, 10, 14, slider ? 4 : 12));
    // Null tells the position handler that this card has no slider, as on a screen with a cutout.
    m_position = nullptr;
    if (slider) {
        m_position = new SettingsSliderRow(QStringLiteral("arrow.left.and.right"), QStringLiteral("水平位置"),
                                           std::nullopt, 0, 1, 0.01, positionText, enabled, false,
                                           s.island().floatingHorizontalPosition());
        connect(m_position, &SettingsSliderRow::valueEdited, &s.island(), &IslandBehaviorSettings::setFloatingHorizontalPosition);
        card->addRow(m_position);
    }
    return card;
}

SettingsSectionCard *GeneralSettingsView::buildSystem()
{
    // The rows here do not look at the island switch: language and launch at login can be changed
    // while the island is off.
    IslandSettings &s = m_settings;
    auto *card = new SettingsSectionCard(QStringLiteral("系统"), std::nullopt, std::nullopt);
    card->setObjectName(QStringLiteral("systemSection"));
    auto *accessory = new QWidget;
    auto *accessoryLayout = new QHBoxLayout(accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    accessoryLayout->setSpacing(8);
    accessoryLayout->addWidget(new SettingsStatusBadge(QStringLiteral("重启生效"), QString(), SettingsStatusTone::neutral));
    auto *language = new PillSegmentedControl(
        variants(allCases<IslandLanguage>()), QVariant::fromValue(s.general().language()), [](const QVariant &v) {
            return v.value<IslandLanguage>() == IslandLanguage::chinese ? QStringLiteral("简体中文")
                                                                         : QStringLiteral("English");
        });
    language->setObjectName(QStringLiteral("languageControl"));
    connect(language, &PillSegmentedControl::selectionWritten, &s,
            [&s](const QVariant &v) { s.general().setLanguage(v.value<IslandLanguage>()); });
    accessoryLayout->addWidget(language);
    card->addRow(new SettingsRow(QStringLiteral("globe"), QStringLiteral("界面语言"), std::nullopt, true, true, accessory));

    auto *login = new AppSettingsToggleRow(QStringLiteral("power"), QStringLiteral("登录时自动启动"), std::nullopt, true,
                                           true, s.general().launchAtLogin());
    login->setObjectName(QStringLiteral("launchAtLoginRow"));
    // The outcome comes back through the settings: a change of the launch state or of its error
    // rebuilds this card, and that is how the error line below appears and goes away.
    connect(login, &AppSettingsToggleRow::toggled, &s, [&s](bool on) { s.general().setLaunchAtLogin(on); });
    card->addRow(login);
    // Tests whether an error is present, not whether it has text. The reference stays valid for
    // the whole block even if the getter returns by value.
    if (const std::optional<QString> &error = s.general().launchAtLoginError()) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("launchAtLoginError"));
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(14, 0, 14, 8);
        lineLayout->setSpacing(6);
        auto *icon = new KitTextLabel(QString(), {11, QFont::Normal, false}, AppColor::destructive());
        icon->hide();
        auto *text = new KitTextLabel(*error, {12, QFont::Normal, true}, AppColor::destructive());
        // Lets a long message run over several lines beside the icon tile instead of widening the
        // card.
        text->setWraps(true);
        lineLayout->addWidget(new SettingsRowIconTile(QStringLiteral("exclamationmark.triangle.fill")));
        lineLayout->addWidget(text, 1);
        card->addRow(line);
    }
    // The desktop has no menu bar to hide for one application: the stored
    // choice stays, the row says why it cannot be changed.
    auto *menuBar = new SettingsRow(QStringLiteral("menubar.rectangle"), QStringLiteral("隐藏系统菜单栏"),
                                    QString::fromUtf8(hideMenuBarUnavailableText), false, false, nullptr);
    menuBar->setObjectName(QStringLiteral("hideMenuBarRow"));
    card->addRow(menuBar);
    return card;
}
