/*
 * Shows the lyrics panel as a widget: a scrolling stack of rows, or a placeholder while loading or
 * without lyrics, along with a small fixed sample view. The timeline controller owns the lyrics,
 * current index and playback clock; its signals move the animated offset, style, colour and
 * opacity values, whose changes lead to redraw. paintEvent draws the stack through an off-screen
 * buffer, or directly when a small region of a resting stack is due. Changes nobody can see set
 * m_stale and are painted later. shapeChanged tells listeners to ask for paintedShape again, which
 * describes the rows at rest and not in mid-slide.
 */
#include "lyrics/desktop/DesktopLyricsView.h"

#include "kit/SeenFrames.h"
#include "platform/WindowOcclusion.h"
#include "kit/AppColor.h"
#include "lyrics/LyricTextMeasurer.h"
#include "platform/AccessibilityPreferences.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double rowHeight = LyricRowPainter::rowHeight;
} // namespace

// Either condition alone forces the opaque fill: the wish for less transparency, or a missing
// compositor. The edge is drawn the same way in both cases.
void paintDesktopLyricsFocusSurface(QPainter &painter, const QRectF &rect, const DesktopLyricsPalette &palette,
                                    bool reduceTransparency, bool compositing)
{
    const bool dark = palette.usesDarkText;
    QPainterPath shape;
    shape.addRoundedRect(rect, 11, 11);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (reduceTransparency || !compositing) {
        // No backdrop blur to show through: an opaque grey.
        const double level = dark ? 0.92 : 0.16;
        painter.fillPath(shape, QColor::fromRgbF(float(level), float(level), float(level), 1));
    } else {
        // The tint over a translucent fill standing in for the backdrop material.
        painter.fillPath(shape, dark ? QColor::fromRgbF(0.96f, 0.96f, 0.97f, 0.62f)
                                     : QColor::fromRgbF(0.11f, 0.11f, 0.12f, 0.55f));
        painter.fillPath(shape, dark ? whiteColor(0.16) : blackColor(0.22));
    }
    // The edge runs from light at the top left to dark at the bottom right, which makes the
    // surface look lit from above.
    QLinearGradient edge(rect.topLeft(), rect.bottomRight());
    edge.setColorAt(0, whiteColor(0.68));
    edge.setColorAt(0.46, whiteColor(0.22));
    edge.setColorAt(1, blackColor(0.18));
    painter.setPen(QPen(QBrush(edge), 0.8));
    painter.drawPath(shape);
    painter.restore();
}

DesktopLyricsView::DesktopLyricsView(LyricsTimelineController &timeline, DesktopLyricsAppearanceController &appearance,
                                     QWidget *parent)
    : QWidget(parent)
    , m_timeline(timeline)
    , m_appearance(appearance)
    , m_rowFrames(new SeenFrames(*this, [this](double) {
        // A tick repaints just the current row, grown by 2 on each side so that antialiased edges
        // are included. An update this small lets paintEvent take its direct path.
        const auto current = m_timeline.currentIndex();
        if (current)
            update(rowRect(*current).adjusted(-2, -2, 2, 2).toAlignedRect());
        // Whether ticks are needed can change through time alone, when the vocals of the line end,
        // so each tick checks again and can stop the next.
        refreshRowTimeline();
    }))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    connect(&m_listOffset, &AnimatedValue::changed, this, [this] { redraw(); });
    connect(&m_opacity, &AnimatedValue::changed, this, [this] { redraw(); });
    connect(&m_darkText, &AnimatedValue::changed, this, [this] { redraw(); });
    connect(&m_styleProgress, &AnimatedValue::changed, this, [this] { redraw(); });
    // Starts at the settled colour, so the first paint shows no fade.
    m_darkText.setWithoutAnimation(m_appearance.usesDarkText() ? 1 : 0);
    connect(&m_timeline, &LyricsTimelineController::lyricsChanged, this, [this] {
        // The cached images and the old style index belong to the previous lyrics. The index is
        // dropped and the progress set to its end, or rows of the new list would blend from a
        // position in the old one.
        m_rows.clear();
        m_shownIndex = m_timeline.currentIndex();
        m_styleFromIndex.reset();
        m_styleProgress.setWithoutAnimation(1);
        resetPosition();
        refreshRowTimeline();
        redraw();
        emit shapeChanged();
    });
    connect(&m_timeline, &LyricsTimelineController::currentIndexChanged, this,
            &DesktopLyricsView::onCurrentIndexChanged);
    connect(&m_timeline, &LyricsTimelineController::isPointerHoveringChanged, this, [this] {
        const double opacity = m_timeline.isPointerHovering() ? 0 : 1;
        // Without a compositor nothing blends: a fading glyph would show the
        // window's black through it, so the text goes and comes at once.
        if (m_compositing)
            m_opacity.set(opacity, Animation::easeOut(0.12));
        else
            m_opacity.setWithoutAnimation(opacity);
        emit shapeChanged();
    });
    // Both signals can alter which content shows or how tall the stack is, and the anchor line
    // moves with that height. The list therefore jumps to its new place instead of sliding from an
    // outdated one.
    for (auto signal : {&LyricsTimelineController::displayStateChanged, &LyricsTimelineController::lineCountChanged})
        connect(&m_timeline, signal, this, [this] {
            resetPosition();
            redraw();
            emit shapeChanged();
        });
    // Play, pause, seeking or a change of window visibility can start or end the need for ticks,
    // and a paused row still has to be redrawn at its new time.
    for (auto signal : {&LyricsTimelineController::playbackChanged, &LyricsTimelineController::windowIsVisibleChanged})
        connect(&m_timeline, signal, this, [this] {
            refreshRowTimeline();
            redraw();
        });
    // The colours cross-fade while the view can be seen; otherwise the final value is set at once
    // and no animation runs unseen.
    connect(&m_appearance, &DesktopLyricsAppearanceController::usesDarkTextChanged, this, [this](bool dark) {
        if (SeenFrames::canBeSeen(*this))
            m_darkText.set(dark ? 1 : 0, colorAnimation);
        else
            m_darkText.setWithoutAnimation(dark ? 1 : 0);
    });
    m_shownIndex = m_timeline.currentIndex();
    resetPosition();
    // Uncovered (X11 without a compositor): Qt shows what the window held,
    // so what changed while it was covered is drawn now.
    connect(&WindowOcclusion::instance(), &WindowOcclusion::coveredChanged, this, [this](QWindow *window, bool covered) {
        if (!covered && window && window == this->window()->windowHandle())
            redrawIfStale();
    });
}

// Asks for a repaint if the view can be seen, else just remembers that one is due. redrawIfStale
// and showEvent make up for it, so state changes here should go through this method and not call
// update directly.
void DesktopLyricsView::redraw()
{
    if (SeenFrames::canBeSeen(*this))
        update();
    else
        m_stale = true;
}

void DesktopLyricsView::redrawIfStale()
{
    // The flag is cleared only when the view can be seen; a call that comes too early keeps the
    // repaint pending.
    if (m_stale && SeenFrames::canBeSeen(*this)) {
        m_stale = false;
        update();
    }
}

void DesktopLyricsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown again, or its window restored: a repaint its changes asked for
    // while nobody saw it.
    if (std::exchange(m_stale, false))
        update();
}

DesktopLyricsView::~DesktopLyricsView()
{
    delete m_rowFrames; // before the widget it looks at is taken apart
}

void DesktopLyricsView::setCompositing(bool compositing)
{
    // An unchanged value returns early, so shapeChanged is not sent for nothing. A real change
    // matters to the shape, because paintedShape is empty under the pointer when there is no
    // compositor.
    if (m_compositing == compositing)
        return;
    m_compositing = compositing;
    redraw();
    emit shapeChanged();
}

// The order sets the priority: loading hides lyrics that are still in the list, and lyrics win
// over an unavailable state. A message is what remains.
DesktopLyricsView::Content DesktopLyricsView::content() const
{
    if (m_timeline.displayState().kind == LyricsDisplayState::Kind::loading)
        return Content::loading;
    if (!m_timeline.lyrics().isEmpty())
        return Content::stack;
    return Content::message;
}

QString DesktopLyricsView::placeholderText() const
{
    switch (content()) {
    case Content::loading:
        return QStringLiteral("正在加载歌词...");
    case Content::stack:
        return {};
    case Content::message:
        break;
    }
    const auto &state = m_timeline.displayState();
    // An unavailable state brings its own text; other states without lyrics get the fixed one.
    return state.kind == LyricsDisplayState::Kind::unavailable ? state.text : QStringLiteral("暂无歌词");
}

double DesktopLyricsView::stackHeight() const
{
    // The same numbers as DesktopLyricsPlacement::stackHeight. They have to agree, or the hover
    // band would no longer match the rows.
    return m_timeline.lineCount() == DesktopLyricsLineCount::three ? 108 : 180;
}

QRectF DesktopLyricsView::stackRect() const
{
    const double h = stackHeight();
    // Centred in the widget: a 108-tall stack in a 188-tall panel starts at y = 40.
    return QRectF(0, (height() - h) / 2, width(), h);
}

double DesktopLyricsView::anchorY() const
{
    return stackHeight() * LyricsTimelineController::anchorRatio;
}

double DesktopLyricsView::topPadding() const
{
    // Half a row above the anchor line, so that with offset 0 the centre of row 0 lies on the
    // anchor. The lower bound of 0 applies when the anchor is less than 18 from the top.
    return std::max(anchorY() - rowHeight / 2, 0.0);
}

double DesktopLyricsView::targetOffset(std::optional<int> index) const
{
    if (!index)
        return 0;
    // The offset that puts the row's centre on the anchor line, wherever the row sits in the list.
    // Without an index the list stays at its start.
    return anchorY() - (topPadding() + m_timeline.documentCenterY(*index));
}

void DesktopLyricsView::resetPosition()
{
    m_listOffset.setWithoutAnimation(targetOffset(m_timeline.currentIndex()));
}

// Moves the list and the rows' looks to the new line. The two run as separate animations:
// m_styleProgress blends the styles, while m_listOffset slides the stack, and the slide can be
// skipped while the blend still runs.
void DesktopLyricsView::onCurrentIndexChanged()
{
    // The timeline already reports the new index, so the line being left is known only from
    // m_shownIndex.
    const auto previous = m_shownIndex;
    const auto next = m_timeline.currentIndex();
    m_shownIndex = next;
    // Nobody sees the panel (minimised, hidden, covered): it takes the new
    // line at once, and draws it when it shows.
    const bool seen = SeenFrames::canBeSeen(*this);
    const bool reduceMotion = AccessibilityPreferences::instance().reduceMotion();
    if (previous != next) {
        // The rows' looks move from the old current line to the new one.
        m_styleFromIndex = previous;
        // Restarting at 0 draws the old looks first and blends from there. Unseen, the value goes
        // straight to 1, which means no blend.
        m_styleProgress.setWithoutAnimation(seen ? 0 : 1);
        // With reduced motion the looks still change through a short fade; it is the sliding that
        // is left out.
        if (seen)
            m_styleProgress.set(1, reduceMotion ? Animation::easeOut(0.12) : scrollAnimation);
    }
    // Without a line on both sides there is no distance to slide, so the list jumps.
    if (!previous || !next || !seen) {
        resetPosition();
    } else {
        const int distance = std::abs(*next - *previous);
        const int limit = m_timeline.lineCount() == DesktopLyricsLineCount::three ? 3 : 5;
        if (!reduceMotion && distance <= limit)
            m_listOffset.set(targetOffset(next), scrollAnimation);
        else
            m_listOffset.setWithoutAnimation(targetOffset(next));
    }
    refreshRowTimeline();
    redraw();
    emit shapeChanged();
}

// Uses the animated offset, so this is where the row is right now. settledRows has the same
// formula with the target offset; a change to one belongs in the other.
QRectF DesktopLyricsView::rowRect(int index) const
{
    const QRectF stack = stackRect();
    const double y = stack.top() + topPadding() + index * rowHeight + m_listOffset.value();
    return QRectF(horizontalPadding, y, std::max(width() - 2 * horizontalPadding, 0.0), rowHeight);
}

bool DesktopLyricsView::isAnimatingRow() const
{
    return m_rowFrames->isTicking();
}

void DesktopLyricsView::refreshRowTimeline()
{
    const auto index = m_timeline.currentIndex();
    // The bounds check comes before at(), so an index past the end of the list stops the ticks
    // instead of reading outside it. Style 0 is passed because the row asked about is the current
    // one.
    const bool needed = content() == Content::stack && index && *index < m_timeline.lyrics().size()
        && LyricRowPainter::needsContinuousTimeline(m_timeline.lyrics().at(*index), LyricsVisualStyle(0),
                                                    m_timeline.playbackAnchor(), m_timeline.playbackIsPlaying(),
                                                    m_timeline.windowIsVisible());
    m_rowFrames->setWanted(needed);
}

void DesktopLyricsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows jump to their target rather than go on sliding through a resize, and the window's shape
    // is asked for anew.
    resetPosition();
    emit shapeChanged();
}

// The opacity is left out on purpose: paintEvent's direct path applies it itself, so a fade does
// not need the buffer. The other three may draw rows in two passes or at moving places.
bool DesktopLyricsView::isMoving() const
{
    return m_listOffset.isAnimating() || m_styleProgress.isAnimating() || m_darkText.isAnimating();
}

// Calls `paint` once when the colour is settled, else once per palette with weights that sum to 1.
// For a pixel opaque in both at dark = 0.25, adding gives 0.75 + 0.25 = 1, while drawing one over
// the other would leave 0.81. The painter must therefore start on a clear layer; on existing
// content the second pass would add to what is there.
template <typename Paint> void DesktopLyricsView::paintPalettes(QPainter &painter, Paint &&paint)
{
    const double dark = std::clamp(m_darkText.value(), 0.0, 1.0);
    if (dark <= 0 || dark >= 1) {
        paint(painter, DesktopLyricsPalette(dark >= 1));
        return;
    }
    // The painter draws into a clear layer: the two renderings add up, so
    // the text keeps its coverage while its colours blend.
    painter.save();
    const double opacity = painter.opacity();
    painter.setOpacity(opacity * (1 - dark));
    paint(painter, DesktopLyricsPalette(false));
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setOpacity(opacity * dark);
    paint(painter, DesktopLyricsPalette(true));
    painter.restore();
}

void DesktopLyricsView::paintPlaceholder(QPainter &painter, const QString &text, bool surface)
{
    // A settled colour needs one palette and is drawn straight to the target. During a colour
    // change a separate clear layer is needed for the adding done in paintPalettes.
    if (!m_darkText.isAnimating()) {
        paintPlaceholderIn(painter, text, surface, DesktopLyricsPalette(m_darkText.value() >= 0.5));
        return;
    }
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintPalettes(p, [&](QPainter &q, const DesktopLyricsPalette &palette) {
            paintPlaceholderIn(q, text, surface, palette);
        });
    }
    painter.drawImage(QPointF(0, 0), layer);
}

// Draws the text for one palette. With `surface` it sits on a shadowed rounded plate; without it,
// a halo copy 1 lower keeps it legible over whatever is behind the panel.
void DesktopLyricsView::paintPlaceholderIn(QPainter &painter, const QString &text, bool surface,
                                           const DesktopLyricsPalette &palette)
{
    const QFont font = placeholderFont();
    const QRectF rect = placeholderRect(text);
    if (surface) {
        // Shadow: black 0.2, radius 5, offset (0, 2).
        QImage shadow((size() * devicePixelRatioF()), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(devicePixelRatioF());
        shadow.fill(Qt::transparent);
        {
            // The shadow is painted sharp into its own image, and the block ends the painter
            // before blurredImage reads it. The image covers the whole widget, so the blur has
            // room to spread beyond the plate.
            QPainter p(&shadow);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(rect.translated(0, 2), 11, 11);
            p.fillPath(path, blackColor(0.2));
        }
        painter.drawImage(QPointF(0, 0), blurredImage(shadow, 5));
        paintDesktopLyricsFocusSurface(painter, rect, palette, AccessibilityPreferences::instance().reduceTransparency(),
                                       m_compositing);
    } else {
        QColor halo = palette.contrastHalo;
        halo.setAlphaF(0.7f);
        painter.setFont(font);
        painter.setPen(halo);
        painter.drawText(rect.translated(0, 1), Qt::AlignCenter, text);
    }
    QColor fg = palette.foreground;
    fg.setAlphaF(0.82f);
    painter.setFont(font);
    painter.setPen(fg);
    painter.drawText(rect, Qt::AlignCenter, text);
}

void DesktopLyricsView::paintStack(QPainter &painter, double time, const QRectF &clip)
{
    paintPalettes(painter, [&](QPainter &p, const DesktopLyricsPalette &palette) {
        paintStackRows(p, time, clip, palette);
    });
}

void DesktopLyricsView::paintStackRows(QPainter &painter, double time, const QRectF &clip,
                                       const DesktopLyricsPalette &palette)
{
    const auto &entries = m_timeline.lyrics();
    const auto current = m_timeline.currentIndex();
    const double progress = std::clamp(m_styleProgress.value(), 0.0, 1.0);
    // Once the progress reaches 1, or no animation runs, each row is drawn in a single pass with
    // its new style.
    const bool blending = m_styleProgress.isAnimating() && progress < 1;
    // Distances are capped at 3 because styles look the same, and are invisible, from there on.
    // Without an index each row counts as 3, so no row shows.
    auto distanceTo = [](int i, std::optional<int> index) { return index ? std::min(std::abs(i - *index), 3) : 3; };
    for (int i = 0; i < entries.size(); ++i) {
        const QRectF row = rowRect(i);
        // Skipping rows outside the clip keeps a frame of the current row cheap, however long the
        // song is.
        if (!row.intersects(clip))
            continue;
        const auto &entry = entries.at(i);
        const int distance = distanceTo(i, current);
        const int fromDistance = blending ? distanceTo(i, m_styleFromIndex) : distance;
        painter.save();
        // Keeps glyphs, halo and blur of a row inside its own 36 points, so neighbours do not
        // paint over each other.
        painter.setClipRect(row, Qt::IntersectClip);
        const double opacity = painter.opacity();
        auto paintStyle = [&](int d, double weight, bool adding) {
            if (weight <= 0)
                return;
            const LyricsVisualStyle style(d);
            painter.setOpacity(opacity * weight);
            if (adding)
                painter.setCompositionMode(QPainter::CompositionMode_Plus);
            // The real time matters to the current style alone, as other styles reveal nothing;
            // they get a fixed time.
            m_rows.paint(painter, row, entry, style, palette, style.isCurrent ? time : entry.timing.lineStartTime);
        };
        if (fromDistance == distance) {
            paintStyle(distance, 1, false);
        } else {
            // The row's old look gives way to its new one; both are drawn into
            // the stack's clear layer and add up, so the row never dims between.
            paintStyle(fromDistance, 1 - progress, false);
            paintStyle(distance, progress, true);
        }
        // Also undoes the adding mode, opacity and clip, which must not reach the next row.
        painter.restore();
    }
}

// The rows where they rest once the list has stopped, taken from the target offset. The shape and
// layout boxes built on this stay the same through a slide. At most five rows result, and none
// without a current line; some may lie outside the stack, so callers cut or skip them.
QList<DesktopLyricsView::SettledRow> DesktopLyricsView::settledRows() const
{
    QList<SettledRow> rows;
    const auto current = m_timeline.currentIndex();
    const QRectF stack = stackRect();
    const double offset = targetOffset(current);
    const qsizetype count = m_timeline.lyrics().size();
    for (int i = 0; i < count; ++i) {
        const int distance = current ? std::abs(i - *current) : 3;
        // Matches the styles: rows more than 2 away have opacity 0 and leave nothing to outline.
        if (distance > 2)
            continue;
        rows.append({i, distance,
                     QRectF(horizontalPadding, stack.top() + topPadding() + i * rowHeight + offset,
                            std::max(width() - 2 * horizontalPadding, 0.0), rowHeight)});
    }
    return rows;
}

QFont DesktopLyricsView::placeholderFont()
{
    return LyricTextMeasurer::systemFont(13, QFont::Medium, FontDesign::rounded);
}

QRectF DesktopLyricsView::placeholderRect(const QString &text) const
{
    const QFontMetricsF metrics(placeholderFont());
    // Room for the text plus 10 at each side and 5 above and below. Rounding up keeps the text
    // from being cut: a width of 100.3 gives a box 121 wide.
    const QSizeF box(std::ceil(metrics.horizontalAdvance(text)) + 20, std::ceil(metrics.height()) + 10);
    return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
}

QPainterPath DesktopLyricsView::paintedShape() const
{
    QPainterPath shape;
    // Faded out under the pointer: nothing is painted, and without a
    // compositor any pixel the window keeps would show black.
    if (!m_compositing && m_timeline.isPointerHovering())
        return shape;
    switch (content()) {
    case Content::stack: {
        const QRectF stack = stackRect();
        const auto &entries = m_timeline.lyrics();
        for (const SettledRow &row : settledRows())
            shape.addPath(LyricRowPainter::textShape(row.rect.intersected(stack), entries.at(row.index),
                                                     LyricsVisualStyle(row.distance)));
        return shape;
    }
    case Content::loading:
    case Content::message:
        // The same corner radius as the painted plate, so the window's outline follows it. The
        // loading text, which has no plate, uses this box too.
        shape.addRoundedRect(placeholderRect(placeholderText()), 11, 11);
        return shape;
    }
    return shape;
}

// Describes what is shown as named rectangles with parent, text and font, following the same
// content choice as paintAll. Row positions are the resting ones from settledRows.
QVariantList DesktopLyricsView::layoutBoxes() const
{
    QVariantList boxes;
    switch (content()) {
    case Content::stack: {
        const QRectF stack = stackRect();
        boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("stack")}, {QStringLiteral("rect"), stack}};
        const auto &entries = m_timeline.lyrics();
        for (const SettledRow &shown : settledRows()) {
            const int i = shown.index;
            const QRectF row = shown.rect;
            // Two rows on each side are settled, but a three-line stack is too short for all of
            // them; those outside it are left out.
            if (!row.intersects(stack))
                continue;
            const LyricsVisualStyle style(shown.distance);
            // The text as drawn: scaled from the row's leading edge.
            QFont font = LyricTextMeasurer::systemFont(style.fontSize * style.scale, style.fontWeight,
                                                       FontDesign::rounded);
            // Painting scales the finished row image, which shrinks the letter spacing along with
            // the glyphs, so both are scaled here. A row next to the current one is reported at
            // 14.5 * 0.97 = 14.065.
            font.setLetterSpacing(QFont::AbsoluteSpacing, (style.isCurrent ? -0.15 : 0) * style.scale);
            boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("row %1").arg(i)},
                                 {QStringLiteral("rect"), row},
                                 {QStringLiteral("parent"), QStringLiteral("stack")}}
                  << QVariantMap{{QStringLiteral("name"), QStringLiteral("row %1 text").arg(i)},
                                 {QStringLiteral("rect"), row.adjusted(LyricRowPainter::insetX, LyricRowPainter::insetY,
                                                                       -LyricRowPainter::insetX,
                                                                       -LyricRowPainter::insetY)},
                                 {QStringLiteral("parent"), QStringLiteral("row %1").arg(i)},
                                 {QStringLiteral("text"), entries.at(i).text},
                                 {QStringLiteral("font"), font}};
        }
        return boxes;
    }
    case Content::loading:
    case Content::message: {
        const QFont font = placeholderFont();
        const QString text = placeholderText();
        const QRectF surface = placeholderRect(text);
        // The text box takes off the 10 and 5 per side that placeholderRect added, so the two have
        // to change together.
        boxes << QVariantMap{{QStringLiteral("name"), QStringLiteral("placeholder")},
                             {QStringLiteral("rect"), surface}}
              << QVariantMap{{QStringLiteral("name"), QStringLiteral("placeholder text")},
                             {QStringLiteral("rect"), surface.adjusted(10, 5, -10, -5)},
                             {QStringLiteral("parent"), QStringLiteral("placeholder")},
                             {QStringLiteral("text"), text},
                             {QStringLiteral("font"), font}};
        return boxes;
    }
    }
    return boxes;
}

void DesktopLyricsView::paintAll(QPainter &painter, double time)
{
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The hover opacity is set on the outer painter. The stack is rendered at full strength into
    // the buffer and fades as one picture.
    painter.setOpacity(m_opacity.value());
    switch (content()) {
    case Content::loading:
        paintPlaceholder(painter, placeholderText(), false);
        return;
    case Content::message:
        paintPlaceholder(painter, placeholderText(), true);
        return;
    case Content::stack:
        break;
    }
    const QRectF stack = stackRect();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (stack.size() * dpr).toSize().expandedTo(QSize(1, 1));
    // The buffer is kept between frames and replaced only when its pixel size changes. That is why
    // it has to be cleared each time, and why the pixel ratio is set again after a possible
    // replacement.
    if (m_buffer.size() != pixels)
        m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_buffer.setDevicePixelRatio(dpr);
    m_buffer.fill(Qt::transparent);
    {
        QPainter p(&m_buffer);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moves the stack's top to the buffer's first row, so the drawing below can go on using
        // widget coordinates.
        p.translate(0, -stack.top());
        paintStack(p, time, stack);
        // An 8-pt fade at the top and bottom edges.
        const double h = stack.height();
        // Gradient stops are fractions of the height: 8 of 108 is about 0.074. The cap of 0.5
        // keeps the two inner stops from crossing in a very low stack.
        const double f = h <= 1 ? 0.5 : std::min(fadeLength / h, 0.5);
        QLinearGradient fade(0, stack.top(), 0, stack.bottom());
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(f, Qt::white);
        fade.setColorAt(1 - f, Qt::white);
        fade.setColorAt(1, Qt::transparent);
        // Multiplies what is already in the buffer by the gradient's alpha; its colour plays no
        // part. This has to come after the rows, as it can only fade pixels that exist.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(stack, fade);
    }
    painter.drawImage(stack.topLeft(), m_buffer);
}

void DesktopLyricsView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Source mode really replaces the old pixels with clear ones. In the normal mode a transparent
    // fill would change nothing, and with no system background the previous frame would shine
    // through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double time = m_timeline.playbackAnchor().playbackTimeNow();
    // A frame of the current row away from the faded edges draws that row only.
    const auto current = m_timeline.currentIndex();
    const QRectF stack = stackRect();
    const QRectF inner = stack.adjusted(0, fadeLength, 0, -fadeLength);
    // The direct path needs a resting stack, because blends add up and need a clear layer, and a
    // region inside the faded edges, because the fade is applied in the buffer alone. Otherwise
    // paintAll redraws the whole content.
    if (content() == Content::stack && current && inner.contains(QRectF(event->rect())) && !isMoving()) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_opacity.value());
        // Neighbouring rows may touch the region and are drawn as well, so the clip holds them to
        // the part that was cleared.
        painter.setClipRect(event->rect());
        paintStack(painter, time, QRectF(event->rect()));
        return;
    }
    paintAll(painter, time);
}

void DesktopLyricsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_timeline.isInteractionEnabled())
        m_dragStart = event->globalPosition();
}

void DesktopLyricsView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart || !m_timeline.isInteractionEnabled())
        return;
    // The distance is the whole way from the press and not the step since the last event, so a
    // receiver adds it to the position the drag began at.
    const QPointF d = event->globalPosition() - *m_dragStart;
    if (std::abs(d.x()) < 1 && std::abs(d.y()) < 1)
        return;
    emit dragChanged(QSizeF(d.x(), d.y()));
}

void DesktopLyricsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragStart)
        return;
    // The start is forgotten even when interaction was turned off during the drag, so later moves
    // do not continue it. dragEnded also comes after a plain click, without any dragChanged before
    // it.
    m_dragStart.reset();
    if (m_timeline.isInteractionEnabled())
        emit dragEnded();
}

// ---- settings sample --------------------------------------------------------------

DesktopLyricsSampleView::DesktopLyricsSampleView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

// Built on the first call and shared by all sample views. The ids are random but stay the same
// afterwards, so the row images cached under them keep being found. The lines start 4 seconds
// apart, from 0 to 16000 ms.
const QList<DesktopLyricEntry> &DesktopLyricsSampleView::sampleEntries()
{
    static const QList<DesktopLyricEntry> entries = [] {
        const QStringList words = {QStringLiteral("街灯一盏盏亮起来了"), QStringLiteral("晚风吹过安静路口"),
                                   QStringLiteral("你的影子落在身旁"), QStringLiteral("远处传来一首老歌"),
                                   QStringLiteral("我们慢慢走回家去")};
        QList<LyricLine> lines;
        for (int i = 0; i < words.size(); ++i) {
            LyricLine line;
            line.startTimeMS = i * 4000;
            line.words = words.at(i);
            lines.append(line);
        }
        QList<DesktopLyricEntry> out;
        for (const EstimatedLyricLine &timing : LyricTimingEstimator().estimate(lines, 20.0))
            out.append({QUuid::createUuid(), timing.sourceIndex, timing.text, timing});
        return out;
    }();
    return entries;
}

// A moment 1.15 seconds into the third line, the one drawn as current, so the sample can show a
// partly sung row. With fewer than three entries the time is 0.
double DesktopLyricsSampleView::sampleTime()
{
    const auto &entries = sampleEntries();
    return entries.size() > 2 ? std::max(entries.at(2).timing.lineStartTime + 1.15, 0.0) : 0;
}

void DesktopLyricsSampleView::setLineCount(DesktopLyricsLineCount count)
{
    if (m_lineCount == count)
        return;
    m_lineCount = count;
    // sizeHint depends on the line count, so the layout has to ask for it again; a repaint alone
    // would keep the old height.
    updateGeometry();
    update();
}

void DesktopLyricsSampleView::setUsesDarkText(bool dark)
{
    if (m_usesDarkText == dark)
        return;
    m_usesDarkText = dark;
    update();
}

QSize DesktopLyricsSampleView::sizeHint() const
{
    // The stack height at the sample's scale of 0.6, rounded up: 108 gives 64.8 and so 65, while
    // 180 gives 108.
    const double h = (m_lineCount == DesktopLyricsLineCount::three ? 108 : 180) * 0.6;
    return QSize(120, int(std::ceil(h)));
}

void DesktopLyricsSampleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here on coordinates are those of the full-size panel: a row 200 wide fills the 120 of
    // the size hint.
    painter.scale(0.6, 0.6);
    const auto &entries = sampleEntries();
    // Three lines show entries 1 to 3 and five show 0 to 4, so entry 2 is in the middle and is the
    // current one both times.
    const int from = m_lineCount == DesktopLyricsLineCount::three ? 1 : 0;
    const int to = m_lineCount == DesktopLyricsLineCount::three ? 3 : 4;
    const DesktopLyricsPalette palette(m_usesDarkText);
    for (int i = from; i <= to && i < entries.size(); ++i) {
        const LyricsVisualStyle style(std::abs(i - 2));
        // Subtracting `from` puts the first row shown at the top in both cases.
        const QRectF row(0, (i - from) * rowHeight, 200, rowHeight);
        painter.save();
        painter.setClipRect(row);
        m_rows.paint(painter, row, entries.at(i), style, palette,
                     style.isCurrent ? sampleTime() : entries.at(i).timing.lineStartTime);
        painter.restore();
    }
}
