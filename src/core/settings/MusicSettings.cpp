/*
 * Keeps the music and lyrics settings in a table handled by SettingsTable, with extra logic for
 * three that depend on each other: the desktop switch, the presentation mode and the music lyrics
 * switch. The first two are the source, and the third is derived from them. Construction first
 * translates older stored switches into this form, then brings the third in line. Later the
 * setters of the two source settings do the same after each assignment, while the remaining
 * setters only assign.
 */
#include "core/settings/MusicSettings.h"

#include "core/settings/SettingsTable.h"

namespace {
// Shared by the table row and the second read in the constructor, which must use the same key.
const char *const kLyricsPresentationModeKey = "settings.lyricsPresentationMode";
} // namespace

const auto &MusicSettings::table()
{
    using S = MusicSettings;
    // The player rows take their keys from PlayerAccessKey because other code reads the same
    // entries; a literal here could drift apart from it. Only Apple Music is allowed by default.
    // Every row is marked as stored.
    static const auto rows = std::tuple{
        Setting{"settings.showMusicTrackName", true, true, &S::m_showMusicTrackName, &S::showMusicTrackNameChanged},
        Setting{"settings.showMusicLyrics", true, false, &S::m_showMusicLyrics, &S::showMusicLyricsChanged},
        Setting{PlayerAccessKey::appleMusic, true, true, &S::m_allowAppleMusicAccess,
                &S::allowAppleMusicAccessChanged},
        Setting{PlayerAccessKey::spotify, true, false, &S::m_allowSpotifyAccess, &S::allowSpotifyAccessChanged},
        Setting{PlayerAccessKey::qqMusic, true, false, &S::m_allowQQMusicAccess, &S::allowQQMusicAccessChanged},
        Setting{PlayerAccessKey::netEaseMusic, true, false, &S::m_allowNetEaseMusicAccess,
                &S::allowNetEaseMusicAccessChanged},
        Setting{"settings.showDesktopLyrics", true, false, &S::m_showDesktopLyrics, &S::showDesktopLyricsChanged},
        Setting{kLyricsPresentationModeKey, true, LyricsPresentationMode::capsule, &S::m_lyricsPresentationMode,
                &S::lyricsPresentationModeChanged},
        Setting{"settings.capsuleLyricsWidth", true, 460.0, &S::m_capsuleLyricsWidth, &S::capsuleLyricsWidthChanged,
                SettingLimit::settleThenStore, 400.0, 650.0},
        Setting{"settings.capsuleLyricsFontSize", true, 11.0, &S::m_capsuleLyricsFontSize,
                &S::capsuleLyricsFontSizeChanged, SettingLimit::settleThenStore, 10.0, 13.0},
        Setting{"settings.menuBarLyricsWidth", true, 220.0, &S::m_menuBarLyricsWidth, &S::menuBarLyricsWidthChanged,
                SettingLimit::settle, 100.0, 200.0},
        Setting{"settings.menuBarLyricsShowsPlaybackControls", true, true, &S::m_menuBarLyricsShowsPlaybackControls,
                &S::menuBarLyricsShowsPlaybackControlsChanged},
        Setting{"settings.desktopLyricsPosition", true, DesktopLyricsPosition::bottomLeft, &S::m_desktopLyricsPosition,
                &S::desktopLyricsPositionChanged},
        Setting{"settings.desktopLyricsInteractionEnabled", true, false, &S::m_desktopLyricsInteractionEnabled,
                &S::desktopLyricsInteractionEnabledChanged},
        Setting{"settings.desktopLyricsColorMode", true, DesktopLyricsColorMode::automatic,
                &S::m_desktopLyricsColorMode, &S::desktopLyricsColorModeChanged},
        Setting{"settings.desktopLyricsLineCount", true, DesktopLyricsLineCount::five, &S::m_desktopLyricsLineCount,
                &S::desktopLyricsLineCountChanged},
    };
    return rows;
}

MusicSettings::MusicSettings(UserDefaults &defaults, QObject *parent)
    : SettingsGroup(defaults, parent)
{
    SettingsTable::load(*this);
    // The older pair of switches: the desktop switch alone meant desktop
    // lyrics, the music switch alone capsule lyrics.
    const bool storedDesktopLyrics = m_showDesktopLyrics;
    // The desktop switch now means that lyrics show at all, in either mode, so an old music switch
    // turns it on. The stored value was saved above because the mode's fallback still needs it
    // after this change.
    if (!storedDesktopLyrics)
        m_showDesktopLyrics = m_showMusicLyrics;
    // Read a second time because the table has one fixed fallback, while here it depends on the
    // old switches. With no mode stored, desktop on gives desktop mode, and desktop off with music
    // on gives capsule mode. A mode already stored wins over both.
    m_lyricsPresentationMode = SettingStorage::read(
        defaults, kLyricsPresentationModeKey,
        storedDesktopLyrics ? LyricsPresentationMode::desktop : LyricsPresentationMode::capsule);
    // Runs last, when both source settings are final. Old switches that were both on end in
    // desktop mode, so the music switch goes off; music alone ends in capsule mode and keeps it
    // on.
    synchronizeLyricsPresentation();
}

void MusicSettings::setShowMusicTrackName(bool value) { SettingsTable::assign(*this, &MusicSettings::m_showMusicTrackName, value); }
void MusicSettings::setShowMusicLyrics(bool value) { SettingsTable::assign(*this, &MusicSettings::m_showMusicLyrics, value); }
void MusicSettings::setAllowAppleMusicAccess(bool value) { SettingsTable::assign(*this, &MusicSettings::m_allowAppleMusicAccess, value); }
void MusicSettings::setAllowSpotifyAccess(bool value) { SettingsTable::assign(*this, &MusicSettings::m_allowSpotifyAccess, value); }
void MusicSettings::setAllowQQMusicAccess(bool value) { SettingsTable::assign(*this, &MusicSettings::m_allowQQMusicAccess, value); }
void MusicSettings::setAllowNetEaseMusicAccess(bool value) { SettingsTable::assign(*this, &MusicSettings::m_allowNetEaseMusicAccess, value); }
// For example, 700 is published first and then 650, so a listener may briefly see a width outside
// the limits.
void MusicSettings::setCapsuleLyricsWidth(double value) { SettingsTable::assign(*this, &MusicSettings::m_capsuleLyricsWidth, value); }
void MusicSettings::setCapsuleLyricsFontSize(double value) { SettingsTable::assign(*this, &MusicSettings::m_capsuleLyricsFontSize, value); }
void MusicSettings::setMenuBarLyricsWidth(double value) { SettingsTable::assign(*this, &MusicSettings::m_menuBarLyricsWidth, value); }
void MusicSettings::setMenuBarLyricsShowsPlaybackControls(bool value) { SettingsTable::assign(*this, &MusicSettings::m_menuBarLyricsShowsPlaybackControls, value); }
void MusicSettings::setDesktopLyricsPosition(DesktopLyricsPosition value) { SettingsTable::assign(*this, &MusicSettings::m_desktopLyricsPosition, value); }
void MusicSettings::setDesktopLyricsInteractionEnabled(bool value) { SettingsTable::assign(*this, &MusicSettings::m_desktopLyricsInteractionEnabled, value); }
void MusicSettings::setDesktopLyricsColorMode(DesktopLyricsColorMode value) { SettingsTable::assign(*this, &MusicSettings::m_desktopLyricsColorMode, value); }
void MusicSettings::setDesktopLyricsLineCount(DesktopLyricsLineCount value) { SettingsTable::assign(*this, &MusicSettings::m_desktopLyricsLineCount, value); }

void MusicSettings::setShowDesktopLyrics(bool value)
{
    // Assigned first, because the next step reads the new member. A directly connected listener of
    // this signal can therefore still see the previous `showMusicLyrics`.
    SettingsTable::assign(*this, &MusicSettings::m_showDesktopLyrics, value);
    synchronizeLyricsPresentation();
}

void MusicSettings::setLyricsPresentationMode(LyricsPresentationMode value)
{
    // With the desktop switch on, going from capsule to desktop turns `showMusicLyrics` off, and
    // going back turns it on. With the switch off it ends up off in either mode.
    SettingsTable::assign(*this, &MusicSettings::m_lyricsPresentationMode, value);
    synchronizeLyricsPresentation();
}

// Derives the music switch from the other two. It goes through the setter so that listeners hear
// of the change, and that setter does not call back here, so there is no loop.
void MusicSettings::synchronizeLyricsPresentation()
{
    const bool wanted = m_showDesktopLyrics && m_lyricsPresentationMode == LyricsPresentationMode::capsule;
    // Without this check, every mode or switch change would also announce a music lyrics change
    // that did not happen, and raise `changed` once more.
    if (m_showMusicLyrics != wanted)
        setShowMusicLyrics(wanted);
}

void MusicSettings::storeAll(UserDefaults &out) const
{
    // Works from the members, so a mode derived from the old switches is written out even if the
    // source store had none.
    SettingsTable::storeAll(*this, out);
}
