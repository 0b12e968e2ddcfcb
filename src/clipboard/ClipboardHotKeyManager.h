#pragma once

#include <QObject>

#include <functional>

#include "clipboard/ClipboardModels.h"

// The one global hot-key registrar of the clipboard popup.
class ClipboardHotKeyManager : public QObject {
    Q_OBJECT
public:
    static ClipboardHotKeyManager &shared();

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    const ClipboardHotKey &currentHotKey() const { return m_currentHotKey; }
    void setCurrentHotKey(const ClipboardHotKey &hotKey) { m_currentHotKey = hotKey; }
    bool isRegistered() const { return m_isRegistered; }
    ClipboardHotKey registeredHotKey() const { return m_registeredHotKey; }

    // Stores the trigger and the switch, stores the validated key and
    // registers it.
    void configure(bool isEnabled, const ClipboardHotKey &hotKey, std::function<void()> onTrigger);
    // Unregisters the previous key; registers `currentHotKey` when enabled.
    void applyRegistration();
    // Unregisters, drops the trigger and clears the published state.
    void stop();

    // The registered key was pressed.
    void handleHotKeyPressed();

signals:
    void registrationChanged(bool registered);

private:
    using QObject::QObject;
    void setRegistered(bool registered);

    bool m_isEnabled = false;
    ClipboardHotKey m_currentHotKey;
    ClipboardHotKey m_registeredHotKey;
    bool m_isRegistered = false;
    std::function<void()> m_onTrigger;
};
