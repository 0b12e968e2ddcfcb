#include "support/LayoutCheck.h"

#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "support/PaintedText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

QString layoutCheckName(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(w); label && !label->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(label->text().left(40));
    else if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(button->text().left(40));
    return name;
}

QString layoutCheckRect(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool layoutCheckOverflowAllowed(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (p->property("layoutCheckOverflow").toBool())
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

bool layoutCheckTakesInput(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w))
        return true;
    return false;
}

bool layoutCheckInsideInput(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
        if (layoutCheckTakesInput(p))
            return true;
    }
    return false;
}

// The part of `w` that shows, in `root`'s coordinates (clipped by every
// ancestor up to the root).
QRect layoutCheckVisibleRect(const QWidget *w, const QWidget *root)
{
    if (w == root) // the root's own parents are not part of the check
        return root->rect();
    QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p == root ? QPoint(0, 0) : p->mapTo(root, QPoint(0, 0)), p->size());
        if (p == root)
            break;
    }
    return r;
}

const QAbstractScrollArea *layoutCheckScrollAreaOfViewport(const QWidget *viewport)
{
    if (!viewport)
        return nullptr;
    const auto *area = qobject_cast<const QAbstractScrollArea *>(viewport->parentWidget());
    return area && area->viewport() == viewport ? area : nullptr;
}

// Where `text` starts a new word, by ICU's word rules (with its dictionaries
// for Chinese and Japanese, which have no spaces between words).
QList<int> layoutCheckWordStarts(const QString &text)
{
    QList<int> starts;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getSimplifiedChinese(), status));
    if (U_FAILURE(status) || !words)
        return starts;
    const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    words->setText(unicode);
    for (int32_t at = words->first(); at != icu::BreakIterator::DONE; at = words->next())
        starts.append(int(at));
    return starts;
}

// A short name or title (no space, no punctuation, a few words): its
// lines may break only between words. Running text may break anywhere
// between Chinese characters, as Chinese is set.
bool layoutCheckIsShortPhrase(const QString &text)
{
    constexpr int longestPhrase = 10;
    if (text.size() > longestPhrase)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber() || c.isMark(); });
}

// A wrapped label's lines as QLabel breaks them: each line that is wider
// than the label is cut, and a short phrase broken inside a word reads
// wrongly ("默认显" / "示范围").
void layoutCheckWrappedLines(const QLabel *label, const QRect &textRect, QStringList &out)
{
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return;
    const QString text = label->text();
    QTextLayout layout(text, label->font());
    QTextOption option(label->alignment());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<int> lineStarts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textRect.width());
        if (line.naturalTextWidth() > textRect.width() + 1.0)
            out << QStringLiteral("%1: line \"%2\" needs %3 pt, has %4 (cut)")
                       .arg(layoutCheckName(label), text.mid(line.textStart(), line.textLength()))
                       .arg(line.naturalTextWidth())
                       .arg(textRect.width());
        lineStarts.append(line.textStart());
    }
    layout.endLayout();
    if (lineStarts.size() < 2 || !layoutCheckIsShortPhrase(text))
        return;
    const QList<int> wordStarts = layoutCheckWordStarts(text);
    QStringList lines;
    bool brokenWord = false;
    for (int i = 0; i < lineStarts.size(); ++i) {
        const int start = lineStarts.at(i);
        const int end = i + 1 < lineStarts.size() ? lineStarts.at(i + 1) : int(text.size());
        lines << text.mid(start, end - start);
        if (i > 0 && !wordStarts.contains(start))
            brokenWord = true;
    }
    if (brokenWord)
        out << QStringLiteral("%1: \"%2\" is broken inside a word (%3)")
                   .arg(layoutCheckName(label), text, lines.join(QStringLiteral(" / ")));
}

void layoutCheckLabel(const QLabel *label, QStringList &out)
{
    if (label->text().isEmpty() || label->property("layoutCheckOverflow").toBool())
        return;
    const QRect cr = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                    -label->margin());
    if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        if (need > label->height() + 1)
            out << QStringLiteral("%1: wrapped text needs %2 pt of height, has %3").arg(layoutCheckName(label))
                       .arg(need)
                       .arg(label->height());
        layoutCheckWrappedLines(label, cr, out);
        return;
    }
    const QSize need = label->sizeHint() - QSize(label->width() - cr.width(), label->height() - cr.height());
    if (need.width() > cr.width() + 1)
        out << QStringLiteral("%1: text needs %2 pt, has %3 (not elided)").arg(layoutCheckName(label))
                   .arg(need.width())
                   .arg(cr.width());
    else if (QFontMetrics(label->font()).height() > cr.height() + 2)
        out << QStringLiteral("%1: text is %2 pt high, has %3").arg(layoutCheckName(label))
                   .arg(QFontMetrics(label->font()).height())
                   .arg(cr.height());
}

void layoutCheckButtonText(const QAbstractButton *button, QStringList &out)
{
    if (button->text().isEmpty())
        return;
    const bool indicator = qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button);
    if (!indicator && !qobject_cast<const QPushButton *>(button) && !qobject_cast<const QToolButton *>(button))
        return;
    if (qobject_cast<const QToolButton *>(button)
        && static_cast<const QToolButton *>(button)->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    const QFontMetrics fm(button->font());
    int need = fm.horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')));
    if (indicator)
        need = button->sizeHint().width();
    else if (!button->icon().isNull())
        need += button->iconSize().width();
    if (need > button->width() + 1)
        out << QStringLiteral("%1: text needs %2 pt, has %3").arg(layoutCheckName(button)).arg(need).arg(button->width());
}

// Something that shows text or takes input, for the overlap check: where
// it shows, in the root's coordinates, and the widget that draws it.
struct LayoutCheckPiece {
    QString name;
    QRect rect;
    const QWidget *widget = nullptr;
    bool input = false;
    // A run of text as the widget painted it (the recorded picture).
    QString paintedText;
};

// The widget shows nothing: it, or a widget around it, is faded out
// completely by an opacity effect.
bool layoutCheckFadedOut(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (const auto *fade = qobject_cast<const QGraphicsOpacityEffect *>(p->graphicsEffect());
            fade && fade->isEnabled() && fade->opacity() <= 0.0)
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

// Where a painted piece's text is drawn: the ink of its one line, placed in
// the rectangle by the piece's "alignment" as QPainter::drawText places it
// (a large light font leaves much of its line box empty above the digits).
// The whole rectangle when the piece names no alignment or the text wraps.
QRectF layoutCheckPaintedTextRect(const QVariantMap &box, const QRectF &rect, const QString &text)
{
    if (box.value(QStringLiteral("wrap")).toBool() || !box.contains(QStringLiteral("alignment")))
        return rect;
    const QFontMetricsF fm(box.value(QStringLiteral("font")).value<QFont>());
    const auto alignment = Qt::Alignment(box.value(QStringLiteral("alignment")).toInt());
    const QSizeF line(fm.horizontalAdvance(text), fm.height());
    const QRectF placed = QStyle::alignedRect(Qt::LeftToRight, alignment, line.toSize(), rect.toAlignedRect());
    const QRectF ink = fm.tightBoundingRect(text).translated(placed.left(), placed.top() + fm.ascent());
    return ink & rect;
}

// Where a label's text is drawn inside it.
QRect layoutCheckLabelTextRect(const QLabel *label)
{
    const int m = label->margin();
    const QRect cr = label->contentsRect().adjusted(m, m, -m, -m);
    QSize size;
    if (label->wordWrap())
        size = QSize(cr.width(), label->heightForWidth(label->width()) - (label->height() - cr.height()));
    else
        size = label->sizeHint() - QSize(label->width() - cr.width(), label->height() - cr.height());
    return QStyle::alignedRect(label->layoutDirection(), QStyle::visualAlignment(label->layoutDirection(),
                                                                               label->alignment()),
                               size.boundedTo(cr.size()), cr);
}

// The pieces a painted view lays out itself.
void layoutCheckBoxes(QWidget *w, const QWidget *root, QStringList &out,
                      QList<std::pair<QString, QRect>> &inputs, QList<LayoutCheckPiece> &pieces)
{
    if (w->metaObject()->indexOfMethod("layoutBoxes()") < 0)
        return;
    QVariantList boxes;
    if (!QMetaObject::invokeMethod(w, "layoutBoxes", Qt::DirectConnection, Q_RETURN_ARG(QVariantList, boxes)))
        return;
    QHash<QString, QRectF> byName;
    for (const QVariant &v : std::as_const(boxes)) {
        const QVariantMap box = v.toMap();
        byName.insert(box.value(QStringLiteral("name")).toString(), box.value(QStringLiteral("rect")).toRectF());
    }
    const QRect visible = layoutCheckVisibleRect(w, root);
    const QPoint origin = w->mapTo(root, QPoint(0, 0));
    for (const QVariant &v : std::as_const(boxes)) {
        const QVariantMap box = v.toMap();
        const QString name = layoutCheckName(w) + QStringLiteral(" / ") + box.value(QStringLiteral("name")).toString();
        const QRectF rect = box.value(QStringLiteral("rect")).toRectF();
        const QString parentName = box.value(QStringLiteral("parent")).toString();
        const QRectF parent = parentName.isEmpty() ? QRectF(w->rect()) : byName.value(parentName);
        if (!rect.isEmpty() && !box.value(QStringLiteral("overflow")).toBool()
            && !parent.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
            out << QStringLiteral("%1 %2 reaches outside %3 %4")
                       .arg(name, layoutCheckRect(rect), parentName.isEmpty() ? layoutCheckName(w) : parentName,
                            layoutCheckRect(parent));
        if (box.value(QStringLiteral("input")).toBool()) {
            inputs.append({name, rect.toAlignedRect().translated(origin) & visible});
            pieces.append({name, rect.toAlignedRect().translated(origin) & visible, w, true, {}});
        }
        const QString text = box.value(QStringLiteral("text")).toString();
        if (!text.isEmpty() && !box.value(QStringLiteral("input")).toBool())
            pieces.append({name, layoutCheckPaintedTextRect(box, rect, text).toAlignedRect().translated(origin) & visible,
                           w, false, {}});
        if (!text.isEmpty() && !box.value(QStringLiteral("wrap")).toBool()) {
            const QFontMetricsF fm(box.value(QStringLiteral("font")).value<QFont>());
            if (fm.horizontalAdvance(text) > rect.width() + 1.0)
                out << QStringLiteral("%1: text \"%2\" needs %3 pt, has %4 (not elided)")
                           .arg(name, text.left(40))
                           .arg(fm.horizontalAdvance(text))
                           .arg(rect.width());
        }
    }
}

bool layoutCheckDrawsThroughEffect(const QWidget *w)
{
    return w->graphicsEffect() && w->graphicsEffect()->isEnabled();
}

// A graphics effect inside another one: the outer effect draws its content
// aside, and the inner one then needs a second painter on the same device.
// (An effect switched off draws nothing and counts for nothing.)
void layoutCheckNestedEffect(const QWidget *w, QStringList &out)
{
    if (!layoutCheckDrawsThroughEffect(w))
        return;
    for (const QWidget *up = w->parentWidget(); up; up = up->parentWidget()) {
        if (layoutCheckDrawsThroughEffect(up)) {
            out << QStringLiteral("%1 has a graphics effect inside %2, which has one too")
                       .arg(layoutCheckName(w), layoutCheckName(up));
            return;
        }
        if (up->isWindow())
            return;
    }
}

// A widget that paints a shadow beside another one (an invokable
// `QRectF shadowReach() const`) must be large enough for all of it.
void layoutCheckShadowReach(const QWidget *w, QStringList &out)
{
    if (w->metaObject()->indexOfMethod("shadowReach()") < 0)
        return;
    QRectF reach;
    if (!QMetaObject::invokeMethod(const_cast<QWidget *>(w), "shadowReach", Qt::DirectConnection,
                                   Q_RETURN_ARG(QRectF, reach))
        || reach.isEmpty())
        return;
    if (!QRectF(w->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(reach))
        out << QStringLiteral("%1 %2 cuts its shadow, which reaches %3")
                   .arg(layoutCheckName(w), layoutCheckRect(w->geometry()), layoutCheckRect(reach.toAlignedRect()));
}

void layoutCheckWalk(QWidget *w, const QWidget *root, QStringList &out, QList<std::pair<QString, QRect>> &inputs,
                     QList<LayoutCheckPiece> &pieces)
{
    layoutCheckBoxes(w, root, out, inputs, pieces);
    layoutCheckShadowReach(w, out);
    layoutCheckNestedEffect(w, out);
    if (auto *label = qobject_cast<QLabel *>(w))
        layoutCheckLabel(label, out);
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        layoutCheckButtonText(button, out);
    if (layoutCheckTakesInput(w) && w != root && !layoutCheckInsideInput(w, root)) {
        const QRect r = layoutCheckVisibleRect(w, root);
        if (!r.isEmpty())
            inputs.append({layoutCheckName(w), r});
    }
    if (w != root) {
        const auto *label = qobject_cast<const QLabel *>(w);
        if (layoutCheckTakesInput(w))
            pieces.append({layoutCheckName(w), layoutCheckVisibleRect(w, root), w, true, {}});
        else if (label && !label->text().isEmpty())
            pieces.append({layoutCheckName(w),
                           layoutCheckLabelTextRect(label).translated(w->mapTo(root, QPoint(0, 0)))
                               & layoutCheckVisibleRect(w, root),
                           w, false, {}});
    }
    const auto children = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow() || !child->isVisible())
            continue;
        if (!layoutCheckOverflowAllowed(child)) {
            if (const QAbstractScrollArea *area = layoutCheckScrollAreaOfViewport(w)) {
                // Scrolled content: below the fold is fine, sideways is
                // cut off when the area cannot scroll that way.
                if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                    && (child->geometry().left() < 0 || child->geometry().right() > w->rect().right()))
                    out << QStringLiteral("%1 %2 is wider than the scroll area %3 showing it")
                               .arg(layoutCheckName(child), layoutCheckRect(child->geometry()),
                                    layoutCheckRect(w->rect()));
            } else if (!w->rect().contains(child->geometry())) {
                out << QStringLiteral("%1 %2 reaches outside %3 %4")
                           .arg(layoutCheckName(child), layoutCheckRect(child->geometry()), layoutCheckName(w),
                                layoutCheckRect(w->rect()));
            }
        }
        layoutCheckWalk(child, root, out, inputs, pieces);
    }
}

// A text field with nothing typed in it.
bool layoutCheckIsEmptyTextField(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->text().isEmpty();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        return edit->document()->isEmpty();
    if (const auto *edit = qobject_cast<const QTextEdit *>(w))
        return edit->document()->isEmpty();
    return false;
}

// A text laid over an empty text field that lets clicks through to it: the
// field's placeholder, drawn where the typed text will be.
bool layoutCheckIsPlaceholder(const LayoutCheckPiece &text, const LayoutCheckPiece &control)
{
    return !text.input && control.input && text.widget->testAttribute(Qt::WA_TransparentForMouseEvents)
           && layoutCheckIsEmptyTextField(control.widget);
}

bool layoutCheckIsAncestor(const QWidget *up, const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p == up)
            return true;
    return false;
}

// One text a widget paints twice at nearly one place (a shadow, a glow, a
// faint copy under the text) reads as one.
bool layoutCheckDrawnTwice(const LayoutCheckPiece &a, const LayoutCheckPiece &b)
{
    if (a.widget != b.widget || a.paintedText.isEmpty() || a.paintedText != b.paintedText)
        return false;
    const QPoint shift = a.rect.topLeft() - b.rect.topLeft();
    return std::abs(shift.x()) <= 3 && std::abs(shift.y()) <= 3;
}

bool layoutCheckInTree(const QWidget *w, const QWidget *root)
{
    return w == root || layoutCheckIsAncestor(root, w);
}

// A painted run whose place the check judges: drawn by a widget of the tree
// that declares no boxes (its boxes say more), that is no label (a label's
// text is checked as the label lays it out) and that no control holds (a
// control's text lies inside it by design). A run that something drawn
// later covers (a sheet, a dimming layer) is hidden by design.
bool layoutCheckJudgesRunPlace(const QWidget *w, const QWidget *root)
{
    return !qobject_cast<const QLabel *>(w) && w->metaObject()->indexOfMethod("layoutBoxes()") < 0
           && !layoutCheckTakesInput(w) && !layoutCheckInsideInput(w, root);
}

// The widget of a painted run, when it belongs to the checked tree and shows.
const QWidget *layoutCheckShownPainter(const PaintedTextRun &run, const QWidget *root)
{
    const QWidget *w = run.widget.data();
    // Another widget drawn into the picture of one of the tree is its.
    if (w && !layoutCheckInTree(w, root))
        w = run.host.data();
    if (!w || !layoutCheckInTree(w, root) || !w->isVisible() || layoutCheckFadedOut(w))
        return nullptr;
    return w;
}

QString layoutCheckRunName(const PaintedTextRun &run, const QWidget *w)
{
    return QStringLiteral("%1 text \"%2\"").arg(layoutCheckName(w), run.text.left(40));
}

// The text runs widgets paint without declaring boxes: pieces for the
// overlap check, and a run cut by the painter's clip or by its widget's
// edge (a scrolled view's rows pass below its edge by design, and a
// highlight revealed part by part over its own text is clipped by design).
// The same text drawn by the widget again at nearly the same place (a
// highlight revealed over it part by part, a shadow).
bool layoutCheckHasTwin(const QList<PaintedTextRun> &runs, qsizetype index)
{
    const PaintedTextRun &run = runs.at(index);
    for (qsizetype other = 0; other < runs.size(); ++other) {
        const PaintedTextRun &twin = runs.at(other);
        const QPointF shift = twin.ink.topLeft() - run.ink.topLeft();
        if (other != index && twin.widget == run.widget && twin.text == run.text && std::abs(shift.x()) <= 3
            && std::abs(shift.y()) <= 3)
            return true;
    }
    return false;
}

void layoutCheckPaintedRuns(const PaintedPicture &picture, const QWidget *root, QStringList &out,
                            QList<LayoutCheckPiece> &pieces)
{
    for (qsizetype i = 0; i < picture.runs.size(); ++i) {
        const PaintedTextRun &run = picture.runs.at(i);
        const QWidget *w = layoutCheckShownPainter(run, root);
        if (!w || run.covered || !layoutCheckJudgesRunPlace(w, root))
            continue;
        const QString name = layoutCheckRunName(run, w);
        QRectF bounds(w == root ? QPointF(0, 0) : QPointF(w->mapTo(root, QPoint(0, 0))), QSizeF(w->size()));
        if (!run.clip.isNull())
            bounds &= run.clip;
        if (!layoutCheckOverflowAllowed(w) && !layoutCheckScrollAreaOfViewport(w)
            && !bounds.adjusted(-1, -1, 1, 1).contains(run.ink) && !layoutCheckHasTwin(picture.runs, i))
            out << QStringLiteral("%1 %2 is cut by %3 %4")
                       .arg(name, layoutCheckRect(run.ink.toRect()),
                            run.clip.isNull() ? QStringLiteral("the widget's edge") : QStringLiteral("its clip"),
                            layoutCheckRect(bounds.toRect()));
        if (!w->property("layoutCheckFloatingText").toBool())
            pieces.append({name, run.ink.toRect() & bounds.toAlignedRect() & layoutCheckVisibleRect(w, root), w, false,
                           run.text});
    }
}

// A text field's own text or placeholder (a placeholder may be faint).
bool layoutCheckIsFieldText(const QWidget *w)
{
    return layoutCheckIsEmptyTextField(w) || (w->parentWidget() && layoutCheckIsEmptyTextField(w->parentWidget()));
}

// A run of no letter and no digit (a separator dot, a dash) decorates.
bool layoutCheckIsDecoration(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The same text drawn again at nearly the same place later (the text over
// its shadow or glow): only the one on top is read.
bool layoutCheckDrawnAgainOnTop(const QList<PaintedTextRun> &runs, qsizetype index)
{
    const PaintedTextRun &run = runs.at(index);
    for (qsizetype later = index + 1; later < runs.size(); ++later) {
        const PaintedTextRun &other = runs.at(later);
        const QPointF shift = other.ink.topLeft() - run.ink.topLeft();
        if (other.widget == run.widget && other.text == run.text && std::abs(shift.x()) <= 3 && std::abs(shift.y()) <= 3)
            return true;
    }
    return false;
}

// A run its widget declares under `property`: true for all it paints, or a
// list of the texts and pen colours so declared.
bool layoutCheckDeclares(const PaintedTextRun &run, const QWidget *w, const char *property)
{
    const QVariant declared = w->property(property);
    if (!declared.isValid())
        return false;
    if (declared.typeId() == QMetaType::Bool)
        return declared.toBool();
    const QVariantList entries = declared.toList();
    return std::any_of(entries.cbegin(), entries.cend(), [&run](const QVariant &entry) {
        if (entry.typeId() == QMetaType::QColor) {
            const QColor color = entry.value<QColor>();
            return std::abs(color.red() - run.color.red()) <= 1 && std::abs(color.green() - run.color.green()) <= 1
                   && std::abs(color.blue() - run.color.blue()) <= 1 && std::abs(color.alpha() - run.color.alpha()) <= 1;
        }
        return entry.toString() == run.text;
    });
}

// Text too faint to read against what lies behind it: below 3:1 (WCAG's
// contrast of large text and of controls), or below 2:1 for text its widget
// declares drawn in a quiet colour of its design ("quietText"), the least
// any designed text has (white at 0.25 on the island's black). A disabled
// control's text, a placeholder, text its widget declares inactive and a
// floating drag image may be faint.
void layoutCheckContrast(const PaintedPicture &picture, const QWidget *root, QStringList &out)
{
    constexpr double leastContrast = 3.0;
    constexpr double leastQuietContrast = 2.0;
    // The ground is read from 8-bit pixels and the text's alpha blended
    // over it: a ratio this close to the least is the least.
    constexpr double measuringMargin = 0.02;
    for (qsizetype i = 0; i < picture.runs.size(); ++i) {
        const PaintedTextRun &run = picture.runs.at(i);
        const QWidget *w = layoutCheckShownPainter(run, root);
        if (!w || run.covered || !w->isEnabled() || layoutCheckIsFieldText(w) || layoutCheckIsDecoration(run.text)
            || layoutCheckDrawnAgainOnTop(picture.runs, i) || layoutCheckDeclares(run, w, "inactiveText")
            || w->property("layoutCheckFloatingText").toBool())
            continue;
        QRect area = layoutCheckVisibleRect(w, root);
        if (!run.clip.isNull())
            area &= run.clip.toAlignedRect();
        const QColor ground = PaintedText::groundBehind(run, area);
        if (!ground.isValid())
            continue;
        const QColor text = PaintedText::shownOver(run.color, ground);
        const double ratio = PaintedText::contrastRatio(text, ground);
        const double least = layoutCheckDeclares(run, w, "quietText") ? leastQuietContrast : leastContrast;
        if (ratio + measuringMargin < least)
            out << QStringLiteral("%1 %2 has a contrast of %3:1 against its ground (%4 on %5), less than %6:1")
                       .arg(layoutCheckRunName(run, w), layoutCheckRect(run.ink.toRect()))
                       .arg(ratio, 0, 'f', 2)
                       .arg(text.name(), ground.name())
                       .arg(least);
    }
}

// The widget that floats above what it covers and holds `w` (itself, a
// parent or a window of its own inside the tree), or null.
const QWidget *layoutCheckFloatingHolder(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w; p && p != root; p = p->parentWidget())
        if (p->isWindow() || p->property("layoutCheckFloating").toBool())
            return p;
    return nullptr;
}

// A popover, or a window of its own, over the view it opens above: its
// pieces are checked against one another, not against what it covers.
bool layoutCheckFloatsOver(const QWidget *a, const QWidget *b, const QWidget *root)
{
    return layoutCheckFloatingHolder(a, root) != layoutCheckFloatingHolder(b, root);
}

// Texts drawn over texts or controls, and controls over texts. Not an
// overlap, by design: a widget inside another one (a badge on a button, a
// caption inside a card it belongs to), two pieces one painter lays out
// of which one takes input (the painter draws them in its chosen order),
// a widget faded out completely, the placeholder of an empty text field,
// and a popover over what it covers. Two controls are checked above.
void layoutCheckTextOverlaps(const QList<LayoutCheckPiece> &pieces, const QWidget *root, QStringList &out)
{
    for (int i = 0; i < pieces.size(); ++i) {
        const LayoutCheckPiece &a = pieces[i];
        if (a.rect.isEmpty() || layoutCheckFadedOut(a.widget))
            continue;
        for (int j = i + 1; j < pieces.size(); ++j) {
            const LayoutCheckPiece &b = pieces[j];
            if ((a.input && b.input) || b.rect.isEmpty())
                continue;
            const QRect overlap = a.rect & b.rect;
            // Line boxes that only touch (a pixel of leading) are no overlap.
            if (overlap.width() <= 1 || overlap.height() <= 1)
                continue;
            if (a.widget == b.widget ? (a.input || b.input)
                                     : (layoutCheckIsAncestor(a.widget, b.widget)
                                        || layoutCheckIsAncestor(b.widget, a.widget)))
                continue;
            if (layoutCheckFadedOut(b.widget) || layoutCheckIsPlaceholder(a, b) || layoutCheckIsPlaceholder(b, a)
                || layoutCheckDrawnTwice(a, b) || layoutCheckFloatsOver(a.widget, b.widget, root))
                continue;
            out << QStringLiteral("%1 %2 is drawn over %3 %4 (%5)")
                       .arg(b.name, layoutCheckRect(b.rect), a.name, layoutCheckRect(a.rect),
                            b.input || a.input ? QStringLiteral("a text and a control overlap")
                                               : QStringLiteral("two texts overlap"));
        }
    }
}

// A widget whose window is not shown lays nothing out and its children
// count as hidden, so a check of it would find nothing: the window is shown
// for the check, without reaching the screen, and hidden again.
class LayoutCheckShown
{
public:
    explicit LayoutCheckShown(QWidget *root) : m_window(root->window())
    {
        if (m_window->isVisible())
            return;
        m_shown = true;
        m_wasOffScreen = m_window->testAttribute(Qt::WA_DontShowOnScreen);
        m_window->setAttribute(Qt::WA_DontShowOnScreen, true);
        m_window->show();
    }
    ~LayoutCheckShown()
    {
        if (!m_shown)
            return;
        m_window->hide();
        m_window->setAttribute(Qt::WA_DontShowOnScreen, m_wasOffScreen);
    }
    LayoutCheckShown(const LayoutCheckShown &) = delete;
    LayoutCheckShown &operator=(const LayoutCheckShown &) = delete;

private:
    QWidget *m_window;
    bool m_shown = false;
    bool m_wasOffScreen = false;
};

void layoutCheckSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The tree drawn in the other colour scheme while one exists: the root's
// own environment forces it, and holds what it held before afterwards.
class LayoutCheckOtherScheme
{
public:
    explicit LayoutCheckOtherScheme(QWidget *root) : m_root(root)
    {
        KitEnvironment &environment = KitEnvironment::of(root);
        m_held = environment.contains(KitEnvironment::colorSchemeKey);
        m_value = environment.ownValue(KitEnvironment::colorSchemeKey);
        m_dark = !KitStyle::of(root).isDark();
        environment.setColorScheme(m_dark ? ColorScheme::dark : ColorScheme::light);
        layoutCheckSettle();
    }
    ~LayoutCheckOtherScheme()
    {
        if (!m_root)
            return;
        KitEnvironment &environment = KitEnvironment::of(m_root);
        if (m_held)
            environment.setValue(KitEnvironment::colorSchemeKey, m_value);
        else
            environment.clearValue(KitEnvironment::colorSchemeKey);
        layoutCheckSettle();
    }
    LayoutCheckOtherScheme(const LayoutCheckOtherScheme &) = delete;
    LayoutCheckOtherScheme &operator=(const LayoutCheckOtherScheme &) = delete;

    QString name() const { return m_dark ? QStringLiteral("in the dark scheme ") : QStringLiteral("in the light scheme "); }

private:
    QPointer<QWidget> m_root;
    bool m_held = false;
    QVariant m_value;
    bool m_dark = false;
};

// The problems at each size (the current one when none is given), each
// also painted at device pixel ratio 2 so painter warnings show (the check
// paints at ratio 1); the root gets its size back afterwards.
QStringList layoutCheckAtSizes(QWidget *root, const QList<QSize> &sizes, const QString &prefix)
{
    QStringList out;
    if (sizes.isEmpty()) {
        for (const QString &problem : LayoutCheck::problems(root))
            out << prefix + problem;
        return out;
    }
    const QSize original = root->size();
    for (const QSize &size : sizes) {
        root->resize(size);
        layoutCheckSettle();
        constexpr qreal ratio = 2.0;
        QImage image(root->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        root->render(&image);
        const QString at = prefix + QStringLiteral("at %1×%2: ").arg(size.width()).arg(size.height());
        for (const QString &problem : LayoutCheck::problems(root))
            out << at + problem;
    }
    root->resize(original);
    layoutCheckSettle();
    return out;
}

} // namespace

QStringList LayoutCheck::problems(QWidget *root)
{
    QStringList out;
    if (!root)
        return {QStringLiteral("no widget")};
    const LayoutCheckShown shown(root);
    layoutCheckSettle();
    if (!root->isVisible())
        return {layoutCheckName(root) + QStringLiteral(" is hidden: nothing of it shows to be checked")};
    QList<std::pair<QString, QRect>> inputs;
    QList<LayoutCheckPiece> pieces;
    layoutCheckWalk(root, root, out, inputs, pieces);
    const PaintedPicture picture = PaintedText::record(root);
    layoutCheckPaintedRuns(picture, root, out, pieces);
    layoutCheckTextOverlaps(pieces, root, out);
    layoutCheckContrast(picture, root, out);
    for (int i = 0; i < inputs.size(); ++i) {
        for (int j = i + 1; j < inputs.size(); ++j) {
            const QRect overlap = inputs[i].second & inputs[j].second;
            if (!overlap.isEmpty())
                out << QStringLiteral("%1 %2 overlaps %3 %4")
                           .arg(inputs[i].first, layoutCheckRect(inputs[i].second), inputs[j].first,
                                layoutCheckRect(inputs[j].second));
        }
    }
    out << takePainterWarnings();
    return out;
}

QStringList LayoutCheck::problemsAtSizes(QWidget *root, const QList<QSize> &sizes, Schemes schemes)
{
    if (!root)
        return {QStringLiteral("no widget")};
    const LayoutCheckShown shown(root);
    QStringList out = layoutCheckAtSizes(root, sizes, {});
    if (schemes == Schemes::asShown)
        return out;
    const LayoutCheckOtherScheme other(root);
    out << layoutCheckAtSizes(root, sizes, other.name());
    return out;
}

::testing::AssertionResult LayoutCheck::clean(QWidget *root, const QList<QSize> &sizes, Schemes schemes)
{
    const QStringList found = problemsAtSizes(root, sizes, schemes);
    if (found.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "layout problems in " << (root ? layoutCheckName(root).toStdString() : "")
                                         << ":\n  " << found.join(QStringLiteral("\n  ")).toStdString();
}

QList<int> LayoutCheck::wordStarts(const QString &text) { return layoutCheckWordStarts(text); }
