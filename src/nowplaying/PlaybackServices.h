#pragma once

class MediaPlayerBus;
class MediaRemoteStreamBridge;

// The desktop's media players and the media adapter's bridge, which a live
// playback provider reads and commands (neither owned).
struct PlaybackServices {
    MediaPlayerBus *players = nullptr;
    MediaRemoteStreamBridge *mediaBridge = nullptr;
};
