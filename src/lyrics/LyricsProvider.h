#pragma once

#include <QObject>

#include <memory>

// Turns the stream of playback snapshots into lyrics for the whole
// application and publishes them. Each island view model owns one: the live
// island's searches and caches lyrics, the settings preview's (`disabled()`)
// makes no requests and stores nothing.
class LyricsProvider : public QObject {
    Q_OBJECT
public:
    // The live provider. With `observesMediaQueue` it also follows the
    // player's queue to prefetch the next track's lyrics.
    explicit LyricsProvider(bool observesMediaQueue, QObject *parent = nullptr);
    ~LyricsProvider() override;

    // A provider whose network service and cache do nothing.
    static std::unique_ptr<LyricsProvider> disabled();

    bool usesLiveServices() const { return m_usesLiveServices; }
    bool observesMediaQueue() const { return m_observesMediaQueue; }

    // Stops the line sync, cancels loads and empties the published state.
    void clear();

private:
    LyricsProvider(bool usesLiveServices, bool observesMediaQueue, QObject *parent);

    bool m_usesLiveServices = true;
    bool m_observesMediaQueue = false;
};
