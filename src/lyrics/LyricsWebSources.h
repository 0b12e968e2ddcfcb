#pragma once

#include "lyrics/LyricsEndpoints.h"
#include "lyrics/LyricsHttpClient.h"
#include "lyrics/LyricsScoring.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// One service's work within one search; cancelling aborts its request in
// flight and its completion never runs.
class LyricsSourceTask {
public:
    struct State {
        bool cancelled = false;
        bool finished = false;
        LyricsHttpRequest current;
    };

    LyricsSourceTask() = default;
    explicit LyricsSourceTask(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    void cancel();
    bool isRunning() const { return m_state && !m_state->cancelled && !m_state->finished; }

private:
    std::shared_ptr<State> m_state;
};

// The four lyrics services. Each operation asks one service for the best
// lyrics of a track: it searches, scores the songs found, fetches the
// lyrics of at most the three best and parses them. Every failure ends in
// "nothing"; nothing is logged or retried.
class LyricsWebSources {
public:
    using Completion = std::function<void(std::optional<LyricsCandidate>)>;

    LyricsWebSources(LyricsHttpClient *client, LyricsEndpoints endpoints);

    LyricsSourceTask fetchQQLyrics(const LyricsSearchRequest &request, Completion completion) const;
    LyricsSourceTask fetchNetEaseLyrics(const LyricsSearchRequest &request, Completion completion) const;
    LyricsSourceTask fetchKugouLyrics(const LyricsSearchRequest &request, Completion completion) const;
    LyricsSourceTask fetchLrclibLyrics(const LyricsSearchRequest &request, Completion completion) const;

    const LyricsEndpoints &endpoints() const { return m_endpoints; }

private:
    QPointer<LyricsHttpClient> m_client;
    LyricsEndpoints m_endpoints;
};
