#pragma once

// The value types of the file-manager menu, shared by the application and
// the file manager's menu module (which links this folder alone: QtCore
// only, no event loop). All types are plain values, safe on any thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The built-in new-file templates, in their fixed order.
enum class FinderNewFileTemplate { txt, markdown, word, excel, csv, powerpoint, json, blank, python, html, shell, rtf };

namespace FinderNewFileTemplates {
// Every template in order.
const QList<FinderNewFileTemplate> &allCases();
// The first eight, switched on by default.
const QList<FinderNewFileTemplate> &defaultEnabled();
// The id ("txt", …), also what is stored and sent.
QString id(FinderNewFileTemplate t);
// The template with exactly this id (case-sensitive).
std::optional<FinderNewFileTemplate> fromId(const QString &id);
QString shortName(FinderNewFileTemplate t);
QString fileExtension(FinderNewFileTemplate t);
// "." + extension, or "无扩展名" for the template without one.
QString extensionLabel(FinderNewFileTemplate t);
QString menuTitle(FinderNewFileTemplate t);
QString badgeText(FinderNewFileTemplate t);
QString defaultBaseName(FinderNewFileTemplate t);
} // namespace FinderNewFileTemplates

// An extension the user added to the new-file menu.
struct FinderCustomFileTemplate {
    QString fileExtension;
    bool isEnabled = true;

    QString id() const { return QStringLiteral("custom:") + fileExtension; }
    // Trimmed, leading dots removed, lower case; 1 to 16 characters of
    // a-z, 0-9, "_", "-", "+"; else nothing.
    static std::optional<QString> normalizeExtension(const QString &text);

    friend bool operator==(const FinderCustomFileTemplate &, const FinderCustomFileTemplate &) = default;
};

// A new-file type: a built-in template or a custom extension.
class FinderFileTypeDescriptor {
public:
    explicit FinderFileTypeDescriptor(FinderNewFileTemplate t) : m_value(t) {}
    explicit FinderFileTypeDescriptor(FinderCustomFileTemplate custom) : m_value(std::move(custom)) {}

    bool isBuiltIn() const { return std::holds_alternative<FinderNewFileTemplate>(m_value); }
    std::optional<FinderNewFileTemplate> builtIn() const;
    std::optional<FinderCustomFileTemplate> custom() const;

    // "builtin:<id>" or "custom:<extension>".
    QString id() const;
    QString menuTitle() const;
    QString shortName() const;
    QString badgeText() const;
    QString fileExtension() const;
    QString defaultBaseName() const;

    // A descriptor id (or a bare built-in id) to its descriptor; custom
    // extensions are normalised and enabled.
    static std::optional<FinderFileTypeDescriptor> parse(const QString &descriptorID);

    friend bool operator==(const FinderFileTypeDescriptor &, const FinderFileTypeDescriptor &) = default;

private:
    std::variant<FinderNewFileTemplate, FinderCustomFileTemplate> m_value;
};

// The terminals the menu can open a folder in, in their fixed order.
enum class FinderTerminalApp { terminal, iterm, warp, ghostty, wezterm, kitty, alacritty };

namespace FinderTerminalApps {
const QList<FinderTerminalApp> &allCases();
QString rawValue(FinderTerminalApp app);
std::optional<FinderTerminalApp> fromRawValue(const QString &raw);
} // namespace FinderTerminalApps

// The user's file-manager menu settings.
struct FinderMenuPreferences {
    bool isEnabled = true;
    bool isNewFileEnabled = true;
    bool isOpenTerminalEnabled = true;
    bool isCopyPathEnabled = true;
    QList<FinderNewFileTemplate> enabledTemplates = FinderNewFileTemplates::defaultEnabled();
    QList<FinderCustomFileTemplate> customTemplates;
    QStringList templateOrder = defaultTemplateOrder();
    FinderTerminalApp preferredTerminal = FinderTerminalApp::terminal;
    QStringList authorizedFolderPaths;

    // "builtin:" + each built-in id, in order.
    static QStringList defaultTemplateOrder();

    // Every built-in template and every distinct custom extension once:
    // first in `templateOrder`, then the rest in their own order.
    QList<FinderFileTypeDescriptor> allDescriptorsInOrder() const;
    QList<FinderFileTypeDescriptor> enabledDescriptorsInOrder() const;
    bool isDescriptorEnabled(const FinderFileTypeDescriptor &descriptor) const;

    // The JSON object with all nine keys.
    QByteArray toJson() const;
    // Any subset of the keys (missing or null keys take the defaults);
    // nothing when the document is not an object or any present value is
    // of the wrong kind.
    static std::optional<FinderMenuPreferences> fromJson(const QByteArray &json);

    friend bool operator==(const FinderMenuPreferences &, const FinderMenuPreferences &) = default;
};
