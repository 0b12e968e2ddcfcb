/*
 * Paints and sizes the pill-shaped button and the title that keeps its width while switching
 * between two texts. The style turns role, selection, press and hover into colours; paintEvent()
 * asks for them on every paint, so state changes need only a repaint. contentSize() is shared by
 * sizeHint() and paintEvent(), which keeps the measured and the drawn layout in step. Setters that
 * can alter the size call updateGeometry() as well as update(). Pressing and releasing drive a
 * separate opacity, which is multiplied with the dimming of a disabled button.
 */
#include "kit/AppButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "foundation/AnimatedValue.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

// Resolves one state to its colours. Where several states hold at once, the background takes the
// first that applies: pressed, then selected, then hovered. Primary and destructive buttons look
// the same whether selected or not.
AppButtonColors AppButtonStyle::colors(bool pressed, bool hovered, ColorScheme scheme) const
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor accent = AppColor::accent().resolve(scheme);
    const QColor destructive = AppColor::destructive().resolve(scheme);
    AppButtonColors c;

    switch (role) {
    case AppButtonRole::primary:
        // Selection is ignored.
        c.background = pressed ? withOpacity(accent, 0.85) : hovered ? withOpacity(accent, 0.93) : accent;
        c.border = whiteColor(0.14);
        c.label = whiteColor();
        break;
    case AppButtonRole::secondary:
        // A press hides the selected background only; the border and label below still show the
        // selection.
        if (pressed)
            c.background = dark ? whiteColor(0.18) : blackColor(0.07);
        else if (isSelected)
            c.background = dark ? AppColor::accentSoft().resolve(scheme) : AppColor::solidSurface().resolve(scheme);
        else if (hovered)
            c.background = dark ? whiteColor(0.14) : srgbColor(0.975, 0.978, 0.985);
        else
            c.background = dark ? whiteColor(0.10) : whiteColor();
        c.border = isSelected ? AppColor::accentBorder().resolve(scheme) : dark ? whiteColor(0.12) : blackColor(0.12);
        c.label = isSelected ? accent : AppColor::textPrimary().resolve(scheme);
        break;
    case AppButtonRole::quiet:
    case AppButtonRole::icon:
        // Unlike a secondary button, a selected one stays tinted with the accent while pressed. At
        // rest and unselected there is no fill at all.
        if (pressed)
            c.background = isSelected ? withOpacity(accent, 0.18) : AppColor::controlFillHover().resolve(scheme);
        else if (isSelected)
            c.background = AppColor::accentSoft().resolve(scheme);
        else if (hovered)
            c.background = AppColor::controlFillHover().resolve(scheme);
        else
            c.background = Qt::transparent;
        c.border = isSelected ? AppColor::accentBorder().resolve(scheme) : QColor(Qt::transparent);
        c.label = isSelected ? accent : AppColor::textPrimary().resolve(scheme);
        break;
    case AppButtonRole::destructive:
        c.background = withOpacity(destructive, pressed ? 0.18 : hovered ? 0.13 : 0.08);
        c.border = withOpacity(destructive, 0.24);
        c.label = destructive;
        break;
    }
    // Only a light-scheme secondary button casts a shadow, and it loses it while pressed.
    // Transparent tells paintEvent() to skip the drawing.
    c.shadow = (role == AppButtonRole::secondary && !dark && !pressed) ? blackColor(0.06) : QColor(Qt::transparent);
    return c;
}

// Stable title ----------------------------------------------------------------

StableButtonTitle::StableButtonTitle(const QString &idle, const QString &active, bool isActive, QWidget *parent)
    : QWidget(parent), m_idle(idle), m_active(active), m_isActive(isActive)
{
    setAccessibleName(visibleText());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StableButtonTitle::setTexts(const QString &idle, const QString &active)
{
    m_idle = idle;
    m_active = active;
    // The widget paints its text itself, so the accessible name has to be set again whenever the
    // visible text may have changed.
    setAccessibleName(visibleText());
    updateGeometry();
    update();
}

void StableButtonTitle::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    setAccessibleName(visibleText());
    // No updateGeometry() here: the size already allows for both texts.
    update();
}

void StableButtonTitle::setFont(const QFont &font)
{
    m_font = font;
    updateGeometry();
    update();
}

void StableButtonTitle::setColor(const DynamicColor &color)
{
    m_color = color;
    update();
}

QFont StableButtonTitle::effectiveFont() const
{
    // A font set by the caller wins; otherwise the font follows the preference of the widget's
    // environment, looked up on each call.
    if (m_font)
        return *m_font;
    return AppFonts::font(KitEnvironment::fontPreference(this), AppButtonStyle::labelSize, QFont::Medium);
}

QSizeF StableButtonTitle::sizeFor(const QFont &font, const QString &idle, const QString &active)
{
    const QFontMetricsF metrics(font);
    const double width = std::max(metrics.horizontalAdvance(idle), metrics.horizontalAdvance(active));
    return {std::ceil(width), std::ceil(metrics.height())};
}

QSize StableButtonTitle::sizeHint() const
{
    return sizeFor(effectiveFont(), m_idle, m_active).toSize();
}

bool StableButtonTitle::event(QEvent *event)
{
    // The font preference may have changed, and the size hint with it. The event still goes on to
    // QWidget.
    if (event->type() == KitEnvironment::changeEventType())
        updateGeometry();
    return QWidget::event(event);
}

void StableButtonTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(effectiveFont());
    painter.setPen(m_color.resolve(this));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, visibleText());
}

// Button ----------------------------------------------------------------------

AppButton::AppButton(AppButtonRole role, const QString &text, QWidget *parent)
    : HoverTracking(parent), m_pressOpacity(new AnimatedValue(1.0, this))
{
    m_style.role = role;
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each step of the opacity animation repaints the button.
    connect(m_pressOpacity, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, [this] { onDownChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { onDownChanged(false); });
}

AppButton::~AppButton() = default;

void AppButton::setRole(AppButtonRole role)
{
    if (role == m_style.role)
        return;
    m_style.role = role;
    // The role counts in sizeHint(), where icon buttons have a minimum width.
    updateGeometry();
    update();
}

void AppButton::setSelected(bool selected)
{
    if (selected == m_style.isSelected)
        return;
    m_style.isSelected = selected;
    update();
}

void AppButton::setSymbol(const QString &name, double pointSize)
{
    m_symbol = name;
    m_symbolSize = pointSize;
    updateGeometry();
    update();
}

void AppButton::setSpacing(double spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

void AppButton::setStableTitle(const QString &idle, const QString &active)
{
    m_hasStableTitle = true;
    m_idleTitle = idle;
    m_activeTitle = active;
    // The active flag may have been set before there were two titles, so it decides here which one
    // shows.
    setText(m_titleActive ? active : idle);
    // Needed even when the visible text stays the same: a longer hidden title widens the button.
    updateGeometry();
    update();
}

void AppButton::setTitleActive(bool active)
{
    if (active == m_titleActive)
        return;
    m_titleActive = active;
    // Without a stable title the flag is only remembered, and the plain text stays.
    if (m_hasStableTitle)
        setText(active ? m_activeTitle : m_idleTitle);
    update();
}

void AppButton::setLabelFont(const QFont &font)
{
    m_labelFont = font;
    updateGeometry();
    update();
}

QFont AppButton::labelFont() const
{
    if (m_labelFont)
        return *m_labelFont;
    return AppFonts::font(KitEnvironment::fontPreference(this), AppButtonStyle::labelSize, QFont::Medium);
}

double AppButton::currentOpacity() const
{
    // The two factors multiply, so a button disabled during its release animation is dimmed on top
    // of it.
    return m_pressOpacity->value() * (isEnabled() ? 1.0 : AppButtonStyle::disabledOpacity);
}

void AppButton::onDownChanged(bool down)
{
    if (down) {
        // The press shows at once, while the release fades back to full opacity, subject to the
        // reduced-motion setting.
        m_pressOpacity->setWithoutAnimation(AppButtonStyle::pressedOpacity);
    } else {
        m_pressOpacity->set(1.0, AppMotion::unlessReduced(AppMotion::instant(), KitStyle::of(this).reduceMotion));
    }
    update();
}

QSizeF AppButton::contentSize() const
{
    const QFont font = labelFont();
    QSizeF textSize;
    // Both titles are measured, not just the visible one, so switching them moves no neighbours.
    if (m_hasStableTitle)
        textSize = StableButtonTitle::sizeFor(font, m_idleTitle, m_activeTitle);
    else if (!text().isEmpty())
        textSize = StableButtonTitle::sizeFor(font, text(), QString());
    double width = textSize.width();
    double height = textSize.height();
    if (!m_symbol.isEmpty()) {
        // The gap counts only when there is text beside the symbol. Symbol 14, spacing 6 and text
        // 40 make 60; the symbol alone makes 14.
        width += m_symbolSize + (width > 0 ? m_spacing : 0);
        height = std::max(height, m_symbolSize);
    }
    return {width, height};
}

QSize AppButton::sizeHint() const
{
    const QSizeF content = contentSize();
    double width = content.width() + 2 * m_style.horizontalPadding();
    if (m_style.role == AppButtonRole::icon)
        width = std::max(width, AppButtonStyle::iconMinimumWidth);
    // The minimum height is a floor, not a fixed size: a taller font or symbol makes the button
    // grow.
    const double height = std::max(content.height(), AppButtonStyle::minimumHeight);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QRectF AppButton::pillRect() const
{
    return QRectF(rect());
}

bool AppButton::hitButton(const QPoint &pos) const
{
    // Clicks in the corners outside the rounded shape don't count. The half pixel tests the centre
    // of the pixel rather than its top-left corner.
    return Painting::continuousRoundedRect(pillRect(), m_style.cornerRadius()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

bool AppButton::event(QEvent *event)
{
    if (event->type() == KitEnvironment::changeEventType())
        updateGeometry();
    return QAbstractButton::event(event);
}

void AppButton::changeEvent(QEvent *event)
{
    // Being enabled is part of currentOpacity(), so the change has to be repainted.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void AppButton::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    AppButtonColors colors = m_style.colors(isDown(), isHovering(), style.colorScheme);
    // The override replaces the role's label colour in every state, selected included, and tints
    // the symbol too.
    if (m_labelColor)
        colors.label = m_labelColor->resolve(style.colorScheme);
    const QRectF pill = pillRect();
    const double radius = m_style.cornerRadius();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so shadow, pill, symbol and text fade together.
    painter.setOpacity(currentOpacity());

    // The pill fills the widget; of the faint shadow only what falls inside
    // the widget shows.
    const QRectF shape = pill;
    if (colors.shadow.alpha() > 0) {
        Painting::drawShadow(painter, shape, radius,
                             {colors.shadow, AppButtonStyle::shadowBlurRadius, QPointF(0, AppButtonStyle::shadowOffsetY)});
    }
    Painting::fillRounded(painter, shape, radius, colors.background);
    if (colors.border.alpha() > 0)
        Painting::strokeInside(painter, shape, radius, colors.border, AppButtonStyle::borderWidth);

    // Label, centred.
    const QSizeF content = contentSize();
    // Symbol and text are centred as one block. In a pill 100 wide, content of 60 starts at 20; a
    // symbol of 14 is centred at 27, and with spacing 6 the text runs from 40 to 80.
    const QRectF contentRect(shape.center().x() - content.width() / 2, shape.center().y() - content.height() / 2,
                             content.width(), content.height());
    double x = contentRect.left();
    if (!m_symbol.isEmpty()) {
        SymbolRegistry::paint(painter,
                              SymbolRegistry::boxForPointSize(m_symbolSize, QPointF(x + m_symbolSize / 2, shape.center().y())),
                              m_symbol, colors.label);
        x += m_symbolSize + m_spacing;
    }
    if (!text().isEmpty()) {
        painter.setFont(labelFont());
        painter.setPen(colors.label);
        // The text gets all the remaining width. With a stable title the shorter text is centred
        // in the room of the longer one, and the symbol stays where it is.
        const QRectF textRect(x, contentRect.top(), contentRect.right() - x, contentRect.height());
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

void AppButton::setLabelColor(const std::optional<DynamicColor> &color)
{
    m_labelColor = color;
    update();
}
