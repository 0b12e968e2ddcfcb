#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "core/settings/SettingsEnums.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsSectionCard.h"

class AppSwitch;
class IslandSettings;
class MusicLyricsModeCardPicker;
class MusicLyricsModePreview;
class QVBoxLayout;
class SettingsEditorModel;
class SettingsRow;
class TrayHost;

// The music page's first card: the master lyrics switch, the mock-up of the
// chosen presentation with the three mode cards, and the rows of that
// presentation (capsule width and font size; desktop position, lines,
// colours and dragging; tray width and its menu controls). Every control
// writes one property of the editor model or of the settings and shows
// what they hold; the card's footer follows the mode.
class KitTextLabel;

class MusicLyricsDisplayCard final : public SettingsSectionCard {
    Q_OBJECT
public:
    // `trayHost` tells whether tray lyrics have a tray (null: there is none).
    MusicLyricsDisplayCard(IslandSettings &settings, SettingsEditorModel &model, TrayHost *trayHost = nullptr,
                           QWidget *parent = nullptr);

    // ---- rules ----------------------------------------------------------------
    static std::optional<QString> footerText(bool showLyrics, LyricsPresentationMode mode, bool desktopInteractive);
    // The tray label's width as the slider shows it and as it is stored:
    // both clamp to 100…200 (the controls live in the item's menu, so they
    // take no width).
    static double displayedTrayWidth(double storedWidth);
    static double storedTrayWidth(double displayedWidth);
    // "460 pt" (fraction dropped) and "11.0 pt".
    static QString widthValueText(double width);
    static QString fontSizeValueText(double size);
    static QString colorModeTitle(DesktopLyricsColorMode mode, IslandLanguage language);

    // ---- what is shown --------------------------------------------------------
    std::optional<QString> footerText() const;
    // The rows of the chosen mode, top to bottom (none while lyrics are off).
    QList<SettingsRow *> rows() const;
    AppSwitch *lyricsSwitch() const { return m_switch; }
    MusicLyricsModePreview *preview() const { return m_preview; }
    MusicLyricsModeCardPicker *picker() const { return m_picker; }
    // Shown under the mode cards while "托盘展示" is chosen and no tray host
    // draws tray items: the lyrics then stay in the capsule.
    static constexpr const char *noTrayHostText = "未检测到系统托盘：托盘展示暂不生效，歌词继续显示在胶囊中；托盘出现后自动切换。";
    KitTextLabel *trayHostNote() const { return m_trayHostNote; }
    QWidget *body() const { return m_body; }
    // The desktop position menu button (desktop mode only).
    SettingsMenuPicker *positionButton() const { return m_positionButton; }

private:
    void sync();
    void rebuildRows();
    void updateRowValues();

    IslandSettings &m_settings;
    SettingsEditorModel &m_model;
    QPointer<TrayHost> m_trayHost;
    AppSwitch *m_switch = nullptr;
    QWidget *m_body = nullptr;
    MusicLyricsModePreview *m_preview = nullptr;
    MusicLyricsModeCardPicker *m_picker = nullptr;
    KitTextLabel *m_trayHostNote = nullptr;
    QWidget *m_rowsHolder = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPointer<SettingsMenuPicker> m_positionButton;
    std::optional<LyricsPresentationMode> m_builtMode;
    std::optional<IslandLanguage> m_builtLanguage;
};
