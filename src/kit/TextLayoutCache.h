#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QRectF;

// Draws one line of text exactly as `QPainter::drawText(rect, flags, text)`
// draws it, keeping the text's layout (itemizing, shaping, line breaking)
// between frames: for views that repaint many unchanging labels every frame
// (a scrolling grid of names). Only the glyphs are drawn each time.
//
// Emoji sequences are drawn in the colour emoji face (see EmojiText), which
// drawText does not do.
//
// The layout is made again when the text, the painter's font, its device's
// resolution or the layout direction change; the rectangle may move and
// change size freely. What this does not lay out itself it hands to
// drawText: several lines, wrapping, justification, tab expansion,
// mnemonics, length variants, right alignment of right-to-left text and
// underlined, overlined or struck-out fonts.
class TextLayoutCache {
public:
    TextLayoutCache();
    ~TextLayoutCache();
    TextLayoutCache(TextLayoutCache &&) noexcept;
    TextLayoutCache &operator=(TextLayoutCache &&) noexcept;

    void draw(QPainter &p, const QRectF &rect, int flags, const QString &text);
    // Draws once, as draw() does: for texts drawn with drawText that may
    // hold emoji (a copied text), without keeping a layout. A text with no
    // emoji goes to drawText as it is.
    static void drawText(QPainter &p, const QRectF &rect, int flags, const QString &text);
    // Forgets the layout (it is made again on the next draw).
    void clear();
    // How many times a layout was made (for tests).
    int layoutCount() const { return m_layouts; }

private:
    void layOut(const QString &text, int flags, const QFont &font, int dpi, Qt::LayoutDirection direction);

    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    int m_flags = 0;
    QFont m_font;
    int m_dpi = 0;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    double m_width = 0;   // the widest line's natural width
    double m_height = 0;  // the lines' height
    double m_advance = 0; // the line's advance
    int m_layouts = 0;
};
