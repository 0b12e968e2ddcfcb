#pragma once

#include "lyrics/LyricsEndpoints.h"
#include "lyrics/LyricsNetworking.h"
#include "lyrics/LyricsScoring.h"

#include <QObject>

class LyricsHttpClient;

// Asks QQ Music, NetEase Cloud Music, Kugou and LRCLIB at once and picks:
// a candidate needs a score of 60; a word-timed one of 90 or more is taken
// at once; once the 1.2 s soft deadline has passed with a candidate in
// hand, the best so far is taken; otherwise the search waits for all four.
// Ties of rank (score, +3 for word timing) go to LRCLIB, then QQ Music,
// NetEase Cloud Music and Kugou. Requests left running are aborted.
class LyricsNetworkService final : public QObject, public LyricsNetworking {
    Q_OBJECT
public:
    static constexpr int minimumAcceptedScore = 60;
    static constexpr int immediateAcceptanceScore = 90;
    static constexpr double softDeadline = 1.2;

    // The real services.
    explicit LyricsNetworkService(QObject *parent = nullptr);
    explicit LyricsNetworkService(LyricsEndpoints endpoints, QObject *parent = nullptr);
    ~LyricsNetworkService() override;

    LyricsSearchHandle searchAndFetchLyrics(const QString &title, const QString &artist, const QString &album,
                                            double duration, QObject *context, Completion completion) override;

    // Told of every service's report as it arrives, before it is weighed.
    void setReportObserver(std::function<void(const std::optional<LyricsCandidate> &)> observer)
    {
        m_reportObserver = std::move(observer);
    }

    // Source priority for ties: lrclib 4, qq 3, netEase 2, kugou 1.
    static int sourcePriority(LyricsSource source);
    // Rank: score, plus 3 with exact word timing.
    static int rank(const LyricsCandidate &candidate);
    // Whether `challenger` replaces `best` as the best candidate.
    static bool outranks(const LyricsCandidate &challenger, const LyricsCandidate &best);

private:
    LyricsEndpoints m_endpoints;
    LyricsHttpClient *m_client = nullptr;
    std::function<void(const std::optional<LyricsCandidate> &)> m_reportObserver;
};
