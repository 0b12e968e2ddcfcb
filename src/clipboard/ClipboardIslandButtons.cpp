/*
 * Draws the buttons of the clipboard page and their shared press effect. The base button turns its
 * pressed and released signals into an animated value; every change of that value repaints the
 * owner, and `paintEvent()` sets the matching opacity and scale on the painter before the
 * subclass's `paintLabel()` draws. Each subclass measures itself in `sizeHint()` with the same
 * fonts and gaps that its `paintLabel()` uses, so a change to one has to be made in the other.
 */
#include "clipboard/ClipboardIslandButtons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"

namespace {

// Used for both measuring and drawing the toolbar labels, so that the width reserved in
// `sizeHint()` fits the text.
QFont labelFont()
{
    return AppFonts::font(11.5, QFont::Medium);
}

QFont chipFont()
{
    return AppFonts::font(10, QFont::DemiBold, FontDesign::rounded);
}

} // namespace

ClipboardIslandPressEffect::ClipboardIslandPressEffect(QWidget *owner) : m_value(new AnimatedValue(0, owner))
{
    QObject::connect(m_value, &AnimatedValue::changed, owner, [owner] { owner->update(); });
}

void ClipboardIslandPressEffect::setPressed(bool pressed)
{
    // Press and release both go through the same easing; setting a new target is all that is
    // needed to reverse direction.
    m_value->set(pressed ? 1 : 0, Animation::easeOut(duration));
}

double ClipboardIslandPressEffect::progress() const
{
    return m_value->value();
}

void ClipboardIslandPressEffect::apply(QPainter &painter, const QRectF &rect) const
{
    // Multiplies the opacity the painter already has instead of replacing it. Halfway through a
    // press, at progress 0.5, the factor is 0.92 and the scale 0.9925.
    painter.setOpacity(painter.opacity() * opacity());
    const double s = scale();
    if (s != 1) {
        // Moves the centre to the origin, scales, then moves it back. Scaling alone would pull the
        // drawing towards the painter's origin.
        painter.translate(rect.center());
        painter.scale(s, s);
        painter.translate(-rect.center());
    }
}

ClipboardIslandButton::ClipboardIslandButton(QWidget *parent) : HoverTracking(parent), m_press(this)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // A fixed policy makes layouts use `sizeHint()` as the exact size, so the hints below decide
    // how large the buttons are.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    HandCursor::install(this);
    connect(this, &QAbstractButton::pressed, this, [this] { m_press.setPressed(true); });
    // QAbstractButton also emits this when the pointer is dragged off with the button held, so the
    // effect eases out there too.
    connect(this, &QAbstractButton::released, this, [this] { m_press.setPressed(false); });
}

void ClipboardIslandButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // Has to precede the label, as it changes the painter's state. Nothing is restored because the
    // painter ends with this event.
    m_press.apply(painter, r);
    paintLabel(painter, r);
}

// ---- popup button ----

ClipboardToolbarPopupButton::ClipboardToolbarPopupButton(const QString &hotKeyText, double height, QWidget *parent)
    : ClipboardIslandButton(parent), m_hotKeyText(hotKeyText), m_height(height)
{
    setAccessibleName(QStringLiteral("打开剪贴板浮窗"));
}

void ClipboardToolbarPopupButton::setHotKeyText(const QString &text)
{
    if (text == m_hotKeyText)
        return;
    m_hotKeyText = text;
    // The hint depends on the text's width, so the layout must ask again; a repaint alone would
    // keep the old size.
    updateGeometry();
    update();
}

QSize ClipboardToolbarPopupButton::sizeHint() const
{
    // Leaves 5 on either side of the hot key, the same width `paintLabel()` gives the chip.
    const double chip = AppFonts::advance(chipFont(), m_hotKeyText) + 10;
    // From left to right: inset 10, symbol 11, gap 6, label, gap 6, chip, inset 7. A label of 24
    // and a chip of 30 give 94.
    const double width = 10 + 11 + 6 + AppFonts::advance(labelFont(), QStringLiteral("浮窗")) + 6 + chip + 7;
    return QSize(int(std::ceil(width)), int(std::ceil(m_height)));
}

void ClipboardToolbarPopupButton::paintLabel(QPainter &painter, const QRectF &rect)
{
    const bool hover = isHovering();
    painter.fillPath(Painting::continuousRoundedRect(rect, 8.5), whiteColor(hover ? 0.15 : 0.095));
    Painting::strokeInside(painter, rect, 8.5, whiteColor(hover ? 0.22 : 0.12), 0.75);
    double x = rect.left() + 10;
    const double cy = rect.center().y();
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(11, QPointF(x + 5.5, cy)),
                          QStringLiteral("rectangle.on.rectangle"), whiteColor(hover ? 0.96 : 0.84));
    x += 11 + 6;
    const QFont label = labelFont();
    const double labelWidth = AppFonts::advance(label, QStringLiteral("浮窗"));
    painter.setFont(label);
    painter.setPen(whiteColor(hover ? 0.96 : 0.86));
    // The extra 1 is slack for the text; `x` advances by the measured width, so the chip does not
    // shift.
    painter.drawText(QRectF(x, rect.top(), labelWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("浮窗"));
    x += labelWidth + 6;
    const QFont chip = chipFont();
    const QRectF chipRect(x, cy - 9, AppFonts::advance(chip, m_hotKeyText) + 10, 18);
    painter.fillPath(Painting::continuousRoundedRect(chipRect, 4.5), whiteColor(hover ? 0.14 : 0.1));
    painter.setFont(chip);
    painter.setPen(whiteColor(hover ? 0.86 : 0.68));
    painter.drawText(chipRect, Qt::AlignCenter, m_hotKeyText);
}

// ---- clear button ----

ClipboardToolbarClearButton::ClipboardToolbarClearButton(double height, bool looksEnabled, QWidget *parent)
    : ClipboardIslandButton(parent), m_height(height), m_looksEnabled(looksEnabled)
{
    setAccessibleName(QStringLiteral("清空剪贴板记录"));
}

void ClipboardToolbarClearButton::setLooksEnabled(bool looksEnabled)
{
    if (looksEnabled == m_looksEnabled)
        return;
    m_looksEnabled = looksEnabled;
    // The hint does not depend on the look, so a repaint is enough.
    update();
}

ClipboardToolbarClearButton::Colors ClipboardToolbarClearButton::colors(bool looksEnabled, bool hovering)
{
    // Tested before hovering, so a button that looks disabled shows no hover colours.
    if (!looksEnabled)
        return {whiteColor(0.34), whiteColor(0.05), whiteColor(0.08)};
    if (hovering)
        return {srgbColor(1.0, 0.48, 0.45), srgbColor(1.0, 0.28, 0.26, 0.2), srgbColor(1.0, 0.36, 0.34, 0.45)};
    return {whiteColor(0.84), whiteColor(0.085), whiteColor(0.115)};
}

QSize ClipboardToolbarClearButton::sizeHint() const
{
    // Inset 10, symbol 11, gap 5, label and inset 10, rounded up so that a fraction does not cut
    // the text.
    const double width = 10 + 11 + 5 + AppFonts::advance(labelFont(), QStringLiteral("清空")) + 10;
    return QSize(int(std::ceil(width)), int(std::ceil(m_height)));
}

void ClipboardToolbarClearButton::paintLabel(QPainter &painter, const QRectF &rect)
{
    const Colors c = colors(m_looksEnabled, isHovering());
    painter.fillPath(Painting::continuousRoundedRect(rect, 8.5), c.fill);
    Painting::strokeInside(painter, rect, 8.5, c.border, 0.75);
    double x = rect.left() + 10;
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(11, QPointF(x + 5.5, rect.center().y())),
                          QStringLiteral("trash"), c.content);
    x += 11 + 5;
    painter.setFont(labelFont());
    painter.setPen(c.content);
    // The label may use everything up to the right edge, inset included, so rounding cannot clip
    // it.
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("清空"));
}

// ---- dialog buttons ----

ClipboardDialogActionButton::ClipboardDialogActionButton(const QString &title, Style style, QWidget *parent)
    : ClipboardIslandButton(parent), m_style(style)
{
    setText(title);
}

ClipboardDialogActionButton::Colors ClipboardDialogActionButton::colors(Style style, bool hovering)
{
    switch (style) {
    case Style::cancel:
        return {whiteColor(hovering ? 0.94 : 0.82), whiteColor(hovering ? 0.14 : 0.09), whiteColor(hovering ? 0.18 : 0.11)};
    case Style::destructiveSecondary:
        return {srgbColor(1.0, 0.5, 0.47), srgbColor(1.0, 0.28, 0.26, hovering ? 0.24 : 0.15),
                srgbColor(1.0, 0.36, 0.34, hovering ? 0.46 : 0.3)};
    // Hovering changes the fill's opacity alone here; the text and border stay the same.
    case Style::destructivePrimary:
        return {whiteColor(), srgbColor(0.92, 0.24, 0.22, hovering ? 1.0 : 0.88), whiteColor(0.16)};
    }
    // Reached just for a value outside the enum; the default colours are invalid ones.
    return {};
}

QSize ClipboardDialogActionButton::sizeHint() const
{
    // Measured in the same font `paintLabel()` draws with, plus 12 on either side. A title 25.3
    // wide gives 49.3, rounded up to 50.
    const double width = AppFonts::advance(AppFonts::font(11.5, QFont::DemiBold), text()) + 24;
    return QSize(int(std::ceil(width)), 28);
}

void ClipboardDialogActionButton::paintLabel(QPainter &painter, const QRectF &rect)
{
    const Colors c = colors(m_style, isHovering());
    painter.fillPath(Painting::continuousRoundedRect(rect, 7.5), c.fill);
    Painting::strokeInside(painter, rect, 7.5, c.border, 0.75);
    painter.setFont(AppFonts::font(11.5, QFont::DemiBold));
    painter.setPen(c.text);
    painter.drawText(rect, Qt::AlignCenter, text());
}
