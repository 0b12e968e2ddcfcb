#include "findermenu/model/FinderMenuModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

struct TemplateTexts {
    const char *id;
    const char *shortName;
    const char *fileExtension;
    const char *menuTitle;
    const char *badgeText;
    const char *defaultBaseName;
};

// In the order of FinderNewFileTemplate.
const TemplateTexts templateTexts[] = {
    {"txt", "TXT", "txt", "新建 TXT 文件", "TXT", "未命名"},
    {"markdown", "Markdown (.md)", "md", "新建 Markdown 文件", "MD", "未命名"},
    {"word", "Word (.docx)", "docx", "新建 Word 文档", "DOC", "未命名文档"},
    {"excel", "Excel (.xlsx)", "xlsx", "新建 Excel 表格", "XLS", "未命名表格"},
    {"csv", "CSV", "csv", "新建 CSV 表格", "CSV", "未命名表格"},
    {"powerpoint", "PowerPoint (.pptx)", "pptx", "新建 PowerPoint 演示文稿", "PPT", "未命名演示文稿"},
    {"json", "JSON", "json", "新建 JSON 文件", "JSON", "未命名"},
    {"blank", "空白文件", "", "新建空白文件", "FILE", "未命名文件"},
    {"python", "Python (.py)", "py", "新建 Python 文件", "PY", "untitled"},
    {"html", "HTML", "html", "新建 HTML 文件", "HTML", "index"},
    {"shell", "Shell (.sh)", "sh", "新建 Shell 脚本", "SH", "script"},
    {"rtf", "Rich Text (.rtf)", "rtf", "新建 Rich Text 文档", "RTF", "未命名文档"},
};

const TemplateTexts &texts(FinderNewFileTemplate t)
{
    return templateTexts[static_cast<int>(t)];
}

const char *const terminalRawValues[] = {"terminal", "iterm", "warp", "ghostty", "wezterm", "kitty", "alacritty"};

} // namespace

namespace FinderNewFileTemplates {

const QList<FinderNewFileTemplate> &allCases()
{
    static const QList<FinderNewFileTemplate> all = [] {
        QList<FinderNewFileTemplate> list;
        for (int i = 0; i < int(std::size(templateTexts)); ++i)
            list.append(static_cast<FinderNewFileTemplate>(i));
        return list;
    }();
    return all;
}

const QList<FinderNewFileTemplate> &defaultEnabled()
{
    static const QList<FinderNewFileTemplate> enabled = allCases().mid(0, 8);
    return enabled;
}

QString id(FinderNewFileTemplate t) { return QString::fromUtf8(texts(t).id); }

std::optional<FinderNewFileTemplate> fromId(const QString &id)
{
    for (FinderNewFileTemplate t : allCases()) {
        if (id == QLatin1String(texts(t).id))
            return t;
    }
    return std::nullopt;
}

QString shortName(FinderNewFileTemplate t) { return QString::fromUtf8(texts(t).shortName); }
QString fileExtension(FinderNewFileTemplate t) { return QString::fromUtf8(texts(t).fileExtension); }
QString extensionLabel(FinderNewFileTemplate t)
{
    const QString ext = fileExtension(t);
    return ext.isEmpty() ? QStringLiteral("无扩展名") : QLatin1Char('.') + ext;
}
QString menuTitle(FinderNewFileTemplate t) { return QString::fromUtf8(texts(t).menuTitle); }
QString badgeText(FinderNewFileTemplate t) { return QString::fromUtf8(texts(t).badgeText); }
QString defaultBaseName(FinderNewFileTemplate t) { return QString::fromUtf8(texts(t).defaultBaseName); }

} // namespace FinderNewFileTemplates

std::optional<QString> FinderCustomFileTemplate::normalizeExtension(const QString &text)
{
    QString ext = text.trimmed();
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    ext = ext.toLower();
    if (ext.isEmpty() || ext.size() > 16)
        return std::nullopt;
    for (QChar c : std::as_const(ext)) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-' || u == '+';
        if (!ok)
            return std::nullopt;
    }
    return ext;
}

std::optional<FinderNewFileTemplate> FinderFileTypeDescriptor::builtIn() const
{
    if (const auto *t = std::get_if<FinderNewFileTemplate>(&m_value))
        return *t;
    return std::nullopt;
}

std::optional<FinderCustomFileTemplate> FinderFileTypeDescriptor::custom() const
{
    if (const auto *c = std::get_if<FinderCustomFileTemplate>(&m_value))
        return *c;
    return std::nullopt;
}

QString FinderFileTypeDescriptor::id() const
{
    if (const auto t = builtIn())
        return QStringLiteral("builtin:") + FinderNewFileTemplates::id(*t);
    return custom()->id();
}

QString FinderFileTypeDescriptor::menuTitle() const
{
    if (const auto t = builtIn())
        return FinderNewFileTemplates::menuTitle(*t);
    return QStringLiteral("新建 ") + custom()->fileExtension.toUpper() + QStringLiteral(" 文件");
}

QString FinderFileTypeDescriptor::shortName() const
{
    if (const auto t = builtIn())
        return FinderNewFileTemplates::shortName(*t);
    const QString ext = custom()->fileExtension;
    return ext.toUpper() + QStringLiteral(" (.") + ext + QLatin1Char(')');
}

QString FinderFileTypeDescriptor::badgeText() const
{
    if (const auto t = builtIn())
        return FinderNewFileTemplates::badgeText(*t);
    return custom()->fileExtension.toUpper().left(4);
}

QString FinderFileTypeDescriptor::fileExtension() const
{
    if (const auto t = builtIn())
        return FinderNewFileTemplates::fileExtension(*t);
    return custom()->fileExtension;
}

QString FinderFileTypeDescriptor::defaultBaseName() const
{
    if (const auto t = builtIn())
        return FinderNewFileTemplates::defaultBaseName(*t);
    return QStringLiteral("未命名");
}

std::optional<FinderFileTypeDescriptor> FinderFileTypeDescriptor::parse(const QString &descriptorID)
{
    if (descriptorID.startsWith(QLatin1String("builtin:"))) {
        if (const auto t = FinderNewFileTemplates::fromId(descriptorID.mid(8)))
            return FinderFileTypeDescriptor(*t);
        return std::nullopt;
    }
    if (descriptorID.startsWith(QLatin1String("custom:"))) {
        if (const auto ext = FinderCustomFileTemplate::normalizeExtension(descriptorID.mid(7)))
            return FinderFileTypeDescriptor(FinderCustomFileTemplate{*ext, true});
        return std::nullopt;
    }
    if (const auto t = FinderNewFileTemplates::fromId(descriptorID))
        return FinderFileTypeDescriptor(*t);
    return std::nullopt;
}

namespace FinderTerminalApps {

const QList<FinderTerminalApp> &allCases()
{
    static const QList<FinderTerminalApp> all = {FinderTerminalApp::terminal, FinderTerminalApp::iterm,
                                                 FinderTerminalApp::warp,     FinderTerminalApp::ghostty,
                                                 FinderTerminalApp::wezterm,  FinderTerminalApp::kitty,
                                                 FinderTerminalApp::alacritty};
    return all;
}

QString rawValue(FinderTerminalApp app) { return QString::fromLatin1(terminalRawValues[static_cast<int>(app)]); }

std::optional<FinderTerminalApp> fromRawValue(const QString &raw)
{
    for (FinderTerminalApp app : allCases()) {
        if (raw == QLatin1String(terminalRawValues[static_cast<int>(app)]))
            return app;
    }
    return std::nullopt;
}

} // namespace FinderTerminalApps

QStringList FinderMenuPreferences::defaultTemplateOrder()
{
    QStringList order;
    for (FinderNewFileTemplate t : FinderNewFileTemplates::allCases())
        order.append(QStringLiteral("builtin:") + FinderNewFileTemplates::id(t));
    return order;
}

QList<FinderFileTypeDescriptor> FinderMenuPreferences::allDescriptorsInOrder() const
{
    QHash<QString, FinderFileTypeDescriptor> lookup;
    for (FinderNewFileTemplate t : FinderNewFileTemplates::allCases()) {
        const FinderFileTypeDescriptor d(t);
        lookup.insert(d.id(), d);
    }
    for (const FinderCustomFileTemplate &custom : customTemplates)
        lookup.insert(custom.id(), FinderFileTypeDescriptor(custom));

    QList<FinderFileTypeDescriptor> result;
    QSet<QString> emitted;
    for (const QString &id : templateOrder) {
        const auto it = lookup.constFind(id);
        if (it == lookup.constEnd() || emitted.contains(id))
            continue;
        emitted.insert(id);
        result.append(*it);
    }
    for (FinderNewFileTemplate t : FinderNewFileTemplates::allCases()) {
        const FinderFileTypeDescriptor d(t);
        if (!emitted.contains(d.id())) {
            emitted.insert(d.id());
            result.append(d);
        }
    }
    for (const FinderCustomFileTemplate &custom : customTemplates) {
        if (!emitted.contains(custom.id())) {
            emitted.insert(custom.id());
            result.append(FinderFileTypeDescriptor(custom));
        }
    }
    return result;
}

bool FinderMenuPreferences::isDescriptorEnabled(const FinderFileTypeDescriptor &descriptor) const
{
    if (const auto t = descriptor.builtIn())
        return enabledTemplates.contains(*t);
    const QString ext = descriptor.fileExtension();
    for (const FinderCustomFileTemplate &custom : customTemplates) {
        if (custom.fileExtension == ext)
            return custom.isEnabled;
    }
    return false;
}

QList<FinderFileTypeDescriptor> FinderMenuPreferences::enabledDescriptorsInOrder() const
{
    QList<FinderFileTypeDescriptor> result;
    for (const FinderFileTypeDescriptor &d : allDescriptorsInOrder()) {
        if (isDescriptorEnabled(d))
            result.append(d);
    }
    return result;
}

QByteArray FinderMenuPreferences::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("isNewFileEnabled"), isNewFileEnabled);
    o.insert(QStringLiteral("isOpenTerminalEnabled"), isOpenTerminalEnabled);
    o.insert(QStringLiteral("isCopyPathEnabled"), isCopyPathEnabled);
    QJsonArray enabled;
    for (FinderNewFileTemplate t : enabledTemplates)
        enabled.append(FinderNewFileTemplates::id(t));
    o.insert(QStringLiteral("enabledTemplates"), enabled);
    QJsonArray customs;
    for (const FinderCustomFileTemplate &custom : customTemplates)
        customs.append(QJsonObject{{QStringLiteral("fileExtension"), custom.fileExtension},
                                   {QStringLiteral("isEnabled"), custom.isEnabled}});
    o.insert(QStringLiteral("customTemplates"), customs);
    o.insert(QStringLiteral("templateOrder"), QJsonArray::fromStringList(templateOrder));
    o.insert(QStringLiteral("preferredTerminal"), FinderTerminalApps::rawValue(preferredTerminal));
    o.insert(QStringLiteral("authorizedFolderPaths"), QJsonArray::fromStringList(authorizedFolderPaths));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace {

// A present value must be a string array; nothing for anything else.
std::optional<QStringList> stringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

bool isAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

} // namespace

std::optional<FinderMenuPreferences> FinderMenuPreferences::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    FinderMenuPreferences p;

    const auto flag = [&o](const char *key, bool &out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (isAbsent(v))
            return true;
        if (!v.isBool())
            return false;
        out = v.toBool();
        return true;
    };
    if (!flag("isEnabled", p.isEnabled) || !flag("isNewFileEnabled", p.isNewFileEnabled)
        || !flag("isOpenTerminalEnabled", p.isOpenTerminalEnabled) || !flag("isCopyPathEnabled", p.isCopyPathEnabled))
        return std::nullopt;

    if (const QJsonValue v = o.value(QLatin1String("enabledTemplates")); !isAbsent(v)) {
        const std::optional<QStringList> ids = stringArray(v);
        if (!ids)
            return std::nullopt;
        p.enabledTemplates.clear();
        for (const QString &id : *ids) {
            const std::optional<FinderNewFileTemplate> t = FinderNewFileTemplates::fromId(id);
            if (!t)
                return std::nullopt;
            p.enabledTemplates.append(*t);
        }
    }
    if (const QJsonValue v = o.value(QLatin1String("customTemplates")); !isAbsent(v)) {
        if (!v.isArray())
            return std::nullopt;
        for (const QJsonValue &item : v.toArray()) {
            const QJsonObject c = item.toObject();
            if (!item.isObject() || !c.value(QLatin1String("fileExtension")).isString()
                || !c.value(QLatin1String("isEnabled")).isBool())
                return std::nullopt;
            p.customTemplates.append({c.value(QLatin1String("fileExtension")).toString(),
                                      c.value(QLatin1String("isEnabled")).toBool()});
        }
    }
    if (const QJsonValue v = o.value(QLatin1String("templateOrder")); !isAbsent(v)) {
        const std::optional<QStringList> order = stringArray(v);
        if (!order)
            return std::nullopt;
        p.templateOrder = *order;
    }
    if (const QJsonValue v = o.value(QLatin1String("preferredTerminal")); !isAbsent(v)) {
        const std::optional<FinderTerminalApp> app =
            v.isString() ? FinderTerminalApps::fromRawValue(v.toString()) : std::nullopt;
        if (!app)
            return std::nullopt;
        p.preferredTerminal = *app;
    }
    if (const QJsonValue v = o.value(QLatin1String("authorizedFolderPaths")); !isAbsent(v)) {
        const std::optional<QStringList> paths = stringArray(v);
        if (!paths)
            return std::nullopt;
        p.authorizedFolderPaths = *paths;
    }
    return p;
}
