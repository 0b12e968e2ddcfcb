#pragma once

#include <QObject>
#include <QString>

#include <functional>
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

    // The process's resolver (Nominatim), made on first use: one for every
    // caller, so the one-request-a-second limit holds for the process. The
    // application's root hands it to the objects that use it.
    static PlaceNameResolver &shared();
};
