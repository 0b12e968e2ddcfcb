/*
 * Supplies the fonts, the dark palette and the hand-painted buttons and chips of the new-reminder
 * panel. Each control keeps its look as a few opacities of white; setters change these and ask for
 * a repaint, and paintEvent() draws a capsule with its content from them. ReminderChip does the
 * layout and painting for the chips, while the toggle and location chips just translate their
 * state into its title and opacities.
 */
#include "todo/reminderpanel/ReminderPanelControls.h"

#include "kit/ActivitySpinner.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

namespace ReminderPanelLook {

QFont rounded(double size, QFont::Weight weight)
{
    return AppFonts::font(size, weight, FontDesign::rounded);
}

QFont plain(double size, QFont::Weight weight)
{
    return AppFonts::font(size, weight, FontDesign::standard);
}

void applyDarkScheme(QWidget *root)
{
    KitEnvironment::of(root).setColorScheme(ColorScheme::dark);
    // Starts from the present palette, so roles not named below keep their colours. Child widgets
    // inherit the result from `root`.
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, blackColor(0.94));
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, whiteColor(0.94));
    palette.setColor(QPalette::WindowText, whiteColor(0.94));
    palette.setColor(QPalette::ButtonText, whiteColor(0.94));
    palette.setColor(QPalette::PlaceholderText, whiteColor(0.46));
    palette.setColor(QPalette::Highlight, withOpacity(AppColor::accent().dark(), 0.6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    root->setPalette(palette);
}

} // namespace ReminderPanelLook

using namespace ReminderPanelLook;

double ReminderPanelButtonStyle::fillOpacity(bool pressed) const
{
    // Tested before isEnabled, so a disabled secondary button keeps its fill and shows its state
    // through the dimmer text alone.
    if (kind == Kind::secondary)
        return pressed ? 0.12 : 0.08;
    // A disabled primary button ignores `pressed` and is fainter than an enabled one at rest (0.07
    // against 0.16).
    if (!isEnabled)
        return 0.07;
    return pressed ? 0.20 : 0.16;
}

ReminderPanelButton::ReminderPanelButton(const QString &title, ReminderPanelButtonStyle::Kind kind, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(title);
    setFont(rounded(13, QFont::DemiBold));
    // A click leaves the keyboard focus where it is, for instance in a text field being edited.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(30);
    HandCursor::install(this);
}

QSize ReminderPanelButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // 32 is the 16 margin on both sides. Rounding up keeps a fractional text width from being cut.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 32)), 30};
}

void ReminderPanelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ReminderPanelButtonStyle look = style();
    const QRectF box = rect();
    painter.fillPath(Painting::capsule(box), whiteColor(look.fillOpacity(isDown())));
    painter.setPen(whiteColor(look.textOpacity()));
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter, text());
}

// ---- chips ------------------------------------------------------------------------------

ReminderChip::ReminderChip(const QString &systemName, double fixedWidth, QWidget *parent)
    : QAbstractButton(parent), m_systemName(systemName), m_fixedWidth(fixedWidth)
{
    setFont(rounded(12, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(int(chipHeight));
    if (fixedWidth > 0)
        setFixedWidth(int(fixedWidth));
    HandCursor::install(this);
}

void ReminderChip::setChipTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    // A chip sized by its content needs a new layout when its text changes; one of fixed width
    // just needs the repaint.
    if (m_fixedWidth <= 0)
        updateGeometry();
    update();
}

void ReminderChip::setContentOpacity(double opacity)
{
    m_contentOpacity = opacity;
    update();
}

void ReminderChip::setActive(bool active)
{
    // Overwrites whatever setContentOpacity() set before, and the reverse holds too: the last call
    // decides.
    m_contentOpacity = active ? 0.92 : 0.58;
    m_fillOpacity = active ? 0.13 : 0.08;
    update();
}

void ReminderChip::setIconOpacity(double opacity)
{
    m_iconOpacity = opacity;
    update();
}

QSize ReminderChip::sizeHint() const
{
    if (m_fixedWidth > 0)
        return {int(m_fixedWidth), int(chipHeight)};
    const QFontMetricsF metrics(font());
    // Two margins of 11, the icon's 12 and the gap of 6 make 40, plus the width of the title. Keep
    // this in step with the text box in paintEvent(), or a chip sized to its content would elide
    // its own title.
    return {int(std::ceil(chipMargin * 2 + 12 + 6 + metrics.horizontalAdvance(m_title))), int(chipHeight)};
}

QRectF ReminderChip::iconBox() const
{
    // In a chip 30 high the box sits at x = 11, y = 9.
    return {chipMargin, (height() - 12) / 2.0, 12, 12};
}

void ReminderChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.fillPath(Painting::capsule(box), whiteColor(m_fillOpacity));
    const QColor content = whiteColor(m_contentOpacity);
    if (m_iconOpacity > 0) {
        QColor iconColor = content;
        // The icon's opacity scales the content's, so a dimmed chip dims its icon as well. At 0
        // the icon is skipped, but its space stays and the title does not shift.
        iconColor.setAlphaF(content.alphaF() * m_iconOpacity);
        // Half a unit off each side turns the 12 box into the 11 the symbol is drawn in.
        SymbolRegistry::paint(painter, iconBox().adjusted(0.5, 0.5, -0.5, -0.5), m_systemName, iconColor);
    }
    // In a chip 126 wide the text starts at 29 and has 126 - 22 - 18 = 86 before it is elided.
    const QRectF textBox(chipMargin + 12 + 6, 0, box.width() - chipMargin * 2 - 12 - 6, box.height());
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(content);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(m_title, Qt::ElideRight, textBox.width()));
}

ReminderToggleChip::ReminderToggleChip(const QString &systemName, const QString &title, QWidget *parent)
    : ReminderChip(systemName, 0, parent)
{
    setChipTitle(title);
    setOn(false);
    // A click leaves m_on alone and asks for the opposite value. The look changes when setOn() is
    // called, so a refused request leaves the chip as it was.
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!m_on); });
}

void ReminderToggleChip::setOn(bool on)
{
    m_on = on;
    setActive(on);
}

ReminderLocationChip::ReminderLocationChip(QWidget *parent)
    : ReminderChip(QStringLiteral("location.fill"), locationChipWidth, parent), m_spinner(new ActivitySpinner(this))
{
    m_spinner->setScale(0.9);
    m_spinner->hide();
    // Shows the placeholder from the start. The spinner must exist by now, because setState() uses
    // it.
    setState(QString(), false);
}

void ReminderLocationChip::setState(const QString &title, bool isResolving)
{
    const QString shown = title.isEmpty() ? placeholderTitle() : title;
    setChipTitle(shown);
    // Compares the shown text, so a title that equals the placeholder is dimmed just like an empty
    // one.
    setContentOpacity(shown == placeholderTitle() ? 0.58 : 0.86);
    m_resolving = isResolving;
    setIconOpacity(isResolving ? 0 : 1);
    // Has to follow setContentOpacity(), whose new value it reads to give the spinner the
    // brightness of the title.
    m_spinner->setColor(whiteColor(contentOpacity()));
    m_spinner->setRunning(isResolving);
    m_spinner->setVisible(isResolving);
}

void ReminderLocationChip::resizeEvent(QResizeEvent *event)
{
    ReminderChip::resizeEvent(event);
    const QRectF icon = iconBox();
    // Centres a 16 × 16 spinner on the 12 × 12 icon box: around (17, 15) in a chip 30 high, so its
    // corner is at (9, 7).
    m_spinner->setGeometry(QRectF(icon.center() - QPointF(8, 8), QSizeF(16, 16)).toRect());
}
