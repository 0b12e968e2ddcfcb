#pragma once

#include "core/settings/SettingsEnums.h"
#include "core/settings/SettingsGroup.h"

// Where the four player access switches are stored; now playing reads them
// straight from the defaults too.
namespace PlayerAccessKey {
inline constexpr char appleMusic[] = "settings.allowAppleMusicAccess";
inline constexpr char spotify[] = "settings.allowSpotifyAccess";
inline constexpr char qqMusic[] = "settings.allowQQMusicAccess";
inline constexpr char netEaseMusic[] = "settings.allowNetEaseMusicAccess";
} // namespace PlayerAccessKey

// What the island shows of the music playing and which players it may read
// (see SettingsGroup for loading, storing and signals).
//
// - `showDesktopLyrics` and `lyricsPresentationMode` keep `showMusicLyrics`
//   equal to (showDesktopLyrics and mode == capsule).
// - `menuBarLyricsWidth` (100 … 200) settles: the assigned value is
//   published, then the limited one when it differs; the key holds the
//   limited value. A value that is not finite is replaced by 200 first.
// - `capsuleLyricsWidth` (400 … 650, not finite → 460) and
//   `capsuleLyricsFontSize` (10 … 13, not finite → 11): the assigned value is
//   published, then the limited one when it differs; the key holds the
//   limited value.
class MusicSettings final : public SettingsGroup {
    Q_OBJECT
public:
    explicit MusicSettings(UserDefaults &defaults, QObject *parent = nullptr);

    bool showMusicTrackName() const { return m_showMusicTrackName; }
    void setShowMusicTrackName(bool value);
    bool showMusicLyrics() const { return m_showMusicLyrics; }
    void setShowMusicLyrics(bool value);
    bool allowAppleMusicAccess() const { return m_allowAppleMusicAccess; }
    void setAllowAppleMusicAccess(bool value);
    bool allowSpotifyAccess() const { return m_allowSpotifyAccess; }
    void setAllowSpotifyAccess(bool value);
    bool allowQQMusicAccess() const { return m_allowQQMusicAccess; }
    void setAllowQQMusicAccess(bool value);
    bool allowNetEaseMusicAccess() const { return m_allowNetEaseMusicAccess; }
    void setAllowNetEaseMusicAccess(bool value);
    bool showDesktopLyrics() const { return m_showDesktopLyrics; }
    void setShowDesktopLyrics(bool value);
    LyricsPresentationMode lyricsPresentationMode() const { return m_lyricsPresentationMode; }
    void setLyricsPresentationMode(LyricsPresentationMode value);
    double capsuleLyricsWidth() const { return m_capsuleLyricsWidth; }
    void setCapsuleLyricsWidth(double value);
    double capsuleLyricsFontSize() const { return m_capsuleLyricsFontSize; }
    void setCapsuleLyricsFontSize(double value);
    double menuBarLyricsWidth() const { return m_menuBarLyricsWidth; }
    void setMenuBarLyricsWidth(double value);
    bool menuBarLyricsShowsPlaybackControls() const { return m_menuBarLyricsShowsPlaybackControls; }
    void setMenuBarLyricsShowsPlaybackControls(bool value);
    DesktopLyricsPosition desktopLyricsPosition() const { return m_desktopLyricsPosition; }
    void setDesktopLyricsPosition(DesktopLyricsPosition value);
    bool desktopLyricsInteractionEnabled() const { return m_desktopLyricsInteractionEnabled; }
    void setDesktopLyricsInteractionEnabled(bool value);
    DesktopLyricsColorMode desktopLyricsColorMode() const { return m_desktopLyricsColorMode; }
    void setDesktopLyricsColorMode(DesktopLyricsColorMode value);
    DesktopLyricsLineCount desktopLyricsLineCount() const { return m_desktopLyricsLineCount; }
    void setDesktopLyricsLineCount(DesktopLyricsLineCount value);

    // Writes every stored setting of the group into `out`.
    void storeAll(UserDefaults &out) const;

Q_SIGNALS:
    void showMusicTrackNameChanged(bool value);
    void showMusicLyricsChanged(bool value);
    void allowAppleMusicAccessChanged(bool value);
    void allowSpotifyAccessChanged(bool value);
    void allowQQMusicAccessChanged(bool value);
    void allowNetEaseMusicAccessChanged(bool value);
    void showDesktopLyricsChanged(bool value);
    void lyricsPresentationModeChanged(LyricsPresentationMode value);
    void capsuleLyricsWidthChanged(double value);
    void capsuleLyricsFontSizeChanged(double value);
    void menuBarLyricsWidthChanged(double value);
    void menuBarLyricsShowsPlaybackControlsChanged(bool value);
    void desktopLyricsPositionChanged(DesktopLyricsPosition value);
    void desktopLyricsInteractionEnabledChanged(bool value);
    void desktopLyricsColorModeChanged(DesktopLyricsColorMode value);
    void desktopLyricsLineCountChanged(DesktopLyricsLineCount value);

private:
    friend struct SettingsTable;
    static const auto &table();
    void synchronizeLyricsPresentation();

    bool m_showMusicTrackName{};
    bool m_showMusicLyrics{};
    bool m_allowAppleMusicAccess{};
    bool m_allowSpotifyAccess{};
    bool m_allowQQMusicAccess{};
    bool m_allowNetEaseMusicAccess{};
    bool m_showDesktopLyrics{};
    LyricsPresentationMode m_lyricsPresentationMode{};
    double m_capsuleLyricsWidth{};
    double m_capsuleLyricsFontSize{};
    double m_menuBarLyricsWidth{};
    bool m_menuBarLyricsShowsPlaybackControls{};
    DesktopLyricsPosition m_desktopLyricsPosition{};
    bool m_desktopLyricsInteractionEnabled{};
    DesktopLyricsColorMode m_desktopLyricsColorMode{};
    DesktopLyricsLineCount m_desktopLyricsLineCount{};
};
