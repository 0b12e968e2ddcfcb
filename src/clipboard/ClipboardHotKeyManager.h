#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "clipboard/ClipboardModels.h"

class GlobalHotKeyGrabber;

// The one global hot key of the clipboard popup. It holds the combination
// with the display server (a key grab on X11), hands each press to the
// trigger on a later turn of the event loop, and publishes whether the
// combination is held and, when not, why (for the settings page).
class ClipboardHotKeyManager : public QObject {
    Q_OBJECT
public:
    // A manager over `grabber` (not owned; must outlive the manager).
    explicit ClipboardHotKeyManager(GlobalHotKeyGrabber *grabber, QObject *parent = nullptr);
    ~ClipboardHotKeyManager() override;

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    const ClipboardHotKey &currentHotKey() const { return m_currentHotKey; }
    void setCurrentHotKey(const ClipboardHotKey &hotKey) { m_currentHotKey = hotKey; }
    // True while the hot-key recorder records: the combination is released.
    bool isSuspended() const { return m_isSuspended; }
    // Re-applies the registration on a change only.
    void setSuspended(bool suspended);

    bool isRegistered() const { return m_isRegistered; }
    const std::optional<QString> &registrationError() const { return m_registrationError; }
    // The combination held now (meaningful while registered).
    ClipboardHotKey registeredHotKey() const { return m_registeredHotKey; }
    // The display server's timestamp of the last press (0 before any).
    quint32 lastPressTimestamp() const { return m_lastPressTimestamp; }

    // Stores the trigger and the switch, stores the validated key and
    // registers it.
    void configure(bool isEnabled, const ClipboardHotKey &hotKey, std::function<void()> onTrigger);
    // Releases the previous combination; holds `currentHotKey` unless the
    // clipboard is off or the recorder records; publishes the outcome.
    void applyRegistration();
    // Releases the combination, drops the trigger and clears the state.
    void stop();

    // What a press does: the trigger, while enabled and not suspended.
    void handleHotKeyPressed();

    static QString invalidHotKeyMessage();
    static QString occupiedMessage(const ClipboardHotKey &hotKey);
    static QString listenerFailureMessage(int code);

signals:
    void registrationChanged(bool registered);
    void registrationErrorChanged();

private:
    void setRegistered(bool registered);
    void setRegistrationError(const std::optional<QString> &error);
    void connectGrabber();

    GlobalHotKeyGrabber *m_grabber = nullptr;
    QMetaObject::Connection m_pressConnection;
    bool m_isEnabled = true;
    bool m_isSuspended = false;
    bool m_isGrabbed = false;
    ClipboardHotKey m_currentHotKey;
    ClipboardHotKey m_registeredHotKey;
    bool m_isRegistered = false;
    std::optional<QString> m_registrationError;
    std::function<void()> m_onTrigger;
    quint32 m_lastPressTimestamp = 0;
};
