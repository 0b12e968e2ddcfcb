#pragma once

#include "platform/LocationSource.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QDBusServiceWatcher;

// The location through GeoClue2 on the system bus: for each request a client
// of the manager (`GetClient`), the application's desktop id, street
// accuracy, `Start`; the first `LocationUpdated` gives the position, then
// the client is stopped and deleted.
//
// Presence of the service (owner changes, activatable names) and the
// manager's `AvailableAccuracyLevel` are kept current from the bus, so a
// desktop that switched location off answers "switched off" without a
// request. `Start` refused with AccessDenied is "not authorised" (GeoClue's
// agent asks the user while `Start` is pending); no position within
// `fixTimeout` seconds on the Scheduler's clock is "failed" (timed out). A
// request made while another waits joins it, so concurrent callers cause
// one `Start` (and at most one consent prompt). The position's accuracy and
// time stamp are kept, and the last one is remembered (`lastFix`).
class GeoClueLocationSource final : public LocationSource {
    Q_OBJECT
public:
    static constexpr const char *defaultService = "org.freedesktop.GeoClue2";
    static constexpr double fixTimeout = 30;
    static constexpr uint streetAccuracyLevel = 6;

    explicit GeoClueLocationSource(QDBusConnection bus, QString service = QString::fromLatin1(defaultService),
                                   QObject *parent = nullptr);
    ~GeoClueLocationSource() override;

    Availability availability() const override;
    void requestLocation(QObject *context, std::function<void(LocationResult)> done) override;

private slots:
    void onManagerPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated);

private:
    class Request;
    friend class Request;

    void readAccuracyLevel();
    void setOwned(bool owned);
    void setLevel(std::optional<uint> level);
    void setActivatable(std::optional<bool> activatable);

    QDBusConnection m_bus;
    QString m_service;
    QDBusServiceWatcher *m_watcher = nullptr;
    std::optional<bool> m_owned;
    std::optional<bool> m_activatable;
    std::optional<uint> m_level;
    quint64 m_levelGeneration = 0;
    Request *m_pending = nullptr; // the request whose `Start` is outstanding
};
