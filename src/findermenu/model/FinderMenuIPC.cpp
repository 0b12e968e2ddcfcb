#include "findermenu/model/FinderMenuIPC.h"

#include <QDir>
#include <QUrlQuery>
#include <QUuid>

namespace FinderMenuIPC {

QString encodePayload(const QByteArray &json) { return QString::fromLatin1(json.toBase64()); }

std::optional<QByteArray> decodePayloadBytes(const QString &payload)
{
    if (payload.isEmpty() || payload.size() > maximumPayloadLength || payload.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < payload.size(); ++i) {
        const char16_t c = payload.at(i).unicode();
        if (c == '=') {
            ++padding;
            continue;
        }
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                              || c == '/';
        if (!alphabet || padding > 0)
            return std::nullopt;
    }
    if (padding > 2)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<FinderMenuActionRequest> decodePayload(const QString &payload)
{
    const std::optional<QByteArray> bytes = decodePayloadBytes(payload);
    if (!bytes)
        return std::nullopt;
    return FinderMenuActionRequest::fromJson(*bytes);
}

namespace {

std::optional<QString> firstItem(const QUrlQuery &query, const QString &name)
{
    const QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

bool hasScheme(const QUrl &url) { return url.scheme().toLower() == QLatin1String("tarrowin"); }

} // namespace

std::optional<std::pair<QString, FinderFileTypeDescriptor>> parseNewFileActionURL(const QUrl &url)
{
    if (!hasScheme(url) || url.host().toLower() != QLatin1String("finder-new-file"))
        return std::nullopt;
    const QUrlQuery query(url);
    const std::optional<QString> dir = firstItem(query, QStringLiteral("dir"));
    const std::optional<QString> templateID = firstItem(query, QStringLiteral("template"));
    if (!dir || dir->isEmpty() || !templateID)
        return std::nullopt;
    const std::optional<FinderFileTypeDescriptor> descriptor = FinderFileTypeDescriptor::parse(*templateID);
    if (!descriptor)
        return std::nullopt;
    return std::pair<QString, FinderFileTypeDescriptor>(QDir::cleanPath(*dir), *descriptor);
}

QUrl actionURL(const FinderMenuActionRequest &request)
{
    const QByteArray payload = QUrl::toPercentEncoding(encodePayload(request.toJson()));
    return QUrl(QStringLiteral("tarrowin://finder-action?payload=") + QString::fromLatin1(payload), QUrl::StrictMode);
}

std::optional<FinderMenuActionRequest> parseActionURL(const QUrl &url)
{
    if (!hasScheme(url))
        return std::nullopt;
    if (url.host().toLower() == QLatin1String("finder-action")) {
        const QUrlQuery query(url);
        const std::optional<QString> payload = firstItem(query, QStringLiteral("payload"));
        if (payload && !payload->isEmpty())
            return decodePayload(*payload);
    }
    const auto legacy = parseNewFileActionURL(url);
    if (!legacy)
        return std::nullopt;
    FinderMenuActionRequest request;
    request.requestID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.kind = FinderMenuActionRequest::Kind::newFile;
    request.targetedPath = legacy->first;
    request.descriptorID = legacy->second.id();
    return request;
}

} // namespace FinderMenuIPC
