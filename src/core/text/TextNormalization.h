#pragma once

#include <QList>
#include <QString>

// Light normal form of a track or lyric text, shared by now playing, the
// lyrics and the island views: every run of white space (ICU's "\s", so
// Unicode space separators such as U+3000 too) becomes one space; "(", ")",
// "：", "（" and "）" become "-"; then the text is lower-cased with the
// locale-independent Unicode default mapping. Nothing is trimmed.
QString normalized(const QString &text);

// Unicode default (root locale) lower-casing; may change the length.
QString lowercasedRoot(const QString &text);

// Number of user-perceived characters (extended grapheme clusters).
int graphemeCount(const QString &text);

// Where `text` may break, every boundary in increasing order (0 and its
// length included), by ICU's rules for simplified Chinese (with its
// dictionary, as Chinese has no spaces between words): `wordBoundaries`
// between two words, `lineBreakBoundaries` wherever a line may end.
QList<int> wordBoundaries(const QString &text);
QList<int> lineBreakBoundaries(const QString &text);
