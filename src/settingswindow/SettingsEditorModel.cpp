/*
 * Keeps an editable copy of the home and music settings in step with the stored ones. A table ties
 * a mirrored field to its signal and to the getter and setter behind it; setting, writing back and
 * reloading walk that table, so a new mirrored setting needs a field and a row. The widget
 * switches are handled apart, as one set backed by their own table. A value set from outside goes
 * into the copy first, is announced, and then goes to the settings unless `m_isLoading` is raised.
 * Code that raises that flag has to lower it again itself.
 */
#include "settingswindow/SettingsEditorModel.h"

#include "core/settings/IslandSettings.h"

#include <tuple>

namespace {

// Pointers to members let the loops below read and write a switch without a case per widget.
struct WidgetSwitch {
    SettingsWidget widget;
    bool (HomeSettings::*get)() const;
    void (HomeSettings::*set)(bool);
};

// The module switch of each widget, in the order they are written.
const WidgetSwitch widgetSwitches[] = {
    {SettingsWidget::weather, &HomeSettings::showWeatherModule, &HomeSettings::setShowWeatherModule},
    {SettingsWidget::music, &HomeSettings::showMediaModule, &HomeSettings::setShowMediaModule},
    {SettingsWidget::todo, &HomeSettings::showTodoModule, &HomeSettings::setShowTodoModule},
    {SettingsWidget::quickApps, &HomeSettings::showQuickAppsModule, &HomeSettings::setShowQuickAppsModule},
    {SettingsWidget::shortcuts, &HomeSettings::showShortcutsModule, &HomeSettings::setShowShortcutsModule},
    {SettingsWidget::imageCard, &HomeSettings::showImageCardModule, &HomeSettings::setShowImageCardModule},
    {SettingsWidget::deviceInfo, &HomeSettings::showDeviceInfoModule, &HomeSettings::setShowDeviceInfoModule},
    {SettingsWidget::mirror, &HomeSettings::showMirrorModule, &HomeSettings::setShowMirrorModule},
};

// One mirrored setting: the model's copy, the signal it emits, and the
// settings' getter and setter it is copied from and written back through.
// `accepted`, when given, is what the settings are told for a value (and
// what the model shows of the stored one).
template <typename Group, typename T, typename Get, typename Set>
struct MirrorRow {
    // Also the key of the row: a caller's member pointer is compared with it to find the row.
    T MirroredSettings::*field;
    void (SettingsEditorModel::*signal)();
    Get get;
    Set set;
    T (*accepted)(T) = nullptr;

    // Chosen at compile time from `Group`. Whatever is not MusicSettings takes the home branch, so
    // a third group needs a branch of its own.
    Group &group(IslandSettings &settings) const
    {
        if constexpr (std::is_same_v<Group, MusicSettings>)
            return settings.music();
        else
            return settings.home();
    }
    T shown(const T &value) const { return accepted ? accepted(value) : value; }
};

// Lets a row be written without template arguments. `Group` comes from the getter and setter, and
// the setter's parameter type is deduced apart from `T`, so setters taking a value or a const
// reference both fit.
template <typename Group, typename T, typename Get, typename Set>
MirrorRow(T MirroredSettings::*, void (SettingsEditorModel::*)(), Get (Group::*)() const, void (Group::*)(Set),
          T (*)(T) = nullptr) -> MirrorRow<Group, T, Get (Group::*)() const, void (Group::*)(Set)>;

// Binds the left fallback, which gives the one-argument form that `accepted` has to point to.
SettingsHomeSideIcon acceptedLeft(SettingsHomeSideIcon icon)
{
    return SideIcons::accepted(icon, SideIcons::leftFallback);
}

SettingsHomeSideIcon acceptedRight(SettingsHomeSideIcon icon)
{
    return SideIcons::accepted(icon, SideIcons::rightFallback);
}

// The rows have different types, so they sit in a tuple and `f` is instantiated per row type. The
// fold calls it in table order and cannot stop early: a `return` inside `f` ends that row's turn,
// not the walk.
template <typename F>
void forEachMirrorRow(const auto &table, F &&f)
{
    std::apply([&](const auto &...row) { (f(row), ...); }, table);
}

} // namespace

// The return type is deduced, so this definition has to stay above the functions that use it.
const auto &SettingsEditorModel::mirrorTable()
{
    using M = MirroredSettings;
    using E = SettingsEditorModel;
    using H = HomeSettings;
    using S = MusicSettings;
    // Refilled in this order.
    static const auto rows = std::tuple{
        MirrorRow{&M::leftSideIcon, &E::sideIconsChanged, &H::compactLeftSideIcon, &H::setCompactLeftSideIcon,
                  &acceptedLeft},
        MirrorRow{&M::rightSideIcon, &E::sideIconsChanged, &H::compactRightSideIcon, &H::setCompactRightSideIcon,
                  &acceptedRight},
        MirrorRow{&M::imageCardPath, &E::imageCardChanged, &H::imageCardPath, &H::setImageCardPath},
        MirrorRow{&M::imageCardBookmarkData, &E::imageCardChanged, &H::imageCardBookmarkData,
                  &H::setImageCardBookmarkData},
        MirrorRow{&M::showDesktopLyrics, &E::lyricsChanged, &S::showDesktopLyrics, &S::setShowDesktopLyrics},
        MirrorRow{&M::lyricsPresentationMode, &E::lyricsChanged, &S::lyricsPresentationMode,
                  &S::setLyricsPresentationMode},
        MirrorRow{&M::capsuleLyricsWidth, &E::lyricsChanged, &S::capsuleLyricsWidth, &S::setCapsuleLyricsWidth},
        MirrorRow{&M::capsuleLyricsFontSize, &E::lyricsChanged, &S::capsuleLyricsFontSize,
                  &S::setCapsuleLyricsFontSize},
        MirrorRow{&M::menuBarLyricsWidth, &E::lyricsChanged, &S::menuBarLyricsWidth, &S::setMenuBarLyricsWidth},
        MirrorRow{&M::menuBarLyricsShowsPlaybackControls, &E::lyricsChanged, &S::menuBarLyricsShowsPlaybackControls,
                  &S::setMenuBarLyricsShowsPlaybackControls},
        MirrorRow{&M::allowAppleMusicAccess, &E::playerAccessChanged, &S::allowAppleMusicAccess,
                  &S::setAllowAppleMusicAccess},
        MirrorRow{&M::allowSpotifyAccess, &E::playerAccessChanged, &S::allowSpotifyAccess, &S::setAllowSpotifyAccess},
        MirrorRow{&M::allowQQMusicAccess, &E::playerAccessChanged, &S::allowQQMusicAccess, &S::setAllowQQMusicAccess},
        MirrorRow{&M::allowNetEaseMusicAccess, &E::playerAccessChanged, &S::allowNetEaseMusicAccess,
                  &S::setAllowNetEaseMusicAccess},
    };
    return rows;
}

SettingsEditorModel::SettingsEditorModel(IslandSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    reloadFromSettings();
}

template <typename T, typename Signal>
bool SettingsEditorModel::assign(T &field, const T &value, Signal signal)
{
    // Compared before the assignment, and assigned before the signal, so a slot that reads the
    // model already sees the new value.
    const bool differs = !(field == value);
    field = value;
    if (differs) {
        signal();
        emit changed();
    }
    return differs;
}

void SettingsEditorModel::setWindowVisible(bool visible)
{
    // The flag starts as true, so showing a freshly made model's window announces nothing.
    assign(m_isWindowVisible, visible, [&] { emit windowVisibleChanged(visible); });
}

void SettingsEditorModel::setLockedLayoutTier(std::optional<SettingsLayoutTier> tier)
{
    assign(m_lockedLayoutTier, tier, [&] { emit lockedLayoutTierChanged(); });
}

void SettingsEditorModel::setSelectedSettingsPage(SettingsPage page)
{
    // Selecting the page on show again is still announced: a page request
    // always reaches the root view.
    m_selectedPage = page;
    emit selectedSettingsPageChanged(page);
    emit changed();
}

void SettingsEditorModel::setSelectedPreviewMode(SettingsPreviewMode mode)
{
    assign(m_previewMode, mode, [&] { emit selectedPreviewModeChanged(mode); });
}

void SettingsEditorModel::setShowFeedbackSheet(bool show)
{
    assign(m_showFeedbackSheet, show, [&] { emit showFeedbackSheetChanged(show); });
}

void SettingsEditorModel::setEnabledWidgets(const QSet<SettingsWidget> &widgets)
{
    assign(m_enabledWidgets, widgets, [&] { emit enabledWidgetsChanged(); });
    // Runs even when the set is unchanged, which brings back a module switch that has drifted from
    // the copy.
    if (!m_isLoading)
        persistEnabledWidgets();
}

// `std::type_identity_t` keeps `value` out of the deduction: `T` comes from the member pointer
// alone, so an int such as 460 converts to the double of a width.
template <typename T>
void SettingsEditorModel::setMirrored(T MirroredSettings::*setting, const std::type_identity_t<T> &value)
{
    forEachMirrorRow(mirrorTable(), [&](const auto &row) {
        // Member pointers of different types cannot be compared, so rows of another type must drop
        // out at compile time.
        if constexpr (std::is_same_v<decltype(row.field), T MirroredSettings::*>) {
            if (row.field == setting)
                assign(m_mirrored.*setting, value, [&] { emit(this->*row.signal)(); });
        }
    });
    if (!m_isLoading)
        writeBack(setting);
}

// Tells the settings the model's value of `setting` unless they hold it already.
template <typename T>
void SettingsEditorModel::writeBack(T MirroredSettings::*setting)
{
    forEachMirrorRow(mirrorTable(), [&](const auto &row) {
        if constexpr (std::is_same_v<decltype(row.field), T MirroredSettings::*>) {
            if (row.field != setting)
                return;
            auto &group = row.group(m_settings);
            const T value = row.shown(m_mirrored.*setting);
            // Compared with the stored value, not with the copy's previous one. With 900 in the
            // copy and 650 stored, setting 900 again emits nothing but still calls the setter.
            if (!((group.*row.get)() == value))
                (group.*row.set)(value);
        }
    });
}

// Copies every mirrored setting of `Group` from the settings.
template <typename Group>
void SettingsEditorModel::reloadMirrored()
{
    // Goes through `setMirrored()`, which would write back, so the caller raises `m_isLoading`
    // first. Fields that already match emit nothing.
    forEachMirrorRow(mirrorTable(), [&](const auto &row) {
        if constexpr (std::is_same_v<std::decay_t<decltype(row.group(m_settings))>, Group>)
            setMirrored(row.field, row.shown((row.group(m_settings).*row.get)()));
    });
}

// The types of the mirrored settings.
template void SettingsEditorModel::setMirrored(bool MirroredSettings::*, const bool &);
// Other files see the template's declaration without its body and link against these
// instantiations. A mirrored setting of a new type needs its own line here.
template void SettingsEditorModel::setMirrored(double MirroredSettings::*, const double &);
template void SettingsEditorModel::setMirrored(LyricsPresentationMode MirroredSettings::*,
                                               const LyricsPresentationMode &);
template void SettingsEditorModel::setMirrored(SettingsHomeSideIcon MirroredSettings::*, const SettingsHomeSideIcon &);
template void SettingsEditorModel::setMirrored(QString MirroredSettings::*, const QString &);
template void SettingsEditorModel::setMirrored(QByteArray MirroredSettings::*, const QByteArray &);

void SettingsEditorModel::reloadFromSettings()
{
    // Held over the whole refill: a slot that calls a setter in the middle of it changes the copy
    // without writing a half-loaded state to the settings.
    m_isLoading = true;
    setSelectedPreviewMode(SettingsPreviewMode::normal);
    reloadMirrored<HomeSettings>();
    setEnabledWidgets(defaultEnabledWidgets(m_settings));
    reloadMirrored<MusicSettings>();
    setShowFeedbackSheet(false);
    m_isLoading = false;
}

void SettingsEditorModel::syncExternalSettingsChanges()
{
    const QSet<SettingsWidget> current = defaultEnabledWidgets(m_settings);
    // Looks at the widget set alone; the other mirrored fields keep their values until
    // `reloadFromSettings()`.
    if (m_enabledWidgets == current)
        return;
    m_isLoading = true;
    setEnabledWidgets(current);
    m_isLoading = false;
}

void SettingsEditorModel::toggleWidget(SettingsWidget widget)
{
    // Changed in a copy, because `setEnabledWidgets()` compares with the member. Editing the
    // member in place would leave no difference to announce.
    QSet<SettingsWidget> widgets = m_enabledWidgets;
    if (widgets.contains(widget))
        widgets.remove(widget);
    else
        widgets.insert(widget);
    setEnabledWidgets(widgets);
}

void SettingsEditorModel::persistEnabledWidgets()
{
    // With music alone in the set and both music and weather stored as on, the weather setter is
    // called with false and the other switches are left alone.
    for (const WidgetSwitch &row : widgetSwitches) {
        const bool wanted = m_enabledWidgets.contains(row.widget);
        if ((m_settings.home().*row.get)() != wanted)
            (m_settings.home().*row.set)(wanted);
    }
}

void SettingsEditorModel::setImageCardSource(const QString &path, const QByteArray &bookmarkData)
{
    // The copy takes bookmark, path and widget before the settings hear of them, so a reaction to
    // a stored value finds the model complete.
    m_isLoading = true;
    setMirrored(&MirroredSettings::imageCardBookmarkData, bookmarkData);
    setMirrored(&MirroredSettings::imageCardPath, path);
    QSet<SettingsWidget> widgets = m_enabledWidgets;
    widgets.insert(SettingsWidget::imageCard);
    setEnabledWidgets(widgets);
    m_isLoading = false;
    // The bookmark goes first, so whoever reacts to the new stored path finds its bookmark already
    // in place.
    writeBack(&MirroredSettings::imageCardBookmarkData);
    writeBack(&MirroredSettings::imageCardPath);
    // `setEnabledWidgets()` skipped its write while the flag was up, so this one switch is written
    // here.
    if (!m_settings.home().showImageCardModule())
        m_settings.home().setShowImageCardModule(true);
}

QSet<SettingsWidget> SettingsEditorModel::defaultEnabledWidgets(const IslandSettings &settings)
{
    // Built from the stored switches, not from the model's copy, which is what lets
    // `syncExternalSettingsChanges()` compare the two.
    QSet<SettingsWidget> widgets;
    for (const WidgetSwitch &row : widgetSwitches) {
        if ((settings.home().*row.get)())
            widgets.insert(row.widget);
    }
    return widgets;
}
