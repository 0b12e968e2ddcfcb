#pragma once

#include <QString>

#include <optional>

// A global hot key: a key position (the stored virtual key code) and the
// stored modifier bits (Command 0x100, Shift 0x200, Option 0x800, Control
// 0x1000; on Linux Command is Ctrl, Control is Super, Option is Alt).
struct ClipboardHotKey {
    quint32 keyCode = 9;            // V
    quint32 carbonModifiers = 0x1000; // Control

    static constexpr quint32 commandKey = 0x100;
    static constexpr quint32 shiftKey = 0x200;
    static constexpr quint32 optionKey = 0x800;
    static constexpr quint32 controlKey = 0x1000;
    // At least one of these must be held.
    static constexpr quint32 requiredModifierMask = commandKey | optionKey | controlKey; // 0x1900

    // The legend of a key position (letters, digits, punctuation, "Space",
    // F1 to F12), or nothing.
    static std::optional<QString> keyLabel(quint32 keyCode);
    // Holds Command, Option or Control and a key with a legend.
    bool isValid() const;
    // This key when valid, else Control-V.
    ClipboardHotKey validatedOrDefault() const;

    friend bool operator==(const ClipboardHotKey &, const ClipboardHotKey &) = default;
};

// The clipboard history's preferences.
struct ClipboardPreferences {
    bool isEnabled = true;
    ClipboardHotKey hotKey;
    qint64 maxHistoryCount = 50;
    bool ignoreConcealedContent = true;
    bool autoPasteOnSelect = true;

    friend bool operator==(const ClipboardPreferences &, const ClipboardPreferences &) = default;
};
