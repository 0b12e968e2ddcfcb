#pragma once

#include "platform/DesktopEntry.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class ApplicationOpener;

// The four players the idle media card offers, in the order of its launch
// row. On this desktop a player is its desktop entry in the XDG
// application folders: Spotify "spotify" (or the Flatpak
// "com.spotify.Client"), QQ Music "qqmusic", NetEase Cloud Music
// "netease-cloud-music"; the "音乐" tile is the user's default application
// for audio/mpeg (mimeapps.list), else the first Audio + Player entry.
enum class MusicLaunchTarget { music, spotify, qqMusic, netEaseMusic };

inline constexpr std::array<MusicLaunchTarget, 4> allMusicLaunchTargets{
    MusicLaunchTarget::music, MusicLaunchTarget::spotify, MusicLaunchTarget::qqMusic,
    MusicLaunchTarget::netEaseMusic};

namespace MusicPlayers {

// "音乐", "Spotify", "QQ音乐", "网易云音乐".
QString displayName(MusicLaunchTarget target);
// The tile drawn when the player has no icon.
QColor fallbackColor(MusicLaunchTarget target);
QString fallbackSymbol(MusicLaunchTarget target);
// The desktop-file IDs tried in order (empty for `music`, which is found
// from the audio defaults).
QStringList desktopIds(MusicLaunchTarget target);

// The installed entry of an ID: the first "<id>.desktop" of the application
// folders that is an application, not hidden, and whose Exec line parses
// (or that is D-Bus activatable). Nothing otherwise.
std::optional<DesktopEntry> installedEntry(const QString &desktopId);
// The entry that stands for a player now; the answer is kept while the
// application folders and the mimeapps lists stay unchanged.
std::optional<DesktopEntry> entryFor(MusicLaunchTarget target);
// Forgets the kept answers (tests that change entries within a second).
void forgetResolvedEntries();
// The "音乐" tile's entry: the first installed default application for
// audio/mpeg in the mimeapps.list files (user config, config dirs, user
// data, data dirs), else the first listed entry whose Categories hold both
// Audio and Player (by ID) that is not one of the named players.
std::optional<DesktopEntry> defaultAudioPlayer();
// The [Default Applications] entry IDs for `mimeType` in one mimeapps.list.
QStringList defaultApplications(const QByteArray &mimeappsList, const QString &mimeType);

// Opens the player: false when it is not installed (the caller reports it
// missing), else true once the opener was asked; a failure after that is
// not reported.
bool open(ApplicationOpener &opener, MusicLaunchTarget target);

// The player's icon at `pixels` square, from its entry's Icon through the
// icon theme; a null image when the player is not installed.
QImage icon(MusicLaunchTarget target, int pixels);

// The player a snapshot's name stands for: "spotify"; "qq" or "腾讯";
// "网易" or "netease"; "music" or "音乐"; else none. Lower-cased first.
std::optional<MusicLaunchTarget> targetForAppName(const QString &appName);
// The badge icon of a snapshot's player, trimmed to its visible pixels;
// cached per player entry (four kept). Null when there is none.
QImage playerBadgeIcon(const QString &appName, int pixels);
// The badge of a snapshot that names its own player (MPRIS DesktopEntry
// `desktopEntry`, Identity `playerName`; either may be empty): that entry's
// icon when it is installed and has one, else the icon theme's icon named
// after the entry or the player ("cmus"; "VLC media player" tries
// "vlc-media-player", then "vlc"), else `neutralPlayerBadge` — never another
// player's icon. A snapshot that names no player of its own is badged as above.
QImage playerBadgeIcon(const QString &appName, const QString &desktopEntry, const QString &playerName, int pixels);
// The icon names tried for a player's Identity, in order: the name in lower
// case with its spaces as dashes, then its first word.
QStringList iconNamesForPlayer(const QString &playerName);
// The badge of a player that has no icon of its own: a play symbol on a
// neutral grey square, `pixels` square.
QImage neutralPlayerBadge(int pixels);
// An icon with its transparent margin cut away (alpha ≥ 9 counts as
// visible), keeping a margin of max(min(w, h), 256) ÷ 256 pixels. A fully
// transparent or empty image is returned unchanged.
QImage croppedToVisibleBounds(const QImage &image);
void clearBadgeCache();

} // namespace MusicPlayers
