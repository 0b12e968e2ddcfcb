#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

// Emoji drawn in the colour emoji font. Qt picks a font for each character
// by the first family that has it, so a character the text face also has
// (☀ U+2600 with its colour selector U+FE0F, the smileys of DejaVu Sans)
// comes out as that face's outline, and a sequence joined by U+200D
// (👨‍👩‍👧) breaks apart where its parts come from different faces. Here each
// emoji sequence is laid out in a font whose families start with the colour
// emoji face (when one is installed): a character that has emoji
// presentation by default, or any followed by U+FE0F or the keycap mark,
// with its modifiers, tags and joined parts. A character asking for text
// presentation (U+FE0E) keeps the text face.
namespace EmojiText {

// The installed colour emoji family ("Noto Color Emoji"), or empty.
QString colourFamily();

// Whether `text` holds an emoji sequence (a quick scan).
bool contains(QStringView text);

// The ranges of `text` to lay out in the emoji font, as formats over
// `font`; empty when there are none or no colour emoji face is installed.
QList<QTextLayout::FormatRange> formats(QStringView text, const QFont &font);

} // namespace EmojiText
