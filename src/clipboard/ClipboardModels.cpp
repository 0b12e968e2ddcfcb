#include "clipboard/ClipboardModels.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "foundation/JsonRecord.h"
#include "foundation/UserDefaults.h"
#include "core/text/KeyShortcutText.h"

// ---- kinds and filters ----

QString rawValue(ClipboardItemKind kind)
{
    switch (kind) {
    case ClipboardItemKind::text: return QStringLiteral("text");
    case ClipboardItemKind::image: return QStringLiteral("image");
    case ClipboardItemKind::file: return QStringLiteral("file");
    }
    return {};
}

std::optional<ClipboardItemKind> clipboardItemKindFromRaw(const QString &raw)
{
    for (ClipboardItemKind kind : {ClipboardItemKind::text, ClipboardItemKind::image, ClipboardItemKind::file})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QString rawValue(ClipboardFilterMode mode)
{
    switch (mode) {
    case ClipboardFilterMode::all: return QStringLiteral("all");
    case ClipboardFilterMode::text: return QStringLiteral("text");
    case ClipboardFilterMode::image: return QStringLiteral("image");
    case ClipboardFilterMode::file: return QStringLiteral("file");
    case ClipboardFilterMode::pinned: return QStringLiteral("pinned");
    }
    return {};
}

// ---- record ----

QString ClipboardItem::idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

QString isoSeconds(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// Optional field: absent or null gives nothing; a wrong type fails.
template <typename T, typename Read>
bool readOptional(const QJsonObject &object, const char *key, std::optional<T> &out, Read read)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    std::optional<T> parsed = read(value);
    if (!parsed)
        return false;
    out = std::move(parsed);
    return true;
}

std::optional<QString> readString(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> readInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

std::optional<QStringList> readStrings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

QString lastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

} // namespace

QJsonObject ClipboardItem::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), idText(id));
    object.insert(QStringLiteral("kind"), rawValue(kind));
    object.insert(QStringLiteral("createdAt"), isoSeconds(createdAt));
    object.insert(QStringLiteral("isPinned"), isPinned);
    const auto putString = [&object](const char *key, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    const auto putInteger = [&object](const char *key, const std::optional<qint64> &value) {
        if (value)
            object.insert(QLatin1String(key), double(*value));
    };
    putString("sourceAppName", sourceAppName);
    putString("sourceBundleIdentifier", sourceBundleIdentifier);
    putString("textContent", textContent);
    putString("rtfFileName", rtfFileName);
    putString("htmlFileName", htmlFileName);
    putString("imageFileName", imageFileName);
    putInteger("imagePixelWidth", imagePixelWidth);
    putInteger("imagePixelHeight", imagePixelHeight);
    putInteger("imageByteCount", imageByteCount);
    if (filePaths)
        object.insert(QStringLiteral("filePaths"), QJsonArray::fromStringList(*filePaths));
    // Written only when set: earlier versions read the record as before.
    if (isTextCut)
        object.insert(QStringLiteral("isTextCut"), true);
    object.insert(QStringLiteral("contentHash"), contentHash);
    return object;
}

std::optional<ClipboardItem> ClipboardItem::fromJson(const QJsonValue &value)
{
    const std::optional<QJsonObject> record =
        JsonRecord::object(value, {{"id", QJsonValue::String}, {"kind", QJsonValue::String},
                                   {"createdAt", QJsonValue::String}, {"isPinned", QJsonValue::Bool},
                                   {"contentHash", QJsonValue::String}});
    if (!record)
        return std::nullopt;
    const QJsonObject &object = *record;
    const std::optional<QUuid> id = JsonRecord::uuid(object.value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    ClipboardItem item;
    item.id = *id;
    const std::optional<ClipboardItemKind> parsedKind =
        clipboardItemKindFromRaw(object.value(QStringLiteral("kind")).toString());
    if (!parsedKind)
        return std::nullopt;
    item.kind = *parsedKind;
    item.createdAt = QDateTime::fromString(object.value(QStringLiteral("createdAt")).toString(), Qt::ISODate);
    if (!item.createdAt.isValid())
        return std::nullopt;
    item.createdAt = item.createdAt.toUTC();
    item.isPinned = object.value(QStringLiteral("isPinned")).toBool();
    item.contentHash = object.value(QStringLiteral("contentHash")).toString();
    const bool ok = readOptional(object, "sourceAppName", item.sourceAppName, readString)
                    && readOptional(object, "sourceBundleIdentifier", item.sourceBundleIdentifier, readString)
                    && readOptional(object, "textContent", item.textContent, readString)
                    && readOptional(object, "rtfFileName", item.rtfFileName, readString)
                    && readOptional(object, "htmlFileName", item.htmlFileName, readString)
                    && readOptional(object, "imageFileName", item.imageFileName, readString)
                    && readOptional(object, "imagePixelWidth", item.imagePixelWidth, readInteger)
                    && readOptional(object, "imagePixelHeight", item.imagePixelHeight, readInteger)
                    && readOptional(object, "imageByteCount", item.imageByteCount, readInteger)
                    && readOptional(object, "filePaths", item.filePaths, readStrings);
    if (!ok)
        return std::nullopt;
    const QJsonValue isTextCut = object.value(QStringLiteral("isTextCut"));
    if (!isTextCut.isUndefined() && !isTextCut.isNull() && !isTextCut.isBool())
        return std::nullopt;
    item.isTextCut = isTextCut.toBool(false);
    return item;
}

QStringList ClipboardItem::formatBadges() const
{
    switch (kind) {
    case ClipboardItemKind::text: {
        QStringList badges;
        if (rtfFileName)
            badges << QStringLiteral("RTF");
        if (htmlFileName)
            badges << QStringLiteral("HTML");
        return badges;
    }
    case ClipboardItemKind::image:
        return {QStringLiteral("PNG")};
    case ClipboardItemKind::file:
        if (filePaths && filePaths->size() >= 2)
            return {QString::number(filePaths->size()) + QStringLiteral(" 个项目")};
        return {QStringLiteral("文件")};
    }
    return {};
}

bool ClipboardItem::canCopyAsPlainText() const
{
    switch (kind) {
    case ClipboardItemKind::text:
        return (rtfFileName || htmlFileName) && textContent && !textContent->isEmpty();
    case ClipboardItemKind::image:
        return false;
    case ClipboardItemKind::file:
        return filePaths && !filePaths->isEmpty();
    }
    return false;
}

QString ClipboardItem::fileSummaryText() const
{
    if (!filePaths || filePaths->isEmpty())
        return QStringLiteral("文件");
    const QString first = lastComponent(filePaths->first());
    if (filePaths->size() == 1)
        return first;
    return first + QStringLiteral(" 等 ") + QString::number(filePaths->size()) + QStringLiteral(" 个项目");
}

std::optional<QString> ClipboardItem::fileParentDirectoryText() const
{
    if (!filePaths || filePaths->isEmpty())
        return std::nullopt;
    QString path = filePaths->first();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (parent.isEmpty())
        return std::nullopt;
    const QString home = QDir::homePath();
    if (parent == home)
        return QStringLiteral("~");
    if (parent.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + parent.mid(home.size());
    return parent;
}

std::optional<QString> ClipboardItem::imageDimensionsText() const
{
    if (!imagePixelWidth || !imagePixelHeight || *imagePixelWidth <= 0 || *imagePixelHeight <= 0)
        return std::nullopt;
    return QString::number(*imagePixelWidth) + QStringLiteral(" × ") + QString::number(*imagePixelHeight);
}

// ---- hot key ----

namespace {

struct KeyPosition {
    quint32 code;
    const char *label;
    const char *xkb;
};

constexpr KeyPosition keyPositions[] = {
    {0, "A", "AC01"},   {1, "S", "AC02"},   {2, "D", "AC03"},   {3, "F", "AC04"},   {4, "H", "AC06"},
    {5, "G", "AC05"},   {6, "Z", "AB01"},   {7, "X", "AB02"},   {8, "C", "AB03"},   {9, "V", "AB04"},
    {11, "B", "AB05"},  {12, "Q", "AD01"},  {13, "W", "AD02"},  {14, "E", "AD03"},  {15, "R", "AD04"},
    {16, "Y", "AD06"},  {17, "T", "AD05"},  {31, "O", "AD09"},  {32, "U", "AD07"},  {34, "I", "AD08"},
    {35, "P", "AD10"},  {37, "L", "AC09"},  {38, "J", "AC07"},  {40, "K", "AC08"},  {45, "N", "AB06"},
    {46, "M", "AB07"},  {18, "1", "AE01"},  {19, "2", "AE02"},  {20, "3", "AE03"},  {21, "4", "AE04"},
    {22, "6", "AE06"},  {23, "5", "AE05"},  {25, "9", "AE09"},  {26, "7", "AE07"},  {28, "8", "AE08"},
    {29, "0", "AE10"},  {24, "=", "AE12"},  {27, "-", "AE11"},  {30, "]", "AD12"},  {33, "[", "AD11"},
    {39, "'", "AC11"},  {41, ";", "AC10"},  {42, "\\", "BKSL"}, {43, ",", "AB08"},  {44, "/", "AB10"},
    {47, ".", "AB09"},  {50, "`", "TLDE"},  {49, "Space", "SPCE"}, {122, "F1", "FK01"}, {120, "F2", "FK02"},
    {99, "F3", "FK03"}, {118, "F4", "FK04"}, {96, "F5", "FK05"}, {97, "F6", "FK06"}, {98, "F7", "FK07"},
    {100, "F8", "FK08"}, {101, "F9", "FK09"}, {109, "F10", "FK10"}, {103, "F11", "FK11"}, {111, "F12", "FK12"},
};

const KeyPosition *findPosition(quint32 keyCode)
{
    for (const KeyPosition &position : keyPositions)
        if (position.code == keyCode)
            return &position;
    return nullptr;
}

} // namespace

std::optional<QString> ClipboardHotKey::keyLabel(quint32 keyCode)
{
    if (const KeyPosition *position = findPosition(keyCode))
        return QString::fromLatin1(position->label);
    return std::nullopt;
}

std::optional<QString> ClipboardHotKey::xkbKeyName(quint32 keyCode)
{
    if (const KeyPosition *position = findPosition(keyCode))
        return QString::fromLatin1(position->xkb);
    return std::nullopt;
}

std::optional<quint32> ClipboardHotKey::keySymbol(quint32 keyCode)
{
    const KeyPosition *position = findPosition(keyCode);
    if (!position)
        return std::nullopt;
    const QLatin1String label(position->label);
    if (label.size() == 1) // Latin-1 keysyms are their characters
        return quint32(QChar(label.front()).toLower().unicode());
    if (label == QLatin1String("Space"))
        return 0x20;
    if (label.startsWith(QLatin1Char('F')))
        return 0xffbe + quint32(label.mid(1).toString().toUInt() - 1); // XK_F1 on
    return std::nullopt;
}

std::optional<quint32> ClipboardHotKey::keyCodeForKeySymbol(quint32 keysym)
{
    // Latin-1 keysyms are their characters: an upper-case letter (Shift
    // held) stands for its key too.
    const quint32 symbol = keysym < 0x100 ? quint32(QChar(char16_t(keysym)).toLower().unicode()) : keysym;
    for (const KeyPosition &position : keyPositions) {
        if (keySymbol(position.code) == symbol)
            return position.code;
    }
    return std::nullopt;
}

std::optional<quint32> ClipboardHotKey::keyCodeForXkbKeyName(const QString &name)
{
    for (const KeyPosition &position : keyPositions)
        if (name == QLatin1String(position.xkb))
            return position.code;
    return std::nullopt;
}

bool ClipboardHotKey::isValid() const
{
    return (carbonModifiers & requiredModifierMask) != 0 && keyLabel(keyCode).has_value();
}

ClipboardHotKey ClipboardHotKey::validatedOrDefault() const
{
    return isValid() ? *this : defaultValue();
}

QString ClipboardHotKey::displayString() const
{
    return KeyShortcutText::format(KeyShortcutText::fromStoredModifiers(carbonModifiers),
                                   keyLabel(keyCode).value_or(QStringLiteral("?")));
}

std::optional<ClipboardHotKey> ClipboardHotKey::fromKeyEvent(quint16 keyCode, Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= commandKey;
    if (modifiers & Qt::ShiftModifier)
        mask |= shiftKey;
    if (modifiers & Qt::AltModifier)
        mask |= optionKey;
    if (modifiers & Qt::MetaModifier)
        mask |= controlKey;
    const ClipboardHotKey hotKey{keyCode, mask};
    if (!hotKey.isValid())
        return std::nullopt;
    return hotKey;
}

QJsonObject ClipboardHotKey::toJson() const
{
    return {{QStringLiteral("keyCode"), double(keyCode)}, {QStringLiteral("carbonModifiers"), double(carbonModifiers)}};
}

std::optional<ClipboardHotKey> ClipboardHotKey::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<qint64> keyCode = readInteger(object.value(QStringLiteral("keyCode")));
    const std::optional<qint64> modifiers = readInteger(object.value(QStringLiteral("carbonModifiers")));
    const auto fits = [](const std::optional<qint64> &v) { return v && *v >= 0 && *v <= 0xFFFFFFFFLL; };
    if (!fits(keyCode) || !fits(modifiers))
        return std::nullopt;
    return ClipboardHotKey{quint32(*keyCode), quint32(*modifiers)};
}

// ---- preferences ----

qint64 ClipboardPreferences::clampedHistoryCount(qint64 count)
{
    return std::clamp(count, minimumHistoryCount, maximumHistoryCount);
}

ClipboardPreferences ClipboardPreferences::normalized() const
{
    ClipboardPreferences value = *this;
    value.hotKey = hotKey.validatedOrDefault();
    value.maxHistoryCount = clampedHistoryCount(maxHistoryCount);
    value.autoPasteOnSelect = true;
    return value;
}

QByteArray ClipboardPreferences::toJson() const
{
    const QJsonObject object{
        {QStringLiteral("isEnabled"), isEnabled},
        {QStringLiteral("hotKey"), hotKey.toJson()},
        {QStringLiteral("maxHistoryCount"), double(maxHistoryCount)},
        {QStringLiteral("ignoreConcealedContent"), ignoreConcealedContent},
        {QStringLiteral("autoPasteOnSelect"), autoPasteOnSelect},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ClipboardPreferences> ClipboardPreferences::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ClipboardPreferences value;
    const auto present = [&object](const char *key) {
        const QJsonValue v = object.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    };
    const auto readBool = [&](const char *key, bool &out) {
        if (!present(key))
            return true;
        const QJsonValue v = object.value(QLatin1String(key));
        if (!v.isBool())
            return false;
        out = v.toBool();
        return true;
    };
    if (!readBool("isEnabled", value.isEnabled) || !readBool("ignoreConcealedContent", value.ignoreConcealedContent)
        || !readBool("autoPasteOnSelect", value.autoPasteOnSelect))
        return std::nullopt;
    if (present("hotKey")) {
        const std::optional<ClipboardHotKey> hotKey = ClipboardHotKey::fromJson(object.value(QStringLiteral("hotKey")));
        if (!hotKey)
            return std::nullopt;
        value.hotKey = *hotKey;
    }
    if (present("maxHistoryCount")) {
        const std::optional<qint64> count = readInteger(object.value(QStringLiteral("maxHistoryCount")));
        if (!count)
            return std::nullopt;
        value.maxHistoryCount = clampedHistoryCount(*count);
    }
    return value;
}

ClipboardPreferences ClipboardPreferences::read(const UserDefaults &defaults)
{
    const std::optional<QByteArray> data = defaults.dataValue(defaultsKey);
    if (!data)
        return defaultValue();
    const std::optional<ClipboardPreferences> value = fromJson(*data);
    return value ? value->normalized() : defaultValue();
}

// ---- privacy ----

namespace ClipboardPrivacyFilter {

const QStringList &ignoredSourceBundleIdentifiers()
{
    static const QStringList identifiers = {
        QStringLiteral("com.1password.1password"),
        QStringLiteral("com.agilebits.onepassword7"),
        QStringLiteral("com.agilebits.onepassword-osx"),
        QStringLiteral("com.bitwarden.desktop"),
        QStringLiteral("com.apple.keychainaccess"),
        QStringLiteral("com.apple.Passwords"),
        QStringLiteral("com.lastpass.LastPass"),
        QStringLiteral("org.keepassxc.keepassxc"),
        QStringLiteral("com.dashlane.Dashlane"),
        QStringLiteral("com.enpass.Enpass"),
        // Desktop entry ids of the Linux password managers.
        QStringLiteral("org.keepassxc.KeePassXC"),
        QStringLiteral("keepass2"),
        QStringLiteral("bitwarden"),
        QStringLiteral("1password"),
        QStringLiteral("enpass"),
        QStringLiteral("Enpass"),
        QStringLiteral("org.gnome.seahorse.Application"),
        QStringLiteral("seahorse"),
        QStringLiteral("org.kde.kwalletmanager5"),
        QStringLiteral("kwalletmanager5"),
        QStringLiteral("org.kde.kwalletmanager"),
        QStringLiteral("org.gnome.World.Secrets"),
    };
    return identifiers;
}

const QStringList &ignoredPasteboardTypes()
{
    static const QStringList types = {
        QStringLiteral("org.nspasteboard.TransientType"),
        QStringLiteral("org.nspasteboard.ConcealedType"),
        QStringLiteral("org.nspasteboard.AutoGeneratedType"),
        QStringLiteral("de.petermaurer.TransientPasteboardType"),
        QStringLiteral("com.typeit4me.clipping"),
        QStringLiteral("Pasteboard generator type"),
        QStringLiteral("com.agilebits.onepassword"),
    };
    return types;
}

bool shouldIgnore(const QStringList &types, const std::optional<QString> &sourceBundleIdentifier)
{
    if (sourceBundleIdentifier && ignoredSourceBundleIdentifiers().contains(*sourceBundleIdentifier))
        return true;
    for (const QString &type : types) {
        if (ignoredPasteboardTypes().contains(type) || type.contains(QLatin1String("concealed"), Qt::CaseInsensitive)
            || type.contains(QLatin1String("transient"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace ClipboardPrivacyFilter

namespace ClipboardLimits {

qint64 pinQuota(qint64 maxHistoryCount)
{
    if (maxHistoryCount < 11)
        return 5;
    return std::min<qint64>(maxHistoryCount, 50) / 2;
}

} // namespace ClipboardLimits
