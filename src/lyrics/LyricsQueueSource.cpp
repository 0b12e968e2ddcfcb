#include "lyrics/LyricsQueueSource.h"

#include "nowplaying/MediaRemoteStreamBridge.h"

MediaBridgeQueueSource::MediaBridgeQueueSource(QObject *parent) : LyricsQueueSource(parent)
{
    // The bridge emits on its worker; the connection delivers on our thread.
    connect(&MediaRemoteStreamBridge::shared(), &MediaRemoteStreamBridge::queueDidUpdate, this,
            &LyricsQueueSource::queueDidUpdate, Qt::QueuedConnection);
}

std::optional<MediaRemoteNextTrack> MediaBridgeQueueSource::nextTrack() const
{
    return MediaRemoteStreamBridge::shared().nextTrack();
}
