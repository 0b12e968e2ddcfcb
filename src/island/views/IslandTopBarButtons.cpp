/*
 * Draws the island's top bar buttons: the tabs, the pin and the settings gear with its context
 * menu. The shared base turns hovering into an animated progress from 0 to 1 and repaints on each
 * step, and the paint handlers mix opacities from that progress. Tabs add a second progress for
 * selection. The base also draws a soft glow from a cached blur, so a fade only has to tint it
 * again. Selected and pinned states are set from outside through setSelected() and setPinned().
 */
#include "island/views/IslandTopBarButtons.h"

#include "foundation/AnimatedValue.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/views/IslandContextMenu.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/HandCursor.h"
#include "kit/MenuSymbolIcon.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor white(double alpha)
{
    return whiteColor(std::clamp(alpha, 0.0, 1.0));
}

// Gives a at t = 0 and b at t = 1, and does not limit t. The paint handlers clamp their progress
// first, so an animation that overshoots cannot push an opacity past its end values.
double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Used both for measuring in sizeHint() and for drawing, so the home tab's width fits the text it
// shows.
QFont homeTitleFont()
{
    return AppFonts::font(14, QFont::DemiBold, FontDesign::rounded);
}

} // namespace

QString islandTopTabTitle(IslandTopTab tab)
{
    switch (tab) {
    case IslandTopTab::home: return QStringLiteral("Tarrowin");
    case IslandTopTab::applications: return QStringLiteral("应用程序");
    case IslandTopTab::files: return QStringLiteral("文件");
    case IslandTopTab::clipboard: return QStringLiteral("剪贴板");
    }
    return {};
}

QString islandTopTabSymbol(IslandTopTab tab, bool selected)
{
    switch (tab) {
    // The home tab has no symbol; TopTabButton draws its title as text instead.
    case IslandTopTab::home: return {};
    case IslandTopTab::applications:
        return selected ? QStringLiteral("square.grid.2x2.fill") : QStringLiteral("square.grid.2x2");
    case IslandTopTab::files: return selected ? QStringLiteral("folder.fill") : QStringLiteral("folder");
    case IslandTopTab::clipboard:
        return selected ? QStringLiteral("list.clipboard.fill") : QStringLiteral("list.clipboard");
    }
    return {};
}

// ---------------------------------------------------------------------------

IslandTopBarButton::IslandTopBarButton(QWidget *parent)
    : HoverTracking(parent)
    , m_hover(new AnimatedValue(0, this))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    HandCursor::install(this);
    connect(m_hover, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

IslandTopBarButton::~IslandTopBarButton() = default;

double IslandTopBarButton::hoverProgress() const
{
    return m_hover->value();
}

Animation IslandTopBarButton::hoverAnimation() const
{
    return AppMotion::quick();
}

void IslandTopBarButton::hoverChanged(bool hovering)
{
    m_hover->set(hovering ? 1 : 0, hoverAnimation());
}

// Draws the shape, blurs it and keeps the result, then tints a copy on every call. The key covers
// the device pixel ratio, the size and `cacheKey`, but not the colour, the radius or `draw`. The
// colour may change freely, but a caller whose shape or radius changes must pass another
// `cacheKey`. One glow is kept per button.
void IslandTopBarButton::paintGlow(QPainter &painter, const QColor &color, double radius,
                                   const std::function<void(QPainter &)> &draw, const QString &cacheKey)
{
    if (color.alpha() == 0 || radius <= 0)
        return;
    const double dpr = devicePixelRatioF();
    const QString key = cacheKey + QLatin1Char('|') + QString::number(dpr) + QLatin1Char('|')
                        + QString::number(width()) + QLatin1Char('x') + QString::number(height());
    if (key != m_glowKey) {
        // Rounds up so that a fractional size keeps its last column and row: 34 by 30 points at
        // ratio 1.25 is 42.5 by 37.5 pixels and becomes 43 by 38.
        QImage shape(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is read for blurring.
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
        }
        // The blur gets half the radius, in device pixels: radius 3 at ratio 2 gives 1.5 * 2 = 3.
        m_glow = Painting::blurred(shape, radius / 2 * dpr);
        m_glow.setDevicePixelRatio(dpr);
        m_glowKey = key;
    }
    // The glow is the blurred alpha in the glow colour.
    QImage tinted = m_glow;
    {
        // Painting on the copy detaches it from m_glow, so the cached blur stays untinted for the
        // next colour.
        QPainter p(&tinted);
        // SourceIn keeps the fill colour only in proportion to the alpha already there, so only
        // the coverage of the drawn shape matters, not its colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(tinted.size()) / dpr), color);
    }
    painter.drawImage(QPointF(0, 0), tinted);
}

// ---------------------------------------------------------------------------

TopTabButton::TopTabButton(IslandTopTab tab, bool isSelected, QWidget *parent)
    : IslandTopBarButton(parent)
    , m_tab(tab)
    , m_isSelected(isSelected)
    , m_selection(new AnimatedValue(isSelected ? 1 : 0, this))
{
    const QString title = islandTopTabTitle(tab);
    setToolTip(title);
    setAccessibleName(title);
    // A checkable button flips its own state on a click before clicked() is emitted. The handler
    // below puts m_isSelected back, so a click alone leaves the tab as it was until setSelected()
    // is called.
    setCheckable(true);
    setChecked(isSelected);
    connect(m_selection, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    // The view model decides what is selected.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(m_isSelected); });
}

TopTabButton::~TopTabButton() = default;

void TopTabButton::setSelected(bool selected)
{
    if (selected == m_isSelected)
        return;
    m_isSelected = selected;
    setChecked(selected);
    m_selection->set(selected ? 1 : 0, IslandDesignTokens::tabSwitchAnimation());
}

double TopTabButton::selectionProgress() const
{
    return m_selection->value();
}

QSize TopTabButton::sizeHint() const
{
    if (m_tab == IslandTopTab::home) {
        // Leaves 18 points on each side of the title and rounds up so the text is not cut: a title
        // 61.3 wide gives 97.3, so 98.
        const double text = QFontMetricsF(homeTitleFont()).horizontalAdvance(islandTopTabTitle(m_tab));
        return {int(std::ceil(text + 36)), 30};
    }
    return {34, 30};
}

QRectF TopTabButton::capsuleRect() const
{
    // Centres a capsule 24 high; at the hinted height of 30 it starts at y = 3.
    return QRectF(0, (height() - 24) / 2.0, width(), 24);
}

void TopTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = std::clamp(m_selection->value(), 0.0, 1.0);
    const double h = std::clamp(hoverProgress(), 0.0, 1.0);
    // Selection overrides hover: a fully selected tab has 0.16 whether hovered or not, an
    // unselected hovered one 0.08, and a hovered tab halfway through selection 0.12.
    const double fill = mix(0.08 * h, 0.16, s);
    if (fill > 0.001)
        painter.fillPath(Painting::capsule(capsuleRect()), white(fill));

    const QColor foreground = white(mix(mix(0.56, 0.84, h), 1.0, s));
    const QRectF content = capsuleRect();
    const auto drawContent = [this, content](QPainter &p, const QColor &colour) {
        if (m_tab == IslandTopTab::home) {
            p.setFont(homeTitleFont());
            p.setPen(colour);
            p.drawText(content, Qt::AlignCenter, islandTopTabTitle(m_tab));
        } else {
            const QRectF box = SymbolRegistry::boxForPointSize(14, content.center());
            // The symbol switches between outline and filled at once with m_isSelected, while the
            // colours fade with the animated progress.
            SymbolRegistry::paint(p, box, islandTopTabSymbol(m_tab, m_isSelected), colour);
        }
    };
    if (s > 0.001) {
        // The key includes the selected flag because the symbol's shape depends on it. Changes of
        // s alter only the tint, so the blur is reused through the fade. The glow goes first so
        // that the content lies on top.
        paintGlow(painter, white(0.14 * s), 3, [&](QPainter &p) { drawContent(p, Qt::white); },
                  QStringLiteral("tab%1%2").arg(int(m_tab)).arg(m_isSelected));
    }
    drawContent(painter, foreground);
}

// ---------------------------------------------------------------------------

PinButton::PinButton(bool isPinned, QWidget *parent)
    : IslandTopBarButton(parent)
{
    // Starts from the opposite state so that setPinned() does not return early and sets the
    // tooltip and accessible name for the first time.
    m_isPinned = !isPinned;
    setPinned(isPinned);
}

void PinButton::setPinned(bool pinned)
{
    if (pinned == m_isPinned)
        return;
    m_isPinned = pinned;
    const QString tip = pinned ? QStringLiteral("取消固定展开") : QStringLiteral("固定展开");
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void PinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = std::clamp(hoverProgress(), 0.0, 1.0);
    const QRectF capsule(0, (height() - 24) / 2.0, 28, 24);
    // A pinned button keeps its full fill and accent colour and ignores hover. An unpinned one
    // fades in with hover, for example 0.045 at h = 0.5.
    const double fill = m_isPinned ? 0.09 : 0.09 * h;
    if (fill > 0.001)
        painter.fillPath(Painting::capsule(capsule), white(fill));
    const QColor foreground = m_isPinned ? AppColor::accent().resolve(this) : white(mix(0.72, 0.95, h));
    const QString symbol = m_isPinned ? QStringLiteral("lock.fill") : QStringLiteral("lock.open");
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(13, capsule.center()), symbol, foreground);
}

// ---------------------------------------------------------------------------

SettingsButton::SettingsButton(QWidget *parent)
    : IslandTopBarButton(parent)
{
    setToolTip(QStringLiteral("设置"));
    setAccessibleName(QStringLiteral("设置"));
}

Animation SettingsButton::hoverAnimation() const
{
    return Animation::easeOut(0.12);
}

void SettingsButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = std::clamp(hoverProgress(), 0.0, 1.0);
    const QRectF box = SymbolRegistry::boxForPointSize(15, QRectF(rect()).center());
    const QString symbol = QStringLiteral("gearshape.fill");
    if (h > 0.001) {
        // The gear's shape and radius are fixed, so one constant key is enough; hovering changes
        // only the tint.
        paintGlow(painter, white(0.16 * h), 5,
                  [&](QPainter &p) { SymbolRegistry::paint(p, box, symbol, Qt::white); }, QStringLiteral("gear"));
    }
    // Hovering raises the opacity and the brightness together.
    const double brightness = 0.18 * h;
    QColor foreground = white(mix(0.72, 0.95, h));
    foreground.setRgbF(std::min(1.0f, float(foreground.redF() + brightness)),
                       std::min(1.0f, float(foreground.greenF() + brightness)),
                       std::min(1.0f, float(foreground.blueF() + brightness)), foreground.alphaF());
    SymbolRegistry::paint(painter, box, symbol, foreground);
}

// The menu belongs to `parent`, and the caller decides when to show and delete it. onOpenFeedback
// is checked when the entry is chosen, so it may be set after the menu is built or left empty.
QMenu *SettingsButton::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const double dpr = devicePixelRatioF();
    QAction *feedback = menu->addAction(MenuSymbolIcon::symbol(*menu, QStringLiteral("bubble.left.and.exclamationmark")),
                                        QStringLiteral("问题反馈"));
    connect(feedback, &QAction::triggered, this, [this] {
        if (onOpenFeedback)
            onOpenFeedback();
    });
    menu->addSeparator();
    QAction *quit = menu->addAction(QIcon(SymbolRegistry::pixmap(QStringLiteral("power"), 16,
                                                                 AppColor::destructive().resolve(this), dpr)),
                                    QStringLiteral("退出 Tarrowin"));
    quit->setObjectName(QStringLiteral("destructive"));
    connect(quit, &QAction::triggered, this, [] { IslandContextMenu::quitApplication(); });
    return menu;
}

void SettingsButton::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu(this);
    // popup() returns at once, so the menu cannot be deleted here. Without this attribute each
    // closed menu would stay as a child of the button until the button itself is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
