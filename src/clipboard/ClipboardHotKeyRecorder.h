#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "clipboard/ClipboardModels.h"

class ClipboardHotKeyManager;

// The hot-key recorder's behaviour, apart from its look: idle, or recording
// (the global hot key released so pressing it records it). While recording,
// each key press is consumed: Escape cancels, an allowed combination is
// written through `writeHotKey` (before the hot key is taken back), any
// other press shows the hint and recording goes on. Main thread only.
class ClipboardHotKeyRecorder final : public QObject {
    Q_OBJECT
public:
    static QString invalidCombinationHint();
    static QString resetTitle();

    ClipboardHotKeyRecorder(ClipboardHotKeyManager &manager, std::function<ClipboardHotKey()> readHotKey,
                            std::function<void(const ClipboardHotKey &)> writeHotKey, QObject *parent = nullptr);
    ~ClipboardHotKeyRecorder() override;

    bool isRecording() const { return m_isRecording; }
    bool isEnabled() const { return m_isEnabled; }
    // Off stops recording.
    void setEnabled(bool enabled);
    const std::optional<QString> &validationHint() const { return m_validationHint; }
    ClipboardHotKey hotKey() const { return m_readHotKey(); }
    // The reset button shows while idle and away from Control-V.
    bool showsResetButton() const { return !m_isRecording && !(hotKey() == ClipboardHotKey::defaultValue()); }
    QString toolTip() const;

    // The recorder button.
    void toggle();
    void stopRecording();
    // The reset button.
    void resetToDefault();
    // A key press while recording, at stored key position `keyPosition`
    // (nothing when the key has none). Returns true when consumed.
    bool handleKeyPress(std::optional<quint32> keyPosition, bool isEscape, Qt::KeyboardModifiers modifiers);

signals:
    void changed();
    void recordingChanged(bool recording);

private:
    void startRecording();

    ClipboardHotKeyManager &m_manager;
    std::function<ClipboardHotKey()> m_readHotKey;
    std::function<void(const ClipboardHotKey &)> m_writeHotKey;
    bool m_isEnabled = true;
    bool m_isRecording = false;
    std::optional<QString> m_validationHint;
};
