#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "platform/MediaPlayerBus.h"

#include <QString>

#include <optional>

// The status record of a player: one text of U+001F-separated fields —
// player name, state, title, artist, album, duration and position in
// seconds, artwork source — built from what the player reports over MPRIS
// and parsed into a snapshot. Empty fields count; a number may use a decimal
// comma.
namespace PlayerStatusRecord {

inline constexpr char16_t separator = 0x1F;

// The record of `status` under `appName`; the empty text when the player is
// neither playing nor paused. Artists are joined with ", ".
QString record(const QString &appName, const MediaPlayerStatus &status, const QString &artworkField = QString());

// The snapshot of a record, or nothing for fewer than 7 fields.
std::optional<PlaybackSnapshot> parse(const QString &record);

// A field read as seconds: "," counts as ".", text that is not a finite
// number gives 0.
double number(const QString &field);

// Player, title, artist and album, each normalised, and the duration
// rounded to whole seconds, joined with "|".
QString trackIdentifier(const QString &appName, const QString &title, const QString &artist, const QString &album,
                        double duration);

// A web address gives `remote`, an absolute path `file` with `id`, anything
// else nothing.
std::optional<PlaybackArtworkSource> artworkSource(const QString &value, const QString &id);

// An MPRIS art URL as the record's artwork field: a local file URL becomes
// its path, anything else stays as it is.
QString artworkField(const QString &artUrl);

// The Music artwork key: title, artist and album as parsed, joined with "|".
QString musicArtworkKey(const PlaybackSnapshot &snapshot);

// The Music player's artwork from its art URL: a local file with the Music
// artwork key as id, a web address as remote, else nothing.
std::optional<PlaybackArtworkSource> musicArtwork(const QString &artUrl, const PlaybackSnapshot &snapshot);

} // namespace PlayerStatusRecord
