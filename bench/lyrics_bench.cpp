// What a track change costs in the lyrics engine: parsing the services'
// texts, scoring one search's results, estimating the song's timing, and
// one reveal-state lookup per redraw of a progressively revealed line.
#include <benchmark/benchmark.h>

#include "lyrics/LyricTimingEstimator.h"
#include "lyrics/LyricsParser.h"
#include "lyrics/LyricsScoring.h"

namespace {
QString lrcText(int lines)
{
    QString text = QStringLiteral("[ti:Song]\n[ar:Singer]\n[offset:+120]\n");
    for (int i = 0; i < lines; ++i) {
        // Each start is a multiple of 10 ms, so the two-digit hundredths lose nothing: i = 21
        // gives 60270 ms, written as [01:00.27]. Even the longest text, 2000 lines, ends in minute
        // 95, so two digits of minutes are enough.
        const int ms = i * 2870;
        text += QStringLiteral("[%1:%2.%3]")
                    .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                    .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                    .arg((ms % 1000) / 10, 2, 10, QLatin1Char('0'));
        text += (i % 2) ? QStringLiteral("我们一起唱着这首歌直到天亮\n") : QStringLiteral("Don't stop believing in the night\n");
    }
    return text;
}

QString wordTimedText(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        const int start = i * 3000;
        text += QStringLiteral("[%1,2800]").arg(start);
        // Word times count from the start of the song, not of their line. For i = 1 the line opens
        // at 3000 and its words start at 3000, 3320 and so on up to 5240; the last ends at 5540,
        // before the line does at 5800.
        for (int w = 0; w < 8; ++w)
            text += QStringLiteral("(%1,300,0)字").arg(start + w * 320);
        text += QLatin1Char('\n');
    }
    return text;
}
} // namespace

static void BM_ParseLineTimedLyrics2000(benchmark::State &state)
{
    const QString text = lrcText(2000);
    for (auto _ : state) {
        // applyingOffset takes the raw text beside the parsed lines because the offset tag stands
        // in the text's header. Both steps and the freeing of the list are timed; building the
        // text is not.
        const QList<LyricLine> lines = LyricsParser::applyingOffset(text, LyricsParser::parseNetEase(text));
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_ParseLineTimedLyrics2000)->Unit(benchmark::kMillisecond);

static void BM_ParseWordTimedLyrics500(benchmark::State &state)
{
    const QString text = wordTimedText(500);
    for (auto _ : state) {
        const QList<LyricLine> lines = LyricsParser::applyingOffset(text, LyricsParser::parseNetEaseWord(text));
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_ParseWordTimedLyrics500)->Unit(benchmark::kMillisecond);

// Four services answer with eight songs each.
static void BM_ScoreOneSearch32Results(benchmark::State &state)
{
    const LyricsSearchRequest request{QStringLiteral("晴天 (Live)"), QStringLiteral("周杰伦 & Mira Vale"),
                                      QStringLiteral("叶惠美"), 269};
    struct Song {
        QString title;
        QStringList artists;
        QString album;
        double duration;
    };
    std::vector<Song> songs;
    for (int i = 0; i < 32; ++i) {
        // Two titles in three are variants of the wanted one; the eleven where i divides by 3 are
        // unrelated. Lengths run from 260 to 291 s, and the exact 269 s falls on i = 9, an
        // unrelated title, so no song matches on both.
        songs.push_back({i % 3 ? QStringLiteral("晴天 (Live) [Remastered %1]").arg(i) : QStringLiteral("Sunny Day %1").arg(i),
                         {QStringLiteral("周杰伦"), QStringLiteral("Artist %1").arg(i)},
                         QStringLiteral("叶惠美 (Deluxe %1)").arg(i), 260.0 + i});
    }
    for (auto _ : state) {
        int accepted = 0;
        for (const Song &song : songs)
            accepted += LyricsScoring::scoreSong(request, song.title, song.artists, song.album, song.duration).has_value();
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_ScoreOneSearch32Results)->Unit(benchmark::kMicrosecond);

static void BM_EstimateSong300Lines(benchmark::State &state)
{
    const QList<LyricLine> lines = LyricsParser::parseNetEase(lrcText(300));
    const LyricTimingEstimator estimator;
    for (auto _ : state) {
        // The lines carry milliseconds, but the song's length is given in seconds: 865 here, 6.87
        // s after the last line's stamp of 858.13 s.
        const auto timeline = estimator.estimate(lines, 300 * 2.87 + 4);
        benchmark::DoNotOptimize(timeline.size());
    }
}
BENCHMARK(BM_EstimateSong300Lines)->Unit(benchmark::kMillisecond);

static void BM_RevealState(benchmark::State &state)
{
    const QList<LyricLine> lines = LyricsParser::parseNetEase(lrcText(4));
    // Copied by value, because the timeline it is taken from is a temporary that dies with this
    // statement.
    const EstimatedLyricLine line = LyricTimingEstimator().estimate(lines, 20).at(1);
    double t = line.lineStartTime;
    // About 97 lookups sweep the line from start to vocal end before t wraps, so the average
    // covers every stage of the reveal.
    const double step = (line.vocalEndTime - line.lineStartTime) / 97;
    for (auto _ : state) {
        benchmark::DoNotOptimize(line.revealState(t));
        t += step;
        if (t > line.vocalEndTime)
            t = line.lineStartTime;
    }
}
BENCHMARK(BM_RevealState)->Unit(benchmark::kNanosecond);
