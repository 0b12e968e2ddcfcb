#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QtCore/qnamespace.h>
#include <functional>
#include <optional>

class UserDefaults;

// What a clipboard record holds; stored by its raw string.
enum class ClipboardItemKind { text, image, file };

QString rawValue(ClipboardItemKind kind);
std::optional<ClipboardItemKind> clipboardItemKindFromRaw(const QString &raw);

// The filters every clipboard list offers (not stored).
enum class ClipboardFilterMode { all, text, image, file, pinned };

QString rawValue(ClipboardFilterMode mode);

// One record of the clipboard history. Asset files are named, not held:
// representations live in the store's "representations" folder, images in
// its "images" folder.
struct ClipboardItem {
    QUuid id;
    ClipboardItemKind kind = ClipboardItemKind::text;
    QDateTime createdAt;
    bool isPinned = false;
    std::optional<QString> sourceAppName;
    std::optional<QString> sourceBundleIdentifier;
    std::optional<QString> textContent;
    std::optional<QString> rtfFileName;
    std::optional<QString> htmlFileName;
    std::optional<QString> imageFileName;
    std::optional<qint64> imagePixelWidth;
    std::optional<qint64> imagePixelHeight;
    std::optional<qint64> imageByteCount;
    std::optional<QStringList> filePaths;
    // The copied text was longer than the history keeps: `textContent` is
    // its beginning.
    bool isTextCut = false;
    QString contentHash;
    // The text's user-perceived characters, counted once away from the main
    // thread when the record is read from the clipboard or loaded (not kept
    // in the history file; absent until counted). Worked out from the text,
    // it is no part of what the record is: records that differ only here
    // are equal.
    struct CharacterCount {
        std::optional<qsizetype> value;
        friend bool operator==(const CharacterCount &, const CharacterCount &) { return true; }
    } textCharacterCount;
    // How many of `filePaths` are folders, looked at away from the main
    // thread when the record is read from the clipboard or loaded (not kept
    // in the history file; absent until looked at). Likewise no part of
    // what the record is.
    struct FolderCount {
        std::optional<qsizetype> value;
        friend bool operator==(const FolderCount &, const FolderCount &) { return true; }
    } fileFolderCount;

    friend bool operator==(const ClipboardItem &, const ClipboardItem &) = default;

    // The canonical upper-case text of a record id ("3F2504E0-4F89-...").
    static QString idText(const QUuid &id);

    // The record's JSON object: absent optionals are left out; dates are
    // UTC whole seconds with "Z".
    QJsonObject toJson() const;
    // Nothing when a required key is missing or mistyped, the kind is
    // unknown or the date is not ISO 8601. Unknown keys are ignored.
    static std::optional<ClipboardItem> fromJson(const QJsonValue &value);

    // "RTF"/"HTML" for texts, "PNG" for images, "文件" or "N 个项目" for files.
    QStringList formatBadges() const;
    bool canCopyAsPlainText() const;
    // "name", "name 等 N 个项目" or "文件".
    QString fileSummaryText() const;
    // Folder of the first path, "~" for the home folder.
    std::optional<QString> fileParentDirectoryText() const;
    // "1920 × 1080" when both sizes are positive.
    std::optional<QString> imageDimensionsText() const;
};

// What a widget that shows one record reports back; each runs the host's
// action for the record (a widget may be deleted by it).
struct ClipboardItemActions {
    std::function<void()> onCopy;
    std::function<void()> onCopyPlainText;
    std::function<void()> onTogglePin;
    std::function<void()> onDelete;
};

// A global hot key: a key position (the stored virtual key code) and the
// stored modifier bits (Command 0x100, Shift 0x200, Option 0x800, Control
// 0x1000; on Linux Command is Ctrl, Control is Super, Option is Alt).
struct ClipboardHotKey {
    quint32 keyCode = 9;              // V
    quint32 carbonModifiers = 0x1000; // Control

    static constexpr quint32 commandKey = 0x100;
    static constexpr quint32 shiftKey = 0x200;
    static constexpr quint32 optionKey = 0x800;
    static constexpr quint32 controlKey = 0x1000;
    // At least one of these must be held.
    static constexpr quint32 requiredModifierMask = commandKey | optionKey | controlKey; // 0x1900

    static ClipboardHotKey defaultValue() { return {9, controlKey}; }

    // The legend of a key position (letters, digits, punctuation, "Space",
    // F1 to F12), or nothing.
    static std::optional<QString> keyLabel(quint32 keyCode);
    // The XKB name of a key position ("AB04" for V), and back.
    static std::optional<QString> xkbKeyName(quint32 keyCode);
    // The X keysym of the key's legend as it types without Shift ("v" for
    // V, "space", "F1"): the key the shortcut stands for on any layout.
    static std::optional<quint32> keySymbol(quint32 keyCode);
    // The key whose legend is the symbol `keysym` (a letter in either case).
    static std::optional<quint32> keyCodeForKeySymbol(quint32 keysym);
    static std::optional<quint32> keyCodeForXkbKeyName(const QString &name);

    // Holds Command, Option or Control and a key with a legend.
    bool isValid() const;
    // This key when valid, else Control-V.
    ClipboardHotKey validatedOrDefault() const;
    // Linux key names joined by "+": Ctrl, Alt, Shift, Super, then the
    // label or "?" ("Super+V").
    QString displayString() const;
    // A key press at a key position with Qt's modifiers (Ctrl → Command,
    // Alt → Option, Shift → Shift, Meta/Super → Control); nothing unless
    // valid.
    static std::optional<ClipboardHotKey> fromKeyEvent(quint16 keyCode, Qt::KeyboardModifiers modifiers);

    QJsonObject toJson() const;
    static std::optional<ClipboardHotKey> fromJson(const QJsonValue &value);

    friend bool operator==(const ClipboardHotKey &, const ClipboardHotKey &) = default;
};

// The clipboard history's preferences.
struct ClipboardPreferences {
    bool isEnabled = true;
    ClipboardHotKey hotKey;
    qint64 maxHistoryCount = 50;
    bool ignoreConcealedContent = true;
    bool autoPasteOnSelect = true;

    static constexpr qint64 minimumHistoryCount = 10;
    static constexpr qint64 maximumHistoryCount = 50;
    static inline const QString defaultsKey = QStringLiteral("settings.clipboard.preferences.v1");

    static ClipboardPreferences defaultValue() { return {}; }
    static qint64 clampedHistoryCount(qint64 count);

    // Valid hot key (else Control-V), capacity 10...50, paste on select on.
    ClipboardPreferences normalized() const;

    // All five keys, the hot key as a nested object.
    QByteArray toJson() const;
    // Missing or null keys take their defaults, a capacity is clamped;
    // a mistyped value or an incomplete hot key fails the whole value.
    static std::optional<ClipboardPreferences> fromJson(const QByteArray &json);
    // The stored value, normalised; the defaults when missing or damaged.
    static ClipboardPreferences read(const UserDefaults &defaults);

    friend bool operator==(const ClipboardPreferences &, const ClipboardPreferences &) = default;
};

// Copies that password managers and other applications mark as private.
namespace ClipboardPrivacyFilter {
const QStringList &ignoredSourceBundleIdentifiers();
const QStringList &ignoredPasteboardTypes();
// Also honours the KDE password-manager hint: the type
// "x-kde-passwordManagerHint" whose data is "secret".
inline const QString passwordManagerHintType = QStringLiteral("x-kde-passwordManagerHint");

// True for an ignored application, an ignored type, or a type whose name
// contains "concealed" or "transient" in any case.
bool shouldIgnore(const QStringList &types, const std::optional<QString> &sourceBundleIdentifier);
} // namespace ClipboardPrivacyFilter

// Pin quota and capacity of the history.
namespace ClipboardLimits {
qint64 pinQuota(qint64 maxHistoryCount);
} // namespace ClipboardLimits
