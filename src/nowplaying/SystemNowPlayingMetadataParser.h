#pragma once

#include "core/playback/PlaybackSnapshot.h"

#include <QDateTime>
#include <QVariantMap>

#include <initializer_list>
#include <optional>

// Turns one now-playing dictionary of the media adapter's stream, with the
// identifier of the player that reported it, into a snapshot. Maps only the
// QQ Music and NetEase Cloud Music identifiers; extrapolates the position
// from the report's time stamp and rate. Pure functions, any thread.
namespace SystemNowPlayingMetadataParser {

// Each value is looked up under the stream's short key, then the system's long one.
namespace Keys {
inline const std::initializer_list<const char *> title = {"title", "kMRMediaRemoteNowPlayingInfoTitle"};
inline const std::initializer_list<const char *> artist = {"artist", "kMRMediaRemoteNowPlayingInfoArtist"};
inline const std::initializer_list<const char *> album = {"album", "kMRMediaRemoteNowPlayingInfoAlbum"};
inline const std::initializer_list<const char *> duration = {"duration", "kMRMediaRemoteNowPlayingInfoDuration"};
inline const std::initializer_list<const char *> elapsedTime = {"elapsedTime",
                                                                "kMRMediaRemoteNowPlayingInfoElapsedTime"};
inline const std::initializer_list<const char *> playbackRate = {"playbackRate",
                                                                 "kMRMediaRemoteNowPlayingInfoPlaybackRate"};
inline const std::initializer_list<const char *> artworkData = {"artworkData",
                                                                "kMRMediaRemoteNowPlayingInfoArtworkData"};
inline const std::initializer_list<const char *> timestamp = {"timestamp", "kMRMediaRemoteNowPlayingInfoTimestamp"};
} // namespace Keys

std::optional<PlaybackSnapshot> snapshot(const QVariantMap &info, const QString &bundleIdentifier,
                                         std::optional<bool> isPlaying, const QDateTime &now);

// The value under the first of `keys` that `info` holds (whatever its type).
std::optional<QVariant> value(const QVariantMap &info, std::initializer_list<const char *> keys);
// A number, or a text that wholly reads as one; anything else (and anything
// not finite) gives 0.
double numberValue(const std::optional<QVariant> &value);
// A date, or an ISO 8601 date-time text (with or without fractional seconds).
std::optional<QDateTime> dateValue(const std::optional<QVariant> &value);

} // namespace SystemNowPlayingMetadataParser
