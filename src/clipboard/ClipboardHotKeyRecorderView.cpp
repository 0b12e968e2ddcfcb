/*
 * Draws the hot-key control and feeds it keyboard input. Clicks go to the ClipboardHotKeyRecorder,
 * whose changed signal leads to refresh, which copies its state into the buttons and the hint; the
 * widgets hold no state of their own that decides anything. Its recordingChanged signal takes or
 * gives back the keyboard and sets up the watchers that end recording on a focus loss. While
 * recording, keyPressEvent turns each native key into a stored key position and passes it to
 * handleKeyPress.
 */
#include "clipboard/ClipboardHotKeyRecorderView.h"

#include <QGuiApplication>
#include <QWindow>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "clipboard/ClipboardHotKeyRecorder.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/Painting.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "platform/KeyboardKeyNames.h"

namespace {

// Lets keyPressEvent skip keys that only lead up to a combination; passed on, pressing Super
// before V would already raise the invalid-combination hint.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

ClipboardHotKeyRecorderButton::ClipboardHotKeyRecorderButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    HandCursor::install(this);
}

void ClipboardHotKeyRecorderButton::setState(bool recording, const QString &displayString)
{
    if (recording == m_recording && displayString == m_display)
        return;
    m_recording = recording;
    m_display = displayString;
    setAccessibleName(recording ? QStringLiteral("请按下快捷键…") : displayString);
    // The preferred width follows the text, so the layout has to ask for sizeHint again as well as
    // repaint.
    updateGeometry();
    update();
}

// The fonts and the 6 + 6 for dot and gap must match paintEvent, or the text no longer fits. The
// width adds 24 for padding, is at least 96 and is rounded up: text 50.3 wide gives 74.3, so 96;
// text 80.2 wide gives 104.2, so 105.
QSize ClipboardHotKeyRecorderButton::sizeHint() const
{
    double content = 0;
    if (m_recording)
        content = 6 + 6 + QFontMetricsF(AppFonts::font(12, QFont::Medium)).horizontalAdvance(QStringLiteral("请按下快捷键…"));
    else
        content = QFontMetricsF(AppFonts::font(12.5, QFont::DemiBold, FontDesign::rounded)).horizontalAdvance(m_display);
    return QSize(int(std::ceil(std::max(96.0, content + 24))), 28);
}

void ClipboardHotKeyRecorderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    // Disabled is tested first, so its fainter opacity wins over the pressed look.
    if (!isEnabled())
        painter.setOpacity(0.45);
    else if (isDown())
        painter.setOpacity(0.82);
    const QRectF r(rect());
    const QColor accent = AppColor::accent().resolve(style);
    if (m_recording) {
        painter.fillPath(Painting::continuousRoundedRect(r, 7), AppColor::accentSoft().resolve(style));
        Painting::strokeInside(painter, r, 7, accent, 1.2);
        const QFont f = AppFonts::font(12, QFont::Medium);
        const QString text = QStringLiteral("请按下快捷键…");
        // Dot, gap and text are centred as one block. With text 80 wide the button is 116 wide and
        // the block 92, so the dot starts at 58 - 46 = 12, the text at 24, and 12 remains on the
        // right.
        const double total = 6 + 6 + QFontMetricsF(f).horizontalAdvance(text);
        const double x = r.center().x() - total / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(x, r.center().y() - 3, 6, 6));
        painter.setFont(f);
        painter.setPen(accent);
        painter.drawText(QRectF(x + 12, r.top(), total, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter.fillPath(Painting::continuousRoundedRect(r, 7),
                         style.isDark() ? whiteColor(0.08) : AppColor::solidSurface().resolve(style));
        Painting::strokeInside(painter, r, 7, AppColor::border().resolve(style), 0.7);
        painter.setFont(AppFonts::font(12.5, QFont::DemiBold, FontDesign::rounded));
        painter.setPen(AppColor::textPrimary().resolve(style));
        painter.drawText(r, Qt::AlignCenter, m_display);
    }
}

ClipboardHotKeyRecorderView::ClipboardHotKeyRecorderView(ClipboardHotKeyManager &manager,
                                                         std::function<ClipboardHotKey()> readHotKey,
                                                         std::function<void(const ClipboardHotKey &)> writeHotKey,
                                                         bool isEnabled, QWidget *parent)
    : QWidget(parent),
      m_recorder(new ClipboardHotKeyRecorder(manager, std::move(readHotKey), std::move(writeHotKey), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    m_reset = new AppButton(AppButtonRole::secondary, ClipboardHotKeyRecorder::resetTitle(), this);
    m_button = new ClipboardHotKeyRecorderButton(this);
    row->addWidget(m_reset);
    row->addWidget(m_button);
    column->addLayout(row);
    m_hint = new KitTextLabel(QString(), {10.5, QFont::Normal, false}, AppColor::warning(), this);
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_hint, 0, Qt::AlignRight);

    connect(m_reset, &QAbstractButton::clicked, m_recorder, &ClipboardHotKeyRecorder::resetToDefault);
    connect(m_button, &QAbstractButton::clicked, m_recorder, &ClipboardHotKeyRecorder::toggle);
    connect(m_recorder, &ClipboardHotKeyRecorder::changed, this, &ClipboardHotKeyRecorderView::refresh);
    connect(m_recorder, &ClipboardHotKeyRecorder::recordingChanged, this,
            &ClipboardHotKeyRecorderView::onRecordingChanged);
    // Comes after the widgets and connections exist, because passing false emits changed and so
    // runs refresh at once. Passing true changes nothing and emits nothing, which is why refresh
    // is also called explicitly.
    m_recorder->setEnabled(isEnabled);
    refresh();
}

// The recorder is a child and is destroyed after this body, without emitting recordingChanged, so
// the keyboard has to be given back here.
ClipboardHotKeyRecorderView::~ClipboardHotKeyRecorderView()
{
    if (m_recorder->isRecording())
        releaseKeyboard();
}

void ClipboardHotKeyRecorderView::setEnabledState(bool enabled)
{
    m_recorder->setEnabled(enabled);
    refresh();
}

void ClipboardHotKeyRecorderView::refresh()
{
    const bool recording = m_recorder->isRecording();
    const bool enabled = m_recorder->isEnabled();
    m_reset->setVisible(m_recorder->showsResetButton());
    m_reset->setEnabled(enabled);
    m_button->setEnabled(enabled);
    // The key is read through the callback on each refresh, so a change made elsewhere shows up
    // only once refresh is called.
    m_button->setState(recording, m_recorder->hotKey().displayString());
    m_button->setToolTip(m_recorder->toolTip());
    const std::optional<QString> &hint = m_recorder->validationHint();
    m_hint->setText(hint.value_or(QString()));
    // Hidden rather than left blank, so the column keeps no empty line under the buttons.
    m_hint->setVisible(hint.has_value());
}

void ClipboardHotKeyRecorderView::onRecordingChanged(bool recording)
{
    // The watchers live for one recording only. Dropping them on each change keeps them from
    // piling up and from firing while idle.
    for (const QMetaObject::Connection &connection : m_stopConnections)
        disconnect(connection);
    m_stopConnections.clear();
    if (recording) {
        // Sends key events to this view whichever child has the focus; without it, keyPressEvent
        // would see only what the focused widget passes up.
        grabKeyboard();
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (app) {
            // A move to another window of this same application ends recording too, which the
            // application state alone would not show.
            m_stopConnections << connect(app, &QGuiApplication::focusWindowChanged, this,
                                         [this](QWindow *) { m_recorder->stopRecording(); });
            m_stopConnections << connect(app, &QGuiApplication::applicationStateChanged, this,
                                         [this](Qt::ApplicationState state) {
                                             if (state != Qt::ApplicationActive)
                                                 m_recorder->stopRecording();
                                         });
        }
    } else {
        releaseKeyboard();
    }
}

void ClipboardHotKeyRecorderView::keyPressEvent(QKeyEvent *event)
{
    if (!m_recorder->isRecording()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the modifier test, so that modifier presses are kept from the parent widgets
    // as well.
    event->accept();
    if (isModifierKey(event->key()))
        return;
    // The key is the one whose symbol it types without modifiers in the
    // current layout, the symbol the hot-key grab looks for (on Dvorak, V is
    // where QWERTY has ".", and Shift+] is the key right of "0", not "=");
    // a symbol without a legend of its own (another script) goes by the
    // key's place.
    std::optional<quint32> position;
    if (const std::optional<quint32> symbol = KeyboardKeyNames::unmodifiedKeySymbol(event->nativeScanCode()))
        position = ClipboardHotKey::keyCodeForKeySymbol(*symbol);
    // Tried only when the unmodified symbol gave no position. A value of 0 means the event has no
    // native virtual key to look up.
    if (!position && event->nativeVirtualKey() != 0)
        position = ClipboardHotKey::keyCodeForKeySymbol(event->nativeVirtualKey());
    if (!position) {
        if (const std::optional<QString> name = KeyboardKeyNames::xkbKeyName(event->nativeScanCode()))
            position = ClipboardHotKey::keyCodeForXkbKeyName(*name);
    }
    // An empty position is passed on deliberately, since the recorder answers it with the hint.
    // Escape is recognised by its Qt key, so it cancels even when no position was found.
    m_recorder->handleKeyPress(position, event->key() == Qt::Key_Escape, event->modifiers());
}

void ClipboardHotKeyRecorderView::keyReleaseEvent(QKeyEvent *event)
{
    if (m_recorder->isRecording()) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ClipboardHotKeyRecorderView::hideEvent(QHideEvent *event)
{
    // A hidden view must not go on holding the keyboard or keep the global hot key suspended;
    // while idle this call does nothing.
    m_recorder->stopRecording();
    QWidget::hideEvent(event);
}
