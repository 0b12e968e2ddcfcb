/*
 * Turns a position into one HTTP request to the forecast service and the answer into either a
 * snapshot or an error. fetch() builds the address with requestUrl(), starts the reply and arms
 * two timers. The timers and the size check only set a flag and abort, so the reply's finished
 * handler alone works out what a started request came to. The Request handle and the callbacks
 * share one State, whose finished flag lets the first of outcome and cancellation win. The
 * caller's callback waits for the scheduler's next turn, where its context is checked.
 */
#include "status/WeatherForecastClient.h"

#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "status/WeatherForecast.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <cmath>

// Owned jointly by the handle and the callbacks through a shared_ptr, so dropping the handle
// neither ends the request nor leaves a callback with a dangling state.
struct WeatherForecastClient::Request::State {
    bool finished = false;
    // Tells a caller that passed no context from one whose context has since died, as the QPointer
    // is null in both cases.
    bool hadContext = false;
    QPointer<QObject> context;
    QPointer<QNetworkReply> reply;
    std::function<void(WeatherFetchResult)> done;
    TaskSlot idleTimeout;
    TaskSlot totalTimeout;
    bool timedOut = false;
    bool tooLarge = false;
};

void WeatherForecastClient::Request::cancel()
{
    if (!m_state || m_state->finished)
        return;
    // Must be set before abort(), which emits the reply's finished signal at once: the handler
    // then sees a cancelled request and only schedules the reply's deletion.
    m_state->finished = true;
    m_state->idleTimeout.cancel();
    m_state->totalTimeout.cancel();
    m_state->done = nullptr;
    if (m_state->reply)
        m_state->reply->abort();
}

bool WeatherForecastClient::Request::isActive() const
{
    return m_state && !m_state->finished;
}

namespace {
SystemError urlError(qint64 code, const QString &description)
{
    return {QString::fromLatin1(SystemError::urlErrorDomain), code, description};
}
} // namespace

WeatherForecastClient::WeatherForecastClient(QUrl baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_network(new QNetworkAccessManager(this))
{
    m_network->setCookieJar(nullptr);
    m_network->setCache(nullptr);
}

WeatherForecastClient::~WeatherForecastClient() = default;

QUrl WeatherForecastClient::configuredBaseUrl(const UserDefaults &defaults)
{
    const QUrl configured(defaults.stringValue(QString::fromLatin1(baseUrlKey)).value_or(QString()).trimmed());
    if (configured.isValid() && !configured.host().isEmpty()
        && (configured.scheme() == QLatin1String("https") || configured.scheme() == QLatin1String("http")))
        return configured;
    return QUrl(QString::fromLatin1(defaultBaseUrl));
}

// An empty URL is the sign of unusable input, such as a NaN latitude, and fetch() reports it as
// badUrlCode.
QUrl WeatherForecastClient::requestUrl(const QUrl &baseUrl, double latitude, double longitude)
{
    if (!baseUrl.isValid() || baseUrl.host().isEmpty() || !std::isfinite(latitude) || !std::isfinite(longitude))
        return QUrl();
    QUrl url = baseUrl;
    QString path = url.path();
    // A base path of /api// becomes /api, so the joined path is /api/v1/forecast without doubled
    // slashes.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1/forecast"));
    QUrlQuery query;
    // QString::number never uses the process locale: always a decimal point.
    query.addQueryItem(QStringLiteral("latitude"), QString::number(latitude, 'f', 4));
    query.addQueryItem(QStringLiteral("longitude"), QString::number(longitude, 'f', 4));
    query.addQueryItem(QStringLiteral("current"),
                       QStringLiteral("temperature_2m,relative_humidity_2m,apparent_temperature,weather_code,wind_speed_10m"));
    query.addQueryItem(QStringLiteral("daily"),
                       QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min,precipitation_probability_max"));
    query.addQueryItem(QStringLiteral("hourly"), QStringLiteral("precipitation_probability"));
    query.addQueryItem(QStringLiteral("forecast_hours"), QStringLiteral("2"));
    query.addQueryItem(QStringLiteral("timezone"), QStringLiteral("auto"));
    query.addQueryItem(QStringLiteral("forecast_days"), QStringLiteral("3"));
    url.setQuery(query);
    return url;
}

WeatherForecastClient::Request WeatherForecastClient::fetch(double latitude, double longitude,
                                                            bool forceFreshConnection, QObject *context,
                                                            std::function<void(WeatherFetchResult)> done)
{
    Request handle;
    auto state = std::make_shared<Request::State>();
    handle.m_state = state;
    state->hadContext = context != nullptr;
    state->context = context;
    state->done = std::move(done);

    Scheduler &scheduler = Scheduler::instance();
    // Each outcome goes through here, and only the first counts. The timers are cancelled and the
    // callback is moved out of the state before it is queued, so the state no longer holds on to
    // whatever the callback captured.
    auto finish = [state](WeatherFetchResult result) {
        if (state->finished)
            return;
        state->finished = true;
        state->idleTimeout.cancel();
        state->totalTimeout.cancel();
        auto done = std::move(state->done);
        state->done = nullptr;
        // Always on a later turn, so a caller never sees its callback inside fetch().
        Scheduler::instance().nextTurn(nullptr, [state, done, result = std::move(result)] {
            if ((state->hadContext && !state->context) || !done)
                return;
            done(result);
        });
    };

    const QUrl url = requestUrl(m_baseUrl, latitude, longitude);
    if (!url.isValid()) {
        WeatherFetchResult result;
        result.error = urlError(badUrlCode, QStringLiteral("unsupported URL"));
        finish(std::move(result));
        return handle;
    }

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(0); // the limits below run on the Scheduler
    if (forceFreshConnection) {
        m_network->clearConnectionCache();
        request.setRawHeader("Connection", "close");
    }
    QNetworkReply *reply = m_network->get(request);
    state->reply = reply;

    auto abortTimedOut = [state] {
        if (state->finished || !state->reply)
            return;
        // Set before abort(), because the finished handler runs inside that call and reads the
        // flag to tell a time-out from other failures.
        state->timedOut = true;
        state->reply->abort();
    };
    // A server that sends a few bytes every 10 s keeps renewing this 12 s limit and is stopped by
    // the total limit at 26 s, which is set once.
    auto armIdle = [state, abortTimedOut, reply] {
        state->idleTimeout.set(Scheduler::instance().after(requestTimeout, reply, abortTimedOut));
    };
    armIdle();
    state->totalTimeout.set(scheduler.after(resourceTimeout, reply, abortTimedOut));

    connect(reply, &QNetworkReply::metaDataChanged, reply, armIdle);
    connect(reply, &QNetworkReply::downloadProgress, reply, [state, reply, armIdle](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the received count is checked too; a
        // declared length over 1 MiB (1048576 bytes) stops the download early.
        if (received > maximumReplyBytes || total > maximumReplyBytes) {
            state->tooLarge = true;
            reply->abort();
            return;
        }
        armIdle();
    });
    connect(reply, &QNetworkReply::finished, this, [state, reply, finish] {
        // Deferred deletion comes first so that each return below releases the reply, while it
        // stays readable until this handler ends.
        reply->deleteLater();
        if (state->finished)
            return; // cancelled
        WeatherFetchResult result;
        // The two flags are looked at before the reply's own error, because an abort leaves a
        // cancellation error there that would hide the cause.
        if (state->tooLarge) {
            result.error = {QString::fromLatin1(decodingErrorDomain), decodingErrorCode,
                            QStringLiteral("The forecast is too large to be read.")};
            finish(std::move(result));
            return;
        }
        if (state->timedOut) {
            result.error = urlError(timedOutCode, QStringLiteral("The request timed out."));
            result.isTransient = true;
            finish(std::move(result));
            return;
        }
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
        const bool statusOk = status >= 200 && status <= 299;
        // Qt reports statuses such as 503 as network errors too; those fall through to the
        // bad-response branch. A connection lost after a 200 header stays a network error, as does
        // a failure before any status arrived.
        if (error != QNetworkReply::NoError && (!statusAttribute.isValid() || statusOk)) {
            result.error = SystemError::networkError(error, reply->errorString());
            result.isTransient = error == QNetworkReply::RemoteHostClosedError
                || error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError
                || error == QNetworkReply::SslHandshakeFailedError;
            finish(std::move(result));
            return;
        }
        if (!statusOk) {
            result.error = urlError(badServerResponseCode, QStringLiteral("The server returned a bad response."));
            finish(std::move(result));
            return;
        }
        // One byte over the limit is enough to tell an oversized body from one of exactly 1048576
        // bytes.
        const QByteArray body = reply->read(maximumReplyBytes + 1);
        const auto forecast = body.size() > maximumReplyBytes ? std::nullopt : OpenMeteoForecast::decode(body);
        if (!forecast) {
            result.error = {QString::fromLatin1(decodingErrorDomain), decodingErrorCode,
                            QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")};
            finish(std::move(result));
            return;
        }
        result.snapshot = forecast->liveSnapshot();
        finish(std::move(result));
    });
    return handle;
}
