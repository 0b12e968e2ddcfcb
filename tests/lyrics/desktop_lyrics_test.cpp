/*
 * These tests drive the desktop lyrics logic through plain values, with no window. The timeline
 * tests feed lyric lines and a timing lookup to the controller through rebuildLyrics(), then
 * choose a current line, and read back entries, positions and the width the panel needs. Time
 * comes from a virtual clock, so nothing waits. The placement tests pass rectangles with y
 * pointing up to free functions; their panels are 260 high for five lines and 188 for three.
 */
#include <gtest/gtest.h>

#include "LyricsTestSupport.h"

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "lyrics/LyricTextMeasurer.h"
#include "lyrics/desktop/DesktopLyricsPlacement.h"
#include "lyrics/desktop/LyricsTimelineController.h"

#include <QFontMetricsF>
#include <QTemporaryDir>

using namespace DesktopLyricsPlacement;

namespace {

// Lines follow each other in slots of 4 s with 1 s of silence at the end: index 2 gives 8, 11 and
// 12. These are seconds, while LyricsTest::line() takes milliseconds.
EstimatedLyricLine timingFor(int index, const QString &text)
{
    EstimatedLyricLine line;
    line.sourceIndex = index;
    line.text = text;
    line.lineStartTime = index * 4;
    line.vocalEndTime = index * 4 + 3;
    line.lineEndTime = index * 4 + 4;
    return line;
}

// The clock is not passed to the timeline, yet the anchor test sees its time. Members are built in
// order, so keep the clock first: it then exists before the timeline and outlives it.
struct TimelineFixture {
    VirtualScheduler clock;
    LyricsTimelineController timeline{nullptr, nullptr};
    QList<int> untimed;

    TimelineFixture()
    {
        timeline.timingLookup = [this](int i) -> std::optional<EstimatedLyricLine> {
            if (untimed.contains(i))
                return std::nullopt;
            // This text differs from the lyric lines on purpose of the entry checks: an entry
            // reading "第一" shows that its text came from the lyric line, not from the timing.
            return timingFor(i, QStringLiteral("line %1").arg(i));
        };
    }
};

} // namespace

TEST(LyricsTimelineController, EntriesAndIndexMapping)
{
    TimelineFixture f;
    LyricLine translated = LyricsTest::line(4000, QStringLiteral("  "));
    translated.translation = QStringLiteral("  译文 ");
    f.untimed = {3};
    f.timeline.rebuildLyrics({LyricsTest::line(0, QStringLiteral(" 第一 ")), translated,
                              LyricsTest::line(8000, QStringLiteral(" \n")), LyricsTest::line(12000, QStringLiteral("x")),
                              LyricsTest::line(16000, QStringLiteral("末行"))});
    const auto &entries = f.timeline.lyrics();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].text, QStringLiteral("第一"));
    EXPECT_EQ(entries[1].text, QStringLiteral("译文"));
    EXPECT_EQ(entries[1].sourceIndex, 1);
    EXPECT_EQ(entries[2].sourceIndex, 4);

    const struct {
        std::optional<int> source;
        std::optional<int> entry;
    } cases[] = {{std::nullopt, std::nullopt}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {9, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(f.timeline.mappedEntryIndex(c.source), c.entry) << c.source.value_or(-1);

    f.timeline.updateCurrentIndex(2);
    EXPECT_EQ(f.timeline.currentIndex(), 2);
    // Three entries in a height of 108 take 36 each, so entry 1 spans 36 to 72 and its centre is
    // 54. An index past the last entry gives 0.
    EXPECT_EQ(f.timeline.documentCenterY(1), 54);
    EXPECT_EQ(f.timeline.documentCenterY(3), 0);
    EXPECT_EQ(f.timeline.documentHeight(), 108);
}

TEST(LyricsTimelineController, PlaybackAnchorAndIdentity)
{
    TimelineFixture f;
    // Starting at 5 rather than 0 shows that the anchor takes its time from the clock. The
    // negative elapsed value below is raised to 0.
    f.clock.advance(5);
    PlaybackSnapshot s;
    s.appName = QStringLiteral("Music");
    s.title = QStringLiteral("T");
    s.artist = QStringLiteral("A");
    s.album = QStringLiteral("B");
    s.isLive = true;
    s.state = PlaybackState::playing;
    s.elapsed = -3;
    f.timeline.handlePlayback(s);
    EXPECT_EQ(f.timeline.playbackAnchor(), (PlaybackTimeAnchor{0, 5, 1}));
    EXPECT_TRUE(f.timeline.playbackIsPlaying());
    EXPECT_EQ(f.timeline.trackIdentity(), QStringLiteral("Music|T|A|B"));

    f.timeline.rebuildLyrics({LyricsTest::line(0, QStringLiteral("a")), LyricsTest::line(4000, QStringLiteral("b"))});
    f.timeline.updateCurrentIndex(1);
    // The four names stay the same, so this is still the same track and pausing must keep the
    // current index. The idle snapshot further down clears it.
    s.state = PlaybackState::paused;
    s.elapsed = 12;
    f.timeline.handlePlayback(s);
    f.clock.advance(10);
    EXPECT_EQ(f.timeline.playbackAnchor().playbackTimeNow(), 12); // paused: rate 0
    EXPECT_EQ(f.timeline.currentIndex(), 1);

    f.timeline.handlePlayback(PlaybackSnapshot::idle());
    EXPECT_TRUE(f.timeline.trackIdentity().isEmpty());
    EXPECT_FALSE(f.timeline.currentIndex());
}

TEST(LyricsTimelineController, ContentWidthMeasuresTheLinesAround)
{
    TimelineFixture f;
    EXPECT_EQ(f.timeline.contentWidth(), 180);
    // The longest texts stand at both ends, so the expected width changes when the window of
    // measured lines leaves one out.
    const QStringList texts = {QStringLiteral("一二三四五六七八九十一二三四五"), QStringLiteral("短"),
                               QStringLiteral("短句"), QStringLiteral("中等长度"),
                               QStringLiteral("最后一行相当长的歌词文本内容")};
    f.timeline.timingLookup = [&](int i) -> std::optional<EstimatedLyricLine> { return timingFor(i, texts[i]); };
    QList<LyricLine> lines;
    for (int i = 0; i < texts.size(); ++i)
        lines.append(LyricsTest::line(i * 4000, texts[i]));
    f.timeline.rebuildLyrics(lines);
    EXPECT_EQ(f.timeline.contentWidth(), 180); // no current line

    const QFontMetricsF m(LyricTextMeasurer::systemFont(17, QFont::DemiBold, FontDesign::rounded));
    // Each line is rounded up before the padding of 40 is added, and 96 is the floor: a widest
    // line of 100.2 gives 101 + 40 = 141, one of 30 gives 96.
    auto expected = [&](int from, int to) {
        double widest = 0;
        for (int i = from; i <= to; ++i)
            widest = std::max(widest, std::ceil(m.horizontalAdvance(texts[i])));
        return std::max(widest + 40, 96.0);
    };
    f.timeline.updateCurrentIndex(2); // five lines: 0…4
    EXPECT_EQ(f.timeline.contentWidth(), expected(0, 4));
    f.timeline.setLineCount(DesktopLyricsLineCount::three);
    EXPECT_EQ(f.timeline.contentWidth(), expected(1, 3));
    f.timeline.updateCurrentIndex(0); // three lines at the first: 0…1
    EXPECT_EQ(f.timeline.contentWidth(), expected(0, 1));
    f.timeline.updateCurrentIndex(4); // three lines at the last: 3…4
    EXPECT_EQ(f.timeline.contentWidth(), expected(3, 4));
    f.timeline.setLineCount(DesktopLyricsLineCount::five);
    f.timeline.updateCurrentIndex(0); // five lines at the first: 0…2
    EXPECT_EQ(f.timeline.contentWidth(), expected(0, 2));

    f.timeline.rebuildLyrics({LyricsTest::line(0, QStringLiteral("a"))});
    // The lookup is replaced before the second rebuild so that the timing text is "a" too, not the
    // long first text. One letter plus 40 stays under the floor of 96.
    f.timeline.timingLookup = [&](int i) -> std::optional<EstimatedLyricLine> { return timingFor(i, QStringLiteral("a")); };
    f.timeline.rebuildLyrics({LyricsTest::line(0, QStringLiteral("a"))});
    f.timeline.updateCurrentIndex(0);
    EXPECT_EQ(f.timeline.contentWidth(), 96);
}

TEST(DesktopLyricsAppearance, Modes)
{
    DesktopLyricsAppearanceController appearance;
    EXPECT_FALSE(appearance.usesDarkText());
    appearance.setMode(DesktopLyricsColorMode::darkText);
    EXPECT_TRUE(appearance.usesDarkText());
    // Automatic is set straight after dark text, so the false below shows a real change and not
    // just the starting state.
    appearance.setMode(DesktopLyricsColorMode::automatic);
    EXPECT_FALSE(appearance.usesDarkText());
    appearance.setMode(DesktopLyricsColorMode::lightText);
    EXPECT_FALSE(appearance.usesDarkText());
}

// ---- placement -------------------------------------------------------------------------

namespace {
Screens oneScreen(QRectF frame, QRectF visible)
{
    ScreenDescription s;
    s.frame = frame;
    s.visibleFrame = visible;
    return {{s}, 0, 0};
}
} // namespace

TEST(DesktopLyricsPlacement, PresentationMatrix)
{
    using P = Presentation;
    using M = LyricsPresentationMode;
    // Each of the three flags is switched off in turn below, and one being false is enough to hide
    // the lyrics. Capsule mode is hidden even with all three true.
    EXPECT_EQ(presentation(true, true, true, M::desktop), P::desktop);
    EXPECT_EQ(presentation(true, true, true, M::menuBar), P::menuBar);
    EXPECT_EQ(presentation(true, true, true, M::capsule), P::hidden);
    EXPECT_EQ(presentation(false, true, true, M::desktop), P::hidden);
    EXPECT_EQ(presentation(true, false, true, M::desktop), P::hidden);
    EXPECT_EQ(presentation(true, false, true, M::menuBar), P::hidden);
    EXPECT_EQ(presentation(true, true, false, M::menuBar), P::hidden);
}

TEST(DesktopLyricsPlacement, DefaultOrigins)
{
    const QRectF f(0, 50, 1000, 700); // y-up: lower edge 50, upper 750
    const QSizeF size(200, 260);
    using D = DesktopLyricsPosition;
    // The margin is 28 and the origin is the panel's lower left corner. Bottom is 50 + 28 = 78,
    // top is 750 - 28 - 260 = 462, right is 1000 - 28 - 200 = 772, and centre is (1000 - 200) / 2
    // = 400.
    const struct {
        D position;
        QPointF origin;
    } cases[] = {
        {D::topLeft, {28, 462}},     {D::topCenter, {400, 462}},    {D::topRight, {772, 462}},
        {D::bottomLeft, {28, 78}},   {D::bottomCenter, {400, 78}}, {D::bottomRight, {772, 78}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(defaultOrigin(c.position, size, f), c.origin) << int(c.position);
}

TEST(DesktopLyricsPlacement, Clamping)
{
    const Screens screens = oneScreen({0, 0, 1000, 800}, {0, 40, 1000, 730});
    EXPECT_EQ(clampedOrigin({-50, 10}, {200, 188}, screens), QPointF(0, 40));
    // The visible frame ends at y 40 + 730 = 770, so the highest origin is 770 - 188 = 582, and
    // the furthest right is 1000 - 200 = 800.
    EXPECT_EQ(clampedOrigin({900, 700}, {200, 188}, screens), QPointF(800, 582));
    // Wider than the visible frame: right edge; taller: top edge.
    EXPECT_EQ(clampedOrigin({10, 10}, {1200, 900}, screens), QPointF(-200, -130));
    // A screen that is gone: the preferred screen's frame holds it.
    EXPECT_EQ(clampedOrigin({5000, 5000}, {200, 188}, screens), QPointF(800, 582));
    // With no screens there is nothing to clamp to, so the origin comes back unchanged.
    EXPECT_EQ(clampedOrigin({5000, 5000}, {200, 188}, Screens{}), QPointF(5000, 5000));
}

TEST(DesktopLyricsPlacement, Resizing)
{
    const Screens screens = oneScreen({0, 0, 1000, 800}, {0, 0, 1000, 800});
    const QRectF panel(100, 100, 300, 260);
    using D = DesktopLyricsPosition;
    const auto five = DesktopLyricsLineCount::five;
    const auto three = DesktopLyricsLineCount::three;

    // The width is held between 80 and the limit less 56: 1000 gives 944. A limit of 150 would
    // leave 94, but the upper bound does not fall below 120. A change of 0.4 returns no frame, and
    // no limit gives 1944.
    EXPECT_EQ(resizedFrame(panel, 60, 1000, five, D::bottomLeft, {}, screens)->width(), 80);
    EXPECT_EQ(resizedFrame(panel, 2000, 1000, five, D::bottomLeft, {}, screens)->width(), 944);
    EXPECT_EQ(resizedFrame(panel, 2000, 150, five, D::bottomLeft, {}, screens)->width(), 120);
    EXPECT_FALSE(resizedFrame(panel, 300.4, 1000, five, D::bottomLeft, {}, screens));
    EXPECT_EQ(resizedFrame(panel, 2000, std::nullopt, five, D::bottomLeft, {}, screens)->width(), 1944);

    // The side named by the position stays.
    EXPECT_EQ(resizedFrame(panel, 200, 1000, five, D::topRight, {}, screens)->x(), 200);
    // The panel's centre is 100 + 150 = 250, so a width of 200 starts at 250 - 100 = 150.
    EXPECT_EQ(resizedFrame(panel, 200, 1000, five, D::topCenter, {}, screens)->x(), 150);
    // Five → three: the bottom edge or the top edge stays, or the stored centre.
    const auto bottom = *resizedFrame(panel, 300, 1000, three, D::bottomLeft, {}, screens);
    EXPECT_EQ(bottom, QRectF(100, 100, 300, 188));
    const auto top = *resizedFrame(panel, 300, 1000, three, D::topLeft, {}, screens);
    // The top edge is 100 + 260 = 360 and stays there, so y becomes 360 - 188 = 172.
    EXPECT_EQ(top, QRectF(100, 172, 300, 188));
    const auto stored = *resizedFrame(panel, 300, 1000, three, D::bottomLeft, QPointF(10, 236), screens);
    // The stored y wins over the bottom edge rule, which would have left it at 100.
    EXPECT_EQ(stored.y(), 236);
    const auto back = *resizedFrame(bottom, 300, 1000, five, D::bottomLeft, {}, screens);
    EXPECT_EQ(back.height(), 260);
    EXPECT_EQ(back.y(), 100);
}

TEST(DesktopLyricsPlacement, StoredOriginAndHoverBand)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.json")));
    EXPECT_FALSE(savedOrigin(defaults, 260));
    saveOrigin(defaults, {120, 200}, 188);
    EXPECT_EQ(defaults.doubleValue(QLatin1String(originXKey)), 120);
    // The centre is what is kept: 200 + 94 = 294, and 294 - 130 = 164 for a height of 260. Reading
    // back for 188 reverses this and gives 200 again.
    EXPECT_EQ(defaults.doubleValue(QLatin1String(originYKey)), 164); // 260-normalised
    EXPECT_EQ(savedOrigin(defaults, 188), QPointF(120, 200));
    EXPECT_EQ(savedOrigin(defaults, 260), QPointF(120, 164));
    // One missing coordinate is enough for no origin to be returned, even though y is still
    // stored.
    defaults.remove(QLatin1String(originXKey));
    EXPECT_FALSE(savedOrigin(defaults, 260));
    saveOrigin(defaults, {1, 2}, 260);
    eraseOrigin(defaults);
    EXPECT_FALSE(defaults.contains(QLatin1String(originXKey)));
    EXPECT_FALSE(defaults.contains(QLatin1String(originYKey)));

    // The band is 36 per line, centred in the panel: 5 * 36 = 180 leaves (260 - 180) / 2 = 40
    // below it. A panel of 100 is lower than the band, so all of it counts.
    EXPECT_EQ(hoverRegion({0, 0, 300, 260}, DesktopLyricsLineCount::five), QRectF(0, 40, 300, 180));
    EXPECT_EQ(hoverRegion({0, 0, 300, 188}, DesktopLyricsLineCount::three), QRectF(0, 40, 300, 108));
    EXPECT_EQ(hoverRegion({0, 0, 300, 100}, DesktopLyricsLineCount::five), QRectF(0, 0, 300, 100));
}
