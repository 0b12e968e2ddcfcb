#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The names of the place around a position, smallest first; any may be
// empty.
struct Placemark {
    QString subLocality;        // district, suburb
    QString locality;           // city, town, village
    QString administrativeArea; // province, state
    friend bool operator==(const Placemark &, const Placemark &) = default;
};

// Reverse geocoding: the names of the place at a position. Main thread
// only; answers come on later turns.
class PlaceNameResolver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PlaceNameResolver() override = default;

    // `done` runs once with the place, or nothing when the service failed or
    // knows no place there; not at all when `context` is gone.
    virtual void resolve(double latitude, double longitude, QObject *context,
                         std::function<void(std::optional<Placemark>)> done) = 0;

    // The system's resolver (Nominatim, at the address in the defaults). The
    // application makes one and hands it to every object that names places,
    // so the one-request-a-second limit holds for the process.
    static std::unique_ptr<PlaceNameResolver> create();
};
