#pragma once

#include <QObject>

#include <functional>

#include "clipboard/ClipboardModels.h"

// The one clipboard history store: its preferences, monitoring of the
// clipboard and the orderly shutdown that writes the pending history.
class ClipboardStore : public QObject {
    Q_OBJECT
public:
    static ClipboardStore &shared();

    const ClipboardPreferences &preferences() const { return m_preferences; }
    void setPreferences(const ClipboardPreferences &preferences);
    bool isMonitoring() const { return m_isMonitoring; }

    // Called with the current preferences whenever what matters to the hot
    // key (the switch or the key) changes.
    std::function<void(const ClipboardPreferences &)> onHotKeyPreferencesChanged;

    // Starts monitoring when enabled and not monitoring yet.
    void start();
    // Stops monitoring and writes the pending history at once.
    void shutdown();

signals:
    void preferencesChanged();
    void monitoringChanged(bool monitoring);
    void didShutDown();

private:
    using QObject::QObject;
    void setMonitoring(bool monitoring);

    ClipboardPreferences m_preferences;
    bool m_isMonitoring = false;
};
