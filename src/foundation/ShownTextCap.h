#pragma once

#include <QString>
#include <QTextBoundaryFinder>

// Outside texts (a track's title, artist and album, a lyric line) are cut to
// this many UTF-16 units where they enter: far more than any view shows on
// one or two lines, little enough that measuring, eliding and normalising
// them stays cheap. Header-only: the media adapter, which links Qt alone,
// uses it too.
namespace ShownTextCap {

constexpr qsizetype maximumLength = 1024;

// `text` when it fits, else its start cut at the last grapheme boundary at or
// before `maximum` units (a surrogate pair or a combining sequence is never
// split). Only the start of a long text is looked at.
inline QString capped(const QString &text, qsizetype maximum = maximumLength)
{
    if (text.size() <= maximum)
        return text;
    if (maximum <= 0)
        return QString();
    // Boundaries up to `maximum` depend only on the text around them: a
    // little past the cut is enough context.
    const QString head = text.left(maximum + 32);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(int(maximum));
    qsizetype cut = finder.isAtBoundary() ? maximum : finder.toPreviousBoundary();
    if (cut <= 0) // one giant cluster: cut at a code point instead
        cut = text.at(maximum - 1).isHighSurrogate() ? maximum - 1 : maximum;
    return text.left(cut);
}

} // namespace ShownTextCap
