#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "core/settings/SettingsEnums.h"
#include "island/geometry/NotchGeometry.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "platform/ScreenDescription.h"

#include <QMessageBox>

#include "kit/settings/SettingsSliderRow.h"
#include "settingswindow/general/GeneralVisualPickers.h"

class FileStorageSection;
class IslandSettings;
class SettingsSectionCard;

// The pace choice over the island's open and close speeds.
enum class GeneralAnimationPace { slow, balanced, fast };

// The general settings page: island switch, interface font, expansion and
// motion, the foreground-application prompt, display and placement,
// language, login start, top bar, and the file storage folder. Every control
// writes IslandSettings at once; the page follows every change the settings
// announce (also ones made elsewhere). "恢复默认" resets the general group
// after a confirmation.
class GeneralSettingsView final : public SettingsPageScaffold {
    Q_OBJECT
public:
    // `screens` (not owned) are the screens the display section offers.
    GeneralSettingsView(IslandSettings &settings, ScreenSource &screens, QWidget *parent = nullptr);
    ~GeneralSettingsView() override;

    // ---- pure rules -------------------------------------------------------
    // slow from 0.635, fast up to 0.545, else balanced.
    static GeneralAnimationPace paceFor(double openSpeed);
    static double speedFor(GeneralAnimationPace pace);
    static QString paceTitle(GeneralAnimationPace pace);
    // The reasons shown on the two rows this desktop cannot honour.
    static constexpr const char *hideMenuBarUnavailableText = "此桌面没有可为单个应用隐藏的菜单栏";
    static constexpr const char *trackpadFeedbackUnavailableText = "此设备的触控板不支持触感反馈";
    // "0.42 s", "1.2 s" (two significant digits, a point in every locale), "50%".
    static QString hoverDelayText(double seconds);
    static QString holdDurationText(double seconds);
    static QString positionText(double fraction);
    static QString displaySubtitle(ScreenCutoutKind kind, double pillHeight);
    static QString displayFooter(ScreenCutoutKind kind);

    // One entry of the display picker.
    struct DisplayEntry {
        QString title;
        QString displayID;
        friend bool operator==(const DisplayEntry &, const DisplayEntry &) = default;
    };
    // "自动（主屏）", one entry per screen, and "显示器已断开（使用主屏）" for a
    // stored display that is not connected.
    static QList<DisplayEntry> displayEntries(const QList<ScreenDescription> &screens, const QString &preferredID);
    // The index of the screen the placement section describes, or -1.
    static int targetScreenIndex(const QList<ScreenDescription> &screens, int mainIndex, const QString &preferredID);
    // The whole pill height the row names for a screen without a housing.
    static int pillHeight(const ScreenDescription *screen);

    // ---- state for tests --------------------------------------------------
    ScreenCutoutKind currentCutoutKind() const;
    SettingsMenuPicker *displayPicker() const { return m_displayPicker; }
    DisplayPlacementMiniPreview *placementPreview() const { return m_placement; }
    SettingsSliderRow *hoverDelayRow() const { return m_hoverDelay; }
    SettingsSliderRow *holdDurationRow() const { return m_holdDuration; }
    SettingsSliderRow *positionRow() const { return m_position; }
    FontPreferencePickerPreview *fontPicker() const { return m_fontPicker; }
    FileStorageSection *fileStorage() const { return m_fileStorage; }
    // The cards in page order: island, font, interaction, foreground,
    // display, system, file storage.
    QList<SettingsSectionCard *> cards() const;

    // Asks "恢复通用设置？"; "恢复默认" resets the general group.
    void requestReset();
    QMessageBox *resetConfirmation() const { return m_resetBox; }

private:
    enum Section { island, font, interaction, foreground, display, system, storage, sectionCount };
    void rebuild(Section section);
    SettingsSectionCard *buildIsland();
    SettingsSectionCard *buildFont();
    SettingsSectionCard *buildInteraction();
    SettingsSectionCard *buildForeground();
    SettingsSectionCard *buildDisplay();
    SettingsSectionCard *buildSystem();

    IslandSettings &m_settings;
    ScreenSource *m_screens = nullptr;
    QList<QWidget *> m_holders;
    QList<SettingsSectionCard *> m_cards;
    QPointer<SettingsMenuPicker> m_displayPicker;
    QPointer<DisplayPlacementMiniPreview> m_placement;
    QPointer<SettingsSliderRow> m_hoverDelay;
    QPointer<SettingsSliderRow> m_holdDuration;
    QPointer<SettingsSliderRow> m_position;
    QPointer<FontPreferencePickerPreview> m_fontPicker;
    FileStorageSection *m_fileStorage = nullptr;
    QPointer<QMessageBox> m_resetBox;
};
