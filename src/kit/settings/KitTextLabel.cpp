/*
 * Measures and paints one text in a font that is built from the stored spec each time it is
 * needed, so no font is kept that could go stale. Wrapping, eliding and equal-width digits steer
 * both the size hints and the painting, and wrapping wins over the other two when the text is
 * drawn. Setters that can alter the measured size call updateGeometry() so that the parent layout
 * asks for the hints again, while colour and alignment only repaint.
 */
#include "kit/settings/KitTextLabel.h"

#include <QVariantMap>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "kit/AppFonts.h"
#include "kit/KitEnvironment.h"

namespace {
// A wrapping label may narrow down to this before it stops giving way.
constexpr double wrappingMinimumWidth = 48;
} // namespace

KitTextLabel::KitTextLabel(const QString &text, const FontSpec &font, const DynamicColor &color, QWidget *parent)
    : QWidget(parent), m_text(text), m_fontSpec(font), m_color(color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KitTextLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void KitTextLabel::setColor(const DynamicColor &color)
{
    m_color = color;
    update();
}

void KitTextLabel::setFontSpec(const FontSpec &font)
{
    m_fontSpec = font;
    updateGeometry();
    update();
}

void KitTextLabel::setWraps(bool wraps)
{
    m_wraps = wraps;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wraps);
    if (wraps) {
        // Not Fixed vertically: a fixed policy would cap the height at one line.
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        policy.setVerticalPolicy(QSizePolicy::Preferred);
    }
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void KitTextLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    // Ignored lets a layout make the label narrower than its text, and that given width is what
    // shownText() cuts to. The vertical policy is carried over unchanged.
    if (mode != Qt::ElideNone)
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    updateGeometry();
    update();
}

void KitTextLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void KitTextLabel::setMonospacedDigits(bool monospaced)
{
    m_monospacedDigits = monospaced;
    updateGeometry();
    update();
}

QFont KitTextLabel::resolvedFont() const
{
    if (m_fontSpec.followsPreference)
        return AppFonts::font(KitEnvironment::fontPreference(this), m_fontSpec.size, m_fontSpec.weight);
    return AppFonts::font(m_fontSpec.size, m_fontSpec.weight);
}

double KitTextLabel::lineHeight() const
{
    return QFontMetricsF(resolvedFont()).height();
}

// Adds up the text character by character: a digit counts as the widest of 0 to 9, anything else
// as its own advance. With a widest digit of 8 and a colon of 4, "12:30" measures 4 * 8 + 4 = 36.
// drawMonospacedDigits() steps by the same amounts, so the two must change together.
double KitTextLabel::monospacedWidth(const QString &text) const
{
    const QFontMetricsF metrics(resolvedFont());
    double digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QChar(c)));
    double width = 0;
    for (const QChar c : text)
        width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    return width;
}

double KitTextLabel::naturalWidth() const
{
    if (m_monospacedDigits)
        return monospacedWidth(m_text);
    return QFontMetricsF(resolvedFont()).horizontalAdvance(m_text);
}

QString KitTextLabel::shownText() const
{
    if (m_elide == Qt::ElideNone || m_wraps)
        return m_text;
    // The cut depends on the width inside the margins, so the result can differ after each resize
    // and is not stored.
    return QFontMetricsF(resolvedFont()).elidedText(m_text, m_elide, contentsRect().width());
}

QVariantList KitTextLabel::layoutBoxes() const
{
    if (m_text.isEmpty())
        return {};
    const QFont font = resolvedFont();
    const QRect area = contentsRect();
    const double h = area.height();
    if (m_wraps) {
        const double need = textHeightForWidth(area.width());
        // A need within 1 of the area's height counts as fitting and reports that height; a larger
        // one is reported in full. With an area 40 high, a need of 41 gives 40 and a need of 56
        // gives 56, which shows the overflow.
        return {QVariantMap{{QStringLiteral("name"), QStringLiteral("text")},
                            {QStringLiteral("rect"), QRectF(area.left(), area.top(), area.width(), need <= h + 1 ? h : need)},
                            {QStringLiteral("text"), m_text},
                            {QStringLiteral("font"), font},
                            {QStringLiteral("wrap"), true}}};
    }
    const QString shown = shownText();
    // Digits drawn as wide as the widest digit take that much more room.
    const double extra = m_monospacedDigits
                             ? std::max(monospacedWidth(shown) - QFontMetricsF(font).horizontalAdvance(shown), 0.0)
                             : 0.0;
    const double line = lineHeight();
    // A line more than 2 taller than the area is reported at its full height, centred on the area:
    // with h = 16 and a line of 20 the box starts 2 above the area's top. Otherwise the box takes
    // the area's height.
    const QRectF box = line > h + 2 ? QRectF(area.left(), area.top() + (h - line) / 2, area.width() - extra, line)
                                    : QRectF(area.left(), area.top(), area.width() - extra, h);
    return {QVariantMap{{QStringLiteral("name"), QStringLiteral("text")},
                        {QStringLiteral("rect"), box},
                        {QStringLiteral("text"), shown},
                        {QStringLiteral("font"), font},
                        {QStringLiteral("alignment"), int(m_alignment)}}};
}

QSize KitTextLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Rounded up, since a width of 80.2 cut down to 80 would be too narrow for the text.
    const int width = int(std::ceil(naturalWidth()));
    const int height = m_wraps ? textHeightForWidth(width) : int(std::ceil(lineHeight()));
    return QSize(width, height).grownBy(margins);
}

QSize KitTextLabel::minimumSizeHint() const
{
    if (m_wraps) {
        // A short text asks for no more than its own width: a natural width of 30 gives 30, one of
        // 200 gives 48.
        const int w = int(std::ceil(std::min(naturalWidth(), wrappingMinimumWidth)));
        return QSize(w, int(std::ceil(lineHeight()))).grownBy(contentsMargins());
    }
    if (m_elide != Qt::ElideNone)
        return QSize(0, int(std::ceil(lineHeight()))).grownBy(contentsMargins());
    return sizeHint();
}

int KitTextLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Layouts pass the width of the whole widget, while textHeightForWidth() deals with the text
    // alone. The side margins therefore come off before measuring, and the top and bottom ones are
    // added afterwards.
    return textHeightForWidth(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

int KitTextLabel::textHeightForWidth(int width) const
{
    if (!m_wraps || m_text.isEmpty())
        return int(std::ceil(lineHeight()));
    // The height of 1e6 leaves the text room to run on downwards, and the lower bound of 1 keeps
    // the rectangle valid when the margins use up the whole width. The result is never less than
    // one line.
    const QRectF bounds = QFontMetricsF(resolvedFont())
                              .boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), Qt::TextWordWrap, m_text);
    return int(std::ceil(std::max(bounds.height(), lineHeight())));
}

void KitTextLabel::drawMonospacedDigits(QPainter &painter, const QRectF &rect, const QString &text) const
{
    const QFontMetricsF metrics(resolvedFont());
    double digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QChar(c)));
    const double total = monospacedWidth(text);
    double x = rect.left();
    if (m_alignment & Qt::AlignRight)
        x = rect.right() - total;
    else if (m_alignment & Qt::AlignHCenter)
        x = rect.center().x() - total / 2;
    // Half the font height above the centre is the top of the line, and the ascent leads from
    // there to the baseline: centre 12, height 16 and ascent 12 give 12 - 8 + 12 = 16.
    const double baseline = rect.center().y() - metrics.height() / 2 + metrics.ascent();
    for (const QChar c : text) {
        const double advance = c.isDigit() ? digit : metrics.horizontalAdvance(c);
        const double glyph = metrics.horizontalAdvance(c);
        // Centres a narrow digit in its cell: an advance of 6 in a cell of 8 starts 1 further
        // right. For other characters both values are equal and the shift is 0.
        painter.drawText(QPointF(x + (advance - glyph) / 2, baseline), QString(c));
        x += advance;
    }
}

void KitTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(resolvedFont());
    painter.setPen(m_color.resolve(this));
    const QRectF area(contentsRect());
    if (m_monospacedDigits && !m_wraps) {
        drawMonospacedDigits(painter, area, m_text);
        return;
    }
    if (m_wraps) {
        // Only the horizontal part of the alignment is used here; wrapped lines start at the top,
        // as layoutBoxes() reports them.
        painter.drawText(area, int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap, m_text);
        return;
    }
    painter.drawText(area, int(m_alignment) | Qt::TextSingleLine, shownText());
}

bool KitTextLabel::event(QEvent *event)
{
    // A changed font choice can change the measured size, so the layout has to ask for the hints
    // again. The event still goes on to QWidget.
    if (event->type() == KitEnvironment::changeEventType())
        updateGeometry();
    return QWidget::event(event);
}
