/*
 * Drives the desktop lyrics panel, the capsule's lyric line and the settings sample on a virtual
 * clock, then checks their state, the frames they run and the pixels they paint. Panel ties a
 * timeline, an appearance and estimated timings to one view. A test changes the timeline or
 * appearance, advances the clock, and reads the animation values or paints into an image that
 * coverage() and pixelsNear() measure. The clock is not handed to the panel, yet it moves the
 * panel's animations, so each test creates it before the first widget.
 */
#include <gtest/gtest.h>

#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "support/UnseenFrames.h"

#include "foundation/FrameTicker.h"
#include "foundation/Scheduler.h"
#include "lyrics/desktop/DesktopLyricsView.h"
#include "lyrics/views/SyncedCompactLyricText.h"
#include "platform/testing/FakeAccessibilityPreferences.h"

#include <QDir>
#include <QEvent>
#include <QPainter>

#include <utility>

namespace {

// Six lines starting at 0, 4000, 8000, 12000, 16000 and 20000 ms. With index 2 current there are
// two rows on either side, which fills the five-line stack without a gap.
QList<LyricLine> sampleLines()
{
    const QStringList words = {QStringLiteral("窗外的雨下个不停"), QStringLiteral("我把旧照片翻了又翻"),
                               QStringLiteral("那年夏天的风还记得吗"), QStringLiteral("我们在路口说了再见"),
                               QStringLiteral("灯火一盏一盏熄灭"), QStringLiteral("只剩下心跳的声音")};
    QList<LyricLine> lines;
    for (int i = 0; i < words.size(); ++i) {
        LyricLine l;
        l.startTimeMS = i * 4000;
        l.words = words.at(i);
        lines.append(l);
    }
    return lines;
}

// Members are destroyed in reverse order, so the view, declared last, goes before the timeline and
// appearance it was built from. The timing lookup captures `this`, so a Panel has to stay where it
// was constructed.
struct Panel {
    LyricsTimelineController timeline{nullptr, nullptr};
    DesktopLyricsAppearanceController appearance;
    // Entry i is the timing of line i. A test that gives the timeline more lines has to extend
    // this list as well, or the lookup has nothing for the new ones.
    QList<EstimatedLyricLine> estimated = LyricTimingEstimator().estimate(sampleLines(), 24.0);
    std::unique_ptr<DesktopLyricsView> view;

    Panel()
    {
        // Reads `estimated` at the time of the call, so later changes to the list show up without
        // setting the lookup again. With six lines, -1 and 6 both give nullopt.
        timeline.timingLookup = [this](int i) -> std::optional<EstimatedLyricLine> {
            if (i < 0 || i >= estimated.size())
                return std::nullopt;
            return estimated.at(i);
        };
        // The lookup is set first, so a timing asked for during the rebuild is already there.
        timeline.rebuildLyrics(sampleLines());
        view = std::make_unique<DesktopLyricsView>(timeline, appearance);
        // At 260 high, the 180-high stack of five 36-pixel rows leaves 40 above and 40 below.
        view->resize(360, 260);
    }
    // The view in a shown window, where its changes animate.
    void showView()
    {
        // show() returns before the window system has exposed the window, hence the wait. A failed
        // ASSERT leaves just this helper, not the test that called it.
        view->show();
        ASSERT_TRUE(TestSupport::waitFor([this] { return UnseenFrames::exposed(*view); }));
    }
    // Playback half a second into the first line, from now on.
    PlaybackSnapshot playFirstLine()
    {
        // The snapshot is returned so that a caller can alter one field, such as the state, and
        // send it again with the rest unchanged. 0.5 s lies inside the first line, as the next one
        // starts at 4 s.
        PlaybackSnapshot s;
        s.isLive = true;
        s.state = PlaybackState::playing;
        s.elapsed = 0.5;
        timeline.handlePlayback(s);
        timeline.updateCurrentIndex(0);
        return s;
    }
    // Paints the view directly, without a paint event, at a playback time in seconds. The
    // background is light under dark text and dark under light text, so the text stands out and
    // its colour can be counted. At a ratio of 2 the usual 360 x 260 view gives 720 x 520 pixels.
    QImage render(double time, qreal dpr = 2)
    {
        QImage image((QSizeF(view->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(appearance.usesDarkText() ? QColor(236, 236, 240) : QColor(40, 44, 52));
        QPainter p(&image);
        view->paintAll(p, time);
        return image;
    }
};

// Counts one kind of event a widget gets while it lives.
class EventCounter final : public QObject {
public:
    // Keeps a reference to the caller's counter, so the counter must be declared before this
    // object and outlive it.
    EventCounter(QWidget &widget, QEvent::Type type, int &count) : m_type(type), m_count(count)
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++m_count;
        // False passes the event on, so the widget still handles what is counted here.
        return false;
    }

private:
    QEvent::Type m_type;
    int &m_count;
};

// The image's summed alpha: how much is drawn at all.
double coverage(const QImage &image)
{
    // An opaque pixel adds 1 and a half-transparent one about 0.5, whatever their colours. This
    // needs an image with a transparent background: on an opaque one the sum is just the number of
    // pixels.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum / 255;
}

// Like Panel::render() at a ratio of 2, but on a transparent background, so the alpha comes from
// the view's painting alone and coverage() can weigh it.
QImage renderClear(Panel &panel, double time)
{
    QImage image(panel.view->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    panel.view->paintAll(p, time);
    return image;
}

// Pixels whose colour is close to `c`.
int pixelsNear(const QImage &image, QColor c)
{
    // Each channel may differ by up to 29, which leaves room for smoothed glyph edges. For (48,
    // 209, 88) that accepts red 19 to 77, green 180 to 238 and blue 59 to 117. Alpha is ignored,
    // so callers pass images filled with an opaque background.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 30 && std::abs(p.green() - c.green()) < 30
                && std::abs(p.blue() - c.blue()) < 30)
                ++n;
        }
    return n;
}

} // namespace

// Covers the choice between lyrics and placeholder, the fixed style values, and the shape the rows
// occupy.
TEST(DesktopLyricsView, ContentChoiceAndStyles)
{
    VirtualScheduler clock;
    Panel panel;
    EXPECT_EQ(panel.view->content(), DesktopLyricsView::Content::stack);
    // The six lines are still in the timeline here, so this shows that the loading state outranks
    // them.
    panel.timeline.setDisplayState(LyricsDisplayState::loading());
    EXPECT_EQ(panel.view->content(), DesktopLyricsView::Content::loading); // even with older lyrics
    EXPECT_EQ(panel.view->placeholderText(), QStringLiteral("正在加载歌词..."));
    // The lines are removed before the unavailable and idle states are set, which leaves the
    // placeholder as the one thing to show.
    panel.timeline.rebuildLyrics({});
    panel.timeline.setDisplayState(LyricsDisplayState::unavailable(QStringLiteral("暂无歌词")));
    EXPECT_EQ(panel.view->content(), DesktopLyricsView::Content::message);
    panel.timeline.setDisplayState(LyricsDisplayState::idle());
    EXPECT_EQ(panel.view->placeholderText(), QStringLiteral("暂无歌词"));

    // Opacity falls as the argument grows: 0.68 at 1, 0.4 at 2, and 0 at 7, where nothing of a row
    // would be seen.
    EXPECT_EQ(LyricsVisualStyle(0).fontSize, 17);
    EXPECT_EQ(LyricsVisualStyle(1).opacity, 0.68);
    EXPECT_EQ(LyricsVisualStyle(2).opacity, 0.4);
    EXPECT_EQ(LyricsVisualStyle(7).opacity, 0);
    EXPECT_EQ(DesktopLyricsPalette(false).progressForeground, QColor(48, 209, 88));

    // The painted shape: the rows within two of the current line, inside the stack.
    Panel rows;
    // Rows 0 to 4 lie within two of row 2, so five rows make up the shape and row 5 stays out.
    rows.timeline.updateCurrentIndex(2);
    const QPainterPath shape = rows.view->paintedShape();
    EXPECT_FALSE(shape.isEmpty());
    // The stack is centred vertically: (260 - 180) / 2 puts its top at 40 and its bottom at 220.
    const QRectF stack(0, (260 - 180) / 2.0, 360, 180);
    // One pixel of slack on each side absorbs rounding of the outline.
    EXPECT_TRUE(stack.adjusted(-1, -1, 1, 1).contains(shape.boundingRect()));
    // Subtracting half the width less 12 from the centre gives a point 12 pixels inside the row's
    // left edge, so the shape has to reach nearly to the end of the row, not just cover its
    // middle.
    EXPECT_TRUE(shape.contains(rows.view->rowRect(2).center() - QPointF(rows.view->rowRect(2).width() / 2 - 12, 0)));
}

TEST(DesktopLyricsView, ScrollsWithTheSpringAndCutsLongJumps)
{
    VirtualScheduler clock;
    Panel panel;
    // The view must be exposed, since a panel out of sight takes a new line at once and there
    // would be no scroll to observe.
    panel.showView();
    EXPECT_EQ(panel.view->listOffset(), 0); // no current line
    panel.timeline.updateCurrentIndex(0);
    EXPECT_EQ(panel.view->listOffset(), 0); // from none: placed at once
    // One row down moves the list up by one row height, hence the target of -36. The target
    // changes at once, while the offset itself gets there as the clock runs.
    panel.timeline.updateCurrentIndex(1);
    EXPECT_EQ(panel.view->lastScrollAnimation(), DesktopLyricsView::scrollAnimation);
    EXPECT_EQ(panel.view->listOffsetTarget(), -36);
    clock.advance(2);
    EXPECT_EQ(panel.view->listOffset(), -36);

    panel.estimated.append(panel.estimated);
    // The appended copies still carry indexes 0 to 5, so they are renumbered to match their places
    // in the list.
    for (int i = 6; i < 12; ++i)
        panel.estimated[i].sourceIndex = i;
    QList<LyricLine> twelve = sampleLines() + sampleLines();
    for (int i = 0; i < 12; ++i)
        twelve[i].startTimeMS = i * 4000;
    panel.timeline.rebuildLyrics(twelve);
    panel.timeline.updateCurrentIndex(1);
    // Lets the view settle on row 1, so that the jump below is measured from rest.
    clock.advance(2);
    panel.timeline.updateCurrentIndex(7); // six rows in five-line mode
    EXPECT_TRUE(panel.view->lastScrollAnimation().isNone());
    // -252 is reached without advancing the clock, so the list was placed there rather than
    // scrolled.
    EXPECT_EQ(panel.view->listOffset(), -7 * 36);
}

TEST(DesktopLyricsView, TextColoursEaseBetweenDarkAndLight)
{
    VirtualScheduler clock;
    Panel panel;
    panel.showView();
    panel.timeline.updateCurrentIndex(2);
    // The scroll and the row styles must be at rest, or their movement would alter the coverage
    // that the colours are compared by.
    clock.advance(2);
    // 1.2 s into the line, and the same moment for all the renders of this line, so that just the
    // colouring differs between them.
    const double time = panel.estimated.at(2).lineStartTime + 1.2;
    const double light = coverage(renderClear(panel, time));

    panel.appearance.setDarkText(true);
    // The switch itself changes nothing yet: the amount runs from 0 to 1 over the next 0.2 s, and
    // the two 0.1 s steps below look at its middle and its end.
    EXPECT_EQ(panel.view->darkTextAmount(), 0);
    clock.advance(0.1);
    const double mid = panel.view->darkTextAmount();
    EXPECT_GT(mid, 0.3);
    EXPECT_LT(mid, 0.7);
    // Half-way the rows are as solid as the two colourings at rest (they add
    // up; nothing fades out between them).
    const double between = coverage(renderClear(panel, time));
    clock.advance(0.1);
    EXPECT_EQ(panel.view->darkTextAmount(), 1);
    const double dark = coverage(renderClear(panel, time));
    // Plainly laying one half-strength copy over another would cover 0.5 + 0.5 x 0.5 = 0.75 of a
    // solid pixel, which falls below the 0.9 bound. With resting coverages of 1000 and 1200, the
    // middle has to lie between 900 and 1236.
    EXPECT_GT(between, std::min(light, dark) * 0.9); // faint halo pixels round down when halved
    EXPECT_LT(between, std::max(light, dark) * 1.03);
    EXPECT_GT(pixelsNear(panel.render(time), DesktopLyricsPalette(true).foreground), 20);

    // The placeholder eases too.
    panel.timeline.rebuildLyrics({});
    // With the lyrics gone, the renders below contain the placeholder alone, and the time passed
    // to them no longer picks out a line.
    panel.timeline.setDisplayState(LyricsDisplayState::idle());
    panel.appearance.setDarkText(false);
    clock.advance(0.1);
    EXPECT_GT(coverage(renderClear(panel, 0)), 0);
    clock.advance(0.1);
    EXPECT_EQ(panel.view->darkTextAmount(), 0);
}

TEST(DesktopLyricsView, RowLooksFollowTheCurrentLine)
{
    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    Panel panel;
    panel.showView();
    panel.timeline.updateCurrentIndex(1);
    // Ends the first change, so that progress stands at 1 and `before` weighs rows at rest.
    clock.advance(2);
    EXPECT_EQ(panel.view->styleProgress(), 1);
    const double time = panel.estimated.at(2).lineStartTime;
    const double before = coverage(renderClear(panel, time));

    panel.timeline.updateCurrentIndex(2);
    EXPECT_EQ(panel.view->lastStyleAnimation(), DesktopLyricsView::scrollAnimation);
    // Progress goes back to 0 on a line change and returns to 1 at rest. It has not moved yet
    // because the clock has not.
    EXPECT_EQ(panel.view->styleProgress(), 0);
    clock.advance(0.15);
    EXPECT_GT(panel.view->styleProgress(), 0.2);
    EXPECT_LT(panel.view->styleProgress(), 1);
    // Mid-way every row shows something of both looks and the stack keeps its weight.
    EXPECT_NEAR(coverage(renderClear(panel, time)), before, before * 0.2);
    clock.advance(2);
    EXPECT_EQ(panel.view->styleProgress(), 1);

    // Reduced motion is picked up at the next line change, without rebuilding the view. The spring
    // then gives way to a 0.12 s ease-out, which is complete after exactly that time.
    accessibility.setReduceMotion(true);
    panel.timeline.updateCurrentIndex(3);
    EXPECT_EQ(panel.view->lastStyleAnimation(), Animation::easeOut(0.12));
    clock.advance(0.12);
    EXPECT_EQ(panel.view->styleProgress(), 1);

}

// A redrawing row needs three things together: live playback in the playing state, an exposed
// window, and the timeline's own visible flag. The test supplies them one after another and then
// takes playback away.
TEST(DesktopLyricsView, CurrentRowRedrawsOnlyWhileSung)
{
    VirtualScheduler clock;
    Panel panel;
    panel.timeline.updateCurrentIndex(0);
    PlaybackSnapshot s = panel.playFirstLine();
    panel.view->show();
    // windowHandle() is null until the native window exists, so it is tested before use.
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel.view->windowHandle() && panel.view->windowHandle()->isExposed(); }));
    EXPECT_FALSE(panel.view->isAnimatingRow()); // not visible yet
    // Exposure alone did not start the row. This flag belongs to the timeline and is set apart
    // from the widget's own visibility.
    panel.timeline.setWindowIsVisible(true);
    EXPECT_TRUE(panel.view->isAnimatingRow());
    // Resends the earlier snapshot with just the state changed, so the pause alone must stop the
    // redraws.
    s.state = PlaybackState::paused;
    panel.timeline.handlePlayback(s);
    EXPECT_FALSE(panel.view->isAnimatingRow());
}

// Line changes of a panel nobody sees (minimised, hidden) neither animate
// nor paint: the panel takes each new line at once, and draws it when it
// shows again.
TEST(DesktopLyricsView, LineChangesNobodySeesWaitUntilThePanelShows)
{
    // One way out of sight paired with its way back. The name goes into the failure trace.
    struct Way {
        const char *name;
        std::function<void(QWidget &)> hide;
        std::function<void(QWidget &)> bringBack;
    };
    const Way ways[] = {
        {"minimised", [](QWidget &w) { w.showMinimized(); }, [](QWidget &w) { w.showNormal(); }},
        {"hidden", [](QWidget &w) { w.hide(); }, [](QWidget &w) { w.show(); }},
    };
    VirtualScheduler clock;
    Panel panel;
    panel.timeline.updateCurrentIndex(0);
    DesktopLyricsView &view = *panel.view;
    view.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return UnseenFrames::exposed(view); }));
    // Declared before the counter, which writes to it through a reference.
    int paints = 0;
    EventCounter counter(view, QEvent::Paint, paints);
    int line = 0;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        way.hide(view);
        // Lets the work set off by hiding run out before the count is cleared, so that just the
        // line changes below are measured.
        UnseenFrames::framesOver(clock, 1);
        paints = 0;
        for (int i = 0; i < 3; ++i) {
            // The counter rises first and is then wrapped to 0 to 4, so each step is a real change
            // of line. The first way visits 1, 2, 3 and then 4 in sight; the second visits 0, 1, 2
            // and then 3.
            panel.timeline.updateCurrentIndex(++line % 5);
            EXPECT_EQ(UnseenFrames::framesOver(clock, 1), 0u) << "a line change animates unseen";
        }
        EXPECT_EQ(paints, 0) << "the unseen panel paints";
        // Having run no frames is not enough: both animated values must already stand at their
        // ends, or the panel would show an old line when it returns.
        EXPECT_EQ(view.styleProgress(), 1);
        EXPECT_EQ(view.listOffset(), view.listOffsetTarget());
        way.bringBack(view);
        ASSERT_TRUE(TestSupport::waitFor([&] { return paints > 0; })) << "the panel does not draw when it shows";
        // In sight a line change moves again.
        panel.timeline.updateCurrentIndex(++line % 5);
        // The counterpart to the zero counts above, which would also hold for a view that had
        // stopped animating altogether.
        EXPECT_GT(UnseenFrames::framesOver(clock, 1), 0u) << "a line change in sight does not move";
    }
}

// A line being sung redraws only while it can be seen: the capsule's line
// with the island hidden (over a full-screen program) or cut away, the
// desktop panel's current row with the panel minimised or unmapped.
TEST(DesktopLyricsView, ASungLineRedrawsOnlyWhereItCanBeSeen)
{
    // `make` builds a widget under the given parent and returns it with a callback that sets its
    // line going again. The test body can then treat two unrelated widgets alike.
    struct Kind {
        const char *name;
        // The widget put in `parent`, and what starts its line again.
        std::function<std::pair<QWidget *, std::function<void()>>(QWidget &parent, Panel &panel)> make;
    };
    const Kind kinds[] = {
        {"the capsule's line",
         [](QWidget &parent, Panel &) -> std::pair<QWidget *, std::function<void()>> {
             // Owned by its Qt parent, so the raw pointer held by the callback stays valid while
             // the window exists.
             auto *line = new SyncedCompactLyricText(&parent);
             const QString text = QStringLiteral("夜色 a line longer than its slot, sung slowly");
             EstimatedLyricLine timing;
             timing.text = text;
             // An end a million seconds away keeps the line being sung however far the clock is
             // advanced. The single unit below spans the whole text and ends at the same time.
             timing.lineEndTime = timing.vocalEndTime = 1e6;
             EstimatedLyricUnit unit;
             unit.text = text;
             unit.range = {0, int(text.size())};
             unit.endTime = 1e6;
             timing.units.append(unit);
             line->setText(text);
             line->setTiming(timing);
             line->setContentVisible(true);
             line->setPlaying(true);
             // The clock is read at each call, so the line starts from the moment it is set going
             // again, not from when it was built.
             return {line, [line] { line->setPlaybackAnchor({0, Scheduler::instance().now(), 1}); }};
         }},
        {"the desktop panel's row",
         [](QWidget &parent, Panel &panel) -> std::pair<QWidget *, std::function<void()>> {
             // Ownership passes to the Qt parent and panel.view is null from here on. Panel's
             // showView() and render() can no longer be used, but playFirstLine() touches just the
             // timeline.
             DesktopLyricsView *view = panel.view.release();
             view->setParent(&parent);
             panel.timeline.setWindowIsVisible(true);
             return {view, [&panel] { panel.playFirstLine(); }};
         }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        VirtualScheduler clock;
        Panel panel;
        // Declared after the panel and so destroyed before it. The window takes the released view
        // with it while the timeline and appearance still exist.
        QWidget window;
        window.resize(420, 300);
        // A layer between window and widget gives the widget an ancestor that can be hidden or
        // shrunk on its own. The sizes nest with room to spare (20 + 360 is under 400), so the
        // widget starts fully in sight.
        auto *parent = new QWidget(&window);
        parent->setGeometry(10, 10, 400, 280);
        // Made before window.show(), because Qt shows existing children along with their parent,
        // while one added afterwards would stay hidden.
        const auto [animated, rearm] = kind.make(*parent, panel);
        animated->setGeometry(20, 10, 360, 260);
        window.show();
        UnseenFrames::expectFramesOnlyInSight(clock, *animated, rearm);
    }
}

// Saves pictures of each look for viewing. They are not compared with stored ones: the checks rest
// on layout, sizes and counted colours.
TEST(LyricsScreenshots, CapsuleLinePanelAndSample)
{
    VirtualScheduler clock;
    const QString out = TestSupport::outputDirectory(QStringLiteral("lyrics"));
    for (bool dark : {false, true}) {
        for (auto count : {DesktopLyricsLineCount::three, DesktopLyricsLineCount::five}) {
            Panel panel;
            panel.appearance.setMode(dark ? DesktopLyricsColorMode::darkText : DesktopLyricsColorMode::lightText);
            // Set before the width is read below, since the width depends on which lines are
            // shown.
            panel.timeline.setLineCount(count);
            // Both heights are the rows plus 80: 3 x 36 + 80 = 188 and 5 x 36 + 80 = 260.
            const int height = count == DesktopLyricsLineCount::three ? 188 : 260;
            panel.timeline.updateCurrentIndex(2);
            // The window is as wide as the shown lines need.
            panel.view->resize(int(panel.timeline.contentWidth()), height);
            clock.advance(2);
            EXPECT_TRUE(LayoutCheck::clean(panel.view.get(), {panel.view->size()})) << dark;
            // At 1.2 s into the line part of it has been sung, so the progress colour has to
            // appear.
            const QImage image = panel.render(panel.estimated.at(2).lineStartTime + 1.2);
            const QColor sung = DesktopLyricsPalette(dark).progressForeground;
            EXPECT_GT(pixelsNear(image, sung), 20) << dark;
            image.save(QDir(out).filePath(QStringLiteral("desktop-lyrics-%1-%2.png")
                                              .arg(count == DesktopLyricsLineCount::three ? 3 : 5)
                                              .arg(dark ? QStringLiteral("dark-text") : QStringLiteral("light-text"))));
        }
    }

    // The narrowest window: short lines, and the placeholders at the width
    // the window has without lyrics.
    {
        Panel panel;
        QList<LyricLine> shortLines = sampleLines();
        // Two characters per line bring the content down to its least width, 96.
        for (LyricLine &line : shortLines)
            line.words = line.words.left(2);
        panel.timeline.rebuildLyrics(shortLines);
        panel.timeline.updateCurrentIndex(2);
        EXPECT_EQ(panel.timeline.contentWidth(), 96);
        clock.advance(2);
        EXPECT_TRUE(LayoutCheck::clean(panel.view.get(), {QSize(96, 188), QSize(96, 260)}));
        panel.timeline.rebuildLyrics({});
        panel.timeline.setDisplayState(LyricsDisplayState::loading());
        // Without lyrics the width is 180, wider than the 96 of very short lines, so that the
        // placeholder texts fit.
        EXPECT_EQ(panel.timeline.contentWidth(), 180);
        EXPECT_TRUE(LayoutCheck::clean(panel.view.get(), {QSize(180, 188)}));
        panel.timeline.setDisplayState(LyricsDisplayState::idle());
        EXPECT_TRUE(LayoutCheck::clean(panel.view.get(), {QSize(180, 188)}));
    }

    // The capsule line mid-song, on the capsule's black.
    SyncedCompactLyricText capsule;
    // This widget is not shown and gets no playback. paintContent() is given the size and the
    // moment directly.
    capsule.resize(300, 24);
    const auto timeline = LyricTimingEstimator().estimate(sampleLines(), 24.0);
    // Text and timing come from the same estimated line, so the timed units match the characters
    // drawn.
    capsule.setText(timeline.at(2).text);
    capsule.setTiming(timeline.at(2));
    capsule.setFontSize(13);
    QImage line(QSize(300, 24) * 2, QImage::Format_ARGB32_Premultiplied);
    line.setDevicePixelRatio(2);
    line.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is read and saved.
        QPainter p(&line);
        capsule.paintContent(p, QSizeF(300, 24), timeline.at(2).lineStartTime + 1.0);
    }
    EXPECT_GT(pixelsNear(line, SyncedCompactLyricText::sungColor()), 10);
    line.save(QDir(out).filePath(QStringLiteral("capsule-lyric-line.png")));

    for (bool dark : {false, true}) {
        DesktopLyricsSampleView sample;
        sample.setUsesDarkText(dark);
        // No layout sizes this widget, so it takes its own hint, which is 120 x 108: three rows of
        // 36.
        sample.resize(sample.sizeHint());
        QImage image(sample.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(dark ? QColor(236, 236, 240) : QColor(40, 44, 52));
        // Leaving out DrawWindowBackground keeps the colour filled in above behind the text,
        // instead of the widget's own background.
        sample.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The frozen moment shows the third line part sung, the rest in the
        // text colour.
        EXPECT_EQ(sample.size(), QSize(120, 108));
        EXPECT_GT(pixelsNear(image, DesktopLyricsPalette(dark).progressForeground), 10) << dark;
        EXPECT_GT(pixelsNear(image, DesktopLyricsPalette(dark).foreground), 10) << dark;
        image.save(QDir(out).filePath(QStringLiteral("settings-sample-%1.png").arg(dark ? "dark-text" : "light-text")));
    }
}
