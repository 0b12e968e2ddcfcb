#include "island/views/IslandRootView.h"

#include "core/settings/IslandSettings.h"
#include "foundation/FrameTicker.h"
#include "island/capsule/IslandCapsuleContent.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShapes.h"
#include "island/geometry/IslandShellReach.h"
#include "island/model/IslandViewModel.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/FileDropChooser.h"
#include "island/views/IslandContextMenu.h"
#include "island/views/IslandShellPainter.h"
#include "island/views/IslandShellPresentation.h"
#include "kit/WidgetPlacement.h"
#include "platform/IslandPanelWindow.h"

#include <QBackingStore>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

bool takesExpandedHits(IslandPresentationPhase phase)
{
    return phase == IslandPresentationPhase::loadingContent || phase == IslandPresentationPhase::expanded;
}

QRect outward(const QRectF &r)
{
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    return QRect(left, top, int(std::ceil(r.right())) - left, int(std::ceil(r.bottom())) - top);
}

} // namespace

IslandRootView::IslandRootView(IslandViewModel &viewModel, IslandSettings &settings,
                               const IslandRootViewSamples &samples,
                               std::optional<IslandPreviewOverride> previewOverride,
                               const IslandRootViewSources &sources, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
    , m_state(std::make_unique<IslandRootViewState>(viewModel, settings, samples, std::move(previewOverride),
                                                    sources))
    , m_presentation(new IslandShellPresentation(viewModel, settings, this))
{
    setObjectName(QStringLiteral("IslandRootView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    auto *shelf = new IslandPageShelf(this);
    m_pageShelf = shelf;
    m_state->pageShelf = shelf;

    m_state->animateCapsuleChange = [presentation = m_presentation](const Animation &animation,
                                                                     const std::function<void()> &changes) {
        presentation->withCapsuleAnimation(animation, changes);
    };
    connect(m_presentation, &IslandShellPresentation::changed, this, &IslandRootView::presentationChanged);
    connect(&FrameTicker::instance(), &FrameTicker::frameFinished, this, [this] {
        if (m_layoutAtFrameEnd)
            applyPresentation();
    });
    connect(&m_viewModel, &IslandViewModel::shouldMountExpandedContentChanged, this,
            &IslandRootView::mountExpandedIslandIfNeeded);
    // A pinned open island shows its content, however it got pinned.
    connect(&m_viewModel.hoverPin(), &IslandHoverPinRules::isPinnedChanged, this,
            &IslandRootView::mountExpandedIslandIfNeeded);
    connect(&m_viewModel, &IslandViewModel::presentationPhaseChanged, this, [this] {
        if (m_viewModel.hoverPin().isPinned() && !m_expanded)
            mountExpandedIslandIfNeeded();
        hideCapsuleToolTipUnlessCollapsed();
    });
    IslandCapsuleContent::Providers providers;
    providers.battery = &m_state->batteryProvider();
    providers.systemStatus = &m_state->systemStatusProvider();
    providers.deviceInfo = &m_state->deviceInfoProvider();
    m_compactContent = IslandCapsuleContent::make(viewModel, settings, providers, this);
    m_compactContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_compactContent->setStatusContentScale(1);
    connect(m_state.get(), &IslandRootViewState::changed, this, &IslandRootView::feedCompactContent);
    connect(m_state.get(), &IslandRootViewState::foregroundPromptRevealProgressChanged, this, [this](double progress) {
        if (m_compactContent)
            m_compactContent->setForegroundPromptRevealProgress(progress);
    });
    connect(&m_settings.general(), &GeneralSettings::foregroundAppPromptDisplayModeChanged, this,
            &IslandRootView::feedCompactContent);
    connect(&m_settings.music(), &MusicSettings::showMusicLyricsChanged, this, &IslandRootView::feedCompactContent);
    connect(&m_settings.music(), &MusicSettings::capsuleLyricsFontSizeChanged, this, &IslandRootView::feedCompactContent);
    feedCompactContent();
    // Files dragged over the island meet the chooser, drawn above everything
    // else. It is left out of the first frame: built as it opens (its
    // opening trigger comes first), or earlier by prepareDeferredParts.
    m_restingFileDropTrigger = viewModel.fileDrop().fileDropOpeningAnimationTrigger();
    connect(&m_viewModel.fileDrop(), &IslandFileDropSequence::fileDropOpeningAnimationTriggerChanged, this,
            [this] { fileDropChooser(); });
    connect(&m_viewModel.fileDrop(), &IslandFileDropSequence::isFileDropChooserVisibleChanged, this, [this] {
        shownFileDropChooser();
        presentationChanged();
    });
    shownFileDropChooser();
    mountExpandedIslandIfNeeded();
}

IslandRootView::~IslandRootView()
{
    delete m_expandedClip; // the expanded view with it
    // The kept pages go while the state they report to is whole.
    m_state->pageShelf = nullptr;
    delete m_pageShelf;
    m_state->hide();
}

FileDropChooser *IslandRootView::fileDropChooser()
{
    if (m_fileDropChooser)
        return m_fileDropChooser;
    m_fileDropChooser = new FileDropChooser(m_viewModel, m_settings, this, m_restingFileDropTrigger);
    m_fileDropChooser->content()->onOpenSettings = [state = m_state.get()] {
        if (state->onOpenSettings)
            state->onOpenSettings();
    };
    // While the chooser shows, the window takes its outline: follow it.
    connect(m_fileDropChooser->shell(), &FileDropShellSurface::outlineChanged, this,
            &IslandRootView::presentationChanged);
    if (m_viewModel.fileDrop().isFileDropChooserVisible())
        presentationChanged();
    return m_fileDropChooser;
}

FileDropChooser *IslandRootView::shownFileDropChooser() const
{
    if (!m_viewModel.fileDrop().isFileDropChooserVisible())
        return nullptr;
    return const_cast<IslandRootView *>(this)->fileDropChooser();
}

void IslandRootView::prepareDeferredParts()
{
    fileDropChooser();
}

void IslandRootView::setShownOn(IslandPanelWindow *panel)
{
    if (m_shownOn)
        disconnect(m_shownOn, nullptr, this, nullptr);
    m_shownOn = panel;
    if (panel) {
        // The shadow's one pixel beyond the cut shows only under a
        // compositing manager.
        connect(panel, &IslandPanelWindow::compositingChanged, this, [this] {
            m_lastShellPaint.reset();
            presentationChanged();
        });
    }
    m_lastShellPaint.reset();
    presentationChanged();
}

void IslandRootView::setPanel(IslandPanelWindow *panel)
{
    m_panel = panel;
    setShownOn(panel);
    m_lastHitShape = QPainterPath();
    m_lastOutline = QPainterPath();
    pushShapes();
}

void IslandRootView::setAdditionalInputShape(const QPainterPath &shape)
{
    m_additionalInputShape = shape;
    pushShapes();
}

void IslandRootView::feedCompactContent()
{
    if (!m_compactContent)
        return;
    // What the side icons show beyond the providers they follow themselves.
    if (CapsuleSideStatus *status = m_compactContent->sideStatus()) {
        const SideStatusContext context = m_state->sideStatusContext();
        status->setWeather(context.weather);
        status->setPlayback(context.playback);
    }
    m_compactContent->setForegroundPrompt(m_state->foregroundPrompt());
    m_compactContent->setForegroundPromptDisplayMode(m_settings.general().foregroundAppPromptDisplayMode());
    m_compactContent->setForegroundPromptRevealProgress(m_state->foregroundPromptRevealProgress());
    m_compactContent->setReduceMotion(m_state->accessibilityReduceMotion());
    CompactCapsuleLyricState lyrics;
    lyrics.snapshot = m_state->currentPlayback();
    lyrics.currentLyricText = m_state->currentLyricText();
    lyrics.nextLyricText = m_state->nextLyricText();
    lyrics.currentLyricTiming = m_state->currentLyricTiming();
    lyrics.nextLyricTiming = m_state->nextLyricTiming();
    lyrics.activeLyricSourceIndex = m_state->compactSingingLineIndex();
    const std::optional<IslandPreviewOverride> &preview = m_state->previewOverride();
    lyrics.showsLyrics = m_state->capsuleShowsLyrics() || (preview && preview->forcesPlayingLyrics);
    lyrics.lyricFontSize = m_settings.music().capsuleLyricsFontSize();
    m_compactContent->setLyricState(lyrics);
}

IslandShellGeometry::Frame IslandRootView::currentFrame() const
{
    return m_presentation->frame(width());
}

QPainterPath IslandRootView::fileDropChooserShape(const FileDropChooser &chooser)
{
    // The chooser replaces the shell. The window holds the whole chooser
    // from its first frame (a drop on a card lands while the shell still
    // grows), but only where the settled shell will cover it: without a
    // compositor a pixel of the shape that nothing draws shows black, and
    // the pill's rounded top corners leave the content's shoulders bare.
    // Where the growing shell reaches beyond that, its outline.
    const FileDropShellSurface *shell = chooser.shell();
    const FileDropChooserContent *content = chooser.content();
    const QPainterPath settled = shell->settledOutline().translated(shell->pos());
    const QPainterPath chooserArea =
        FileDropChooserContent::clipPath().translated(content->pos()).intersected(settled);
    return shell->outline().translated(shell->pos()).united(chooserArea);
}

QPainterPath IslandRootView::outlineShape() const
{
    if (const FileDropChooser *chooser = shownFileDropChooser())
        return fileDropChooserShape(*chooser);
    const IslandShellGeometry::Frame frame = currentFrame();
    QPainterPath outline = frame.outline;
    if (!frame.clips)
        outline.addRect(frame.contentRect);
    return outline;
}

QPainterPath IslandRootView::hitShape() const
{
    QPainterPath shape;
    if (const FileDropChooser *chooser = shownFileDropChooser()) {
        // The file-drop chooser replaces the shell and takes the clicks.
        shape = fileDropChooserShape(*chooser);
    } else {
        shape = currentFrame().hitShape;
    }
    if (!m_additionalInputShape.isEmpty())
        shape = shape.united(m_additionalInputShape);
    return shape;
}

void IslandRootView::presentationChanged()
{
    // Many values move on one frame: lay out once per turn, at the latest
    // when the window is about to paint, so a frame's content and its shell
    // reach the screen in one paint.
    if (m_updatePending)
        return;
    m_updatePending = true;
    // Changes made by a frame are laid out as soon as every animation has
    // taken that frame's values, without another turn of the event loop.
    m_layoutAtFrameEnd = FrameTicker::instance().isInFrame();
    m_layoutTask.set(Scheduler::instance().nextTurn(this, [this] { applyPresentation(); }));
}

void IslandRootView::applyPresentation()
{
    m_layoutAtFrameEnd = false;
    if (!m_updatePending)
        return;
    m_updatePending = false;
    m_layoutTask.cancel();
    const IslandShellGeometry::Frame frame = currentFrame();
    layoutChildren(frame);
    pushShapes();
    // Content that moves over a shell at rest repaints itself.
    const bool cut = screenCutsToOutline(frame);
    ShellPaint paint{frame.outline, frame.shellRect, frame.contentRect, frame.shellSize, chrome(frame),
                     IslandDesignTokens::panelColor().rgba(), cut};
    if (m_lastShellPaint && *m_lastShellPaint == paint)
        return;
    m_lastShellPaint = std::move(paint);
    // Only the shell changes: repaint where it was and is, as one rectangle
    // (a rectangular clip keeps drawing to blits), with its shadow where
    // the screen shows beyond the outline, else with the outline's softened
    // edge and the pixel a compositing manager keeps.
    const int reach = cut ? 2 : int(IslandShellReach::shadowRoom / 2) + 8;
    const QRectF shell = frame.outline.isEmpty() ? frame.outerRect : frame.outline.boundingRect();
    const QRect now = outward(shell).adjusted(-reach, -reach, reach, reach);
    update(now.united(m_lastPaintRect));
    m_lastPaintRect = now;
}

bool IslandRootView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    else if (event->type() == QEvent::UpdateRequest)
        applyPresentation(); // a window of its own
    else if (event->type() == QEvent::ToolTip && m_compactContent && m_compactContent->isVisible()
             && m_viewModel.presentationPhase() == IslandPresentationPhase::collapsed) {
        // The capsule's content takes no pointer events: its side icons'
        // explanation is shown from here.
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = m_compactContent->geometry().contains(help->pos()) ? m_compactContent->sideToolTip()
                                                                               : QString();
        if (!tip.isEmpty()) {
            // Shown while the pointer stays on the capsule's content.
            QToolTip::showText(help->globalPos(), tip, this, m_compactContent->geometry());
            m_capsuleToolTip = tip;
            return true;
        }
    }
    return QWidget::event(event);
}

void IslandRootView::hideCapsuleToolTipUnlessCollapsed()
{
    // The capsule's explanation goes once the island leaves the capsule:
    // it would cover the open island's buttons.
    if (m_capsuleToolTip.isEmpty() || m_viewModel.presentationPhase() == IslandPresentationPhase::collapsed)
        return;
    if (QToolTip::isVisible() && QToolTip::text() == m_capsuleToolTip)
        QToolTip::hideText();
    m_capsuleToolTip.clear();
}

void IslandRootView::watchWindow()
{
    QWidget *top = window();
    if (top == this)
        top = nullptr;
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    if (top)
        top->installEventFilter(this);
}

bool IslandRootView::eventFilter(QObject *watched, QEvent *event)
{
    // The window paints what changed: a pending layout goes first.
    if (watched == m_watchedWindow && event->type() == QEvent::UpdateRequest)
        applyPresentation();
    return QWidget::eventFilter(watched, event);
}

namespace {

// The open island as it was when the file-drop chooser began to fade it out,
// drawn at the fade's opacity.
class IslandExpandedFadeView final : public QWidget {
public:
    IslandExpandedFadeView(const QPixmap &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setOpacity(double opacity)
    {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1;
};

} // namespace

void IslandRootView::mountExpandedIslandIfNeeded()
{
    const bool mount = m_viewModel.shouldMountExpandedContent()
                       || (m_viewModel.hoverPin().isPinned() && m_viewModel.presentationPhase() == IslandPresentationPhase::expanded);
    if (mount && !m_expanded) {
        delete m_expandedClip; // none, unless the view went on its own
        m_expandedClip = new QWidget(this);
        m_expandedClip->setObjectName(QStringLiteral("ExpandedIslandClip"));
        m_expanded = new ExpandedIslandView(m_viewModel, m_settings, *m_presentation, *m_state, m_expandedClip);
        m_expandedColumn = QRect();
        m_expanded->show();
        // Placed before it shows: a widget moved after showing repaints
        // where it first stood, too.
        layoutChildren(currentFrame());
        m_expandedClip->show();
        m_expandedClip->raise();
        return;
    }
    if (!mount)
        delete m_expandedClip; // the expanded view with it
    layoutChildren(currentFrame());
}

void IslandRootView::layoutChildren(const IslandShellGeometry::Frame &frame)
{
    const IslandPresentationPhase phase = m_viewModel.presentationPhase();
    if (m_compactContent) {
        // The capsule's content is framed to the capsule, without hits, at
        // the capsule's reveal.
        const double reveal = std::clamp(m_presentation->compactContentReveal(), 0.0, 1.0);
        m_compactContent->setGeometry(outward(frame.capsuleRect));
        m_compactContent->setContentOpacity(reveal);
        m_compactContent->setVisible(reveal > 0.01);
    }
    if (m_fileDropChooser)
        m_fileDropChooser->layout();
    if (!m_expanded || !m_expandedClip)
        return;
    const QRect geometry = outward(m_expanded->columnRect(width()));
    // While no content overflows, the content is clipped to the outline.
    const bool clips = frame.clips && !frame.outline.isEmpty();
    const QRect clip = clips ? geometry & outward(frame.outline.boundingRect()) : geometry;
    placeWidget(m_expandedClip, clip);
    placeWidget(m_expanded, geometry.translated(-clip.topLeft()));
    if (geometry != m_expandedColumn) {
        m_expandedColumn = geometry;
        m_expanded->relayout();
    }
    const bool chooser = m_viewModel.fileDrop().isFileDropChooserVisible();
    const double sourceOpacity = chooser ? std::clamp(m_presentation->fileDropSourceShellOpacity(), 0.0, 1.0) : 1.0;
    const bool shown = phase != IslandPresentationPhase::collapsed;
    if (sourceOpacity >= 1) {
        delete m_expandedFade;
    } else if (!m_expandedFade && shown && !m_expanded->isHidden()) {
        m_expandedFade = new IslandExpandedFadeView(m_expanded->grab(), m_expandedClip);
        m_expandedFade->setObjectName(QStringLiteral("ExpandedIslandFade"));
    }
    if (m_expandedFade) {
        auto *fade = static_cast<IslandExpandedFadeView *>(m_expandedFade.data());
        fade->setGeometry(m_expanded->geometry());
        fade->setOpacity(sourceOpacity);
        fade->setVisible(sourceOpacity > 0 && shown);
    }
    m_expanded->setVisible(shown && !m_expandedFade && sourceOpacity > 0);
    const bool passesHits = !takesExpandedHits(phase) || chooser;
    m_expanded->setAttribute(Qt::WA_TransparentForMouseEvents, passesHits);
    m_expandedClip->setAttribute(Qt::WA_TransparentForMouseEvents, passesHits);
    if (clips) {
        // The outline stays put while only the content moves: its region
        // is made again only when the outline changes.
        const QPainterPath local = frame.outline.translated(-clip.topLeft());
        if (m_maskedView != m_expandedClip || local != m_maskOutline) {
            m_expandedClip->setMask(QRegion(local.toFillPolygon().toPolygon()));
            m_maskedView = m_expandedClip.data();
            m_maskOutline = local;
        }
    } else {
        m_expandedClip->clearMask();
        m_maskedView = nullptr;
    }
}

void IslandRootView::pushShapes()
{
    const QPainterPath hit = hitShape();
    const QPainterPath outline = outlineShape();
    if (hit == m_lastHitShape && outline == m_lastOutline)
        return;
    m_lastHitShape = hit;
    m_lastOutline = outline;
    if (m_panel) {
        m_panel->setInputShape(hit);
        m_panel->setOutlineShape(outline);
    }
    emit shapesChanged();
}

bool IslandRootView::screenCutsToOutline(const IslandShellGeometry::Frame &frame) const
{
    return m_shownOn && frame.clips && !frame.outline.isEmpty() && !m_viewModel.fileDrop().isFileDropChooserVisible();
}

IslandShellPainter::Chrome IslandRootView::chrome(const IslandShellGeometry::Frame &frame) const
{
    IslandShellPainter::Chrome chrome;
    chrome.drawsShadow = !screenCutsToOutline(frame) || m_shownOn->isCompositing();
    chrome.style = m_presentation->visualStyle();
    chrome.rendersChrome = m_presentation->rendersShellChrome();
    chrome.phase = m_viewModel.presentationPhase();
    chrome.morphProgress = m_presentation->shellState().morphProgress;
    chrome.compactSize = m_presentation->compactSize();
    return chrome;
}

void IslandRootView::paintEvent(QPaintEvent *)
{
    const IslandShellGeometry::Frame frame = currentFrame();
    QPainter painter(this);
    IslandShellPainter::Chrome look = chrome(frame);
    // A picture of the view (not the screen) shows the shadow whole.
    QBackingStore *store = window()->backingStore();
    if (!store || redirected(nullptr) != store->paintDevice())
        look.drawsShadow = true;
    IslandShellPainter::paint(painter, frame, look);
}

void IslandRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const IslandShellGeometry::Frame frame = currentFrame();
    layoutChildren(frame);
    pushShapes();
}

void IslandRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_state->isShown()) {
        m_state->show();
        presentationChanged();
    }
}

void IslandRootView::mousePressEvent(QMouseEvent *event)
{
    m_pressOnShell = false;
    m_pressOnBackground = false;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (currentFrame().hitShape.contains(event->position()) && !m_viewModel.fileDrop().isFileDropChooserVisible())
        m_pressOnShell = true;
    else
        m_pressOnBackground = true;
    event->accept();
}

void IslandRootView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool onShell = currentFrame().hitShape.contains(event->position());
    if (m_pressOnShell && onShell) {
        // A click on the closed capsule opens it in either expansion mode
        // (hovering may wait for a fresh entry after a drop; a click never).
        if (m_viewModel.presentationPhase() == IslandPresentationPhase::collapsed)
            m_viewModel.toggleExpandedByClick();
    } else if (m_pressOnBackground && !onShell) {
        m_state->handleBackgroundTap();
    }
    m_pressOnShell = false;
    m_pressOnBackground = false;
    event->accept();
}

QMenu *IslandRootView::makeContextMenu()
{
    auto *menu = new QMenu(this);
    if (!IslandContextMenu::populate(*menu, m_viewModel, m_settings, m_state->onOpenSettings)) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void IslandRootView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (!currentFrame().hitShape.contains(QPointF(event->pos())) || m_viewModel.fileDrop().isFileDropChooserVisible())
        return;
    if (QMenu *menu = makeContextMenu()) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
}
