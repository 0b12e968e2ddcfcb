#pragma once

#include "lyrics/LyricsModels.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LyricsProvider;

// What the media card needs of the lyrics service: the current track's
// lines, the index of the line at the playback time, whether lyrics are
// loading, the service's status text, and the follow-up after a seek.
// One feed belongs to each lyrics provider (a child object made on first
// use) and is empty until the lyrics service fills it; the expanded island
// only reads it.
class MediaLyricsFeed final : public QObject {
    Q_OBJECT
public:
    struct State {
        QList<LyricLine> lyrics;
        std::optional<int> currentLineIndex;
        bool isLoading = false;
        QString statusText;
        friend bool operator==(const State &, const State &) = default;
    };

    explicit MediaLyricsFeed(QObject *parent = nullptr);

    // The feed of `provider` (made on first use, owned by it).
    static MediaLyricsFeed &of(LyricsProvider &provider);

    const State &state() const { return m_state; }
    void setState(const State &state);

    // The lyrics follow-up after a seek to `elapsed` seconds (the service's
    // `syncAfterSeek`); unset while no lyrics service is attached.
    std::function<void(double elapsed)> syncAfterSeek;

signals:
    void changed();

private:
    State m_state;
};
