#pragma once

#include <QString>

// The names of the MPRIS interface that media players own on the session
// bus, for the players' clients and the test player.
namespace MprisNames {
// A player's bus name is this followed by its own name.
inline const QString busNamePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString trackListInterface = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
// The track id that stands for no track.
inline const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
} // namespace MprisNames
