/*
 * Holds the out-of-line parts of the playback value types: the shared idle snapshot, the clock
 * text, the access switches and small fixed mappings for states, commands and player identifiers.
 * Access switches are taken from the music settings by from(), can be overlaid with stored values
 * by resolved(), and are turned into a set of desktop identifiers for the media adapter. The
 * functions keep no state between calls apart from the idle snapshot, which is built once and
 * never modified.
 */
#include "core/playback/PlaybackSnapshot.h"

#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"

#include <cmath>
#include <limits>

QString playbackStateName(PlaybackState state)
{
    switch (state) {
    case PlaybackState::playing:
        return QStringLiteral("playing");
    case PlaybackState::paused:
        return QStringLiteral("paused");
    // Idle leaves the switch for the final return, so a value outside the enum also reads "idle".
    case PlaybackState::idle:
        break;
    }
    return QStringLiteral("idle");
}

const PlaybackSnapshot &PlaybackSnapshot::idle()
{
    // The values are positional and must follow the field order of PlaybackSnapshot. The object is
    // built on the first call, and the returned reference stays valid afterwards.
    static const PlaybackSnapshot value{QStringLiteral("Media"), PlaybackState::idle, idleTitle(), QString(),
                                        QString(), QStringLiteral("支持多平台音乐"), std::nullopt, 0, 0, false, QString(),
                                        QString()};
    return value;
}

QString PlaybackSnapshot::timeText(double seconds)
{
    // NaN compares false with everything, so the sign test alone would let it through.
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("--:--");
    // Rounding comes before the split so that a carry reaches the minutes: 59.6 becomes 60 and
    // gives "01:00", and 3725.4 gives "62:05".
    const double rounded = std::round(seconds);
    // Beyond the integer range the text would be meaningless.
    if (rounded >= double(std::numeric_limits<int>::max()))
        return QStringLiteral("--:--");
    const long long whole = static_cast<long long>(rounded);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

PlaybackAccessConfiguration PlaybackAccessConfiguration::from(const IslandSettings &settings)
{
    const MusicSettings &music = settings.music();
    return {music.allowAppleMusicAccess(), music.allowSpotifyAccess(), music.allowQQMusicAccess(),
            music.allowNetEaseMusicAccess()};
}

bool PlaybackAccessConfiguration::boolFor(const QString &key, const UserDefaults &defaults, bool fallback)
{
    return defaults.boolValue(key).value_or(fallback);
}

PlaybackAccessConfiguration PlaybackAccessConfiguration::resolved(const UserDefaults &defaults) const
{
    // A stored false overrides a true field, because only a missing or non-boolean value falls
    // back.
    return {boolFor(QLatin1String(PlayerAccessKey::appleMusic), defaults, appleMusic),
            boolFor(QLatin1String(PlayerAccessKey::spotify), defaults, spotify),
            boolFor(QLatin1String(PlayerAccessKey::qqMusic), defaults, qqMusic),
            boolFor(QLatin1String(PlayerAccessKey::netEaseMusic), defaults, netEaseMusic)};
}

QSet<QString> PlaybackAccessConfiguration::allowedAdapterIdentifiers() const
{
    QSet<QString> ids;
    // Apple Music and Spotify add nothing here, so a configuration allowing only those two gives
    // an empty set.
    if (qqMusic)
        ids.unite(PlaybackPlayerIdentifiers::qqMusic());
    if (netEaseMusic)
        ids.unite(PlaybackPlayerIdentifiers::netEaseMusic());
    return ids;
}

int mediaRemoteCommandNumber(PlaybackTransportCommand command)
{
    switch (command) {
    case PlaybackTransportCommand::toggle:
        return 2;
    case PlaybackTransportCommand::previous:
        return 5;
    case PlaybackTransportCommand::next:
        return 4;
    }
    return 2;
}

namespace PlaybackPlayerIdentifiers {

QSet<QString> qqMusic()
{
    // The macOS client's identifier and the Linux client's desktop entry.
    return {QStringLiteral("com.tencent.QQMusicMac"), QStringLiteral("qqmusic")};
}

QSet<QString> netEaseMusic()
{
    return {QStringLiteral("com.netease.163music"), QStringLiteral("com.netease.163music.mac"),
            QStringLiteral("com.netease.cloudmusic"), QStringLiteral("netease-cloud-music")};
}

QString appName(const QString &identifier)
{
    // The match is exact and case-sensitive: "qqmusic" is found, "QQMusic" is not.
    if (qqMusic().contains(identifier))
        return QStringLiteral("QQ音乐");
    if (netEaseMusic().contains(identifier))
        return QStringLiteral("网易云音乐");
    return QString();
}

} // namespace PlaybackPlayerIdentifiers
