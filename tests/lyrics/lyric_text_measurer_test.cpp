/*
 * Checks how lyric text is measured and how much of a sung line is revealed and scrolled at a
 * given time. The measurer turns a line with timed units into a layout of positions and widths,
 * and that layout plus a time gives the revealed width. The compact view builds a geometry from
 * text, timing and slot width, and derives each frame from it. The measurer's caches are static
 * and outlive a test, so the tests that count entries reset them first. The redraw test moves time
 * with a virtual clock.
 */
#include <gtest/gtest.h>

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "lyrics/LyricTextMeasurer.h"
#include "lyrics/views/SyncedCompactLyricText.h"
#include "support/TestSupport.h"

#include <QWindow>

namespace {

// Three adjacent units of one second each, starting at `start`.
EstimatedLyricLine threeUnits(const QString &text = QStringLiteral("春夏秋"), double start = 10)
{
    EstimatedLyricLine line;
    line.text = text;
    line.lineStartTime = start;
    // Singing stops when the third unit ends, and the line itself lasts one second longer, so a
    // rest follows the last unit.
    line.vocalEndTime = start + 3;
    line.lineEndTime = start + 4;
    for (int i = 0; i < 3; ++i) {
        EstimatedLyricUnit unit;
        unit.id = i;
        // One QChar is taken per unit, so a text passed in needs at least three characters that
        // each fit in a single UTF-16 code unit.
        unit.text = text.mid(i, 1);
        unit.range = {i, i + 1};
        unit.startTime = start + i;
        unit.endTime = start + i + 1;
        unit.kind = LyricUnitKind::chineseCharacter;
        line.units.append(unit);
    }
    return line;
}

// A line of `text` timed as one unit over `seconds`.
EstimatedLyricLine oneUnit(const QString &text, double start, double seconds)
{
    EstimatedLyricLine line;
    line.text = text;
    line.lineStartTime = start;
    line.vocalEndTime = start + seconds;
    line.lineEndTime = start + seconds;
    EstimatedLyricUnit unit;
    unit.text = text;
    // The single range spans the whole text, so progress runs evenly from the start to the end of
    // the line.
    unit.range = {0, int(text.size())};
    unit.startTime = start;
    unit.endTime = start + seconds;
    line.units.append(unit);
    return line;
}

} // namespace

TEST(LyricTextMeasurer, LayoutAndRevealedWidth)
{
    LyricTextMeasurer::resetCaches();
    EstimatedLyricLine empty;
    const auto none = LyricTextMeasurer::layout(empty, 17, QFont::DemiBold, FontDesign::rounded);
    // Width 1 is what a line with nothing to measure gets, which is why the real line below has to
    // exceed 1.
    EXPECT_EQ(none.totalWidth, 1);
    EXPECT_TRUE(none.units.isEmpty());

    const auto line = threeUnits();
    const auto layout = LyricTextMeasurer::layout(line, 17, QFont::DemiBold, FontDesign::rounded);
    ASSERT_EQ(layout.units.size(), 3);
    EXPECT_GT(layout.totalWidth, 1);
    EXPECT_EQ(layout.units[0].minX, 0);
    EXPECT_NEAR(layout.units[1].minX, layout.units[0].width, 0.01);
    EXPECT_EQ(layout.revealedWidth(9.9, line), 0);
    // At 11.5 the second unit, sung from 11 to 12, is half done: the first unit's width counts in
    // full, plus half of the second.
    EXPECT_NEAR(layout.revealedWidth(11.5, line), layout.units[1].minX + layout.units[1].width / 2, 1e-9);
    EXPECT_EQ(layout.revealedWidth(13, line), layout.totalWidth);
    // Served from the cache; other ranges are measured anew.
    EXPECT_EQ(LyricTextMeasurer::layoutCacheCount(), 2);
    LyricTextMeasurer::layout(line, 17, QFont::DemiBold, FontDesign::rounded);
    EXPECT_EQ(LyricTextMeasurer::layoutCacheCount(), 2);
    auto regrouped = line;
    // Text and font stay the same and only a unit's range changes, so a third entry shows that the
    // ranges are part of the cache key.
    regrouped.units[1].range = {1, 3};
    LyricTextMeasurer::layout(regrouped, 17, QFont::DemiBold, FontDesign::rounded);
    EXPECT_EQ(LyricTextMeasurer::layoutCacheCount(), 3);
}

TEST(LyricTextMeasurer, WidthCacheKeysAndBound)
{
    LyricTextMeasurer::resetCaches();
    // The key joins the size with one decimal, the design and the text, so 13 is written as 13.0.
    EXPECT_EQ(LyricTextMeasurer::widthKey(QStringLiteral("歌"), 13, FontDesign::rounded), QStringLiteral("13.0|rounded|歌"));
    EXPECT_EQ(LyricTextMeasurer::widthKey(QStringLiteral("歌"), 14.5, FontDesign::standard),
              QStringLiteral("14.5|standard|歌"));
    const double w = LyricTextMeasurer::width(QStringLiteral("歌词"), 13, FontDesign::rounded);
    EXPECT_GT(w, 0);
    EXPECT_EQ(w, std::ceil(w));
    LyricTextMeasurer::width(QStringLiteral("歌词"), 13, FontDesign::standard);
    EXPECT_EQ(LyricTextMeasurer::widthCacheCount(), 2);

    LyricTextMeasurer::resetCaches();
    for (int i = 0; i < 128; ++i)
        LyricTextMeasurer::width(QString::number(i), 13, FontDesign::rounded);
    EXPECT_EQ(LyricTextMeasurer::widthCacheCount(), 128);
    // The cache holds 128 entries. One more distinct text empties it before being stored, so the
    // count falls to 1 instead of staying at 128.
    LyricTextMeasurer::width(QStringLiteral("the 129th"), 13, FontDesign::rounded);
    EXPECT_EQ(LyricTextMeasurer::widthCacheCount(), 1);
}

TEST(SyncedCompactLyricText, InsetsAndTravel)
{
    // The expected values fit a tenth of the slot held between 10 and 18: 50 would give 5 and is
    // raised to 10, 150 gives 15, and 400 would give 40 and is cut to 18.
    const struct {
        double slot;
        double inset;
    } insets[] = {{50, 10}, {150, 15}, {400, 18}};
    for (const auto &c : insets) {
        EXPECT_EQ(SyncedCompactLyricText::endRevealInset(c.slot, 1), c.inset) << c.slot;
        // With 0 as the second argument there is no inset, whatever the slot width.
        EXPECT_EQ(SyncedCompactLyricText::endRevealInset(c.slot, 0), 0) << c.slot;
    }

    // A line 100 pt wider than a 300-pt slot travels 118 pt by its end.
    SyncedCompactLyricText::Geometry g;
    g.viewWidth = 300;
    g.textWidth = 400;
    g.overflow = 100;
    g.endRevealInset = 18;
    const auto line = oneUnit(QStringLiteral("x"), 0, 2);
    LyricTextLayout layout;
    layout.totalWidth = 400;
    layout.units = {{{0, 1}, 0, 400}};
    g.textLayout = layout;
    EXPECT_EQ(SyncedCompactLyricText::frame(g, line, -1).offset, 0);
    // Halfway through the two seconds the text has moved half of 100 + 18, that is 59 to the left.
    EXPECT_DOUBLE_EQ(SyncedCompactLyricText::frame(g, line, 1).offset, -59);
    EXPECT_DOUBLE_EQ(SyncedCompactLyricText::frame(g, line, 2).offset, -118);
    // Past the end of the line the offset stays at its final value.
    EXPECT_DOUBLE_EQ(SyncedCompactLyricText::frame(g, line, 5).offset, -118);

    // Timing of another text: no progress, no scrolling.
    const auto other = SyncedCompactLyricText::geometry(QStringLiteral("a much longer line than the slot holds"),
                                                        oneUnit(QStringLiteral("else"), 0, 2), 13, 40);
    EXPECT_FALSE(other.textLayout);
    EXPECT_GT(other.overflow, 0);
    const auto still = SyncedCompactLyricText::frame(other, std::nullopt, 1);
    EXPECT_EQ(still.revealed, 0);
    EXPECT_EQ(still.offset, 0);
}

TEST(SyncedCompactLyricText, RedrawsOnlyWhileSungVisibleAndPlaying)
{
    VirtualScheduler clock;
    SyncedCompactLyricText view;
    view.resize(300, 20);
    view.show();
    // The view has to be really on screen before its animation state means anything, so the test
    // waits for the window to be exposed.
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    const QString text = QStringLiteral("夜色");
    view.setText(text);
    view.setTiming(oneUnit(text, 0, 2));
    view.setPlaybackAnchor({0, clock.now(), 1});
    view.setContentVisible(true);
    view.setPlaying(true);
    EXPECT_TRUE(view.isAnimating());

    view.setPlaying(false); // paused: the sung part stays, no frames
    EXPECT_FALSE(view.isAnimating());
    view.setPlaying(true);
    view.setContentVisible(false);
    EXPECT_FALSE(view.isAnimating());
    view.setContentVisible(true);
    EXPECT_TRUE(view.isAnimating());

    // The line is over: the frames stop by themselves.
    clock.advance(2.1);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(FrameTicker::instance().subscriberCount(), 0);

    view.setText(QString());
    // Moving the anchor back to 0 puts the time inside the line again, so the missing text is what
    // keeps the view still.
    view.setPlaybackAnchor({0, clock.now(), 1});
    EXPECT_FALSE(view.isAnimating());
}
