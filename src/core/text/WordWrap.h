#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Lines of a text wrapped to a width, broken between words (ICU's word rules
// with its dictionary for Chinese, which has no spaces: "恢复" stays whole)
// where the line rules allow it (never before "。"); a word wider than a
// whole line breaks where the line rules allow, else after any character.
// Line breaks in the text start new lines. `advance` measures a piece of
// text in the unit of `width`. Each line keeps its text as it stands (spaces
// at a line's end are dropped).
namespace WordWrap {
QStringList lines(const QString &text, const std::function<double(const QString &)> &advance, double width);
} // namespace WordWrap
