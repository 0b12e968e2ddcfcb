/*
 * Turns a URL from the file-manager menu into an action request. parseActionURL checks the scheme,
 * then the host picks the path: a payload item is decoded as base64 JSON, while the other form is
 * assembled from separate query items. Both end in the same request type.
 */
#include "findermenu/FinderMenuIPC.h"

#include <QUrlQuery>
#include <QUuid>

namespace FinderMenuIPC {

std::optional<FinderMenuActionRequest> decodePayload(const QString &payload)
{
    // Exactly 65536 characters still pass, which is at most 49152 bytes once decoded.
    if (payload.size() > maximumPayloadLength)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || payload.isEmpty())
        return std::nullopt;
    return FinderMenuActionRequest::fromJson(*decoded);
}

namespace {

std::optional<QString> firstItem(const QUrlQuery &query, const QString &name)
{
    // Percent escapes are decoded but "+" stays "+", as base64 needs. When a name occurs twice,
    // the first value counts.
    const QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::optional<FinderMenuActionRequest> parseNewFileURL(const QUrl &url)
{
    if (url.host().toLower() != QLatin1String("finder-new-file"))
        return std::nullopt;
    const QUrlQuery query(url);
    const std::optional<QString> dir = firstItem(query, QStringLiteral("dir"));
    const std::optional<QString> templateID = firstItem(query, QStringLiteral("template"));
    if (!dir || dir->isEmpty() || !templateID)
        return std::nullopt;
    const std::optional<QString> descriptor = canonicalFinderDescriptorID(*templateID);
    if (!descriptor)
        return std::nullopt;
    FinderMenuActionRequest request;
    request.requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.kind = FinderMenuActionRequest::Kind::newFile;
    // Resolves "." and ".." segments: "/home/u/../v" becomes "/home/v".
    request.targetedPath = QUrl::fromLocalFile(*dir).adjusted(QUrl::NormalizePathSegments).toLocalFile();
    request.descriptorID = descriptor;
    return request;
}

} // namespace

std::optional<FinderMenuActionRequest> parseActionURL(const QUrl &url)
{
    if (url.scheme().toLower() != QLatin1String("tarrowin"))
        return std::nullopt;
    if (url.host().toLower() == QLatin1String("finder-action")) {
        const QUrlQuery query(url);
        const std::optional<QString> payload = firstItem(query, QStringLiteral("payload"));
        if (payload && !payload->isEmpty())
            return decodePayload(*payload);
    }
    // A "finder-action" URL without a payload also arrives here and is refused by the host check.
    return parseNewFileURL(url);
}

} // namespace FinderMenuIPC
