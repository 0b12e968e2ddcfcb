#pragma once

#include "foundation/Scheduler.h"
#include "platform/PlaceNameResolver.h"

#include <QByteArray>
#include <QUrl>

class QNetworkAccessManager;
class UserDefaults;

// Reverse geocoding through a Nominatim server's `/reverse` JSON
// (`format=jsonv2`, `accept-language=zh-CN`, a User-Agent naming the
// application). Requests start at most once per `minimumInterval` seconds on
// the Scheduler's clock (Nominatim's usage policy), queued in order; one that
// gets no answer within `requestTimeout` seconds is abandoned. `suburb` or
// `city_district` names the sub-locality; `city`, `town`, `village` or
// `county` the locality; `state` the administrative area. An error, a reply
// that is not that JSON, or one without an address is "no placemark".
class NominatimPlaceNameResolver final : public PlaceNameResolver {
    Q_OBJECT
public:
    static constexpr const char *baseUrlKey = "location.reverseGeocoderBaseURL";
    static constexpr const char *defaultBaseUrl = "https://nominatim.openstreetmap.org";
    static constexpr double minimumInterval = 1.0;
    static constexpr double requestTimeout = 10.0;
    static constexpr qint64 maximumReplyBytes = 1 << 20;

    explicit NominatimPlaceNameResolver(QUrl baseUrl, QObject *parent = nullptr);
    ~NominatimPlaceNameResolver() override;

    // The base address in the defaults (a valid http or https URL), else the default.
    static QUrl configuredBaseUrl(const UserDefaults &defaults);
    static QUrl requestUrl(const QUrl &baseUrl, double latitude, double longitude);
    static QByteArray userAgent();
    // The place in a `/reverse` JSON reply, or nothing.
    static std::optional<Placemark> parse(const QByteArray &json);

    void resolve(double latitude, double longitude, QObject *context,
                 std::function<void(std::optional<Placemark>)> done) override;

private:
    void start(const QUrl &url, QPointer<QObject> context, bool hadContext,
               std::function<void(std::optional<Placemark>)> done);

    QUrl m_baseUrl;
    QNetworkAccessManager *m_network = nullptr;
    double m_nextStart = -1e9;
};
