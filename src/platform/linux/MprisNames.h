#pragma once

#include <QString>
#include <QUrl>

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

// The name a track without "xesam:title" goes by, as players show it: the
// last part of its "xesam:url", decoded (a file's name with its
// extension); empty when the URL names no file.
inline QString titleFromUrl(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return QString();
    return parsed.fileName(QUrl::FullyDecoded);
}
} // namespace MprisNames
