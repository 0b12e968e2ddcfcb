#include "clipboard/ClipboardHotKeyManager.h"

ClipboardHotKeyManager &ClipboardHotKeyManager::shared()
{
    static ClipboardHotKeyManager *manager = new ClipboardHotKeyManager;
    return *manager;
}

void ClipboardHotKeyManager::configure(bool isEnabled, const ClipboardHotKey &hotKey, std::function<void()> onTrigger)
{
    m_onTrigger = std::move(onTrigger);
    m_isEnabled = isEnabled;
    m_currentHotKey = hotKey.validatedOrDefault();
    applyRegistration();
}

void ClipboardHotKeyManager::applyRegistration()
{
    setRegistered(false);
    if (m_isEnabled) {
        m_registeredHotKey = m_currentHotKey;
        setRegistered(true);
    }
}

void ClipboardHotKeyManager::stop()
{
    setRegistered(false);
    m_onTrigger = nullptr;
}

void ClipboardHotKeyManager::handleHotKeyPressed()
{
    if (m_isRegistered && m_onTrigger)
        m_onTrigger();
}

void ClipboardHotKeyManager::setRegistered(bool registered)
{
    if (registered == m_isRegistered && !registered)
        return;
    m_isRegistered = registered;
    emit registrationChanged(registered);
}
