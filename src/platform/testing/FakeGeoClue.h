#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include "platform/testing/FakeBusService.h"

// A scripted GeoClue2 service for tests, on its own connection to the
// session bus (the tests' private bus) under a name the test chooses. It
// answers the manager (`AvailableAccuracyLevel`, `GetClient`,
// `DeleteClient`), the clients (property writes, `Start`, `Stop`) and the
// location objects, and records every call. How `Start` is answered is
// scripted: a position right after it, a refusal, another error, or
// silence (a service that never finds a fix).
class FakeGeoClue final : public QObject {
    Q_OBJECT
public:
    enum class StartAnswer { position, accessDenied, error, silence };

    explicit FakeGeoClue(const QString &serviceName, QObject *parent = nullptr);
    ~FakeGeoClue() override;

    bool isRegistered() const { return m_bus.isRegistered(); }
    QString serviceName() const { return m_bus.service(); }
    // Gives up the name (the service quits).
    void quit();

    void setStartAnswer(StartAnswer answer) { m_startAnswer = answer; }
    void setPosition(double latitude, double longitude)
    {
        m_latitude = latitude;
        m_longitude = longitude;
    }
    // Changes the level and announces it (PropertiesChanged on the manager).
    void setAvailableAccuracyLevel(uint level);

    // Members called, in order ("GetClient", "Set DesktopId", "Start", ...).
    const QStringList &calls() const { return m_calls; }
    int count(const QString &member) const { return int(m_calls.count(member)); }
    // Client property values written, by name.
    QVariant clientProperty(const QString &name) const;

private:
    bool handle(const QDBusMessage &message);

    StartAnswer m_startAnswer = StartAnswer::position;
    double m_latitude = 31.2304;
    double m_longitude = 121.4737;
    uint m_level = 8;
    int m_clients = 0;
    QStringList m_calls;
    QVariantMap m_clientProperties;
    // Last: it goes (and stops calling handle()) first.
    FakeBusService m_bus;
};
