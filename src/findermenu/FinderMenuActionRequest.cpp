/*
 * Turns menu requests into JSON and back, brings file type ids into one form, and works out which
 * folder a request is about. Reading is strict: a missing required key, an unknown kind or a value
 * of the wrong type rejects the whole request. The folder choice leaves disk checks to two
 * callbacks, so it touches no files itself.
 */
#include "findermenu/FinderMenuActionRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Compared with case, so "word" is known and "Word" is not.
const QStringList builtInTemplates = {"txt",  "markdown", "word",   "excel", "csv",   "powerpoint",
                                      "json", "blank",    "python", "html",  "shell", "rtf"};

// Spaces go first, then leading dots, then case: " ..TXT " becomes "txt". What remains must be 1
// to 16 of the allowed characters, so "tar.gz" and an empty text give nothing.
std::optional<QString> normalizedExtension(const QString &text)
{
    QString ext = text.trimmed();
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    ext = ext.toLower();
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_+-]{1,16}$"));
    if (!allowed.match(ext).hasMatch())
        return std::nullopt;
    return ext;
}

QString cleanPath(const QString &path)
{
    return QDir::cleanPath(path);
}

QString parentOf(const QString &path)
{
    // Cleaning first drops a trailing slash; otherwise the parent of "/a/b/" would come out as
    // "/a/b" instead of "/a".
    return cleanPath(QFileInfo(cleanPath(path)).path());
}

} // namespace

std::optional<QString> canonicalFinderDescriptorID(const QString &descriptorID)
{
    if (descriptorID.startsWith(QLatin1String("builtin:"))) {
        // 8 is the length of "builtin:", as 7 below is that of "custom:".
        const QString id = descriptorID.mid(8);
        if (builtInTemplates.contains(id))
            return QStringLiteral("builtin:") + id;
        return std::nullopt;
    }
    if (descriptorID.startsWith(QLatin1String("custom:"))) {
        if (const std::optional<QString> ext = normalizedExtension(descriptorID.mid(7)))
            return QStringLiteral("custom:") + *ext;
        return std::nullopt;
    }
    // A bare id is accepted for built-in types only: "word" becomes "builtin:word", while "md"
    // gives nothing.
    if (builtInTemplates.contains(descriptorID))
        return QStringLiteral("builtin:") + descriptorID;
    return std::nullopt;
}

std::optional<FinderMenuActionRequest> FinderMenuActionRequest::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    FinderMenuActionRequest request;
    if (!o.value("requestID").isString() || !o.value("selectedPaths").isArray())
        return std::nullopt;
    request.requestID = o.value("requestID").toString();
    const QString kind = o.value("kind").toString();
    if (kind == QLatin1String("newFile"))
        request.kind = Kind::newFile;
    else if (kind == QLatin1String("openTerminal"))
        request.kind = Kind::openTerminal;
    else
        return std::nullopt;
    for (const QJsonValue &path : o.value("selectedPaths").toArray()) {
        if (!path.isString())
            return std::nullopt;
        request.selectedPaths.append(path.toString());
    }
    // Returns false only for a value of the wrong type. A missing or null key is fine and leaves
    // the field unset, which matches toJson leaving unset fields out.
    const auto optionalText = [&o](const char *key, std::optional<QString> &out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    };
    if (!optionalText("targetedPath", request.targetedPath) || !optionalText("descriptorID", request.descriptorID)
        || !optionalText("terminal", request.terminal))
        return std::nullopt;
    return request;
}

QByteArray FinderMenuActionRequest::toJson() const
{
    QJsonObject o;
    o.insert("requestID", requestID);
    o.insert("kind", kind == Kind::newFile ? QStringLiteral("newFile") : QStringLiteral("openTerminal"));
    if (targetedPath)
        o.insert("targetedPath", *targetedPath);
    o.insert("selectedPaths", QJsonArray::fromStringList(selectedPaths));
    if (descriptorID)
        o.insert("descriptorID", *descriptorID);
    if (terminal)
        o.insert("terminal", *terminal);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<QString> FinderMenuActionRequest::resolveTargetDirectory(
    const std::function<bool(const QString &)> &isDirectory,
    const std::function<bool(const QString &)> &isFilePackage) const
{
    const bool hasTarget = targetedPath && !targetedPath->isEmpty();
    // A single selected folder wins over the targeted path. A selected file, or a folder that
    // isFilePackage accepts, yields to that path, or to its own parent without one:
    // "/home/u/a.txt" gives "/home/u".
    if (selectedPaths.size() == 1 && !selectedPaths.first().isEmpty()) {
        const QString selected = cleanPath(selectedPaths.first());
        if (isDirectory(selected) && !isFilePackage(selected))
            return selected;
        return hasTarget ? cleanPath(*targetedPath) : parentOf(selected);
    }
    if (hasTarget)
        return cleanPath(*targetedPath);
    // Several items and no targeted path: the first item's parent stands for all.
    if (!selectedPaths.isEmpty() && !selectedPaths.first().isEmpty())
        return parentOf(selectedPaths.first());
    return std::nullopt;
}
