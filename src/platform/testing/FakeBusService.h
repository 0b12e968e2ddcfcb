#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <functional>
#include <memory>

// A fake service's hold on the session bus (the private bus the tests run
// in): a connection of its own on which `start()` takes a bus name and
// places a virtual object whose calls go to `handle`, the way a separate
// program would. `quit()` gives both up again; going,
// it quits and closes its connection.
class FakeBusService final {
public:
    // `introspection`: the interfaces the object lists when asked.
    FakeBusService(const QString &connectionTag, std::function<bool(const QDBusMessage &)> handle,
                   const QString &introspection = {});
    ~FakeBusService();
    FakeBusService(const FakeBusService &) = delete;
    FakeBusService &operator=(const FakeBusService &) = delete;

    // Takes `service` with the object at `path` and, for a tree, every path
    // below it; false when the connection or a registration failed.
    bool start(const QString &service, const QString &path, bool tree);
    void quit();
    // Leaves the bus without giving anything up first, as a program that
    // crashed: the bus drops its names when the connection closes.
    void closeConnection();
    bool isRegistered() const { return m_registered; }
    const QString &service() const { return m_service; }
    // Sends a reply or a signal from the service.
    void send(const QDBusMessage &message) const { m_connection.send(message); }

private:
    class Object;

    QDBusConnection m_connection;
    std::unique_ptr<Object> m_object;
    QString m_service;
    QString m_path;
    bool m_tree = false;
    bool m_registered = false;
};
