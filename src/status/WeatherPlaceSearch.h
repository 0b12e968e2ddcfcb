#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class UserDefaults;

// One place found by name.
struct WeatherPlaceCandidate {
    QString name;
    QString region; // province or state, then country; may be empty
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const WeatherPlaceCandidate &, const WeatherPlaceCandidate &) = default;
};

// Finds places by name through Open-Meteo's geocoding service
// (`/v1/search?name=…&count=8&language=zh&format=json`), for the place the
// user sets by hand. One search at a time: a new one abandons the previous
// one. A reply is read up to 256 KiB; 10 s on the Scheduler without an
// answer fails the search. Main thread only; answers come on later turns.
class WeatherPlaceSearch : public QObject {
    Q_OBJECT
public:
    static constexpr const char *baseUrlKey = "weather.geocodingBaseURL";
    static constexpr const char *defaultBaseUrl = "https://geocoding-api.open-meteo.com";
    static constexpr double timeout = 10;
    static constexpr qint64 maximumReplyBytes = 256 * 1024;

    explicit WeatherPlaceSearch(QUrl baseUrl, QObject *parent = nullptr);
    ~WeatherPlaceSearch() override;

    static QUrl configuredBaseUrl(const UserDefaults &defaults);
    static QUrl requestUrl(const QUrl &baseUrl, const QString &name);
    // The places of a reply (none found: empty), or nothing for a reply that
    // is not the service's JSON. Entries without a valid coordinate or name
    // are left out.
    static std::optional<std::vector<WeatherPlaceCandidate>> parse(const QByteArray &json);

    // `done` gets the places, or nothing when the search failed.
    void search(const QString &name, std::function<void(std::optional<std::vector<WeatherPlaceCandidate>>)> done);
    void cancel();
    bool isSearching() const { return m_reply != nullptr; }

private:
    void finish(std::optional<std::vector<WeatherPlaceCandidate>> result);

    QUrl m_baseUrl;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::function<void(std::optional<std::vector<WeatherPlaceCandidate>>)> m_done;
    quint64 m_generation = 0;
};
