#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class UserDefaults;
class IslandSettings;

// What a player is doing, as now playing publishes it. Plain values: copied
// freely, compared field by field, never stored.

enum class PlaybackState { playing, paused, idle };

// The case name ("playing", "paused", "idle") as written in diagnostic lines.
QString playbackStateName(PlaybackState state);

// Where a track's artwork comes from.
struct PlaybackArtworkSource {
    enum class Kind { file, imageData, remote };

    Kind kind = Kind::remote;
    QUrl url;          // file and remote
    QByteArray data;   // imageData
    QString id;        // file and imageData: names the track the picture belongs to

    static PlaybackArtworkSource file(const QUrl &url, const QString &id) { return {Kind::file, url, {}, id}; }
    static PlaybackArtworkSource imageData(const QByteArray &data, const QString &id)
    {
        return {Kind::imageData, {}, data, id};
    }
    static PlaybackArtworkSource remote(const QUrl &url) { return {Kind::remote, url, {}, {}}; }

    friend bool operator==(const PlaybackArtworkSource &a, const PlaybackArtworkSource &b)
    {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Kind::file:
            return a.url == b.url && a.id == b.id;
        case Kind::imageData:
            return a.data == b.data && a.id == b.id;
        case Kind::remote:
            return a.url == b.url;
        }
        return false;
    }
};

// The one description of what plays. `title` is never empty in a snapshot
// built from a player; `detail` is the second line the views show.
struct PlaybackSnapshot {
    QString appName;
    PlaybackState state = PlaybackState::idle;
    QString title;
    QString artist;
    QString album;
    QString detail;
    std::optional<PlaybackArtworkSource> artworkSource;
    double duration = 0;   // seconds, 0 when unknown
    double elapsed = 0;    // seconds, at the moment the snapshot was built
    bool isLive = false;   // built from a player's report
    // The player's own name and desktop entry (MPRIS Identity and
    // DesktopEntry) when the snapshot stands for one of several, as "Music"
    // does for the system's players; empty otherwise. `appName` stays the
    // slot's key.
    QString playerName;
    QString playerDesktopEntry;

    // The name the views show: the player's own, else `appName`.
    QString shownName() const { return playerName.isEmpty() ? appName : playerName; }

    // "Media", idle, "暂无播放", detail "支持多平台音乐".
    static const PlaybackSnapshot &idle();
    static QString idleTitle() { return QStringLiteral("暂无播放"); }

    // "%02d:%02d" of the rounded seconds (minutes unbounded); "--:--" for a
    // negative, non-finite or unrepresentable value (-0 counts as 0).
    static QString timeText(double seconds);

    friend bool operator==(const PlaybackSnapshot &a, const PlaybackSnapshot &b)
    {
        return a.appName == b.appName && a.state == b.state && a.title == b.title && a.artist == b.artist
            && a.album == b.album && a.detail == b.detail && a.artworkSource == b.artworkSource
            && a.duration == b.duration && a.elapsed == b.elapsed && a.isLive == b.isLive
            && a.playerName == b.playerName && a.playerDesktopEntry == b.playerDesktopEntry;
    }
};

// Which players now playing may read; one access setting each.
struct PlaybackAccessConfiguration {
    bool appleMusic = true;
    bool spotify = false;
    bool qqMusic = false;
    bool netEaseMusic = false;

    static PlaybackAccessConfiguration musicOnly() { return {true, false, false, false}; }
    static PlaybackAccessConfiguration from(const IslandSettings &settings);
    // The stored value under `key` when it is a boolean, else `fallback`.
    static bool boolFor(const QString &key, const UserDefaults &defaults, bool fallback);
    // The four keys re-read from `defaults`, each falling back to this value's field.
    PlaybackAccessConfiguration resolved(const UserDefaults &defaults) const;

    // The desktop identifiers of the allowed QQ Music and NetEase Cloud Music
    // players (the media adapter's players); empty when neither is allowed.
    QSet<QString> allowedAdapterIdentifiers() const;

    friend bool operator==(const PlaybackAccessConfiguration &, const PlaybackAccessConfiguration &) = default;
};

// The media card's and the menu-bar lyrics' commands.
enum class PlaybackTransportCommand { toggle, previous, next };

// The media adapter's "send" number: toggle 2, previous 5, next 4.
int mediaRemoteCommandNumber(PlaybackTransportCommand command);

// The players reached through the media adapter, by desktop identifier.
namespace PlaybackPlayerIdentifiers {
QSet<QString> qqMusic();
QSet<QString> netEaseMusic();
// "QQ音乐", "网易云音乐", or empty for any other identifier.
QString appName(const QString &identifier);
} // namespace PlaybackPlayerIdentifiers
