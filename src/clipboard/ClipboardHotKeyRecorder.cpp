/*
 * Runs the idle and recording states of the hot-key control and tells its view about them through
 * changed and recordingChanged. Starting suspends the manager, which releases the global
 * combination; stopping resumes it, which registers the manager's current key again. Key presses
 * come in through handleKeyPress, which cancels, stores a key or sets the hint. The key itself
 * lives behind the read and write callbacks, not here.
 */
#include "clipboard/ClipboardHotKeyRecorder.h"

#include "clipboard/ClipboardHotKeyManager.h"

QString ClipboardHotKeyRecorder::invalidCombinationHint()
{
    return QStringLiteral("需包含 Super、Alt 或 Ctrl 修饰键及常规按键");
}

QString ClipboardHotKeyRecorder::resetTitle()
{
    return QStringLiteral("恢复 ") + ClipboardHotKey::defaultValue().displayString();
}

ClipboardHotKeyRecorder::ClipboardHotKeyRecorder(ClipboardHotKeyManager &manager,
                                                 std::function<ClipboardHotKey()> readHotKey,
                                                 std::function<void(const ClipboardHotKey &)> writeHotKey,
                                                 QObject *parent)
    : QObject(parent), m_manager(manager), m_readHotKey(std::move(readHotKey)), m_writeHotKey(std::move(writeHotKey))
{
}

// The manager is resumed directly rather than through stopRecording, so no signal goes out during
// destruction. The manager must therefore outlive the recorder.
ClipboardHotKeyRecorder::~ClipboardHotKeyRecorder()
{
    // Never leave the global hot key released.
    if (m_isRecording && m_manager.isSuspended())
        m_manager.setSuspended(false);
}

void ClipboardHotKeyRecorder::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    if (!enabled)
        stopRecording();
    emit changed();
}

QString ClipboardHotKeyRecorder::toolTip() const
{
    return m_isRecording ? QStringLiteral("按下新的组合键，或按 Esc 取消") : QStringLiteral("点击录制新的全局快捷键");
}

void ClipboardHotKeyRecorder::toggle()
{
    if (!m_isEnabled)
        return;
    // Remembered first because stopRecording clears the flag; without it, a click meant to stop
    // would start recording again.
    const bool wasRecording = m_isRecording;
    stopRecording();
    if (!wasRecording)
        startRecording();
}

void ClipboardHotKeyRecorder::startRecording()
{
    m_validationHint.reset();
    m_isRecording = true;
    // The combination is released before recordingChanged(true), so it is already free when the
    // listener takes the keyboard.
    if (!m_manager.isSuspended())
        m_manager.setSuspended(true);
    emit recordingChanged(true);
    emit changed();
}

void ClipboardHotKeyRecorder::stopRecording()
{
    if (!m_isRecording)
        return;
    // Cleared before the manager and the listeners are called, so a nested call to stopRecording
    // returns at once.
    m_isRecording = false;
    if (m_manager.isSuspended())
        m_manager.setSuspended(false);
    emit recordingChanged(false);
    emit changed();
}

void ClipboardHotKeyRecorder::resetToDefault()
{
    if (!m_isEnabled)
        return;
    m_writeHotKey(ClipboardHotKey::defaultValue());
    m_validationHint.reset();
    emit changed();
}

bool ClipboardHotKeyRecorder::handleKeyPress(std::optional<quint32> keyPosition, bool isEscape,
                                             Qt::KeyboardModifiers modifiers)
{
    if (!m_isRecording)
        return false;
    // Tested before the position and modifiers, so Escape cancels with modifiers held too and
    // leaves the stored key as it was.
    if (isEscape) {
        stopRecording();
        return true;
    }
    std::optional<ClipboardHotKey> candidate;
    if (keyPosition)
        candidate = ClipboardHotKey::fromKeyEvent(quint16(*keyPosition), modifiers);
    if (!candidate) {
        m_validationHint = invalidCombinationHint();
        emit changed();
        return true;
    }
    // Written while the manager is still suspended, so the resume in stopRecording makes one
    // registration, with the key the manager holds by then.
    m_writeHotKey(*candidate);
    m_validationHint.reset();
    stopRecording();
    emit changed();
    return true;
}
