/*
 * Turns a latitude and longitude into a placemark with an HTTP GET. resolve() books the next start
 * time and hands the request to the Scheduler, which later calls start(); that sends it and
 * answers through the callback from either the timeout or the finished reply, whichever comes
 * first. parse() decides whether a body counts as an answer. m_nextStart is the state that
 * requests share, and it is kept without a lock, so resolve() belongs on one thread.
 */
#include "platform/linux/NominatimPlaceNameResolver.h"

#include "foundation/AppIdentity.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>

NominatimPlaceNameResolver::NominatimPlaceNameResolver(QUrl baseUrl, QObject *parent)
    : PlaceNameResolver(parent), m_baseUrl(std::move(baseUrl)), m_network(new QNetworkAccessManager(this))
{
}

NominatimPlaceNameResolver::~NominatimPlaceNameResolver() = default;

QUrl NominatimPlaceNameResolver::configuredBaseUrl(const UserDefaults &defaults)
{
    // A missing setting becomes an empty text, which is no valid URL. A host typed without a
    // scheme parses as a path and has no host, so both cases end at the default.
    const QUrl configured(defaults.stringValue(QString::fromLatin1(baseUrlKey)).value_or(QString()).trimmed());
    if (configured.isValid() && !configured.host().isEmpty()
        && (configured.scheme() == QLatin1String("https") || configured.scheme() == QLatin1String("http")))
        return configured;
    return QUrl(QString::fromLatin1(defaultBaseUrl));
}

QUrl NominatimPlaceNameResolver::requestUrl(const QUrl &baseUrl, double latitude, double longitude)
{
    QUrl url = baseUrl;
    QString path = url.path();
    // "/geo//" becomes "/geo/reverse", and a base without a path gives "/reverse".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/reverse"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    // Fixed notation keeps small values out of exponent form: 0.00001 is sent as 0.000010, not
    // 1e-05.
    query.addQueryItem(QStringLiteral("lat"), QString::number(latitude, 'f', 6));
    query.addQueryItem(QStringLiteral("lon"), QString::number(longitude, 'f', 6));
    query.addQueryItem(QStringLiteral("accept-language"), QStringLiteral("zh-CN"));
    // This replaces a query that the configured base address may carry.
    url.setQuery(query);
    return url;
}

QByteArray NominatimPlaceNameResolver::userAgent()
{
    QByteArray agent = QByteArray(AppIdentity::displayName);
    const QString version = QCoreApplication::applicationVersion();
    // Without a version the slash goes too, leaving the name followed by the identifier in
    // parentheses.
    if (!version.isEmpty())
        agent += '/' + version.toUtf8();
    return agent + " (" + AppIdentity::applicationId + ')';
}

std::optional<Placemark> NominatimPlaceNameResolver::parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue addressValue = document.object().value(QStringLiteral("address"));
    if (!addressValue.isObject())
        return std::nullopt;
    const QJsonObject address = addressValue.toObject();
    // The order of the keys is their priority. Values that are blank or no string are passed over,
    // so an empty "city" with "town" set to " Foo " gives "Foo".
    auto first = [&address](std::initializer_list<const char *> keys) {
        for (const char *key : keys) {
            const QJsonValue value = address.value(QLatin1String(key));
            if (value.isString() && !value.toString().trimmed().isEmpty())
                return value.toString().trimmed();
        }
        return QString();
    };
    Placemark placemark;
    placemark.subLocality = first({"suburb", "city_district"});
    placemark.locality = first({"city", "town", "village", "county"});
    placemark.administrativeArea = first({"state"});
    // An address with none of these keys still yields a placemark, with empty names; "nothing" is
    // kept for replies without an address object.
    return placemark;
}

void NominatimPlaceNameResolver::resolve(double latitude, double longitude, QObject *context,
                                         std::function<void(std::optional<Placemark>)> done)
{
    QPointer<QObject> guard(context);
    // The guard is null both when no context was given and when the context has died. This flag
    // tells the two apart: without a context the answer is still wanted.
    const bool hadContext = context != nullptr;
    // Coordinates that are infinite or not a number take no start slot and send no request.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        Scheduler::instance().nextTurn(nullptr, [guard, hadContext, done] {
            if ((!hadContext || guard) && done)
                done(std::nullopt);
        });
        return;
    }
    Scheduler &scheduler = Scheduler::instance();
    const double now = scheduler.now();
    // Three calls at time 100 start at 100, 101 and 102 and leave m_nextStart at 103; a call at
    // 110 then starts at once. The slot stays used even if the context dies before its turn.
    const double startAt = std::max(now, m_nextStart);
    m_nextStart = startAt + minimumInterval;
    const QUrl url = requestUrl(m_baseUrl, latitude, longitude);
    scheduler.after(startAt - now, this, [this, url, guard, hadContext, done] { start(url, guard, hadContext, done); });
}

void NominatimPlaceNameResolver::start(const QUrl &url, QPointer<QObject> context, bool hadContext,
                                       std::function<void(std::optional<Placemark>)> done)
{
    if (hadContext && !context)
        return; // nobody waits for it: no request
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);

    // Shared by the timeout and the finished handler, and kept alive by whichever of the two
    // lambdas still exists.
    struct State {
        bool finished = false;
        TaskSlot timeout;
    };
    auto state = std::make_shared<State>();
    // True once for the first answer, and only while someone waits for it.
    auto settle = [state, context, hadContext, done] {
        if (state->finished)
            return false;
        state->finished = true;
        state->timeout.cancel();
        return !(hadContext && !context) && bool(done);
    };
    state->timeout.set(Scheduler::instance().after(requestTimeout, reply, [reply, settle, done] {
        if (settle())
            done(std::nullopt);
        // abort() emits finished, so the handler below still runs and releases the reply. Its
        // settle() then returns false, which keeps the callback from running twice.
        reply->abort();
    }));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Beyond 1048576 bytes the download is cut off; the finished handler sees the error and
        // answers with no placemark.
        if (received > maximumReplyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, settle, done] {
        reply->deleteLater();
        // The status is 0 when no HTTP answer arrived, which fails the range check as well.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            if (settle())
                done(std::nullopt);
            return;
        }
        std::optional<Placemark> placemark = parse(reply->read(maximumReplyBytes));
        if (settle())
            done(std::move(placemark));
    });
}

std::unique_ptr<PlaceNameResolver> PlaceNameResolver::create()
{
    // The setting is read once here, so a later change reaches only a resolver created after it.
    return std::make_unique<NominatimPlaceNameResolver>(
        NominatimPlaceNameResolver::configuredBaseUrl(UserDefaults::standard()));
}
