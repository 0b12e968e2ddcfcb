/*
 * Asks a geocoding service for places and hands the parsed list, or nothing on failure, to one
 * callback. Each search() first cancels the one before it, whose callback is then dropped without
 * being called. m_generation marks which search a delayed handler belongs to, and m_done is moved
 * out before it is called, so a search answers at most once whichever of reply, size limit or
 * timeout comes first.
 */
#include "status/WeatherPlaceSearch.h"

#include "foundation/NetworkPolicy.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

WeatherPlaceSearch::WeatherPlaceSearch(QUrl baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_network(new QNetworkAccessManager(this))
{
    // Without a jar, no cookies are kept from one search to the next.
    m_network->setCookieJar(nullptr);
}

WeatherPlaceSearch::~WeatherPlaceSearch()
{
    cancel();
}

QUrl WeatherPlaceSearch::configuredBaseUrl(const UserDefaults &defaults)
{
    const QUrl configured(defaults.stringValue(QString::fromLatin1(baseUrlKey)).value_or(QString()).trimmed());
    // An address without a host, or with a scheme other than http and https, falls back to the
    // default service.
    if (configured.isValid() && !configured.host().isEmpty()
        && (configured.scheme() == QLatin1String("https") || configured.scheme() == QLatin1String("http")))
        return configured;
    return QUrl(QString::fromLatin1(defaultBaseUrl));
}

QUrl WeatherPlaceSearch::requestUrl(const QUrl &baseUrl, const QString &name)
{
    QUrl url = baseUrl;
    QString path = url.path();
    // A base path of "/geo/" gives "/geo/v1/search" instead of a doubled slash; an empty path
    // gives "/v1/search".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/search"));
    // The name is percent-encoded whole: "&", "=", "#" or "+" in it stay text.
    url.setQuery(QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(name.trimmed()))
                     + QStringLiteral("&count=8&language=zh&format=json"),
                 QUrl::StrictMode);
    return url;
}

std::optional<std::vector<WeatherPlaceCandidate>> WeatherPlaceSearch::parse(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    std::vector<WeatherPlaceCandidate> places;
    if (!root.contains(QStringLiteral("results")))
        return places; // nothing found
    // A missing list means no match, but a "results" of another type means the reply is not the
    // expected format and counts as a failure.
    if (!root.value(QStringLiteral("results")).isArray())
        return std::nullopt;
    for (const QJsonValue &value : root.value(QStringLiteral("results")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue latitude = entry.value(QStringLiteral("latitude"));
        const QJsonValue longitude = entry.value(QStringLiteral("longitude"));
        const QString name = entry.value(QStringLiteral("name")).toString().trimmed();
        // isDouble() keeps a missing or textual coordinate from being read as 0. An entry that is
        // not an object has no name and is left out here as well.
        if (name.isEmpty() || !latitude.isDouble() || !longitude.isDouble())
            continue;
        const double lat = latitude.toDouble();
        const double lon = longitude.toDouble();
        if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90 || std::abs(lon) > 180)
            continue;
        // Parts that repeat the name or each other are dropped: 杭州 with 浙江省 and 中国 gives "浙江省 ·
        // 中国", while 北京 with 北京 and 中国 gives just "中国".
        QStringList region;
        for (const char *key : {"admin1", "country"}) {
            const QString part = entry.value(QLatin1String(key)).toString().trimmed();
            if (!part.isEmpty() && part != name && !region.contains(part))
                region.append(part);
        }
        places.push_back({name, region.join(QStringLiteral(" · ")), lat, lon});
    }
    return places;
}

void WeatherPlaceSearch::cancel()
{
    // Makes handlers still waiting from the abandoned search recognise themselves as stale.
    ++m_generation;
    m_done = nullptr;
    if (QNetworkReply *reply = m_reply) {
        // abort() emits finished at once, so the member is cleared and the signals are cut first;
        // otherwise the finished handler would run in the middle of the cancel. That handler would
        // also have released the reply, hence the deleteLater() below.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void WeatherPlaceSearch::search(const QString &name,
                                std::function<void(std::optional<std::vector<WeatherPlaceCandidate>>)> done)
{
    cancel();
    m_done = std::move(done);
    // Read after cancel() has raised the counter, so it is this search's own number.
    const quint64 generation = m_generation;
    const QUrl url = requestUrl(m_baseUrl, name);
    if (name.trimmed().isEmpty() || !NetworkPolicy::allows(url)) {
        // The failure is delivered on a later turn, so the caller is not called back from inside
        // search(). The check drops it if another search or a cancel came in between.
        Scheduler::instance().nextTurn(this, [this, generation] {
            if (generation == m_generation)
                finish(std::nullopt);
        });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > maximumReplyBytes && reply == m_reply) {
            // Taken out first, because cancel() empties m_done and the caller would never hear of
            // the failure. The limit is 262,144 bytes, checked while data still arrives so that a
            // large reply is stopped early.
            auto done = std::move(m_done);
            cancel();
            if (done)
                done(std::nullopt);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        if (generation != m_generation)
            return;
        m_reply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            finish(std::nullopt);
            return;
        }
        finish(parse(reply->read(maximumReplyBytes)));
    });
    // An answered search leaves the generation unchanged, but its callback has already been taken,
    // so a timeout running after it would find nothing to call.
    Scheduler::instance().after(timeout, reply, [this, generation] {
        if (generation == m_generation) {
            auto done = std::move(m_done);
            cancel();
            if (done)
                done(std::nullopt);
        }
    });
}

void WeatherPlaceSearch::finish(std::optional<std::vector<WeatherPlaceCandidate>> result)
{
    // The member is empty before the call, so the callback may start a new search without its
    // m_done being overwritten on return.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(std::move(result));
}
