#pragma once

#include "nowplaying/MediaRemoteStreamState.h"

#include <QObject>

#include <optional>

// The player's play queue as the lyrics prefetch sees it: the next queued
// track and a signal when it changed.
class LyricsQueueSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<MediaRemoteNextTrack> nextTrack() const = 0;

signals:
    void queueDidUpdate();
};

class MediaRemoteStreamBridge;

// The media bridge's queue (players with a track list report one).
class MediaBridgeQueueSource final : public LyricsQueueSource {
    Q_OBJECT
public:
    // `bridge` must outlive the source.
    explicit MediaBridgeQueueSource(const MediaRemoteStreamBridge &bridge, QObject *parent = nullptr);
    std::optional<MediaRemoteNextTrack> nextTrack() const override;

private:
    const MediaRemoteStreamBridge &m_bridge;
};
