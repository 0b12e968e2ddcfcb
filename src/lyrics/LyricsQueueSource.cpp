#include "lyrics/LyricsQueueSource.h"

#include "nowplaying/MediaRemoteStreamBridge.h"

MediaBridgeQueueSource::MediaBridgeQueueSource(const MediaRemoteStreamBridge &bridge, QObject *parent)
    : LyricsQueueSource(parent), m_bridge(bridge)
{
    // The bridge emits on its worker; the connection delivers on our thread.
    connect(&m_bridge, &MediaRemoteStreamBridge::queueDidUpdate, this,
            &LyricsQueueSource::queueDidUpdate, Qt::QueuedConnection);
}

std::optional<MediaRemoteNextTrack> MediaBridgeQueueSource::nextTrack() const
{
    return m_bridge.nextTrack();
}
