#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// How the card lays out a failure notice ("“名称”执行失败。" and why): in
// two lines at most, `width` wide.
//
// Lines break between words (ICU's word rules, with its dictionary for
// Chinese, which has no spaces), where the line rules allow it (never
// before "。" or after an opening quote), and never inside the notice's own
// words ("执行失败"); only a word wider than a whole line breaks inside.
// Line breaks in the text start new lines.
//
// A notice that needs more than two lines first shortens the last name it
// quotes after "执行失败。" (what is missing: a program, a shortcut): a
// path loses its middle folders ("/opt/…/editor", then "…/editor"), and a
// name that is still too long keeps its start and ends in "…", with its
// closing quote and what follows kept. When that is not enough (a shell's
// error lines), the first line keeps the beginning (which shortcut failed)
// and the second goes on from there, shortened at its end ("…"): an error
// is read from its start; should "执行失败" then fall between the two (a
// long name met a long error), the name is shortened in its middle so that
// the first line ends in "执行失败。", and the second holds the error's
// start.
namespace ShortcutNoticeLayout {
QStringList lines(const QString &message, const QFont &font, double width);
// Plain text (never rich text) with each line break as a line separator.
QString withLineSeparators(const QString &source);
} // namespace ShortcutNoticeLayout
