/*
 * Shows the content of the collapsed capsule: side status, foreground-app prompt, lyrics or the
 * idle dot. Setters store their value and then bring the dependent parts in line through
 * updateActivity(), updatePromptMarquee() and updateLyricViews(). promptDrawing() and drawing()
 * compute places in capsule coordinates, with the capsule's top left at (0, 0); paintEvent() and
 * layoutBoxes() both use them and move them by capsuleFrame(), which centres the capsule in the
 * widget. Lyrics are the exception: child widgets show them, and this view only places and feeds
 * those.
 */
#include "island/capsule/CompactCapsuleContentView.h"

#include <QResizeEvent>
#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>

#include "foundation/Scheduler.h"
#include "island/capsule/CompactLyricsPillView.h"
#include "island/views/CompactMusicPresentation.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "lyrics/views/SyncedCompactLyricText.h"
#include "kit/SymbolRegistry.h"

#include <algorithm>
#include <cmath>

namespace {

namespace Layout = CompactCapsuleContentLayout;

// The values are passed by position, so their order must match the fields of CapsuleMeasures.
Layout::CapsuleMeasures measures(const NotchGeometry &g)
{
    return {g.hasNotch, g.cameraZoneWidth, g.sideWidth, g.totalWidth, g.height};
}

// The frame of one side in capsule coordinates: the capsule's full height, and the region's frame
// width centred on its middle.
QRectF zoneFrame(Layout::SideZone zone, const NotchGeometry &g)
{
    const Layout::SideRegion region = Layout::sideRegion(zone, Layout::SideZonePlacement::status, measures(g));
    const double width = region.frameWidth();
    return {region.midX() - width / 2, 0, width, g.height};
}

// Paints `layout` scaled by `scale` about `center`.
void paintScaled(QPainter &painter, const CapsuleSideLayout &layout, const QPointF &center, double scale)
{
    if (layout.isEmpty())
        return;
    painter.save();
    // Shifting to the centre, scaling and shifting back leaves the centre in place: with centre x
    // = 50 and scale 1.2, a point at 60 lands on 62. At scale 1 the transform is left untouched.
    if (std::abs(scale - 1) > 1e-9) {
        painter.translate(center);
        painter.scale(scale, scale);
        painter.translate(-center);
    }
    CapsuleSidePainter::paint(painter, layout);
    painter.restore();
}

} // namespace

CompactCapsuleContentView::CompactCapsuleContentView(CapsuleSideStatus *status, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    m_promptMarquee = new CompactPromptMarqueeText(this);
    // This view paints the marquee itself in paintPrompt(), so each step of the scrolling has to
    // repaint the view.
    connect(m_promptMarquee, &CompactPromptMarqueeText::needsRepaint, this, qOverload<>(&QWidget::update));
    m_lyricsPill = new CompactLyricsPillView(this);
    m_leftLyric = new SyncedCompactLyricText(this);
    m_rightLyric = new SyncedCompactLyricText(this);
    // The lyric widgets start hidden; updateLyricViews() shows those that the mode and the
    // geometry call for.
    for (QWidget *w : {static_cast<QWidget *>(m_lyricsPill), static_cast<QWidget *>(m_leftLyric),
                       static_cast<QWidget *>(m_rightLyric)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->hide();
    }
    m_playbackAnchor = PlaybackTimeAnchor{0, Scheduler::instance().now(), 0};
    // Comes last because it runs updateActivity(), which already needs the marquee created above.
    setSideStatus(status);
}

void CompactCapsuleContentView::setSideStatus(CapsuleSideStatus *status)
{
    if (status == m_status)
        return;
    disconnect(m_statusConnection);
    m_status = status;
    if (status)
        m_statusConnection = connect(status, &CapsuleSideStatus::contentChanged, this, qOverload<>(&QWidget::update));
    // A status object starts active, so it is told at once whether its icons are really on screen
    // here.
    updateActivity();
    update();
}

void CompactCapsuleContentView::setMode(CompactCapsuleContentMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    updateActivity();
    updateLyricViews();
    update();
}

void CompactCapsuleContentView::setNotchGeometry(const NotchGeometry &geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    updatePromptMarquee();
    updateLyricViews();
    // sizeHint() follows the geometry, so a surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

void CompactCapsuleContentView::setStatusContentScale(double scale)
{
    // Zero, negative and non-finite factors fall back to 1, because they would collapse, mirror or
    // break the painting transform.
    const double value = std::isfinite(scale) && scale > 0 ? scale : 1;
    if (value == m_statusContentScale)
        return;
    m_statusContentScale = value;
    update();
}

void CompactCapsuleContentView::setForegroundPromptShown(bool shown)
{
    if (shown == m_foregroundPromptShown)
        return;
    // The flag alone blanks the status: drawing() returns nothing while it is set, and
    // updateActivity() lets the status stop its clock timer. The prompt itself is painted from
    // m_foregroundPrompt.
    m_foregroundPromptShown = shown;
    updateActivity();
    update();
}

void CompactCapsuleContentView::setContentOpacity(double opacity)
{
    // A non-finite opacity counts as fully opaque. From 0.01 down the marquee, the status and the
    // lyrics are treated as not visible, which is why both updates follow.
    const double value = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (value == m_contentOpacity)
        return;
    m_contentOpacity = value;
    updateActivity();
    updateLyricViews();
    update();
}

void CompactCapsuleContentView::setForegroundPrompt(const std::optional<ForegroundAppPrompt> &prompt)
{
    // The icon is compared in addition to the prompt's own equality, so a new image alone also
    // counts as a change.
    const bool same = prompt.has_value() == m_foregroundPrompt.has_value()
                      && (!prompt || (*prompt == *m_foregroundPrompt && prompt->icon == m_foregroundPrompt->icon));
    if (!same) {
        m_foregroundPrompt = prompt;
        // The generation is the key under which paintPrompt() has the prompt materialised; a new
        // number keeps an image of the former prompt from being used again.
        ++m_promptGeneration;
    }
    setForegroundPromptShown(prompt.has_value());
    // The call above returns early when one prompt replaces another, so the marquee needs its own
    // update to get the new name.
    updatePromptMarquee();
    update();
}

void CompactCapsuleContentView::setForegroundPromptDisplayMode(ForegroundAppPromptDisplayMode mode)
{
    if (mode == m_promptDisplayMode)
        return;
    m_promptDisplayMode = mode;
    // The same prompt looks different in the other display mode, so it needs a new key as well.
    ++m_promptGeneration;
    updatePromptMarquee();
    update();
}

void CompactCapsuleContentView::setForegroundPromptRevealProgress(double progress)
{
    // The progress runs from 0 to 1, and a non-finite value means fully revealed. The key stays
    // the same, since the progress is handed to the materialising step separately.
    const double value = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    if (value == m_promptRevealProgress)
        return;
    m_promptRevealProgress = value;
    if (m_foregroundPromptShown)
        update();
}

void CompactCapsuleContentView::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    m_promptMarquee->setReduceMotion(reduceMotion);
    updateLyricViews();
    update();
}

double CompactCapsuleContentView::pillPromptIconSide(double height)
{
    // Leaves 4 above and below the icon, within 12 to 18: height 18 gives 12, height 24 gives 16
    // and height 32 gives 18.
    return std::min(std::max(height - 8, 12.0), 18.0);
}

CompactCapsuleContentView::PromptDrawing CompactCapsuleContentView::promptDrawing() const
{
    // Rectangles that do not apply to the display mode stay null. updatePromptMarquee() and
    // layoutBoxes() rely on that to tell a name prompt from a memory prompt.
    PromptDrawing d;
    if (m_mode != CompactCapsuleContentMode::status || !m_foregroundPrompt)
        return d;
    d.present = true;
    const NotchGeometry &g = m_geometry;
    const bool names = m_promptDisplayMode == ForegroundAppPromptDisplayMode::applicationName;
    d.sideZones = Layout::usesSideZoneLayout(measures(g));
    if (d.sideZones) {
        d.leftZone = zoneFrame(Layout::SideZone::left, g);
        d.rightZone = zoneFrame(Layout::SideZone::right, g);
        // Each side is padded by 2 horizontally, its content centred.
        const QRectF left = d.leftZone.adjusted(2, 0, -2, 0);
        const QRectF right = d.rightZone.adjusted(2, 0, -2, 0);
        if (names) {
            d.icon = QRectF(left.center().x() - 9, left.center().y() - 9, 18, 18);
            d.symbolPointSize = 15;
            d.nameRect = right;
        } else {
            d.captionRect = left;
            d.valueRect = right;
        }
        return d;
    }
    // The pill's width less the inset on both sides, and never negative when the pill is narrower
    // than the insets.
    const QRectF area(Layout::pillHorizontalInset, 0, std::max(g.totalWidth - 2 * Layout::pillHorizontalInset, 0.0),
                      g.height);
    constexpr double spacing = 6;
    if (names) {
        const double side = pillPromptIconSide(g.height);
        d.icon = QRectF(area.left(), area.center().y() - side / 2, side, side);
        d.symbolPointSize = 0.85 * side;
        // The name takes what the icon and the gap leave: in an area from 10 to 110 with an icon
        // of 18 it starts at 34 and is 76 wide.
        d.nameRect = QRectF(d.icon.right() + spacing, 0, std::max(area.right() - d.icon.right() - spacing, 0.0),
                            g.height);
    } else {
        // Caption and value are measured and centred as one group. The fonts must equal those
        // paintPrompt() uses on the pill, because there the texts are drawn without shrinking.
        // With widths 20 and 40 around a centre of 60, the group is 66 wide, the caption starts at
        // 27 and the value at 53.
        const double caption =
            QFontMetricsF(AppFonts::font(9.2, QFont::Bold, FontDesign::rounded)).horizontalAdvance(QStringLiteral("内存"));
        QFont valueFont = AppFonts::font(9.5, QFont::DemiBold, FontDesign::rounded);
        const double value = QFontMetricsF(valueFont).horizontalAdvance(m_foregroundPrompt->memoryText);
        const double total = caption + spacing + value;
        const double x = area.center().x() - total / 2;
        d.captionRect = QRectF(x, 0, caption, g.height);
        d.valueRect = QRectF(x + caption + spacing, 0, value, g.height);
    }
    return d;
}

void CompactCapsuleContentView::updatePromptMarquee()
{
    const PromptDrawing d = promptDrawing();
    // A memory prompt has no name rectangle, so the marquee is hidden for it too.
    const bool shown = d.present && !d.nameRect.isNull();
    if (!shown) {
        m_promptMarquee->setVisible(false);
        return;
    }
    m_promptMarquee->setFont(d.sideZones ? AppFonts::font(9.4, QFont::DemiBold, FontDesign::rounded)
                                         : AppFonts::font(10, QFont::DemiBold, FontDesign::rounded));
    m_promptMarquee->setForegroundColor(whiteColor(d.sideZones ? 0.9f : 0.92f));
    m_promptMarquee->setContainerWidth(d.nameRect.width());
    m_promptMarquee->setText(m_foregroundPrompt->appName);
    // Set last, once font, width and text are in place, and only while the view itself can be
    // seen.
    m_promptMarquee->setVisible(isVisible() && m_contentOpacity > 0.01);
}

void CompactCapsuleContentView::updateActivity()
{
    updatePromptMarquee();
    // The status counts as active only when its icons are really seen: view shown, status mode, no
    // prompt over it and enough opacity. Whatever changes one of these has to call this function.
    if (m_status)
        m_status->setActive(isVisible() && m_mode == CompactCapsuleContentMode::status && !m_foregroundPromptShown
                            && m_contentOpacity > 0.01);
}

void CompactCapsuleContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The anchor is taken anew before updateLyricViews() hands it to the lyric widgets.
    m_playbackAnchor = PlaybackTimeAnchor::from(m_lyricState.snapshot);
    updateActivity();
    updateLyricViews();
}

void CompactCapsuleContentView::setLyricState(const CompactCapsuleLyricState &state)
{
    const PlaybackSnapshot &a = m_lyricState.snapshot;
    const PlaybackSnapshot &b = state.snapshot;
    // Compared before the assignment below, because `a` refers into m_lyricState and would
    // afterwards show the new values.
    const bool moved = a.elapsed != b.elapsed || a.state != b.state || a.title != b.title || a.artist != b.artist;
    m_lyricState = state;
    // A state that brings only other lyric lines or another font size keeps the running anchor. No
    // repaint of this view is asked for, since the child widgets show the lyrics.
    if (moved)
        m_playbackAnchor = PlaybackTimeAnchor::from(state.snapshot);
    updateLyricViews();
}

void CompactCapsuleContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The lyric views sit in the capsule frame, which is centred in the view.
    updateLyricViews();
}

// Hands the whole lyric state to the widgets on each call, so callers need not know what changed.
// Without side zones the lyrics pill is used, with side zones the pair of single-line views, and
// outside the lyrics mode neither.
void CompactCapsuleContentView::updateLyricViews()
{
    const bool lyrics = m_mode == CompactCapsuleContentMode::lyrics;
    const bool sideZones = Layout::usesSideZoneLayout(measures(m_geometry));
    const bool contentVisible = isVisible() && m_contentOpacity > 0.01;
    const CompactCapsuleLyricState &st = m_lyricState;
    const QRectF frame = capsuleFrame();
    const bool playing = st.snapshot.state == PlaybackState::playing;

    m_lyricsPill->setVisible(lyrics && !sideZones);
    if (lyrics && !sideZones) {
        // toAlignedRect() rounds outwards, so a capsule frame with fractions is not cut at its
        // edges.
        m_lyricsPill->setGeometry(frame.toAlignedRect());
        m_lyricsPill->setSnapshot(st.snapshot);
        m_lyricsPill->setShowsLyrics(st.showsLyrics);
        m_lyricsPill->setLyricFontSize(st.lyricFontSize);
        m_lyricsPill->setReduceMotion(m_reduceMotion);
        // Separate from the widget's own visibility: a view faded to 0.01 or less keeps its child
        // shown but reports its content as unseen.
        m_lyricsPill->setContentVisible(contentVisible);
        m_lyricsPill->setPlaybackAnchor(m_playbackAnchor);
        m_lyricsPill->setLyrics(st.currentLyricText, st.nextLyricText, st.currentLyricTiming, st.nextLyricTiming,
                                st.activeLyricSourceIndex);
    }
    const bool zones = lyrics && sideZones;
    m_leftLyric->setVisible(zones);
    m_rightLyric->setVisible(zones);
    // The pair is told that its content is unseen, and the rest is skipped; the texts keep their
    // last values until the side zones are used again.
    if (!zones) {
        m_leftLyric->setContentVisible(false);
        m_rightLyric->setContentVisible(false);
        return;
    }
    const auto &presentation = m_lyricPresentation.resolve(
        st.showsLyrics, CompactMusicTrackSnapshot{st.snapshot.isLive, st.snapshot.title, st.snapshot.artist},
        st.currentLyricText, st.nextLyricText);
    auto sings = [&st, playing](const std::optional<EstimatedLyricLine> &timing) {
        if (!timing)
            return playing && !st.activeLyricSourceIndex;
        return playing && st.activeLyricSourceIndex == timing->sourceIndex;
    };
    struct Side {
        SyncedCompactLyricText *view;
        Layout::SideZone zone;
        QString text;
        std::optional<EstimatedLyricLine> timing;
    };
    // The left side carries the current line's timing and the right side the next line's. Without
    // a presentation both texts are empty.
    const Side sides[] = {
        {m_leftLyric, Layout::SideZone::left, presentation ? presentation->leftText : QString(), st.currentLyricTiming},
        {m_rightLyric, Layout::SideZone::right, presentation ? presentation->rightText : QString(), st.nextLyricTiming},
    };
    for (const Side &side : sides) {
        const Layout::SideRegion region =
            Layout::sideRegion(side.zone, Layout::SideZonePlacement::lyrics, measures(m_geometry));
        const double width = region.frameWidth();
        // Child widgets are placed in widget coordinates, so the capsule's offset is added: with
        // the frame at 50, a middle of 30 and a width of 40, the view starts at 60.
        side.view->setGeometry(QRectF(frame.left() + region.midX() - width / 2, frame.top(), width, m_geometry.height)
                                   .toAlignedRect());
        side.view->setText(side.text);
        side.view->setTiming(side.timing);
        side.view->setPlaybackAnchor(m_playbackAnchor);
        side.view->setPlaying(sings(side.timing));
        side.view->setFontSize(st.lyricFontSize);
        side.view->setContentVisible(contentVisible);
    }
}

void CompactCapsuleContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // isVisible() is already false when this event arrives, so the two updates switch off the
    // status and the lyric content.
    updateActivity();
    updateLyricViews();
    m_promptMarquee->abandon();
}

QSize CompactCapsuleContentView::sizeHint() const
{
    // Rounded up so that a capsule with a fractional size still fits; negative sizes count as 0.
    return QSize(int(std::ceil(std::max(m_geometry.totalWidth, 0.0))), int(std::ceil(std::max(m_geometry.height, 0.0))));
}

QRectF CompactCapsuleContentView::capsuleFrame() const
{
    const double w = std::max(m_geometry.totalWidth, 0.0);
    const double h = std::max(m_geometry.height, 0.0);
    // A capsule 200 wide in a view 300 wide starts at x = 50. In a view smaller than the capsule
    // the offset is negative, and the capsule sticks out equally on both sides.
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

CompactCapsuleContentView::Drawing CompactCapsuleContentView::drawing() const
{
    Drawing result;
    // While a prompt is shown the status is left out altogether, so the two are not painted over
    // each other.
    if (m_mode == CompactCapsuleContentMode::status && m_foregroundPromptShown)
        return result;
    const NotchGeometry &g = m_geometry;
    const bool sideZones = Layout::usesSideZoneLayout(measures(g));
    if (sideZones) {
        // Beside the camera only the status mode has something to draw here; the camera mode
        // leaves both sides empty, and lyrics have their own widgets.
        if (m_mode != CompactCapsuleContentMode::status || !m_status)
            return result;
        result.leftZone = zoneFrame(Layout::SideZone::left, g);
        result.rightZone = zoneFrame(Layout::SideZone::right, g);
        result.left = CapsuleSidePainter::layoutInZone(m_status->left(), result.leftZone);
        result.right = CapsuleSidePainter::layoutInZone(m_status->right(), result.rightZone);
        return result;
    }
    switch (m_mode) {
    case CompactCapsuleContentMode::camera:
        // On the floating pill the entire row goes into `left` and both zones stay null.
        // paintEvent() and layoutBoxes() take a null zone as the sign of the pill.
        result.left = CapsuleSidePainter::idleDot(QRectF(0, 0, g.totalWidth, g.height), g.height);
        break;
    case CompactCapsuleContentMode::status: {
        const QRectF area(Layout::pillHorizontalInset, 0, std::max(g.totalWidth - 2 * Layout::pillHorizontalInset, 0.0),
                          g.height);
        if (m_status)
            result.left = CapsuleSidePainter::pillRow(m_status->left(), m_status->right(), m_status->pillContent(), area);
        else
            result.left = CapsuleSidePainter::idleDot(area, g.height);
        break;
    }
    case CompactCapsuleContentMode::lyrics:
        // Empty on purpose: the lyrics pill widget covers this mode.
        break;
    }
    return result;
}

QVariantList CompactCapsuleContentView::layoutBoxes() const
{
    const QRectF frame = capsuleFrame();
    const QPointF origin = frame.topLeft();
    QVariantList boxes{QVariantMap{{QStringLiteral("name"), QStringLiteral("capsule")}, {QStringLiteral("rect"), frame}}};
    auto box = [&](const QString &name, const QRectF &rect, const QString &parent) {
        // The boxes are reported in widget coordinates, so each rectangle is moved by the
        // capsule's origin. The capsule box itself has no parent.
        QVariantMap b{{QStringLiteral("name"), name}, {QStringLiteral("rect"), rect.translated(origin)}};
        if (!parent.isEmpty())
            b.insert(QStringLiteral("parent"), parent);
        return b;
    };
    const PromptDrawing prompt = promptDrawing();
    if (prompt.present) {
        const QString parent = QStringLiteral("capsule");
        if (prompt.sideZones) {
            boxes << box(QStringLiteral("prompt left zone"), prompt.leftZone, parent)
                  << box(QStringLiteral("prompt right zone"), prompt.rightZone, parent);
        }
        for (const auto &[name, rect] : {std::pair{QStringLiteral("prompt icon"), prompt.icon},
                                         std::pair{QStringLiteral("prompt name"), prompt.nameRect},
                                         std::pair{QStringLiteral("prompt caption"), prompt.captionRect},
                                         std::pair{QStringLiteral("prompt value"), prompt.valueRect}}) {
            // Skips the rectangles that the current display mode leaves null, so a name prompt
            // reports no caption or value.
            if (!rect.isEmpty())
                boxes << box(name, rect, parent);
        }
        // The prompt takes precedence over the status here in the same way as in paintEvent().
        return boxes;
    }
    const Drawing d = drawing();
    auto side = [&](const CapsuleSideLayout &layout, const QString &sideName, const QRectF &zone) {
        QString parent = QStringLiteral("capsule");
        // With a zone, the zone gets a box of its own and becomes the parent of its elements. On
        // the pill they belong to the capsule directly, yet still carry the name "left", as in
        // "left text 1".
        if (!zone.isNull()) {
            boxes << box(sideName, zone, parent);
            parent = sideName;
        }
        for (qsizetype i = 0; i < layout.texts.size(); ++i) {
            const CapsuleSideLayout::Text &text = layout.texts.at(i);
            QVariantMap b = box(QStringLiteral("%1 text %2").arg(sideName).arg(i + 1), text.rect, parent);
            b.insert(QStringLiteral("text"), text.text);
            b.insert(QStringLiteral("font"), text.font);
            boxes << b;
        }
        for (qsizetype i = 0; i < layout.symbols.size(); ++i)
            boxes << box(QStringLiteral("%1 symbol %2").arg(sideName).arg(i + 1), layout.symbols.at(i).box, parent);
        for (qsizetype i = 0; i < layout.shapes.size(); ++i)
            boxes << box(QStringLiteral("%1 shape %2").arg(sideName).arg(i + 1), layout.shapes.at(i).rect, parent);
    };
    side(d.left, QStringLiteral("left"), d.leftZone);
    side(d.right, QStringLiteral("right"), d.rightZone);
    return boxes;
}

QString CompactCapsuleContentView::sideToolTip() const
{
    if (!m_status || m_mode != CompactCapsuleContentMode::status || m_foregroundPromptShown)
        return {};
    QStringList tips;
    for (const CapsuleSideContent *side : {&m_status->left(), &m_status->right()}) {
        // The same explanation on both sides, such as the weather chosen twice, is listed once.
        if (!side->toolTip.isEmpty() && !tips.contains(side->toolTip))
            tips.append(side->toolTip);
    }
    return tips.join(QLatin1Char('\n'));
}

void CompactCapsuleContentView::paintPrompt(QPainter &painter, const PromptDrawing &d)
{
    // The caller must have checked `present`, which promptDrawing() sets only when there is a
    // prompt to dereference.
    const ForegroundAppPrompt &prompt = *m_foregroundPrompt;
    const QColor white90 = whiteColor(0.9);
    const QColor captionColor = QColor::fromRgbF(0.26f, 0.73f, 1.0f, 1.0f);
    // The status scale applies to the side zones only; on the pill the prompt keeps its own size.
    const double scale = d.sideZones ? m_statusContentScale : 1.0;
    const auto drawIcon = [&](QPainter &p) {
        if (!prompt.icon.isNull()) {
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            const double radius = d.sideZones ? 4 : 3.5;
            clip.addRoundedRect(d.icon, radius, radius);
            // Intersecting keeps a clip that the painter already has, and restore() takes the
            // rounded one away before anything else is drawn.
            p.setClipPath(clip, Qt::IntersectClip);
            p.drawImage(d.icon, prompt.icon);
            p.restore();
        } else {
            SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(d.symbolPointSize, d.icon.center()),
                                  QStringLiteral("app.fill"), white90);
        }
    };
    const auto drawText = [&](QPainter &p, const QRectF &rect, const QFont &font, const QColor &color,
                              const QString &text, double minimumScale) {
        p.save();
        p.setFont(font);
        p.setPen(color);
        const double width = QFontMetricsF(font).horizontalAdvance(text);
        // Text wider than its rectangle shrinks to fit, but not below minimumScale: width 60 in 48
        // gives 0.8, while width 100 gives 0.72 when that is the limit. The limit also keeps the
        // factor above zero for a rectangle without width.
        const double fit = width > rect.width() && width > 0 ? std::max(rect.width() / width, minimumScale) : 1.0;
        const QPointF c = rect.center();
        p.translate(c);
        p.scale(fit, fit);
        p.translate(-c);
        // The rectangle is widened by the inverse factor, so that once scaled it covers the
        // original width again: 48 / 0.8 = 60 units, drawn as 48.
        const double drawn = rect.width() / fit;
        p.drawText(QRectF(c.x() - drawn / 2, rect.top(), drawn, rect.height()), Qt::AlignCenter | Qt::TextSingleLine,
                   text);
        p.restore();
    };
    QFont valueFont = AppFonts::font(d.sideZones ? 8.6 : 9.5, d.sideZones ? QFont::Bold : QFont::DemiBold,
                                     FontDesign::rounded);
    const QFont captionFont = AppFonts::font(d.sideZones ? 8.6 : 9.2, QFont::Bold, FontDesign::rounded);
    const bool names = m_promptDisplayMode == ForegroundAppPromptDisplayMode::applicationName;
    const quint64 key = m_promptGeneration;

    // Scales one side about the centre of its own zone, so a larger or smaller status keeps both
    // sides in place.
    const auto scaled = [&](QPainter &p, const QRectF &zone, const std::function<void(QPainter &)> &draw) {
        p.save();
        if (std::abs(scale - 1) > 1e-9) {
            p.translate(zone.center());
            p.scale(scale, scale);
            p.translate(-zone.center());
        }
        draw(p);
        p.restore();
    };
    if (d.sideZones) {
        // Each zone is materialised on its own; the left one holds the icon or the caption,
        // neither of which scrolls, so its key is simply the generation.
        m_materializeLeft.paint(painter, d.leftZone, m_promptRevealProgress, m_reduceMotion, key, [&](QPainter &p) {
            scaled(p, d.leftZone, [&](QPainter &q) {
                if (names)
                    drawIcon(q);
                else
                    drawText(q, d.captionRect, captionFont, captionColor, QStringLiteral("内存"), 0.72);
            });
        });
        // The scrolling name moves every frame: it is materialised without
        // a cached blur only while it scrolls.
        m_materializeRight.paint(painter, d.rightZone, m_promptRevealProgress, m_reduceMotion,
                                 m_promptMarquee->isAnimating() ? ~quint64(0) - quint64(m_promptMarquee->offset() * 8) : key,
                                 [&](QPainter &p) {
                                     scaled(p, d.rightZone, [&](QPainter &q) {
                                         if (names)
                                             m_promptMarquee->paint(q, d.nameRect);
                                         else
                                             drawText(q, d.valueRect, valueFont, white90, prompt.memoryText, 0.7);
                                     });
                                 });
        return;
    }
    const QRectF all(0, 0, m_geometry.totalWidth, m_geometry.height);
    // The pill is materialised as one piece, through the left member only, so icon and name or
    // caption and value appear together. A scrolling name therefore changes the key for the whole
    // pill.
    m_materializeLeft.paint(painter, all, m_promptRevealProgress, m_reduceMotion,
                            m_promptMarquee->isAnimating() ? ~quint64(0) - quint64(m_promptMarquee->offset() * 8) : key,
                            [&](QPainter &p) {
                                if (names) {
                                    drawIcon(p);
                                    m_promptMarquee->paint(p, d.nameRect);
                                } else {
                                    // The limit of 1 rules out shrinking: promptDrawing() gave
                                    // both rectangles the natural width of their texts.
                                    drawText(p, d.captionRect, captionFont, captionColor, QStringLiteral("内存"), 1);
                                    drawText(p, d.valueRect, valueFont, whiteColor(0.92),
                                             prompt.memoryText, 1);
                                }
                            });
}

void CompactCapsuleContentView::paintEvent(QPaintEvent *)
{
    if (m_contentOpacity <= 0)
        return;
    const PromptDrawing prompt = promptDrawing();
    if (prompt.present) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setOpacity(m_contentOpacity);
        // From here on the painter works in capsule coordinates, the ones promptDrawing() uses.
        painter.translate(capsuleFrame().topLeft());
        paintPrompt(painter, prompt);
        return;
    }
    const Drawing p = drawing();
    // The lyrics mode ends here, since drawing() has nothing for it.
    if (p.left.isEmpty() && p.right.isEmpty())
        return;
    QPainter painter(this);
    painter.setOpacity(m_contentOpacity);
    const QRectF frame = capsuleFrame();
    painter.translate(frame.topLeft());
    // The camera mode's idle dot is not scaled.
    const double scale = m_mode == CompactCapsuleContentMode::status ? m_statusContentScale : 1.0;
    // Beside the camera each side grows about its own zone. On the pill the row grows as a whole
    // about the middle of the capsule, so the spacing scales with it.
    if (!p.leftZone.isNull()) {
        paintScaled(painter, p.left, p.leftZone.center(), scale);
        paintScaled(painter, p.right, p.rightZone.center(), scale);
    } else {
        paintScaled(painter, p.left, QPointF(frame.width() / 2, frame.height() / 2), scale);
    }
}
