/*
 * Converts a menu request to and from JSON and works out which folder it is meant for. Reading is
 * strict: a wrong type or unknown value rejects the whole request, so a caller gets a complete one
 * or nothing. Paths travel as readable text, with a second field of base64 bytes where text cannot
 * hold them, and the bytes win on reading. The folder methods work on the paths alone and leave
 * questions about the file system to callbacks.
 */
#include "findermenu/model/FinderMenuActionRequest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "findermenu/model/FinderNativePath.h"

namespace {

QString cleanPath(const QString &path) { return QDir::cleanPath(path); }

QString parentOf(const QString &path)
{
    const QString clean = cleanPath(path);
    if (clean == QLatin1String("/"))
        return clean;
    // Taken from the cleaned text, so a trailing slash does not count: "/a/b/" becomes "/a/b" and
    // gives "/a".
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    // For "/a" the slash is at 0, and left(0) would return an empty string instead of the root.
    if (slash == 0)
        return QStringLiteral("/");
    return clean.left(slash);
}

// A path that is not UTF-8 travels as its bytes (base64) under `key`
// besides its text (with U+FFFD, for readers that know no bytes).
void insertPath(QJsonObject &o, const QString &key, const QString &path)
{
    o.insert(key, FinderNativePath::forDisplay(path));
}

QJsonValue pathBytes(const QString &path) { return QString::fromLatin1(FinderNativePath::toNative(path).toBase64()); }

// The bytes of a path sent as base64; nothing when they are not.
std::optional<QString> pathFromBytes(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // Aborting on errors matters: the lenient default skips invalid characters and would yield a
    // different path.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return FinderNativePath::fromNative(*decoded);
}

} // namespace

std::optional<QString> canonicalFinderDescriptorID(const QString &descriptorID)
{
    // Parsing and writing back gives the identifier in the form id() produces; text that does not
    // parse gives nothing.
    if (const auto d = FinderFileTypeDescriptor::parse(descriptorID))
        return d->id();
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
    // selectedPaths must be present even when nothing is selected; an empty array is accepted, a
    // missing key is not.
    if (!o.value(QLatin1String("requestID")).isString() || !o.value(QLatin1String("selectedPaths")).isArray())
        return std::nullopt;
    request.requestID = o.value(QLatin1String("requestID")).toString();
    const QJsonValue kind = o.value(QLatin1String("kind"));
    // Compared as JSON values, so a kind that is not a string matches neither and is rejected.
    if (kind == QJsonValue(QStringLiteral("newFile")))
        request.kind = Kind::newFile;
    else if (kind == QJsonValue(QStringLiteral("openTerminal")))
        request.kind = Kind::openTerminal;
    else
        return std::nullopt;
    for (const QJsonValue &path : o.value(QLatin1String("selectedPaths")).toArray()) {
        if (!path.isString())
            return std::nullopt;
        request.selectedPaths.append(path.toString());
    }
    // Returns whether the field is acceptable, not whether it is there: absent or null succeeds
    // and leaves `out` unset, while a number or an object fails.
    const auto optionalText = [&o](const char *key, std::optional<QString> &out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    };
    std::optional<QString> terminal;
    if (!optionalText("targetedPath", request.targetedPath) || !optionalText("descriptorID", request.descriptorID)
        || !optionalText("terminal", terminal))
        return std::nullopt;
    if (terminal) {
        request.terminal = FinderTerminalApps::fromRawValue(*terminal);
        // A terminal name that is not known rejects the request rather than being dropped, so the
        // difference from "no terminal given" is not lost.
        if (!request.terminal)
            return std::nullopt;
    }
    // Paths that are not UTF-8, by their bytes.
    const QJsonValue targetedBytes = o.value(QLatin1String("targetedPathBytes"));
    // Replaces the text read above, in which the original bytes may have become U+FFFD. Null is
    // not treated as absent here: it is no string, so the request is rejected.
    if (!targetedBytes.isUndefined()) {
        request.targetedPath = pathFromBytes(targetedBytes);
        if (!request.targetedPath)
            return std::nullopt;
    }
    const QJsonValue selectedBytes = o.value(QLatin1String("selectedPathsBytes"));
    if (!selectedBytes.isUndefined()) {
        const QJsonArray array = selectedBytes.toArray();
        // The two arrays are matched by position, so different lengths would attach bytes to the
        // wrong item.
        if (!selectedBytes.isArray() || array.size() != request.selectedPaths.size())
            return std::nullopt;
        for (qsizetype i = 0; i < array.size(); ++i) {
            const std::optional<QString> path = pathFromBytes(array.at(i));
            if (!path)
                return std::nullopt;
            request.selectedPaths[i] = *path;
        }
    }
    return request;
}

QByteArray FinderMenuActionRequest::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("requestID"), requestID);
    o.insert(QStringLiteral("kind"), kind == Kind::newFile ? QStringLiteral("newFile") : QStringLiteral("openTerminal"));
    if (targetedPath) {
        insertPath(o, QStringLiteral("targetedPath"), *targetedPath);
        // The bytes are added only when the text alone would lose something; an ordinary path is
        // sent once.
        if (FinderNativePath::hasRawBytes(*targetedPath))
            o.insert(QStringLiteral("targetedPathBytes"), pathBytes(*targetedPath));
    }
    QJsonArray selected;
    bool selectedHaveRawBytes = false;
    for (const QString &path : selectedPaths) {
        selected.append(FinderNativePath::forDisplay(path));
        selectedHaveRawBytes = selectedHaveRawBytes || FinderNativePath::hasRawBytes(path);
    }
    o.insert(QStringLiteral("selectedPaths"), selected);
    // One such path is enough to send the bytes of all of them: with three items and one not in
    // UTF-8, the array still has three entries, as fromJson() requires.
    if (selectedHaveRawBytes) {
        QJsonArray bytes;
        for (const QString &path : selectedPaths)
            bytes.append(pathBytes(path));
        o.insert(QStringLiteral("selectedPathsBytes"), bytes);
    }
    if (descriptorID)
        o.insert(QStringLiteral("descriptorID"), *descriptorID);
    if (terminal)
        o.insert(QStringLiteral("terminal"), FinderTerminalApps::rawValue(*terminal));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<QString> FinderMenuActionRequest::resolveTargetDirectory(
    const std::function<bool(const QString &)> &isDirectory,
    const std::function<bool(const QString &)> &isFilePackage) const
{
    const bool hasTarget = targetedPath && !targetedPath->isEmpty();
    // A single selected folder wins over the targeted one. A package is a directory on disk but is
    // handled like a file here, so nothing is placed inside it.
    if (selectedPaths.size() == 1 && !selectedPaths.first().isEmpty()) {
        const QString selected = cleanPath(selectedPaths.first());
        if (isDirectory(selected) && !isFilePackage(selected))
            return selected;
        // For a selected "/w/a.txt" this gives the target if there is one, else "/w".
        return hasTarget ? cleanPath(*targetedPath) : parentOf(selected);
    }
    if (hasTarget)
        return cleanPath(*targetedPath);
    // Reached without a target when several items are selected; the first one stands for all, so
    // "/w/a" and "/x/b" give "/w".
    if (!selectedPaths.isEmpty() && !selectedPaths.first().isEmpty())
        return parentOf(selectedPaths.first());
    return std::nullopt;
}

QStringList FinderMenuActionRequest::bookmarkLookupCandidates() const
{
    QStringList candidates;
    // Keeps the first occurrence of a path, so the order of the calls below is the order of
    // preference.
    const auto add = [&candidates](const QString &path) {
        const QString clean = cleanPath(path);
        if (!candidates.contains(clean))
            candidates.append(clean);
    };
    // The item itself comes before its parent: "/w/a.txt" with target "/w" gives "/w/a.txt", then
    // "/w" once.
    if (selectedPaths.size() == 1 && !selectedPaths.first().isEmpty()) {
        add(selectedPaths.first());
        add(parentOf(selectedPaths.first()));
    }
    if (targetedPath && !targetedPath->isEmpty())
        add(*targetedPath);
    // Adds something new only for several selected items; for a single one the parent is already
    // listed and is skipped.
    if (!selectedPaths.isEmpty() && !selectedPaths.first().isEmpty())
        add(parentOf(selectedPaths.first()));
    return candidates;
}
