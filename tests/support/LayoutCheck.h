#pragma once

#include <QList>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

// A check of how a shown widget tree is laid out, for every screenshot and
// view test of a page, sheet, card, popup or panel. It reports:
//  - a visible child reaching outside its parent's rectangle (content in a
//    scroll area may extend below its viewport, but never sideways when the
//    area has no horizontal scroll bar);
//  - controls that take input overlapping one another;
//  - a text (a label's, or a painted piece's) drawn over another text or
//    over a control, except where that is the design: a widget inside the
//    other one (a badge on a button, a label inside a card), a text and a
//    control that one painter lays out together, a widget faded out
//    completely by an opacity effect, a placeholder (a text that lets
//    clicks through) over an empty text field;
//  - a label whose text does not fit (a label that elides on purpose shows
//    text that fits, so it passes); a wrapped label with a line wider than
//    itself (cut), or a short name or title (at most ten letters, no space
//    or punctuation) wrapped inside a word (ICU's word rules, which know
//    Chinese words: "默认显" / "示范围" fails, "默认显示" / "范围" passes);
//  - a widget with a graphics effect inside another widget with one (Qt
//    draws the inner one through a second painter that cannot begin, and
//    content goes missing);
//  - a text run a widget paints (recorded from its painting, for widgets
//    that declare no boxes) drawn over another text or a control, as
//    above, or cut by the painter's clip or by the widget's edge;
//  - a text run of too little contrast against what lies behind it in the
//    picture (below 3:1 by WCAG's relative luminance, below 2:1 for text
//    declared quiet, see below; a disabled control's text, a placeholder
//    and text declared inactive may be faint);
//  - any Qt painter warning logged since the last check.
// Beyond the check, every Qt warning a window, widget or painter logs (not
// only painter warnings) fails the test that was running.
// Widgets that draw their pieces themselves take part by offering an
// invokable `QVariantList layoutBoxes() const`: one QVariantMap per piece with
// "name" (QString), "rect" (QRectF in the widget's coordinates), optional
// "parent" (the name of the enclosing box; the widget when absent), "input"
// (bool: the piece takes clicks), "text" with "font" (QFont; the text drawn
// on one line in the rectangle), "wrap" (bool: the text may wrap),
// "alignment" (int, Qt::Alignment: where the line sits in the rectangle, so
// only the ink of the text counts for overlaps; without it, the whole
// rectangle does) and "overflow" (bool: the piece passes its parent on
// purpose).
// A widget whose window is not shown is shown for the check (never on
// screen) and hidden again; a hidden widget in a shown window fails it.
// A widget whose children slide outside it on purpose (a pager in motion, a
// marquee) sets the dynamic property "layoutCheckOverflow" to true. A test
// that shows a widget painting a floating piece over its own texts (a drag
// image under the pointer) sets "layoutCheckFloatingText" on it for that
// picture: its painted runs then take no part in the overlap check, nor in
// the contrast check (a drag image is drawn translucent by design).
// A widget that floats above the view it opens over (a popover) sets
// "layoutCheckFloating" to true: it and its children are checked against
// one another, not against what they cover; a window of its own inside the
// tree is treated so without the property.
// A widget that paints text dimmed on purpose to say it is inactive,
// unavailable or a placeholder (a slot nothing fills, a finished to-do, a
// day of another month, an empty list's note) declares it where it decides
// to dim it, with the dynamic property "inactiveText": true when every text
// it paints is so, or a QVariantList of the inactive texts (QString) and of
// the pen colours (QColor) it draws inactive texts in, when it paints both
// kinds. Such text is left out of the contrast check only.
// A widget that paints text in a quiet colour its design gives, on purpose
// under 3:1 (a status tone on its own tint, a selected accent label on the
// accent's wash, the other days of the island's date strip), declares it
// where it chooses that colour with "quietText", in the same two forms.
// Such text must still reach 2:1, the least any designed text has: a slip
// (the other scheme's colour, text on a ground it was not made for) fails.
namespace LayoutCheck {
// The problems of `root` at its current size, one line each.
QStringList problems(QWidget *root);
// The problems at each of `sizes` (the default size, the narrowest size
// allowed…), each also painted at device pixel ratios 1 and 2 so painter
// warnings show; the widget gets its size back afterwards. An empty list
// checks the current size only. Each size is checked in the tree's colour
// scheme and then in the other one (the root's environment forces it for
// the check), so every screenshot is checked light and dark.
// A test that draws the tree in each scheme itself checks each as shown.
enum class Schemes { both, asShown };
QStringList problemsAtSizes(QWidget *root, const QList<QSize> &sizes, Schemes schemes = Schemes::both);

// For EXPECT_TRUE(LayoutCheck::clean(widget)).
::testing::AssertionResult clean(QWidget *root, const QList<QSize> &sizes = {}, Schemes schemes = Schemes::both);

// The painter warnings Qt logged since the last call (or the last check),
// which are then forgotten.
QStringList takePainterWarnings();

// While one exists, Qt warnings are only collected for the check and do
// not fail the running test by themselves (the check's own tests, and tests
// that provoke a warning on purpose).
class ExpectPainterWarnings
{
public:
    ExpectPainterWarnings();
    ~ExpectPainterWarnings();
    ExpectPainterWarnings(const ExpectPainterWarnings &) = delete;
    ExpectPainterWarnings &operator=(const ExpectPainterWarnings &) = delete;
};

// Installs the message handler that collects Qt warnings for the whole
// test program and fails the running test on each one (test_main calls it).
void installMessageHandler();

// Where `text` starts a new word, by the ICU word rules the check uses
// (with its dictionary for Chinese, which has no spaces between words).
QList<int> wordStarts(const QString &text);
} // namespace LayoutCheck
