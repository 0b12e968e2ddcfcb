#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// One position on the earth, in degrees (WGS 84).
struct LocationFix {
    LocationFix() = default;
    LocationFix(double latitude, double longitude, double horizontalAccuracy = 0,
                std::optional<double> timestamp = std::nullopt)
        : latitude(latitude), longitude(longitude), horizontalAccuracy(horizontalAccuracy), timestamp(timestamp)
    {
    }

    double latitude = 0;
    double longitude = 0;
    // Radius of uncertainty in metres (0 when unknown).
    double horizontalAccuracy = 0;
    // When the position was found, seconds since 1970 (absent when unknown).
    std::optional<double> timestamp;
    friend bool operator==(const LocationFix &, const LocationFix &) = default;
};

// Why a location request gave no position.
enum class LocationError {
    // No location service on this system.
    unavailable,
    // The desktop switched location off.
    servicesOff,
    // The user (or the desktop's policy) refused this application.
    notAuthorized,
    // Anything else, including no answer in time.
    failed,
};

struct LocationResult {
    std::optional<LocationFix> fix;
    LocationError error = LocationError::failed; // meaningful without a fix
    // With `failed`: no position came in time (the service stayed silent),
    // as opposed to an error the service reported.
    bool timedOut = false;
};

// The system's location service: one position on request. What is known
// about the service without asking it (`availability()`) is kept current
// from the service's own announcements, so "switched off" can be answered
// at once. Main thread only; answers come on later turns.
class LocationSource : public QObject {
    Q_OBJECT
public:
    enum class Availability {
        // Not known yet, or the service may be started on request.
        unknown,
        available,
        // The service is neither running nor startable.
        unavailable,
        // The service runs, but location is switched off.
        servicesOff,
    };

    using QObject::QObject;
    ~LocationSource() override = default;

    virtual Availability availability() const = 0;
    // One position; `done` runs once on a later turn unless `context` is
    // gone by then.
    virtual void requestLocation(QObject *context, std::function<void(LocationResult)> done) = 0;

    // The last position this source found in this process, if any.
    std::optional<LocationFix> lastFix() const { return m_lastFix; }

    // The system's source (GeoClue on the system bus). The application makes
    // one and hands it to every object that asks for a position: one client
    // for the process, so concurrent requests share one consent prompt.
    static std::unique_ptr<LocationSource> create();

signals:
    void availabilityChanged();

protected:
    void rememberFix(const LocationFix &fix) { m_lastFix = fix; }

private:
    std::optional<LocationFix> m_lastFix;
};
