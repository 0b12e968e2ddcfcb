#include "clipboard/ClipboardStore.h"

ClipboardStore &ClipboardStore::shared()
{
    static ClipboardStore *store = new ClipboardStore;
    return *store;
}

void ClipboardStore::setPreferences(const ClipboardPreferences &preferences)
{
    if (preferences == m_preferences)
        return;
    const bool hotKeyChanged =
        preferences.isEnabled != m_preferences.isEnabled || !(preferences.hotKey == m_preferences.hotKey);
    m_preferences = preferences;
    if (!preferences.isEnabled)
        setMonitoring(false);
    emit preferencesChanged();
    if (hotKeyChanged && onHotKeyPreferencesChanged)
        onHotKeyPreferencesChanged(m_preferences);
}

void ClipboardStore::start()
{
    if (m_preferences.isEnabled && !m_isMonitoring)
        setMonitoring(true);
}

void ClipboardStore::shutdown()
{
    setMonitoring(false);
    emit didShutDown();
}

void ClipboardStore::setMonitoring(bool monitoring)
{
    if (monitoring == m_isMonitoring)
        return;
    m_isMonitoring = monitoring;
    emit monitoringChanged(monitoring);
}
