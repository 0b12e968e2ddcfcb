#pragma once

#include "core/diagnostics/SystemError.h"
#include "status/WeatherSnapshot.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class UserDefaults;

// The outcome of one forecast request: a live snapshot, or the error.
struct WeatherFetchResult {
    std::optional<WeatherSnapshot> snapshot;
    SystemError error;
    // A failure worth one quick retry (our time-out, a closed or refused
    // connection, an unknown host, a failed TLS handshake).
    bool isTransient = false;
};

// Fetches the Open-Meteo forecast for a position. The application makes one
// client (with one QNetworkAccessManager, without cache or cookies) and
// hands it to every forecast user: it serves every forecast request of the
// process. A request gets no reply within 12 s of silence or
// 26 s in all is aborted as timed out; a body over 1 MiB is abandoned and
// counts as undecodable. A status outside 200–299 is `badServerResponse`
// whatever the body. Main thread only; results come on later turns.
class WeatherForecastClient : public QObject {
    Q_OBJECT
public:
    static constexpr const char *baseUrlKey = "weather.forecastBaseURL";
    static constexpr const char *defaultBaseUrl = "https://api.open-meteo.com";
    static constexpr double requestTimeout = 12.0;
    static constexpr double resourceTimeout = 26.0;
    static constexpr qint64 maximumReplyBytes = 1 << 20;

    // Error codes of the URL error domain.
    static constexpr qint64 badUrlCode = -1000;
    static constexpr qint64 timedOutCode = -1001;
    static constexpr qint64 badServerResponseCode = -1011;
    // Decoding failures.
    static constexpr const char *decodingErrorDomain = "NSCocoaErrorDomain";
    static constexpr qint64 decodingErrorCode = 4864;

    explicit WeatherForecastClient(QUrl baseUrl, QObject *parent = nullptr);
    ~WeatherForecastClient() override;

    // The base address in the defaults (a valid http or https URL), else the default.
    static QUrl configuredBaseUrl(const UserDefaults &defaults);
    static QUrl requestUrl(const QUrl &baseUrl, double latitude, double longitude);

    // A handle that abandons the request when cancelled; `done` then never runs.
    class Request {
    public:
        Request() = default;
        void cancel();
        bool isActive() const;

    private:
        friend class WeatherForecastClient;
        struct State;
        std::shared_ptr<State> m_state;
    };

    // Fetches the forecast; `forceFreshConnection` drops idle connections
    // first and sends "Connection: close". `done` runs once on a later turn,
    // not at all when `context` is gone or the request was cancelled.
    Request fetch(double latitude, double longitude, bool forceFreshConnection, QObject *context,
                  std::function<void(WeatherFetchResult)> done);

private:
    QUrl m_baseUrl;
    QNetworkAccessManager *m_network = nullptr;
};
