/*
 * Assembles a settings page from a header bar, a scrolling column of sections and an optional
 * footer over a painted canvas. The width is measured into a tier, a locked tier from the
 * environment overrides it, and applyEffectiveTier() turns the result into paddings and column
 * limits, then publishes it to the environment. Showing, resizing, reparenting and environment
 * changes all run through that method, which acts only when the tier differs. The header bar gets
 * its height from layoutHeaderBar() and caches its blurred background between paints.
 */
#include "kit/settings/SettingsPageScaffold.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>

#include "kit/AppSurface.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/ClearScrollArea.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/Theme.h"
#include "kit/settings/CenteredColumnLayout.h"
#include "kit/settings/KitTextLabel.h"

// MARK: - Header bar

SettingsPageHeaderBar::SettingsPageHeaderBar(QWidget *parent) : QWidget(parent)
{
    // Its height follows its content's height for the width (a wrapping subtitle).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SettingsPageHeaderBar::setBackdropSource(QWidget *source)
{
    // The source switches the frosted look on and receives forwarded wheel events; its pixels are
    // not read for the blur.
    m_source = source;
    invalidateBackdrop();
}

void SettingsPageHeaderBar::invalidateBackdrop()
{
    // update() alone would redraw the cached image; clearing the flag makes the next frosted paint
    // render a new one.
    m_backdropValid = false;
    update();
}

bool SettingsPageHeaderBar::isFrosted() const
{
    const KitStyle style = KitStyle::of(this);
    // paintEvent() repeats this condition to choose its branch, so change the two together.
    return m_source && !style.reduceTransparency && !style.increaseContrast;
}

void SettingsPageHeaderBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_backdropValid = false;
}

void SettingsPageHeaderBar::renderBackdrop(const KitStyle &style, double devicePixelRatio)
{
    ++m_backdropRenders;
    // The style and ratio the image was made for are kept with it, so paintEvent() can tell when
    // it is stale.
    m_backdropValid = true;
    m_backdropStyle = style;
    m_backdropRatio = devicePixelRatio;
    // The material over what lies behind the bar: the page's canvas (the
    // content scrolls below the bar, never under it).
    const double scale = devicePixelRatio * backdropScale;
    // Rounding up covers the whole bar, and the minimum of 1 avoids a null image, which cannot be
    // painted on.
    const QSize pixels(std::max(1, int(std::ceil(width() * scale))), std::max(1, int(std::ceil(height() * scale))));
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is filled before anything is drawn over it.
    canvas.fill(AppColor::pageBackground().resolve(style));
    {
        // The scope ends the painter before the canvas is read by the blur.
        QPainter painter(&canvas);
        painter.scale(scale, scale);
        // Drawing the backdrop at the parent's full size, shifted by the bar's position, lines
        // this piece up with the canvas the page paints itself.
        if (QWidget *page = parentWidget())
            SettingsCanvasBackdrop::paint(painter, QRectF(QPointF(-pos()), QSizeF(page->size())), style);
    }
    // The blur radius is scaled like the canvas, so it spans the same share of the bar at another
    // pixel ratio.
    m_backdrop = Painting::blurred(canvas, materialBlur * scale);
    {
        QPainter painter(&m_backdrop);
        painter.fillRect(m_backdrop.rect(), withOpacity(AppColor::pageBackground().resolve(style), 0.45));
    }
}

void SettingsPageHeaderBar::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_source && !style.reduceTransparency && !style.increaseContrast) {
        // The frosted material over the content passing under the bar.
        const double ratio = painter.device()->devicePixelRatioF();
        // A theme change or a move to a screen with another pixel ratio makes the image stale
        // without a resize, so both are compared here.
        if (!m_backdropValid || m_backdropStyle != style || m_backdropRatio != ratio)
            renderBackdrop(style, ratio);
        // The image was rendered at its own scale and is stretched to the bar, hence the
        // smoothing.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(materialOpacity);
        painter.drawImage(QRectF(rect()), m_backdrop);
        // Otherwise the divider below would take on the material's opacity as well.
        painter.setOpacity(1);
    } else {
        // The reduce-transparency look: a near-opaque page colour.
        painter.fillRect(rect(), withOpacity(AppColor::pageBackground().resolve(style), 0.94));
    }
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), AppColor::divider().resolve(style));
}

void SettingsPageHeaderBar::wheelEvent(QWheelEvent *event)
{
    // The content under the bar scrolls as if the bar were not there.
    if (m_source)
        QCoreApplication::sendEvent(m_source, event);
    else
        QWidget::wheelEvent(event);
}

void SettingsPageHeaderBar::mousePressEvent(QMouseEvent *event)
{
    // Accepting keeps the press from travelling on to the parent widget.
    event->accept(); // a single click does nothing
}

void SettingsPageHeaderBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The returned function can be called unchecked; it does nothing when no action is set.
    if (event->button() == Qt::LeftButton)
        SettingsEnvironment::toggleMaximize(this)();
    event->accept();
}

// MARK: - Scaffold

SettingsPageScaffold::SettingsPageScaffold(double verticalPadding, double sectionSpacing, double contentTopPadding,
                                           double contentMaxWidth, QWidget *header, QWidget *footer, QWidget *parent)
    : QWidget(parent), m_verticalPadding(verticalPadding), m_sectionSpacing(sectionSpacing),
      m_contentTopPadding(contentTopPadding), m_contentMaxWidth(contentMaxWidth)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The header bar stays on top; the scroll area starts under it, so
    // scrolled content never passes behind the header's texts.
    m_headerBar = new SettingsPageHeaderBar(this);
    page->addWidget(m_headerBar);
    m_headerColumn = new CenteredColumnLayout(m_headerBar);
    if (header) {
        header->setParent(m_headerBar);
        m_headerColumn->addWidget(header);
    }
    // When the header's content changes, the layout request goes to the bar and not to this page,
    // so the filter is how the page learns of a new height.
    m_headerBar->installEventFilter(this);

    // A thin bar over the content's right edge: the column keeps its width
    // whether or not the page overflows.
    m_scrollArea = ClearScrollArea::make(this);
    m_sectionsHolder = new QWidget;
    m_contentColumn = new CenteredColumnLayout(m_sectionsHolder);
    auto *column = new QWidget(m_sectionsHolder);
    m_sections = new QVBoxLayout(column);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(int(std::lround(sectionSpacing)));
    // The stretch must stay the last item: addSection() inserts at count() - 1. With two sections
    // the count is 3, and a third goes in at index 2.
    m_sections->addStretch(1);
    m_contentColumn->addWidget(column);
    // The canvas behind shows through.
    ClearScrollArea::setContent(m_scrollArea, m_sectionsHolder);
    page->addWidget(m_scrollArea, 1);

    if (footer) {
        footer->setParent(this);
        page->addWidget(footer);
    }
    // The viewport exists only once the scroll area has been made, so the bar is connected to it
    // here.
    m_headerBar->setBackdropSource(m_scrollArea->viewport());
    // Runs after both column layouts exist, since it sets paddings on them without checking for
    // null.
    applyEffectiveTier();
    layoutHeaderBar();
}

SettingsPageScaffold::~SettingsPageScaffold() = default;

void SettingsPageScaffold::addSection(QWidget *section)
{
    // Before the trailing stretch that keeps the sections at the top.
    m_sections->insertWidget(m_sections->count() - 1, section);
}

SettingsLayoutTier SettingsPageScaffold::effectiveTier() const
{
    // The lock hides the measured tier without overwriting it, so m_tier can take over again after
    // release.
    return SettingsEnvironment::lockedLayoutTier(this).value_or(m_tier);
}

double SettingsPageScaffold::horizontalPadding() const
{
    return SettingsLayout::horizontalPadding(effectiveTier());
}

double SettingsPageScaffold::widthLimit() const
{
    return SettingsLayout::widthLimit(effectiveTier(), m_contentMaxWidth);
}

QRect SettingsPageScaffold::sectionsRect() const
{
    // The result is in the coordinates of the sections holder, which scrolls, and not in those of
    // the page.
    return m_contentColumn->itemRect(m_sectionsHolder->rect());
}

QRect SettingsPageScaffold::headerContentRect() const
{
    return m_headerColumn->itemRect(m_headerBar->rect());
}

void SettingsPageScaffold::updateTier(double width)
{
    const std::optional<SettingsLayoutTier> tier = SettingsLayout::tierForWidth(width);
    // A width that gives no tier, such as 0 before the first layout, keeps the last measured one.
    // Callers follow up with applyEffectiveTier(), as nothing is applied here.
    if (!tier || *tier == m_tier)
        return;
    m_tier = *tier;
}

void SettingsPageScaffold::applyEffectiveTier()
{
    const SettingsLayoutTier tier = effectiveTier();
    if (m_applied == tier)
        return;
    // Recorded before the environment is written and the signal emitted, so a call that comes back
    // in from either returns at the check above.
    m_applied = tier;
    // Unlocked at 800 wide, the padding is 26 and the limit is m_contentMaxWidth; at 1000 they are
    // 34 and at least 1140.
    const double padding = SettingsLayout::horizontalPadding(tier);
    const double limit = SettingsLayout::widthLimit(tier, m_contentMaxWidth);
    m_headerColumn->setPadding(QMarginsF(padding, m_verticalPadding, padding, headerBottomPadding));
    m_headerColumn->setMaximumColumnWidth(limit);
    m_contentColumn->setPadding(QMarginsF(padding, m_contentTopPadding, padding, contentBottomPadding));
    m_contentColumn->setMaximumColumnWidth(limit);
    m_headerHeight = -1; // the paddings changed: place the bar again
    layoutHeaderBar();
    // Published after the columns are updated, so whoever reacts to the new tier already finds the
    // new paddings.
    SettingsEnvironment::setLayoutTier(KitEnvironment::of(this), tier);
    emit effectiveTierChanged(tier);
}

void SettingsPageScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming on screen measures, held tier or not.
    m_lastLock = SettingsEnvironment::lockedLayoutTier(this);
    // Under a lock the measurement waits in m_tier while effectiveTier() still returns the locked
    // value.
    updateTier(width());
    applyEffectiveTier();
}

void SettingsPageScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Widths passed through under a lock are not measured; event() measures once when the lock is
    // released on a visible page.
    if (!SettingsEnvironment::lockedLayoutTier(this))
        updateTier(width());
    applyEffectiveTier();
    // Needed even when the tier stays the same, because a wrapping subtitle changes height with
    // the width.
    layoutHeaderBar();
}

void SettingsPageScaffold::layoutHeaderBar()
{
    // Events may arrive while the constructor is still building the page, before these are set.
    if (!m_headerBar || !m_headerColumn || !m_contentColumn)
        return;
    const int w = width();
    // The page layout has no margins, so the page's width is also the bar's.
    const int h = m_headerColumn->hasHeightForWidth() ? m_headerColumn->heightForWidth(w)
                                                      : m_headerColumn->sizeHint().height();
    // Fixing the height can post a layout request that leads back here. Stopping at an equal
    // height ends that round and spares a new backdrop.
    if (h == m_headerHeight)
        return;
    m_headerHeight = h;
    m_headerBar->setFixedHeight(h);
    m_headerBar->invalidateBackdrop();
}

bool SettingsPageScaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_headerBar && event->type() == QEvent::LayoutRequest)
        layoutHeaderBar(); // the header's content changed its height
    // The event is only observed, so the bar still handles it itself.
    return QWidget::eventFilter(watched, event);
}

bool SettingsPageScaffold::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        layoutHeaderBar();
    // A new parent can bring a different environment, so it is treated like an environment change.
    if (event->type() == KitEnvironment::changeEventType() || event->type() == QEvent::ParentChange) {
        const std::optional<SettingsLayoutTier> lock = SettingsEnvironment::lockedLayoutTier(this);
        // The change event is not specific to the lock, so the last seen lock is compared to
        // detect a release. A hidden page skips measuring then, as showEvent() does it later.
        if (lock != m_lastLock) {
            m_lastLock = lock;
            // A released hold measures the current width at once.
            if (!lock && isVisible())
                updateTier(width());
        }
        applyEffectiveTier();
    }
    return QWidget::event(event);
}

void SettingsPageScaffold::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SettingsCanvasBackdrop::paint(painter, QRectF(rect()), KitStyle::of(this));
}

// MARK: - Page header

PageHeaderView::PageHeaderView(const QString &title, const std::optional<QString> &subtitle, const QString &icon,
                               const DynamicColor &iconColor, QWidget *actions, QWidget *parent)
    : QWidget(parent), m_actions(actions)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_titleGroup = new QWidget(this);
    // Presses on the badge and texts fall through to this view, which leaves them unhandled, so
    // they reach its parent. In the header bar, a double click on the title can thus toggle
    // maximise.
    m_titleGroup->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *group = new QHBoxLayout(m_titleGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(12);
    if (!icon.isEmpty()) {
        m_badge = new AppleSettingsIconBadge(icon, iconColor, 30, std::nullopt, m_titleGroup);
        group->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new KitTextLabel(title, {18, QFont::DemiBold, true}, AppColor::textPrimary(), m_titleGroup);
    texts->addWidget(m_title);
    // A missing and an empty subtitle are treated alike, so no blank line adds to the header's
    // height.
    if (subtitle && !subtitle->isEmpty()) {
        m_subtitle = new KitTextLabel(*subtitle, {12.5, QFont::Normal, true}, AppColor::textSecondary(), m_titleGroup);
        // Wrapping makes the header's height depend on its width, which layoutHeaderBar() follows.
        m_subtitle->setWraps(true);
        texts->addWidget(m_subtitle);
    }
    group->addLayout(texts, 1);
    row->addWidget(m_titleGroup, 1, Qt::AlignVCenter);

    row->addSpacerItem(new QSpacerItem(16, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    if (m_actions) {
        // The actions are children of this view and not of the title group, so they still receive
        // clicks; the view also becomes their owner.
        m_actions->setParent(this);
        row->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
}
