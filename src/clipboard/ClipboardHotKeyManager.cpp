/*
 * Keeps one key combination grabbed through the grabber and signals whether it is held or, if not,
 * why. configure and a changed setSuspended both end in applyRegistration, which drops the old
 * grab, checks the switch, the suspension and the key, then tries a new grab. Presses from the
 * grabber are ignored unless the combination is registered; otherwise they reach the stored
 * trigger. m_isGrabbed records what has to be ungrabbed, while m_isRegistered is the state that
 * gets published.
 */
#include "clipboard/ClipboardHotKeyManager.h"

#include "platform/GlobalHotKeyGrabber.h"

namespace {

// Each bit is tested on its own, so a mask with controlKey and shiftKey gives MetaModifier |
// ShiftModifier. Mind the crossing: commandKey becomes ControlModifier and controlKey becomes
// MetaModifier.
Qt::KeyboardModifiers grabModifiers(const ClipboardHotKey &hotKey)
{
    Qt::KeyboardModifiers modifiers;
    if (hotKey.carbonModifiers & ClipboardHotKey::commandKey)
        modifiers |= Qt::ControlModifier;
    if (hotKey.carbonModifiers & ClipboardHotKey::optionKey)
        modifiers |= Qt::AltModifier;
    if (hotKey.carbonModifiers & ClipboardHotKey::shiftKey)
        modifiers |= Qt::ShiftModifier;
    if (hotKey.carbonModifiers & ClipboardHotKey::controlKey)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

} // namespace

ClipboardHotKeyManager::ClipboardHotKeyManager(GlobalHotKeyGrabber *grabber, QObject *parent)
    : QObject(parent), m_grabber(grabber)
{
    connectGrabber();
}

ClipboardHotKeyManager::~ClipboardHotKeyManager()
{
    if (m_grabber && m_isGrabbed)
        m_grabber->ungrab();
}

void ClipboardHotKeyManager::connectGrabber()
{
    // Dropping the earlier connection first keeps one press from being handled twice if this runs
    // again; on a default-constructed connection it does nothing.
    disconnect(m_pressConnection);
    if (!m_grabber)
        return;
    m_pressConnection = connect(m_grabber, &GlobalHotKeyGrabber::pressed, this, [this](quint32 timestamp) {
        if (!m_isRegistered)
            return; // a press that was under way when the grab was released
        // Stored before the trigger runs, so the trigger can already read this press through
        // lastPressTimestamp.
        m_lastPressTimestamp = timestamp;
        handleHotKeyPressed();
    });
}

QString ClipboardHotKeyManager::invalidHotKeyMessage()
{
    return QStringLiteral("快捷键无效，请包含 Super / Alt / Ctrl 修饰键。");
}

QString ClipboardHotKeyManager::occupiedMessage(const ClipboardHotKey &hotKey)
{
    return QStringLiteral("快捷键 ") + hotKey.displayString() + QStringLiteral(" 已被其他应用占用，请更换组合键。");
}

QString ClipboardHotKeyManager::listenerFailureMessage(int code)
{
    return QStringLiteral("无法安装快捷键监听（状态码 ") + QString::number(code) + QStringLiteral("）。");
}

void ClipboardHotKeyManager::configure(bool isEnabled, const ClipboardHotKey &hotKey, std::function<void()> onTrigger)
{
    m_onTrigger = std::move(onTrigger);
    m_isEnabled = isEnabled;
    m_currentHotKey = hotKey.validatedOrDefault();
    applyRegistration();
}

void ClipboardHotKeyManager::setSuspended(bool suspended)
{
    if (m_isSuspended == suspended)
        return;
    m_isSuspended = suspended;
    applyRegistration();
}

// setEnabled and setCurrentHotKey only store their values, so a caller that uses them must call
// this for them to reach the grab. Replacing a held key emits registrationChanged(false) and then,
// on success, registrationChanged(true).
void ClipboardHotKeyManager::applyRegistration()
{
    if (m_grabber && m_isGrabbed)
        m_grabber->ungrab();
    m_isGrabbed = false;
    setRegistered(false);
    if (!m_isEnabled || m_isSuspended) {
        setRegistrationError(std::nullopt);
        return;
    }
    if (!m_currentHotKey.isValid()) {
        setRegistrationError(invalidHotKeyMessage());
        return;
    }
    const std::optional<QString> keyName = ClipboardHotKey::xkbKeyName(m_currentHotKey.keyCode);
    const std::optional<quint32> symbol = ClipboardHotKey::keySymbol(m_currentHotKey.keyCode);
    if (!m_grabber || !keyName || !symbol) {
        setRegistrationError(m_grabber ? occupiedMessage(m_currentHotKey) : listenerFailureMessage(-1));
        return;
    }
    switch (m_grabber->grab({*symbol, *keyName}, grabModifiers(m_currentHotKey))) {
    case GlobalHotKeyGrabber::Status::grabbed:
        m_isGrabbed = true;
        // The key and the cleared error are in place before registrationChanged(true) goes out, so
        // its listeners read final values.
        m_registeredHotKey = m_currentHotKey;
        setRegistrationError(std::nullopt);
        setRegistered(true);
        break;
    case GlobalHotKeyGrabber::Status::occupied:
        setRegistrationError(occupiedMessage(m_currentHotKey));
        break;
    case GlobalHotKeyGrabber::Status::unavailable:
        setRegistrationError(listenerFailureMessage(m_grabber->unavailableCode()));
        break;
    }
}

// The switch and the current key keep their values; the trigger stays empty until configure
// supplies another.
void ClipboardHotKeyManager::stop()
{
    if (m_grabber && m_isGrabbed)
        m_grabber->ungrab();
    m_isGrabbed = false;
    setRegistered(false);
    m_onTrigger = nullptr;
    setRegistrationError(std::nullopt);
}

void ClipboardHotKeyManager::handleHotKeyPressed()
{
    if (m_isEnabled && !m_isSuspended && m_onTrigger)
        m_onTrigger();
}

void ClipboardHotKeyManager::setRegistered(bool registered)
{
    // Only a repeated false is swallowed; true is announced each time.
    if (registered == m_isRegistered && !registered)
        return;
    m_isRegistered = registered;
    emit registrationChanged(registered);
}

void ClipboardHotKeyManager::setRegistrationError(const std::optional<QString> &error)
{
    if (m_registrationError == error)
        return;
    m_registrationError = error;
    emit registrationErrorChanged();
}
