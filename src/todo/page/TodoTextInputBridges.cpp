/*
 * Two application-wide event filters and a multi-line editor keep focus, arrow keys and bound text
 * in step with the user's input. Each filter narrows the application's events to its own window
 * and does nothing once that window is gone. In the editor, edits flow out through boundTextEdited
 * and outside writes come in through setBoundText; both paths record the value in m_bound, so an
 * unchanged text is not reported again. A running composition holds both directions back until
 * inputMethodEvent sees it end, though leaving the field also reports the text.
 */
#include "todo/page/TodoTextInputBridges.h"

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/ThinScrollBar.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

// ---- outside click ----------------------------------------------------------------------

OutsideClickFocusDismissal::OutsideClickFocusDismissal(QWidget *window) : QObject(window), m_window(window)
{
    // Installed on the application because a filter on the window alone would see only the
    // window's own events, not the presses its child widgets receive.
    qApp->installEventFilter(this);
}

OutsideClickFocusDismissal::~OutsideClickFocusDismissal()
{
    qApp->removeEventFilter(this);
}

bool OutsideClickFocusDismissal::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !m_window)
        return false;
    // Qt also delivers the press to the QWindow behind the widgets; the cast drops that delivery.
    auto *target = qobject_cast<QWidget *>(watched);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!target || mouse->button() != Qt::LeftButton || target->window() != m_window->window())
        return false;
    auto *field = qobject_cast<QLineEdit *>(m_window->window()->focusWidget());
    if (!field)
        return false;
    // The press is seen once per widget it travels through; only its first
    // receiver decides.
    const QPoint inField = field->mapFromGlobal(mouse->globalPosition().toPoint());
    if (field->rect().contains(inField))
        return false;
    // Either widget can be deleted before the timer fires, hence the guarded pointers, and passing
    // this as context cancels the call if the filter itself goes. When one press is seen twice,
    // two calls are queued and the second finds the focus already cleared.
    QPointer<QWidget> window = m_window->window();
    QPointer<QLineEdit> editing = field;
    QTimer::singleShot(0, this, [window, editing] {
        if (!window || !editing)
            return;
        if (window->focusWidget() != editing)
            return; // the press moved the editing elsewhere
        editing->clearFocus();
    });
    return false;
}

// ---- arrow keys --------------------------------------------------------------------------

NumericArrowKeyFilter::NumericArrowKeyFilter(QWidget *window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

NumericArrowKeyFilter::~NumericArrowKeyFilter()
{
    qApp->removeEventFilter(this);
}

bool NumericArrowKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) || !m_active || !m_onStep
        || !m_window)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != m_window->window())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Shift and the keypad modifier are not in the mask, so arrows carrying either still step.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    int step = 0;
    if (key->key() == Qt::Key_Up)
        step = 1;
    else if (key->key() == Qt::Key_Down)
        step = -1;
    else
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no shortcut takes it; the press itself steps.
        event->accept();
        return false;
    }
    // A key press travels to the focus widget once; only that delivery steps.
    if (target != QApplication::focusWidget())
        return false;
    return m_onStep(step);
}

// ---- notes editor ------------------------------------------------------------------------

TodoNotesEditor::TodoNotesEditor(const QString &placeholder, QWidget *parent)
    : QPlainTextEdit(parent), m_placeholder(placeholder)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Beside the text, which runs up to the edit's edge.
    ThinScrollBar::install(this, ThinScrollBar::Tone::scheme, ThinScrollBar::Placement::beside);
    setTabChangesFocus(true);
    setFont(AppFonts::font(13, QFont::Normal));
    // With no margin, typed text and the placeholder box both start at the viewport's top-left
    // corner.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    setMinimumHeight(52);
    connect(this, &QPlainTextEdit::textChanged, this, &TodoNotesEditor::onTextChanged);
}

void TodoNotesEditor::setPlaceholder(const QString &placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    viewport()->update();
}

bool TodoNotesEditor::showsPlaceholder() const
{
    // toPlainText() leaves out uncommitted composition text, so the preedit is checked separately;
    // otherwise the placeholder would be drawn through it.
    return toPlainText().isEmpty() && m_preedit.isEmpty() && !m_placeholder.isEmpty();
}

void TodoNotesEditor::setBoundText(const QString &text)
{
    m_bound = text;
    if (isComposing()) {
        m_pendingBound = text;
        return;
    }
    // An older write still waiting is dropped here, so it cannot overwrite this newer one later.
    m_pendingBound.reset();
    // setPlainText moves the cursor to the start and clears the undo history, so a value echoed
    // back after an edit must not reach it.
    if (toPlainText() == text)
        return;
    // setPlainText fires textChanged before it returns; the flag limits onTextChanged to a
    // repaint, so an outside write is not reported as an edit.
    m_updatingFromBinding = true;
    setPlainText(text);
    m_updatingFromBinding = false;
    viewport()->update();
}

void TodoNotesEditor::applyPendingBoundText()
{
    if (m_pendingBound && !isComposing()) {
        const QString text = *std::exchange(m_pendingBound, std::nullopt);
        setBoundText(text);
    }
}

void TodoNotesEditor::onTextChanged()
{
    viewport()->update();
    if (m_updatingFromBinding || isComposing())
        return;
    const QString text = toPlainText();
    if (text != m_bound) {
        m_bound = text;
        emit boundTextEdited(text);
    }
}

void TodoNotesEditor::inputMethodEvent(QInputMethodEvent *event)
{
    // Stored before the base call, which inserts committed text and fires textChanged at once:
    // onTextChanged must already know whether the composition is over.
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
    viewport()->update();
    if (!isComposing()) {
        // Committed or cancelled: the value follows the editor, then any
        // outside write that waited.
        onTextChanged();
        // If "b" was written from outside while the user composed and committed "ac", "ac" is
        // reported first and the editor then shows "b", unless a handler called setBoundText
        // meanwhile and so cleared the waiting text.
        applyPendingBoundText();
    }
}

void TodoNotesEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Editing ended: the value follows whatever the editor holds.
    const QString text = toPlainText();
    // There is no isComposing() check here, unlike in onTextChanged, so text held back by an open
    // composition is still reported when the focus leaves.
    if (text != m_bound && !m_updatingFromBinding) {
        m_bound = text;
        emit boundTextEdited(text);
    }
}

void TodoNotesEditor::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!showsPlaceholder())
        return;
    // A scroll area draws its content on the viewport, so the painter must be opened there and not
    // on the editor itself.
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(AppColor::textTertiary().resolve(this));
    const QRectF box = QRectF(viewport()->rect()).adjusted(document()->documentMargin(), document()->documentMargin(), 0, 0);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
}
