#include "kit/TextLayoutCache.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QTextOption>

#include <cmath>

#include "kit/EmojiText.h"

namespace {

// Flags whose drawing this class leaves to drawText.
constexpr int unsupportedFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextJustificationForced
                                 | Qt::TextExpandTabs | Qt::TextShowMnemonic | Qt::TextHideMnemonic
                                 | Qt::TextDontPrint | Qt::AlignJustify;

// What drawText lays out as more than one line, or as one of several
// length variants.
bool breaksLines(const QString &text, bool singleLine)
{
    for (const QChar c : text) {
        if ((c == QLatin1Char('\n') && !singleLine) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || c == QChar(ushort(0x9c)))
            return true;
    }
    return false;
}

// Left and right as drawn in `direction` (right-to-left swaps them unless
// the alignment is absolute).
int visualAlignment(Qt::LayoutDirection direction, int flags)
{
    if (!(flags & Qt::AlignHorizontal_Mask))
        flags |= Qt::AlignLeft;
    if (!(flags & Qt::AlignAbsolute) && (flags & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            flags ^= (Qt::AlignLeft | Qt::AlignRight);
        flags |= Qt::AlignAbsolute;
    }
    return flags;
}

Qt::LayoutDirection directionFor(const QPainter &p, int flags)
{
    if (flags & Qt::TextForceLeftToRight)
        return Qt::LeftToRight;
    if (flags & Qt::TextForceRightToLeft)
        return Qt::RightToLeft;
    return p.layoutDirection();
}

} // namespace

TextLayoutCache::TextLayoutCache() = default;
TextLayoutCache::~TextLayoutCache() = default;
TextLayoutCache::TextLayoutCache(TextLayoutCache &&) noexcept = default;
TextLayoutCache &TextLayoutCache::operator=(TextLayoutCache &&) noexcept = default;

void TextLayoutCache::clear()
{
    m_layout.reset();
}

void TextLayoutCache::draw(QPainter &p, const QRectF &rect, int flags, const QString &text)
{
    if (text.isEmpty() || p.pen().style() == Qt::NoPen)
        return;
    const QFont &font = p.font();
    const Qt::LayoutDirection direction = directionFor(p, flags);
    const int aligned = visualAlignment(direction, flags);
    if ((flags & unsupportedFlags) || breaksLines(text, flags & Qt::TextSingleLine) || font.underline()
        || font.overline() || font.strikeOut() || ((aligned & Qt::AlignRight) && direction == Qt::RightToLeft)) {
        p.drawText(rect, flags, text);
        return;
    }
    const int dpi = p.device() ? p.device()->logicalDpiY() : 0;
    const int layoutFlags = flags & (Qt::TextSingleLine | Qt::TextForceLeftToRight | Qt::TextForceRightToLeft);
    if (!m_layout || m_flags != layoutFlags || m_direction != direction || m_dpi != dpi || m_text != text
        || m_font != font)
        layOut(text, layoutFlags, font, dpi, direction);

    // Placed as drawText places it: the block by its natural width, the line
    // by its advance; clipped to the rectangle only when the block leaves it.
    double yOffset = 0, xOffset = 0;
    if (aligned & Qt::AlignBottom)
        yOffset = rect.height() - m_height;
    else if (aligned & Qt::AlignVCenter)
        yOffset = (rect.height() - m_height) / 2;
    if (aligned & Qt::AlignRight)
        xOffset = rect.width() - m_width;
    else if (aligned & Qt::AlignHCenter)
        xOffset = (rect.width() - m_width) / 2;
    const QRectF bounds(rect.x() + xOffset, rect.y() + yOffset, m_width, m_height);
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    if (clip) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
    }
    xOffset = 0;
    if (aligned & Qt::AlignRight)
        xOffset = rect.width() - m_advance;
    else if (aligned & Qt::AlignHCenter)
        xOffset = (rect.width() - m_advance) / 2;
    m_layout->lineAt(0).draw(&p, QPointF(rect.x() + xOffset, rect.y() + yOffset));
    if (clip)
        p.restore();
}

void TextLayoutCache::drawText(QPainter &p, const QRectF &rect, int flags, const QString &text)
{
    if (!EmojiText::contains(text)) {
        p.drawText(rect, flags, text);
        return;
    }
    TextLayoutCache once;
    once.draw(p, rect, flags, text);
}

void TextLayoutCache::layOut(const QString &text, int flags, const QFont &font, int dpi, Qt::LayoutDirection direction)
{
    ++m_layouts;
    m_text = text;
    m_flags = flags;
    m_font = font;
    m_dpi = dpi;
    m_direction = direction;
    // The characters drawText replaces before laying out.
    QString shown = text;
    for (QChar &c : shown) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    m_layout = std::make_unique<QTextLayout>(shown, font);
    // Emoji sequences in the colour emoji face.
    if (QList<QTextLayout::FormatRange> emoji = EmojiText::formats(shown, font); !emoji.isEmpty())
        m_layout->setFormats(emoji);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    // One unwrapped line at the top (drawText's block height starts at minus
    // the leading and adds it back before the line: at zero).
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0., 0.));
    m_height = line.ascent() + line.descent();
    m_width = line.naturalTextWidth();
    m_layout->endLayout();
    m_advance = line.horizontalAdvance();
}
