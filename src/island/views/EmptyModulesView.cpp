/*
 * Shows a card with an icon tile, two lines of text and a capsule button whose click runs the
 * callback given to the view. In the button, mouse events set a hovered and a pressed flag, each
 * flag starts an animation towards 0 or 1, and each animation step repaints. The view passes the
 * card count and the reduce motion setting from the view model on to the object that reveals it.
 * Painting, button placement and the shortened subtitle all rely on geometry(), so a layout change
 * belongs there.
 */
#include "island/views/EmptyModulesView.h"

#include "core/settings/IslandSettings.h"
#include "foundation/AnimatedValue.h"
#include "island/model/IslandViewModel.h"
#include "island/views/IslandContentMaterialization.h"
#include "island/views/ModuleRowLayout.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double stackSpacing = 16;
constexpr double tileSide = 44;
constexpr double textSpacing = 4;
constexpr double minimumGap = 24;
constexpr double maximumStackWidth = 620;
constexpr double sidePadding = 28;
constexpr double buttonPadding = 14;
constexpr double buttonHeight = 32;
constexpr double buttonSymbolSize = 12;
constexpr double buttonSymbolGap = 6;

QColor emptyWhite(double opacity)
{
    return whiteColor(std::clamp(opacity, 0.0, 1.0));
}

QFont titleFont()
{
    QFont font = AppFonts::font(15, QFont::DemiBold, FontDesign::rounded);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
    return font;
}

QFont subtitleFont()
{
    return AppFonts::font(11.5, QFont::Medium, FontDesign::rounded);
}

QFont buttonFont()
{
    return AppFonts::font(12, QFont::DemiBold, FontDesign::rounded);
}

// With t = 0.5, mix(0.09, 0.14, t) gives 0.115. t is not limited here, so paintEvent() clamps the
// progress values first.
double mix(double from, double to, double t)
{
    return from + (to - from) * t;
}

} // namespace

// MARK: - Action button

EmptyModulesActionButton::EmptyModulesActionButton(QWidget *parent)
    : QWidget(parent)
    , m_hover(new AnimatedValue(0, this))
    , m_press(new AnimatedValue(0, this))
{
    setObjectName(QStringLiteral("EmptyModulesActionButton"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    // Without tracking, move events come only while a mouse button is held, and the hover could
    // not follow the pointer between the capsule and the corners outside it.
    setMouseTracking(true);
    setToolTip(QStringLiteral("打开设置并选择首页模块"));
    HandCursor::install(this);
    connect(m_hover, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(m_press, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    resize(sizeHint());
}

// The fixed parts add up to 28 + 12 + 6 = 46. A text 60.3 wide makes 106.3, which is rounded up to
// 107 so that the label is not squeezed.
QSize EmptyModulesActionButton::sizeHint() const
{
    const double text = QFontMetricsF(buttonFont()).horizontalAdvance(title());
    return QSize(int(std::ceil(buttonPadding * 2 + buttonSymbolSize + buttonSymbolGap + text)), int(buttonHeight));
}

// The animated value, which can still be on its way after isHovered() has changed.
double EmptyModulesActionButton::hoverProgress() const
{
    return m_hover->value();
}

double EmptyModulesActionButton::pressProgress() const
{
    return m_press->value();
}

// The corner radius is half the height, 16 for a height of 32. The point (1, 1) is inside the
// widget's rectangle but outside the capsule, so it neither hovers nor clicks.
bool EmptyModulesActionButton::hits(const QPointF &point) const
{
    QPainterPath capsule;
    const QRectF r = rect();
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(point);
}

void EmptyModulesActionButton::setHovered(bool hovered)
{
    // mouseMoveEvent() calls this for every move, and the early return keeps an unchanged state
    // from setting the animation's target again.
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    m_hover->set(hovered ? 1 : 0, AppMotion::unlessReduced(AppMotion::quick(), m_reduceMotion));
    update();
}

void EmptyModulesActionButton::setPressed(bool pressed)
{
    if (m_isPressed == pressed)
        return;
    m_isPressed = pressed;
    m_press->set(pressed ? 1 : 0, AppMotion::unlessReduced(AppMotion::settingsPress(), m_reduceMotion));
    update();
}

void EmptyModulesActionButton::enterEvent(QEnterEvent *event)
{
    // The pointer enters through the widget's rectangle, which may be at a corner outside the
    // capsule, so the hover is tested rather than assumed.
    setHovered(hits(event->position()));
}

void EmptyModulesActionButton::leaveEvent(QEvent *)
{
    setHovered(false);
    // Dropping the press here means that a release arriving later emits no click.
    setPressed(false);
}

void EmptyModulesActionButton::mouseMoveEvent(QMouseEvent *event)
{
    const bool inside = hits(event->position());
    setHovered(inside);
    // Dragging out of the capsule with the left button held lifts the press, and dragging back in
    // restores it. Only where the button is released decides about the click.
    if (event->buttons() & Qt::LeftButton)
        setPressed(inside);
}

void EmptyModulesActionButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !hits(event->position())) {
        // An ignored press goes on to the parent widget, so a press on a corner outside the
        // capsule counts as one on the card.
        event->ignore();
        return;
    }
    setPressed(true);
}

void EmptyModulesActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The flag must be read before setPressed(false) clears it. The signal comes last, when the
    // button is already back in its released state.
    const bool wasPressed = m_isPressed;
    setPressed(false);
    if (wasPressed && hits(event->position()))
        emit clicked();
}

void EmptyModulesActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double hover = std::clamp(m_hover->value(), 0.0, 1.0);
    const double press = std::clamp(m_press->value(), 0.0, 1.0);
    // A pen 1 wide is centred on its path, so the half pixel inset keeps the whole border inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(emptyWhite(mix(0.12, 0.2, hover)), 1));
    painter.setBrush(emptyWhite(mix(0.09, 0.14, hover)));
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    // Moving to the centre, scaling and moving back shrinks the label around the middle. The
    // capsule is already painted and keeps its size. Fully pressed, the label has scale 0.975 and
    // opacity 0.86.
    painter.translate(rect().center());
    const double scale = labelScale(press);
    painter.scale(scale, scale);
    painter.translate(-QPointF(rect().center()));
    painter.setOpacity(labelOpacity(press));
    const QColor ink = emptyWhite(mix(0.82, 0.96, hover));
    const QFont font = buttonFont();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(title());
    const double total = buttonSymbolSize + buttonSymbolGap + textWidth;
    // Symbol, gap and text are centred as one block.
    const double left = (width() - total) / 2;
    SymbolRegistry::paint(painter,
                          SymbolRegistry::boxForPointSize(buttonSymbolSize, {left + buttonSymbolSize / 2, height() / 2.0}),
                          QStringLiteral("slider.horizontal.3"), ink);
    painter.setFont(font);
    painter.setPen(ink);
    // The extra pixel of width leaves room for rounding at the end of the text.
    painter.drawText(QRectF(left + buttonSymbolSize + buttonSymbolGap, 0, textWidth + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title());
}

// MARK: - Empty home card

EmptyModulesView::EmptyModulesView(IslandSettings &settings, IslandViewModel &viewModel,
                                   std::function<void()> onOpenSettings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_viewModel(viewModel)
    , m_button(new EmptyModulesActionButton(this))
{
    setObjectName(QStringLiteral("EmptyModulesView"));
    setAttribute(Qt::WA_TranslucentBackground);
    // This has to exist before followReveal() runs at the end of the constructor, because that
    // function uses it without a check.
    m_reveal = new IslandContentMaterialization(this, viewModel.visibleCardCount() > 1);
    connect(m_button, &EmptyModulesActionButton::clicked, this, [onOpenSettings = std::move(onOpenSettings)] {
        // Calling an empty std::function throws, so a view built without a callback simply ignores
        // the click.
        if (onOpenSettings)
            onOpenSettings();
    });
    connect(&viewModel, &IslandViewModel::visibleCardCountChanged, this, &EmptyModulesView::followReveal);
    connect(&viewModel, &IslandViewModel::reduceMotionEnabledChanged, this, &EmptyModulesView::followReveal);
    followReveal();
}

EmptyModulesView::~EmptyModulesView() = default;

// A row lower than the 44 high tile is raised to the tile's height.
double EmptyModulesView::preferredHeight() const
{
    return std::max(ModuleRowLayout::rowHeight(m_settings), tileSide);
}

void EmptyModulesView::setContentRevealProgress(double progress)
{
    if (m_revealProgress == progress)
        return;
    // The progress is stored as well as applied, because followReveal() hands it over again after
    // each change of visibility.
    m_revealProgress = progress;
    m_reveal->setOpacity(progress);
}

bool EmptyModulesView::isRevealed() const
{
    return m_reveal->isVisible();
}

// Runs once from the constructor and then whenever the card count or the reduce motion setting
// changes. Reduce motion is passed on before the visibility, so it is already in place when the
// view is shown or hidden. A card count of 1 hides the content and 2 shows it.
void EmptyModulesView::followReveal()
{
    const bool reduceMotion = m_viewModel.reduceMotionEnabled();
    m_button->setReduceMotion(reduceMotion);
    m_reveal->setReduceMotion(reduceMotion);
    m_reveal->setVisible(m_viewModel.visibleCardCount() > 1,
                         m_viewModel.lastAnimation(IslandViewModel::Property::visibleCardCount));
    m_reveal->setOpacity(m_revealProgress);
}

// Example for a view of 700 × 100 with a button 107 wide: the stack is limited to 620 and spans x
// = 40 to 660. The tile ends at 84, the text starts at 100, the button starts at 553 and the text
// ends 24 before it, at 529. The stack is 44 high, set by the tile, and starts at y = 28.
EmptyModulesView::Geometry EmptyModulesView::geometry() const
{
    Geometry g;
    const double available = std::max(0.0, width() - 2 * sidePadding);
    const double stackWidth = std::min(available, maximumStackWidth);
    const QSizeF buttonSize = m_button->sizeHint();
    const double stackHeight = std::max({tileSide, buttonSize.height(), 0.0});
    g.stack = QRectF((width() - stackWidth) / 2, (height() - stackHeight) / 2, stackWidth, stackHeight);
    g.tile = QRectF(g.stack.left(), height() / 2.0 - tileSide / 2, tileSide, tileSide);
    g.button = QRectF(g.stack.right() - buttonSize.width(), height() / 2.0 - buttonSize.height() / 2,
                      buttonSize.width(), buttonSize.height());
    const double textLeft = g.tile.right() + stackSpacing;
    // In a narrow view the button's left edge can lie before the text's start. The text width then
    // becomes 0 instead of negative.
    const double textRight = std::max(textLeft, g.button.left() - minimumGap);
    const double titleHeight = QFontMetricsF(titleFont()).height();
    const double subtitleHeight = QFontMetricsF(subtitleFont()).height();
    // Both lines and the gap between them are centred as one block on the card's middle.
    const double textTop = height() / 2.0 - (titleHeight + textSpacing + subtitleHeight) / 2;
    g.title = QRectF(textLeft, textTop, textRight - textLeft, titleHeight);
    g.subtitle = QRectF(textLeft, textTop + titleHeight + textSpacing, textRight - textLeft, subtitleHeight);
    return g;
}

QString EmptyModulesView::shownSubtitle() const
{
    return QFontMetricsF(subtitleFont()).elidedText(subtitle(), Qt::ElideRight, geometry().subtitle.width());
}

void EmptyModulesView::resizeEvent(QResizeEvent *)
{
    // The button is a child widget, so it has to be moved by hand when the size changes.
    // geometry() reads its size hint and not its present place, so repeated calls cannot make it
    // drift.
    m_button->setGeometry(geometry().button.toRect());
}

void EmptyModulesView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame = rect();

    // The card: a dark vertical gradient with a fine border inside its edge.
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, AppColor::islandCardTop());
    fill.setColorAt(1, AppColor::islandCardBottom());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 16, 16);
    const double dpr = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // One device pixel, but at least half a logical one: a ratio of 1 gives 1, 1.25 gives 0.8, and
    // both 2 and 3 give 0.5.
    const double line = std::max(1.0 / dpr, 0.5);
    QLinearGradient border(frame.topLeft(), frame.bottomLeft());
    border.setColorAt(0, emptyWhite(0.095));
    border.setColorAt(0.55, emptyWhite(0.055));
    border.setColorAt(1, emptyWhite(0.045));
    painter.setPen(QPen(QBrush(border), line));
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on its path, so half its width is taken off each side and off the
    // radius. That keeps the border within the card and parallel to its rounded corners.
    const QRectF inset = frame.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.drawRoundedRect(inset, 16 - line / 2, 16 - line / 2);

    const Geometry g = geometry();
    painter.setPen(QPen(emptyWhite(0.1), 1));
    painter.setBrush(emptyWhite(0.075));
    painter.drawRoundedRect(g.tile.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(17, g.tile.center()),
                          QStringLiteral("square.grid.2x2"), emptyWhite(0.82));

    painter.setFont(titleFont());
    painter.setPen(emptyWhite(0.94));
    // The title is measured with the same font it is drawn with, letter spacing included, so the
    // cut fits the space.
    painter.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont()).elidedText(title(), Qt::ElideRight, g.title.width()));
    painter.setFont(subtitleFont());
    painter.setPen(emptyWhite(0.48));
    painter.drawText(g.subtitle, Qt::AlignLeft | Qt::AlignVCenter, shownSubtitle());
}
